#include "ui/library/LumaroSearch.h"

#include "captions/TimecodeFormatter.h"
#include "support/LocaleText.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHash>
#include <QScopeGuard>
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

// A project's searchable fields as last folded.
struct ProjectText {
    QUuid id;
    QStringList fields;
    QString folded;
};

struct TagGroup {
    QString name;
    QString folded;
    QList<QUuid> ids;
};

// What the clips' texts are folded from (indexedClipFields), and their number, which orders them.
bool sameIndexedFields(const ClipEntry& a, const ClipEntry& b)
{
    return a.index == b.index && a.status == b.status && a.startTime == b.startTime && a.endTime == b.endTime
        && a.text == b.text && a.translation == b.translation && a.note == b.note;
}

} // namespace

struct LumaroSearchIndex::Data {
    QList<ClipProject> projects;
    QList<SharedClipProject> shared; // the results' copies, parallel to `projects`
    LumaroLanguage language = LumaroLanguage::english;
    QLocale locale;
    bool built = false;
    qsizetype foldedTexts = 0;

    // A counted pass or a mark changes a project's time and a clip or two, never what is searched:
    // each part below is made again only when what it is made from changed.
    QList<ProjectText> projectTexts; // parallel to `projects`
    QStringList names; // the projects' names, which the ranks follow
    QList<qsizetype> nameRank; // by name in file-list order, names that collate alike told apart
    QList<qsizetype> collatedRank; // the same, names that collate alike ranked alike
    QList<qsizetype> projectOrder; // result order of the projects
    QList<QPair<QUuid, QStringList>> tags; // each project's, which the groups follow
    QList<TagGroup> tagGroups; // in result order
    QList<ClipBlock> blocks; // parallel to `projects`
    QList<qsizetype> blockBase; // global position of each project's first clip
    QList<qsizetype> byChange; // the projects in clip result order
    QList<qsizetype> changeGroups; // where each group of projects alike in that order ends
    QList<QPair<qsizetype, qsizetype>> clipOrder; // (project, clip) in result order

    // The last query's hits, kept until a text changes: a pass changes none.
    mutable QString hitQuery;
    mutable QList<bool> projectHit;
    mutable QList<bool> clipHit; // by global clip position
    mutable qsizetype clipHits = 0;

    QString folded(QStringView text)
    {
        ++foldedTexts;
        return sanitizedFolded(text, locale);
    }
    void appendJoined(QString& out, const QStringList& fields)
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += QChar(fieldJoint);
            out += folded(fields[i]);
        }
    }
    void forget();
    void build(const std::stop_token& stop);
    void rankNames();
    void groupTags();
    // False when a stop came first.
    bool foldClips(const std::stop_token& stop, bool& changed);
    void orderClips(bool clipsChanged);
};

namespace {

// What was kept for project `id`, which stood at `at` when the list was last read: found by the
// id (`index` made on first need, `moved` set) when the list's order changed.
template <typename Entry>
const Entry* entryOf(const QList<Entry>& kept, qsizetype at, const QUuid& id, QHash<QUuid, qsizetype>& index, bool& moved)
{
    if (at < kept.size() && kept[at].id == id)
        return &kept[at];
    moved = true;
    if (index.isEmpty())
        for (qsizetype k = 0; k < kept.size(); ++k)
            index.insert(kept[k].id, k);
    const auto found = index.constFind(id);
    return found == index.cend() ? nullptr : &kept[*found];
}

bool sameList(const QList<ClipProject>& a, const QList<ClipProject>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

void LumaroSearchIndex::Data::forget()
{
    projectTexts.clear();
    names.clear();
    tags.clear();
    tagGroups.clear();
    blocks.clear();
    byChange.clear();
    changeGroups.clear();
    clipOrder.clear();
    hitQuery.clear();
    projectHit.clear();
}

void LumaroSearchIndex::Data::build(const std::stop_token& stop)
{
    built = false;
    // A stopped build leaves the clips' order and the hits to be made anew: they may not fit the
    // clips folded so far.
    const auto unbuilt = qScopeGuard([this] {
        if (!built) {
            byChange.clear();
            projectHit.clear();
        }
    });
    // Read-only access throughout: a non-const access would detach the shared lists (copying
    // every project) and break the identity checks of later updates.
    const QList<ClipProject>& projects = std::as_const(this->projects);
    const qsizetype n = projects.size();
    shared.clear();
    shared.reserve(n);
    for (const ClipProject& project : projects)
        shared << std::make_shared<const ClipProject>(project);

    // A hit is kept by position: a text folded anew or moved changes the hits.
    bool textsChanged = projectTexts.size() != n;
    QHash<QUuid, qsizetype> textOf;
    QList<ProjectText> texts;
    texts.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ClipProject& project = projects[i];
        QStringList fields = searchableProjectFields(project, language);
        const ProjectText* old = entryOf(projectTexts, i, project.id, textOf, textsChanged);
        if (old && old->fields == fields) {
            texts << *old;
            continue;
        }
        ProjectText text { project.id, std::move(fields), {} };
        appendJoined(text.folded, text.fields);
        texts << std::move(text);
        textsChanged = true;
    }
    projectTexts = std::move(texts);

    QStringList newNames;
    newNames.reserve(n);
    for (const ClipProject& project : projects)
        newNames << project.name;
    if (newNames != names) {
        names = std::move(newNames);
        rankNames();
    }

    projectOrder.resize(n);
    std::iota(projectOrder.begin(), projectOrder.end(), 0);
    std::stable_sort(projectOrder.begin(), projectOrder.end(), [&](qsizetype a, qsizetype b) {
        const QDateTime& ta = projects[a].updatedAt;
        const QDateTime& tb = projects[b].updatedAt;
        if (ta != tb)
            return ta > tb;
        return collatedRank[a] < collatedRank[b];
    });

    QList<QPair<QUuid, QStringList>> newTags;
    newTags.reserve(n);
    for (const ClipProject& project : projects)
        newTags.append({ project.id, project.tags });
    if (newTags != tags) {
        tags = std::move(newTags);
        groupTags();
    }

    bool clipsChanged = false;
    if (!foldClips(stop, clipsChanged))
        return;
    orderClips(clipsChanged);
    if (textsChanged || clipsChanged)
        projectHit.clear();
    built = true;
}

void LumaroSearchIndex::Data::rankNames()
{
    // Ranks by name in file-list order; names that collate alike but differ are told apart by
    // first appearance, so the clip order is a strict ordering.
    const qsizetype n = names.size();
    QList<qsizetype> byName(n);
    std::iota(byName.begin(), byName.end(), 0);
    std::stable_sort(byName.begin(), byName.end(),
        [&](qsizetype a, qsizetype b) { return localizedStandardCompare(names[a], names[b], locale) < 0; });
    nameRank.fill(0, n);
    collatedRank.fill(0, n);
    QHash<QString, qsizetype> exactRank;
    qsizetype rank = 0;
    qsizetype collated = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& name = names[byName[i]];
        if (i > 0 && localizedStandardCompare(names[byName[i - 1]], name, locale) != 0)
            ++collated;
        collatedRank[byName[i]] = collated;
        auto it = exactRank.find(name);
        if (it == exactRank.end())
            it = exactRank.insert(name, rank++);
        nameRank[byName[i]] = *it;
    }
}

void LumaroSearchIndex::Data::groupTags()
{
    // Keyed by the trimmed tag lower-cased, named by the first spelling met.
    QHash<QString, QString> foldedBefore;
    for (const TagGroup& group : std::as_const(tagGroups))
        foldedBefore.insert(group.name, group.folded);
    tagGroups.clear();
    QHash<QString, qsizetype> groupOf;
    for (const auto& [id, projectTags] : std::as_const(tags)) {
        QSet<QString> seen;
        for (const QString& tag : projectTags) {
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
                const auto before = foldedBefore.constFind(clean);
                tagGroups.append({ clean, before != foldedBefore.cend() ? *before : folded(clean), {} });
            }
            tagGroups[*it].ids.append(id);
        }
    }
    std::stable_sort(tagGroups.begin(), tagGroups.end(),
        [&](const TagGroup& a, const TagGroup& b) { return localizedStandardCompare(a.name, b.name, locale) < 0; });
}

bool LumaroSearchIndex::Data::foldClips(const std::stop_token& stop, bool& changed)
{
    // Kept for projects whose name and clips' searched fields did not change.
    const QList<ClipProject>& projects = std::as_const(this->projects);
    changed = blocks.size() != projects.size();
    QHash<QUuid, qsizetype> blockOf;
    QList<ClipBlock> next;
    next.reserve(projects.size());
    blockBase.clear();
    qsizetype total = 0;
    for (qsizetype p = 0; p < projects.size(); ++p) {
        if (stop.stop_requested())
            return false;
        const ClipProject& project = projects[p];
        const ClipBlock* old = entryOf(blocks, p, project.id, blockOf, changed);
        // A pass or a mark changes a clip or two: the rest of the list is shared and not read.
        const bool keep = old && old->name == project.name && old->clips.size() == project.clips.size()
            && (project.clips.isEmpty() || project.clips.forEachUnshared(old->clips, [&](qsizetype i) {
                   return sameIndexedFields(project.clips[i], old->clips[i]);
               }));
        if (keep) {
            next << *old;
            next.last().clips = project.clips;
        } else {
            ClipBlock block;
            block.id = project.id;
            block.name = project.name;
            block.foldedName = folded(project.name);
            block.clips = project.clips;
            block.starts.reserve(project.clips.size());
            for (const ClipEntry& clip : project.clips) {
                if ((block.starts.size() & 4095) == 0 && stop.stop_requested())
                    return false;
                block.starts << block.text.size();
                appendJoined(block.text, indexedClipFields(clip));
                block.text += QChar(recordJoint);
            }
            next << std::move(block);
            changed = true;
        }
        blockBase << total;
        total += project.clips.size();
    }
    blocks = std::move(next);
    return !stop.stop_requested();
}

void LumaroSearchIndex::Data::orderClips(bool clipsChanged)
{
    // Clips by their project's change (newest first), then its name, then their number; clips of
    // projects alike in both interleave by number. Projects are ordered first and only a group of
    // alike ones sorts its clips; the order is made again only when the projects' order or their
    // clips' numbers changed (a pass changes its project's time: the order stays while that
    // project was already the newest).
    const QList<ClipProject>& projects = std::as_const(this->projects);
    const qsizetype n = projects.size();
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto projectBefore = [&](qsizetype a, qsizetype b) {
        if (projects[a].updatedAt != projects[b].updatedAt)
            return projects[a].updatedAt > projects[b].updatedAt;
        return nameRank[a] < nameRank[b];
    };
    std::stable_sort(order.begin(), order.end(), projectBefore);
    QList<qsizetype> groups;
    for (qsizetype g = 0; g < n;) {
        qsizetype end = g + 1;
        while (end < n && !projectBefore(order[g], order[end]))
            ++end;
        // In file-list order, as the comparison's ties keep it.
        std::sort(order.begin() + g, order.begin() + end);
        groups << end;
        g = end;
    }
    if (!clipsChanged && order == byChange && groups == changeGroups)
        return;
    byChange = std::move(order);
    changeGroups = std::move(groups);
    clipOrder.clear();
    clipOrder.reserve(blockBase.isEmpty() ? 0 : blockBase.last() + projects.last().clips.size());
    qsizetype g = 0;
    for (const qsizetype end : std::as_const(changeGroups)) {
        const qsizetype from = clipOrder.size();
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
    // The locale folds and orders every text.
    if (d->locale != locale)
        d->forget();
    d->projects = projects;
    d->language = language;
    d->locale = locale;
    d->build(stop);
}

qsizetype LumaroSearchIndex::foldedTexts() const
{
    return d->foldedTexts;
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
    const qsizetype n = data.projects.size();

    // The hits of the last query are kept until a text changes (which a counted pass never does).
    if (data.projectHit.size() != n || data.hitQuery != q) {
        data.hitQuery = q;
        data.projectHit.fill(false, n);
        for (qsizetype i = 0; i < n; ++i)
            data.projectHit[i] = data.projectTexts[i].folded.contains(q);
        // Mark the clips with a hit; they are listed in result order below.
        const qsizetype total = data.clipOrder.size();
        data.clipHit.fill(false, total);
        data.clipHits = 0;
        const QStringMatcher matcher(q);
        for (qsizetype p = 0; p < n; ++p) {
            const ClipBlock& block = data.blocks[p];
            if (block.foldedName.contains(q)) {
                std::fill_n(data.clipHit.begin() + data.blockBase[p], block.starts.size(), true);
                data.clipHits += block.starts.size();
                continue;
            }
            qsizetype from = 0;
            while (true) {
                const qsizetype at = matcher.indexIn(block.text, from);
                if (at < 0)
                    break;
                const auto next = std::upper_bound(block.starts.begin(), block.starts.end(), at);
                const qsizetype clip = (next - block.starts.begin()) - 1;
                data.clipHit[data.blockBase[p] + clip] = true;
                ++data.clipHits;
                if (next == block.starts.end())
                    break;
                from = *next;
            }
        }
    }

    for (qsizetype i : data.projectOrder)
        if (data.projectHit[i])
            out.projects.append({ data.shared[i] });

    for (const TagGroup& group : data.tagGroups)
        if (group.folded.contains(q))
            out.tags.append({ group.name, int(group.ids.size()), group.ids });

    out.clips.reserve(data.clipHits);
    for (const auto& [p, c] : data.clipOrder)
        if (data.clipHit[data.blockBase[p] + c])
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
