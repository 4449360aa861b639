#include "store/ProjectListEncoder.h"

#include "model/ClipProject.h"
#include "support/Json.h"

#include <QJsonArray>

namespace lumaro {

struct ProjectListEncoder::Entry {
    ClipProject runtime;
    QByteArray element;
};

ProjectListEncoder::ProjectListEncoder() = default;
ProjectListEncoder::~ProjectListEncoder() = default;

void ProjectListEncoder::clear()
{
    m_entries.clear();
}

QByteArray ProjectListEncoder::encodeElement(const ClipProject& storedProject)
{
    // Encoding a one-element array gives the element exactly as it stands in a longer array:
    // "[\n" + element + "\n]\n".
    const QByteArray whole = json::encodePretty(QJsonArray { storedProject.toJson() });
    return whole.mid(2, whole.size() - 5);
}

QList<QByteArray> ProjectListEncoder::join(const QList<QByteArray>& elements)
{
    if (elements.isEmpty())
        return { QByteArrayLiteral("[\n]\n") };
    QList<QByteArray> pieces;
    pieces.reserve(elements.size() * 2 + 1);
    pieces.append(QByteArrayLiteral("[\n"));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        pieces.append(elements[i]);
        pieces.append(i + 1 < elements.size() ? QByteArrayLiteral(",\n") : QByteArrayLiteral("\n]\n"));
    }
    return pieces;
}

QList<QByteArray> ProjectListEncoder::encode(
    const QList<ClipProject>& runtimeProjects, const std::function<ClipProject(const ClipProject&)>& toStored)
{
    QHash<QUuid, std::shared_ptr<Entry>> next;
    next.reserve(runtimeProjects.size());
    QList<QByteArray> elements;
    elements.reserve(runtimeProjects.size());
    for (const ClipProject& project : runtimeProjects) {
        std::shared_ptr<Entry> entry = next.value(project.id);
        if (!entry || !(entry->runtime == project)) {
            entry = m_entries.value(project.id);
            if (!entry || !(entry->runtime == project))
                entry = std::make_shared<Entry>(Entry { project, encodeElement(toStored(project)) });
        }
        // Two projects with one id (never written by the store, but possible in a file) each
        // keep their own text; only the last one stays cached.
        next.insert(project.id, entry);
        elements.append(entry->element);
    }
    m_entries = std::move(next);
    return join(elements);
}

} // namespace lumaro
