#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "support/RawEnum.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <memory>
#include <stop_token>

// The library search: one query over the projects, their tags and their clips. Matching ignores
// case, diacritics and character width, and ordering follows the learner's locale
// (support/LocaleText.h).
namespace lumaro {

enum class LumaroSearchScope { all, projects, tags, clips };

template <> struct RawEnumTraits<LumaroSearchScope> {
    static constexpr std::array<RawCase<LumaroSearchScope>, 4> cases { {
        { LumaroSearchScope::all, "all" },
        { LumaroSearchScope::projects, "projects" },
        { LumaroSearchScope::tags, "tags" },
        { LumaroSearchScope::clips, "clips" },
    } };
};

// "All", "Projects", "Tags", "Clips" in `language`.
QString title(LumaroSearchScope scope, LumaroLanguage language);

// The projects as they were when a search ran, each copied once per change of the store's list
// and shared read-only by every result that names it.
using SharedClipProject = std::shared_ptr<const ClipProject>;

struct LumaroProjectSearchResult {
    SharedClipProject project;

    QUuid id() const { return project->id; }
    bool operator==(const LumaroProjectSearchResult& other) const;
};

// One tag across the library: named by its first spelling met (trimmed), with the projects
// that carry it in store order, each once.
struct LumaroTagSearchResult {
    QString name;
    int projectCount = 0;
    QList<QUuid> projectIDs;

    QString id() const { return name.toLower(); }
    bool operator==(const LumaroTagSearchResult&) const = default;
};

// A matching clip: its project as it was when the search ran, and the clip's position in it.
struct LumaroClipSearchResult {
    SharedClipProject project;
    qsizetype clipPosition = 0;

    const ClipEntry& clip() const { return project->clips.at(clipPosition); }
    // Project id, "-", clip id (73 characters).
    QString id() const;
    bool operator==(const LumaroClipSearchResult& other) const;
};

struct LumaroSearchResults {
    QString query;
    QList<LumaroProjectSearchResult> projects;
    QList<LumaroTagSearchResult> tags;
    QList<LumaroClipSearchResult> clips;

    static LumaroSearchResults empty() { return {}; }
    bool operator==(const LumaroSearchResults&) const = default;
};

// The searchable texts of one project and one clip, in the order they are tried.
QStringList searchableProjectFields(const ClipProject& project, LumaroLanguage language);
QStringList searchableClipFields(const ClipEntry& clip, const ClipProject& project);

// The projects' searchable texts folded once. Build it (or call update()) when the store's
// project list or the interface language changes, then search it on every keystroke.
class LumaroSearchIndex {
public:
    LumaroSearchIndex();
    ~LumaroSearchIndex();
    LumaroSearchIndex(LumaroSearchIndex&&) noexcept;
    LumaroSearchIndex& operator=(LumaroSearchIndex&&) noexcept;

    // Looks again only when the list (by identity: the index keeps a shared copy, so any change
    // of the store's list detaches it), the language or the locale differ from the last call, and
    // folds again only the texts that changed: a counted pass or a mark that keeps a clip's
    // status changes none. A stop asked for meanwhile leaves the index unbuilt, so the next update
    // looks at it all again.
    void update(const QList<ClipProject>& projects, LumaroLanguage language, const QLocale& locale = QLocale(),
        std::stop_token stop = {});
    // The hits of the last query are kept until a text changes.
    LumaroSearchResults results(const QString& query) const;
    // How many texts the index has folded since it was made, for tests.
    qsizetype foldedTexts() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

namespace LumaroLibrarySearch {

// Query trimmed of white space and line breaks; a blank query gives the empty result.
// Projects: latest update first, then name in file-list order, then store order. Tags: by name
// in file-list order. Clips: latest project update first, then clip index within one project
// name, else project name in file-list order. Folds everything anew on each call: for a
// keystroke-by-keystroke search keep a LumaroSearchIndex instead.
LumaroSearchResults results(const QString& query, const QList<ClipProject>& projects, LumaroLanguage language,
    const QLocale& locale = QLocale());

} // namespace LumaroLibrarySearch

} // namespace lumaro
