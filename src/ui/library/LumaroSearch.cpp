#include "ui/library/LumaroSearch.h"

#include "captions/TimecodeFormatter.h"
#include "support/LocaleText.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHash>
#include <QSet>
#include <QStringMatcher>

#include <algorithm>
#include <numeric>

namespace lumaro {

QString title(LumaroSearchScope scope, LumaroLanguage language)
{
    switch (scope) {
    case LumaroSearchScope::all:
        return localized(language, "All");
    case LumaroSearchScope::projects:
        return localized(language, "Projects");
    case LumaroSearchScope::tags:
        return localized(language, "Tags");
    case LumaroSearchScope::clips:
        return localized(language, "Clips");
    }
    return {};
}

namespace {

bool sameProject(const SharedClipProject& a, const SharedClipProject& b)
{
    return a == b || (a && b && *a == *b);
}

} // namespace

bool LumaroProjectSearchResult::operator==(const LumaroProjectSearchResult& other) const
{
    return sameProject(project, other.project);
}

QString LumaroClipSearchResult::id() const
{
    return uuidText(project->id) + u'-' + uuidText(clip().id);
}

bool LumaroClipSearchResult::operator==(const LumaroClipSearchResult& other) const
{
    return clipPosition == other.clipPosition && sameProject(project, other.project);
}

QStringList searchableProjectFields(const ClipProject& project, LumaroLanguage language)
{
    QStringList fields;
    fields.reserve(5 + project.tags.size());
    fields << project.name;
    if (project.mediaFileName)
        fields << *project.mediaFileName;
    if (project.captionFileName)
        fields << *project.captionFileName;
    fields << displayName(project.processStatus) << localizedDisplayName(project.processStatus, language);
    fields << project.tags;
    return fields;
}

QStringList searchableClipFields(const ClipEntry& clip, const ClipProject& project)
{
    const QString number = QString::number(clip.index);
    const QString start = TimecodeFormatter::string(clip.startTime);
    const QString end = TimecodeFormatter::string(clip.endTime);
    return { project.name, clip.text, clip.translation, clip.note, displayName(clip.status),
        QStringLiteral("Clip ") + number, number, start, end, start + QStringLiteral(" - ") + end };
}

namespace {

// Folded fields are joined into one text per record, so one scan tests every field of it. The
// joints are characters no folded text keeps (they are replaced in fields and queries alike), so
// a hit never spans two fields.
constexpr char16_t fieldJoint = 0x1F;
constexpr char16_t recordJoint = 0x1E;

QString sanitizedFolded(QStringView text, const QLocale& locale)
{
    QString folded = foldedForSearch(text, locale);
    for (QChar& c : folded)
        if (c.unicode() == fieldJoint || c.unicode() == recordJoint)
            c = QChar(0xFFFD);
    return folded;
}

void appendJoined(QString& out, const QStringList& fields, const QLocale& locale)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QChar(fieldJoint);
        out += sanitizedFolded(fields[i], locale);
    }
}

// The clip fields the index scans. The project name is tried once per project; the clip number
// alone and the two times alone are left out because each is part of another field ("Clip 12",
// "00:01.00 - 00:03.50"), so they can't match where that field doesn't.
QStringList indexedClipFields(const ClipEntry& clip)
{
    return { clip.text, clip.translation, clip.note, displayName(clip.status),
        QStringLiteral("Clip ") + QString::number(clip.index),
        TimecodeFormatter::string(clip.startTime) + QStringLiteral(" - ") + TimecodeFormatter::string(clip.endTime) };
}

// The folded clip texts of one project, cached as long as its name and clip list stay the same.
struct ClipBlock {
    QUuid id;
    QString name;
    QString foldedName;
    ClipList clips; // shared with the project's: the blocks they no longer share hold what changed
    QString text; // every clip's joined fields, each clip followed by recordJoint
    QList<qsizetype> starts; // offset of each clip's fields in `text`
};

struct TagGroup {
    QString name;
    QString folded;
    QList<QUuid> ids;
};

} // namespace

struct LumaroSearchIndex::Data {
    QList<ClipProject> projects;
    QList<SharedClipProject> shared; // the results' copies, parallel to `projects`
    LumaroLanguage language = LumaroLanguage::english;
    QLocale locale;
    bool built = false;

    QList<QString> projectTexts; // joined project fields, parallel to `projects`
    QList<qsizetype> projectOrder; // result order of the projects
    QList<TagGroup> tagGroups; // in result order
    QList<ClipBlock> blocks; // parallel to `projects`
    QList<qsizetype> blockBase; // global position of each project's first clip
    QList<QPair<qsizetype, qsizetype>> clipOrder; // (project, clip) in result order

    void build(const std::stop_token& stop);
};

namespace {

bool sameList(const QList<ClipProject>& a, const QList<ClipProject>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

void LumaroSearchIndex::Data::build(const std::stop_token& stop)
{
    built = false;
    // Read-only access throughout: a non-const access would detach the shared lists (copying
    // every project) and break the identity checks of later updates.
    const QList<ClipProject>& projects = std::as_const(this->projects);
    const qsizetype n = projects.size();
    shared.clear();
    shared.reserve(n);
    for (const ClipProject& project : projects)
        shared << std::make_shared<const ClipProject>(project);
    projectTexts.clear();
    projectTexts.reserve(n);
    for (const ClipProject& project : projects) {
        QString joined;
        appendJoined(joined, searchableProjectFields(project, language), locale);
        projectTexts << joined;
    }

    // Ranks by name in file-list order; names that collate alike but differ are told apart by
    // first appearance, so the clip order below is a strict ordering.
    QList<qsizetype> byName(n);
    std::iota(byName.begin(), byName.end(), 0);
    std::stable_sort(byName.begin(), byName.end(), [&](qsizetype a, qsizetype b) {
        return localizedStandardCompare(projects[a].name, projects[b].name, locale) < 0;
    });
    QList<qsizetype> nameRank(n, 0);
    QHash<QString, qsizetype> exactRank;
    qsizetype rank = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& name = projects[byName[i]].name;
        auto it = exactRank.find(name);
        if (it == exactRank.end())
            it = exactRank.insert(name, rank++);
        nameRank[byName[i]] = *it;
    }

    projectOrder.resize(n);
    std::iota(projectOrder.begin(), projectOrder.end(), 0);
    std::stable_sort(projectOrder.begin(), projectOrder.end(), [&](qsizetype a, qsizetype b) {
        const QDateTime& ta = projects[a].updatedAt;
        const QDateTime& tb = projects[b].updatedAt;
        if (ta != tb)
            return ta > tb;
        return localizedStandardCompare(projects[a].name, projects[b].name, locale) < 0;
    });

    // Tag groups: keyed by the trimmed tag lower-cased, named by the first spelling met.
    tagGroups.clear();
    QHash<QString, qsizetype> groupOf;
    for (const ClipProject& project : projects) {
        QSet<QString> seen;
        for (const QString& tag : project.tags) {
            const QString clean = trimmed(tag);
            if (clean.isEmpty())
                continue;
            const QString key = clean.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            auto it = groupOf.find(key);
            if (it == groupOf.end()) {
                it = groupOf.insert(key, tagGroups.size());
                tagGroups.append({ clean, sanitizedFolded(clean, locale), {} });
            }
            tagGroups[*it].ids.append(project.id);
        }
    }
    std::stable_sort(tagGroups.begin(), tagGroups.end(),
        [&](const TagGroup& a, const TagGroup& b) { return localizedStandardCompare(a.name, b.name, locale) < 0; });

    // Clip texts: kept for projects whose name and clips did not change.
    QHash<QUuid, ClipBlock> previous;
    for (const ClipBlock& block : std::as_const(blocks))
        previous.insert(block.id, block);
    blocks.clear();
    blocks.reserve(n);
    blockBase.clear();
    qsizetype total = 0;
    for (const ClipProject& project : projects) {
        if (stop.stop_requested())
            return;
        const auto old = previous.constFind(project.id);
        // A pass or a note changes a clip or two: the rest of the list is shared and not read.
        const bool keep = old != previous.cend() && old->name == project.name
            && old->clips.size() == project.clips.size()
            && project.clips.forEachUnshared(old->clips, [&](qsizetype i) {
                   return indexedClipFields(project.clips[i]) == indexedClipFields(old->clips[i]);
               });
        if (keep) {
            blocks << *old;
            blocks.last().clips = project.clips;
        } else {
            ClipBlock block;
            block.id = project.id;
            block.name = project.name;
            block.foldedName = sanitizedFolded(project.name, locale);
            block.clips = project.clips;
            block.starts.reserve(project.clips.size());
            for (const ClipEntry& clip : project.clips) {
                if ((block.starts.size() & 4095) == 0 && stop.stop_requested())
                    return;
                block.starts << block.text.size();
                appendJoined(block.text, indexedClipFields(clip), locale);
                block.text += QChar(recordJoint);
            }
            blocks << block;
        }
        blockBase << total;
        total += project.clips.size();
    }

    if (stop.stop_requested())
        return;
    // Clips by their project's change (newest first), then its name, then their number; clips of
    // projects alike in both interleave by number. Projects are ordered first and only a group of
    // alike ones sorts its clips: a pass changes the order on every update of a large library.
    QList<qsizetype> byChange(n);
    std::iota(byChange.begin(), byChange.end(), 0);
    const auto projectBefore = [&](qsizetype a, qsizetype b) {
        if (projects[a].updatedAt != projects[b].updatedAt)
            return projects[a].updatedAt > projects[b].updatedAt;
        return nameRank[a] < nameRank[b];
    };
    std::stable_sort(byChange.begin(), byChange.end(), projectBefore);
    clipOrder.clear();
    clipOrder.reserve(total);
    for (qsizetype g = 0; g < n;) {
        qsizetype end = g + 1;
        while (end < n && !projectBefore(byChange[g], byChange[end]))
            ++end;
        const qsizetype from = clipOrder.size();
        // In file-list order, as the comparison's ties keep it.
        std::sort(byChange.begin() + g, byChange.begin() + end);
        for (qsizetype k = g; k < end; ++k)
            for (qsizetype c = 0; c < projects[byChange[k]].clips.size(); ++c)
                clipOrder.append({ byChange[k], c });
        const auto byNumber = [&](const auto& a, const auto& b) {
            return projects[a.first].clips[a.second].index < projects[b.first].clips[b.second].index;
        };
        if (!std::is_sorted(clipOrder.begin() + from, clipOrder.end(), byNumber))
            std::stable_sort(clipOrder.begin() + from, clipOrder.end(), byNumber);
        g = end;
    }
    built = true;
}

LumaroSearchIndex::LumaroSearchIndex()
    : d(std::make_unique<Data>())
{
}
LumaroSearchIndex::~LumaroSearchIndex() = default;
LumaroSearchIndex::LumaroSearchIndex(LumaroSearchIndex&&) noexcept = default;
LumaroSearchIndex& LumaroSearchIndex::operator=(LumaroSearchIndex&&) noexcept = default;

void LumaroSearchIndex::update(
    const QList<ClipProject>& projects, LumaroLanguage language, const QLocale& locale, std::stop_token stop)
{
    if (d->built && sameList(d->projects, projects) && d->language == language && d->locale == locale)
        return;
    d->projects = projects;
    d->language = language;
    d->locale = locale;
    d->build(stop);
}

LumaroSearchResults LumaroSearchIndex::results(const QString& query) const
{
    const Data& data = *d; // const all the way down: results share the index's records
    const QString clean = trimmed(query);
    if (clean.isEmpty() || !data.built)
        return LumaroSearchResults::empty();
    LumaroSearchResults out;
    out.query = clean;
    const QString q = sanitizedFolded(clean, data.locale);
    const QStringMatcher matcher(q);

    for (qsizetype i : data.projectOrder)
        if (data.projectTexts[i].contains(q))
            out.projects.append({ data.shared[i] });

    for (const TagGroup& group : data.tagGroups)
        if (group.folded.contains(q))
            out.tags.append({ group.name, int(group.ids.size()), group.ids });

    // Mark the clips with a hit, then list them in result order.
    const qsizetype total = data.clipOrder.size();
    QList<bool> hit(total, false);
    qsizetype hits = 0;
    for (qsizetype p = 0; p < data.projects.size(); ++p) {
        const ClipBlock& block = data.blocks[p];
        if (block.foldedName.contains(q)) {
            std::fill_n(hit.begin() + data.blockBase[p], block.starts.size(), true);
            hits += block.starts.size();
            continue;
        }
        qsizetype from = 0;
        while (true) {
            const qsizetype at = matcher.indexIn(block.text, from);
            if (at < 0)
                break;
            const auto next = std::upper_bound(block.starts.begin(), block.starts.end(), at);
            const qsizetype clip = (next - block.starts.begin()) - 1;
            hit[data.blockBase[p] + clip] = true;
            ++hits;
            if (next == block.starts.end())
                break;
            from = *next;
        }
    }
    out.clips.reserve(hits);
    for (const auto& [p, c] : data.clipOrder)
        if (hit[data.blockBase[p] + c])
            out.clips.append({ data.shared[p], c });
    return out;
}

namespace LumaroLibrarySearch {

LumaroSearchResults results(
    const QString& query, const QList<ClipProject>& projects, LumaroLanguage language, const QLocale& locale)
{
    if (trimmed(query).isEmpty())
        return LumaroSearchResults::empty();
    LumaroSearchIndex index;
    index.update(projects, language, locale);
    return index.results(query);
}

} // namespace LumaroLibrarySearch

} // namespace lumaro
