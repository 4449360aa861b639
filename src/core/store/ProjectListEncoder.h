#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>
#include <functional>

namespace lumaro {

struct ClipProject;

// Keeps each project's encoded text until the project changes, so that saving the whole list after
// a small change re-encodes one project and joins the rest. The joined bytes are exactly those of
// encoding the whole list at once (json::encodePretty of the array).
class ProjectListEncoder {
public:
    ProjectListEncoder();
    ~ProjectListEncoder();

    // The pieces of projects.json in order; `toStored` turns a runtime project into its stored form
    // and is called only for projects that changed since the last call.
    QList<QByteArray> encode(
        const QList<ClipProject>& runtimeProjects, const std::function<ClipProject(const ClipProject&)>& toStored);
    void clear();

    // One project as it stands inside the pretty-printed array (indented one level, no separator).
    static QByteArray encodeElement(const ClipProject& storedProject);
    static QList<QByteArray> join(const QList<QByteArray>& elements);

private:
    struct Entry;
    QHash<QUuid, std::shared_ptr<Entry>> m_entries;
};

} // namespace lumaro
