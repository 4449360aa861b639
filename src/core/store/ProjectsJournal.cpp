#include "store/ProjectsJournal.h"

#include "captions/CaptionTimeText.h"
#include "model/ClipProject.h"
#include "store/AtomicFile.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumaro::projectsjournal {

namespace {

constexpr QByteArrayView kHeaderPrefix { "Lumaro projects journal 1 " };
constexpr qsizetype kChecksumDigits = 16;
// A record of a clip's study state is a few hundred bytes; a longer line is read only as a record
// of projects.
constexpr qsizetype kLongestRecord = 4096;
// A journal is folded long before it is a quarter of its file's size (an eighth, and at least
// 1 MiB): what lies beyond that was not written here, and is not read.
constexpr qint64 kLeastReadLimit = qint64(16) << 20;

QByteArray sha256(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QByteArray checksum(QByteArrayView json)
{
    return sha256(json).left(kChecksumDigits / 2).toHex();
}

QJsonValue dateValue(const std::optional<QDateTime>& date)
{
    return date ? json::encodeDate(*date, DateCoding::Iso8601) : QJsonValue();
}

} // namespace

Base baseOf(QByteArrayView bytes)
{
    return Base { bytes.size(), sha256(bytes) };
}

Base baseOf(const QList<QByteArray>& pieces)
{
    Base base { 0, {} };
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return {};
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    for (const QByteArray& piece : pieces) {
        ok = ok && EVP_DigestUpdate(context, piece.constData(), size_t(piece.size())) == 1;
        base.size += piece.size();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return {};
    base.sha256 = QByteArray(reinterpret_cast<const char*>(digest), int(length));
    return base;
}

QByteArray headerLine(const Base& base)
{
    return kHeaderPrefix.toByteArray() + QByteArray::number(base.size) + ' ' + base.sha256.toHex() + '\n';
}

QByteArray intentsOnlyHeader()
{
    return headerLine(baseOf(QByteArrayView()));
}

namespace {

QString actionText(FileIntent::Action action)
{
    return action == FileIntent::Action::write ? QStringLiteral("write") : QStringLiteral("drop");
}

} // namespace

QByteArray fileIntentRecord(const FileIntent& intent)
{
    const QJsonObject part { { QStringLiteral("action"), actionText(intent.action) },
        { QStringLiteral("project"), uuidText(intent.projectID) }, { QStringLiteral("file"), intent.file } };
    const QByteArray text
        = QJsonDocument(QJsonObject { { QStringLiteral("intent"), part } }).toJson(QJsonDocument::Compact);
    return checksum(text) + ' ' + text + '\n';
}

Base baseNamedBy(QByteArrayView journal)
{
    const qsizetype end = journal.indexOf('\n');
    if (end < 0 || !journal.startsWith(kHeaderPrefix))
        return {};
    const QList<QByteArray> parts = journal.sliced(kHeaderPrefix.size(), end - kHeaderPrefix.size()).toByteArray().split(' ');
    if (parts.size() != 2)
        return {};
    bool ok = false;
    const qint64 size = parts[0].toLongLong(&ok);
    const QByteArray hash = QByteArray::fromHex(parts[1]);
    if (!ok || size < 0 || hash.size() != 32 || hash.toHex() != parts[1])
        return {};
    return Base { size, hash };
}

QByteArray clipStudyRecord(const ClipProject& project, const QUuid& clipID)
{
    QJsonObject projectPart { { QStringLiteral("id"), uuidText(project.id) },
        { QStringLiteral("updatedAt"), dateValue(project.updatedAt) } };
    if (project.lastStudiedAt)
        projectPart.insert(QStringLiteral("lastStudiedAt"), dateValue(project.lastStudiedAt));
    QJsonObject record { { QStringLiteral("project"), projectPart } };
    for (const ClipEntry& clip : project.clips) {
        if (clip.id != clipID)
            continue;
        QJsonObject clipPart { { QStringLiteral("id"), uuidText(clip.id) },
            { QStringLiteral("status"), rawValue(clip.status) }, { QStringLiteral("loopCount"), clip.loopCount },
            { QStringLiteral("updatedAt"), dateValue(clip.updatedAt) } };
        if (clip.lastStudiedAt)
            clipPart.insert(QStringLiteral("lastStudiedAt"), dateValue(clip.lastStudiedAt));
        record.insert(QStringLiteral("clip"), clipPart);
        break;
    }
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    return checksum(text) + ' ' + text + '\n';
}

namespace {

// The time of a line `h` hundredths of a second in, as the editor's file holds it and reads back.
double lineTime(qint64 h)
{
    return double(h / 6000) * 60.0 + double(h % 6000) / 100.0;
}

qint64 movedHundredths(double time, qint64 move)
{
    const qint64 h = captiontime::hundredths(time);
    if (move > 0 && h > std::numeric_limits<qint64>::max() - move)
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(0, h + move);
}

} // namespace

double movedStart(double start, qint64 move)
{
    return std::max(0.0, lineTime(movedHundredths(start + 1.0, move)) - 1.0);
}

double movedEnd(double end, double movedStart, qint64 move)
{
    return std::max(lineTime(movedHundredths(end - 1.0, move)) + 1.0, movedStart + 0.05);
}

QByteArray projectsRecord(const QList<ClipProject>& storedProjects, const std::optional<QList<QUuid>>& order,
    const QList<ClipChanges>& clipChanges)
{
    QSet<QUuid> withoutClips;
    QJsonArray changes;
    for (const ClipChanges& change : clipChanges) {
        withoutClips.insert(change.projectID);
        // Kept runs are a line of text each between runs of new clips: an object for each would
        // cost the start far more to decode than its bytes (clips made by hand among caption clips
        // cut a list into many short runs). What a run took is one of a few, named by its place.
        QJsonArray runs;
        QJsonArray follows;
        QHash<QString, qsizetype> followAt;
        QByteArray kept;
        const auto endKept = [&] {
            if (!kept.isEmpty())
                runs.append(QString::fromLatin1(kept));
            kept.clear();
        };
        for (const ClipChanges::Run& run : change.runs) {
            if (run.from < 0) {
                endKept();
                QJsonArray clips;
                for (const ClipEntry& clip : run.clips)
                    clips.append(clip.toJson());
                runs.append(QJsonObject { { QStringLiteral("clips"), clips } });
                continue;
            }
            if (!kept.isEmpty())
                kept += ' ';
            kept += QByteArray::number(run.from) + '+' + QByteArray::number(run.count);
            if (run.index != 0)
                kept += '=' + QByteArray::number(run.index);
            if (!run.updatedAt.isValid())
                continue;
            QJsonObject follow { { QStringLiteral("updatedAt"), json::encodeDate(run.updatedAt, DateCoding::Iso8601) } };
            if (run.captionType)
                follow.insert(QStringLiteral("captionType"), rawValue(*run.captionType));
            if (run.move != 0)
                follow.insert(QStringLiteral("move"), run.move);
            const QString key = QString::fromUtf8(QJsonDocument(follow).toJson(QJsonDocument::Compact));
            auto at = followAt.constFind(key);
            if (at == followAt.constEnd()) {
                at = followAt.insert(key, follows.size());
                follows.append(follow);
            }
            kept += '~' + QByteArray::number(*at);
        }
        endKept();
        QJsonObject entry { { QStringLiteral("project"), uuidText(change.projectID) },
            { QStringLiteral("size"), change.size }, { QStringLiteral("runs"), runs } };
        if (!follows.isEmpty())
            entry.insert(QStringLiteral("follows"), follows);
        changes.append(entry);
    }
    QJsonArray projects;
    for (const ClipProject& project : storedProjects) {
        QJsonObject object = project.toJson();
        if (withoutClips.contains(project.id))
            object.remove(QStringLiteral("clips"));
        projects.append(object);
    }
    QJsonObject record { { QStringLiteral("projects"), projects } };
    if (order) {
        QJsonArray ids;
        for (const QUuid& id : *order)
            ids.append(uuidText(id));
        record.insert(QStringLiteral("order"), ids);
    }
    if (!changes.isEmpty())
        record.insert(QStringLiteral("clipsAt"), changes);
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
    return checksum(text) + ' ' + text + '\n';
}

qint64 readLimit(qint64 fileSize)
{
    return std::max(kLeastReadLimit, fileSize / 4);
}

namespace {

// A record's values as written: a pass count a learner can reach, dates from the first day of
// the calendar the records count from to a few years from now.
bool plausibleCount(qint64 count)
{
    return count >= 0 && count <= std::numeric_limits<qint32>::max();
}

struct DateRange {
    QDateTime earliest = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QDateTime latest = QDateTime::currentDateTimeUtc().addYears(10);
    bool holds(const QDateTime& date) const { return date.isValid() && date >= earliest && date <= latest; }
    bool holds(const std::optional<QDateTime>& date) const { return !date || holds(*date); }
};

bool studyValuesHold(const ClipProject& project, const QUuid& clipID, const DateRange& dates)
{
    if (!dates.holds(project.updatedAt) || !dates.holds(project.lastStudiedAt))
        return false;
    for (const ClipEntry& clip : project.clips)
        if (clip.id == clipID)
            return plausibleCount(clip.loopCount) && dates.holds(clip.updatedAt) && dates.holds(clip.lastStudiedAt);
    return true;
}

} // namespace

bool studyRecordReadable(const ClipProject& project, const QUuid& clipID)
{
    return studyValuesHold(project, clipID, DateRange());
}

namespace {

// The next line of the journal, without its line feed; none when the line is cut short, or longer
// than a study record unless it opens as a record of projects and ends within `longest`: nothing
// from there on is read.
std::optional<QByteArray> nextLine(QIODevice& journal, QByteArray& buffer, qint64 longest)
{
    // Its keys are sorted: the changed clips, or the order, come first when there are any.
    static const QByteArrayView openings[] { "{\"projects\":", "{\"order\":", "{\"clipsAt\":" };
    QByteArray line;
    for (;;) {
        // Read in pieces of a study record's size: most lines are no longer.
        const qint64 room = std::min<qint64>(kLongestRecord + 1, longest + 1 - line.size());
        if (room <= 0)
            return std::nullopt;
        buffer.resize(room + 1);
        const qint64 n = journal.readLine(buffer.data(), buffer.size());
        if (n <= 0)
            return std::nullopt;
        line.append(buffer.constData(), n);
        if (line.endsWith('\n')) {
            line.chop(1);
            return line;
        }
        if (n < room || line.size() <= kChecksumDigits + 1)
            return std::nullopt;
        const QByteArrayView record = QByteArrayView(line).sliced(kChecksumDigits + 1);
        if (std::none_of(std::begin(openings), std::end(openings),
                [&](QByteArrayView opening) { return record.startsWith(opening); }))
            return std::nullopt;
    }
}

// Finds one project's clips by id for the records of study, and goes on finding them across records
// of projects. A clip is known by the block that holds it and its place there: a record keeps runs
// of clips by sharing their blocks, so the clips of the blocks it made are all there is to look at
// again, and only once a clip is not found where it was.
class ClipFinder {
public:
    // The position of the first clip with this id, or -1.
    qsizetype find(const ClipList& clips, const QUuid& id)
    {
        if (!m_built) {
            build(clips);
            return lookUp(clips, id);
        }
        qsizetype at = lookUp(clips, id);
        if (at < 0 && indexNewBlocks(clips))
            at = lookUp(clips, id);
        // Whatever else moved it (nothing this replay does): everything is looked at again.
        if (at < 0) {
            build(clips);
            at = lookUp(clips, id);
        }
        return at;
    }

    // `clips` replaced the list known; the blocks both share hold their clips where they were.
    void rebuilt(const ClipList& clips)
    {
        if (m_built)
            indexBlocks(clips);
    }

private:
    struct Place {
        const ClipEntry* block = nullptr;
        qsizetype offset = 0;
    };

    // Where each block of `clips` starts; of the blocks whose clips are known, those still there (a
    // block gone may be freed, and its storage taken by another).
    void indexBlocks(const ClipList& clips)
    {
        m_blocks.clear();
        // A block held twice (a run kept twice) is found where it comes first.
        for (const ClipList::Block& block : clips.blocks())
            if (!m_blocks.contains(block.data))
                m_blocks.insert(block.data, block);
        for (auto it = m_known.begin(); it != m_known.end();)
            it = m_blocks.contains(*it) ? std::next(it) : m_known.erase(it);
    }

    void build(const ClipList& clips)
    {
        m_built = true;
        m_places.clear();
        m_places.reserve(clips.size());
        m_known.clear();
        indexBlocks(clips);
        // Backwards: the first clip of an id is the one found.
        const QList<ClipList::Block> blocks = clips.blocks();
        for (qsizetype b = blocks.size() - 1; b >= 0; --b) {
            for (qsizetype c = blocks.at(b).size - 1; c >= 0; --c)
                m_places.insert(blocks.at(b).data[c].id, Place { blocks.at(b).data, c });
            m_known.insert(blocks.at(b).data);
        }
    }

    // Takes in the clips of the blocks made since; false when there were none.
    bool indexNewBlocks(const ClipList& clips)
    {
        indexBlocks(clips);
        bool any = false;
        for (const ClipList::Block& block : clips.blocks()) {
            if (m_known.contains(block.data))
                continue;
            any = true;
            m_known.insert(block.data);
            for (qsizetype c = 0; c < block.size; ++c) {
                const QUuid& id = block.data[c].id;
                const auto known = m_places.find(id);
                if (known == m_places.end()) {
                    m_places.insert(id, Place { block.data, c });
                    continue;
                }
                // An earlier clip of the same id stays the one found.
                const auto held = m_blocks.constFind(known->block);
                if (held == m_blocks.constEnd() || known->offset >= held->size || held->data[known->offset].id != id
                    || held->start + known->offset > block.start + c)
                    *known = Place { block.data, c };
            }
        }
        return any;
    }

    qsizetype lookUp(const ClipList& clips, const QUuid& id) const
    {
        const auto place = m_places.constFind(id);
        if (place == m_places.constEnd())
            return -1;
        const auto block = m_blocks.constFind(place->block);
        if (block == m_blocks.constEnd() || place->offset >= block->size)
            return -1;
        const qsizetype at = block->start + place->offset;
        return at < clips.size() && clips.at(at).id == id ? at : -1;
    }

    bool m_built = false;
    QHash<QUuid, Place> m_places;
    QHash<const ClipEntry*, ClipList::Block> m_blocks;
    // The blocks whose clips are in m_places.
    QSet<const ClipEntry*> m_known;
};

// Numbers records gave runs of a project's clips, written once the journal is read (a record after
// a merge near the start numbers every clip after it anew, and the next one does so again): the clip
// at position p of the range is numbered p + offset.
struct Numbering {
    qsizetype from = 0;
    qsizetype count = 0;
    qint64 offset = 0;
};

// The clips a project recorded without them holds now: `had`'s runs and the new ones. The kept runs
// share `had`'s blocks; their numbers go into `numbers` (which held those owed to `had`).
ClipList applyRuns(
    const ClipList& had, const QList<ClipChanges::Run>& runs, ClipFinder* finder, QList<Numbering>& numbers)
{
    ClipList clips;
    QList<Numbering> next;
    const auto number = [&](qsizetype from, qsizetype count, qint64 offset) {
        if (!next.isEmpty() && next.last().from + next.last().count == from && next.last().offset == offset)
            next.last().count += count;
        else
            next.append(Numbering { from, count, offset });
    };
    for (const ClipChanges::Run& run : runs) {
        const qsizetype at = clips.size();
        if (run.from < 0) {
            for (const ClipEntry& clip : run.clips)
                clips.append(clip);
            continue;
        }
        clips.appendRange(had, run.from, run.count);
        if (run.updatedAt.isValid()) {
            for (qsizetype c = at; c < at + run.count; ++c) {
                ClipEntry& clip = clips[c];
                clip.updatedAt = run.updatedAt;
                if (run.captionType)
                    clip.captionType = run.captionType;
                if (run.move != 0) {
                    clip.startTime = movedStart(clip.startTime, run.move);
                    clip.endTime = movedEnd(clip.endTime, clip.startTime, run.move);
                } else if (run.shift != 0) {
                    clip.startTime += run.shift;
                    clip.endTime += run.shift;
                }
            }
        }
        if (run.index != 0) {
            number(at, run.count, run.index - at);
            continue;
        }
        // Numbers still owed to clips kept as they were move with them.
        const qsizetype shift = at - run.from;
        auto owed = std::upper_bound(numbers.cbegin(), numbers.cend(), run.from,
            [](qsizetype from, const Numbering& n) { return from < n.from + n.count; });
        for (; owed != numbers.cend() && owed->from < run.from + run.count; ++owed) {
            const qsizetype from = std::max(owed->from, run.from);
            const qsizetype to = std::min(owed->from + owed->count, run.from + run.count);
            number(from + shift, to - from, owed->offset - shift);
        }
    }
    numbers = std::move(next);
    if (finder)
        finder->rebuilt(clips);
    return clips;
}

// What runs of a record took (a date, a caption type, a move), by place; none when the values are
// not those this program writes.
std::optional<QList<ClipChanges::Run>> readFollows(const QJsonObject& entry, const DateRange& dates)
{
    QList<ClipChanges::Run> follows;
    if (!entry.contains(QLatin1StringView("follows")))
        return follows;
    const QJsonArray values = json::requireArray(entry, QLatin1StringView("follows"));
    if (values.isEmpty())
        return std::nullopt;
    for (const QJsonValue& value : values) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        ClipChanges::Run follow;
        follow.updatedAt = json::requireIsoDate(object, QLatin1StringView("updatedAt"));
        const bool typed = object.contains(QLatin1StringView("captionType"));
        const bool moved = object.contains(QLatin1StringView("move"));
        if (typed)
            follow.captionType = json::requireEnum<CaptionFileType>(object, QLatin1StringView("captionType"));
        if (moved)
            follow.move = json::requireInt(object, QLatin1StringView("move"));
        if (object.size() != 1 + (typed ? 1 : 0) + (moved ? 1 : 0) || !dates.holds(follow.updatedAt)
            || (moved && (follow.move == 0 || std::abs(follow.move) > kLongestMove)))
            return std::nullopt;
        follows.append(std::move(follow));
    }
    return follows;
}

// A number as the writer writes it: decimal digits, no leading zero, at most 15 of them.
std::optional<qint64> readNumber(QStringView text, qsizetype& i)
{
    const qsizetype first = i;
    qint64 value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - first < 15)
        value = value * 10 + (text[i++].unicode() - u'0');
    if (i == first || (text[first] == u'0' && i - first > 1) || (i < text.size() && text[i] >= u'0' && text[i] <= u'9'))
        return std::nullopt;
    return value;
}

// A line of kept runs, "from+count[=index][~follow]" each, one space between them.
bool readKeptRuns(const QString& line, const QList<ClipChanges::Run>& follows, ClipChanges& change)
{
    const QStringView text(line);
    qsizetype i = 0;
    for (;;) {
        ClipChanges::Run run;
        const auto from = readNumber(text, i);
        if (!from || i >= text.size() || text[i++] != u'+')
            return false;
        const auto count = readNumber(text, i);
        if (!count || *count <= 0 || *from > change.size - *count)
            return false;
        run.from = *from;
        run.count = *count;
        if (i < text.size() && text[i] == u'=') {
            const auto index = readNumber(text, ++i);
            if (!index || *index <= 0 || *index > std::numeric_limits<qint32>::max())
                return false;
            run.index = *index;
        }
        if (i < text.size() && text[i] == u'~') {
            const auto follow = readNumber(text, ++i);
            if (!follow || *follow >= follows.size())
                return false;
            const ClipChanges::Run& took = follows.at(*follow);
            run.updatedAt = took.updatedAt;
            run.captionType = took.captionType;
            run.move = took.move;
        }
        change.runs.append(std::move(run));
        if (i == text.size())
            return true;
        if (text[i++] != u' ' || i == text.size())
            return false;
    }
}

// A kept run as an earlier release wrote it, an object of its own.
bool readEarlierKeptRun(const QJsonObject& object, const DateRange& dates, ClipChanges::Run& run)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.value().isNull())
            return false;
    run.from = json::requireInt(object, QLatin1StringView("from"));
    run.count = json::requireInt(object, QLatin1StringView("count"));
    run.index = json::optionalInt(object, QLatin1StringView("index")).value_or(0);
    if (const auto updated = json::optionalIsoDate(object, QLatin1StringView("updatedAt"))) {
        run.updatedAt = *updated;
        run.captionType = json::optionalEnum<CaptionFileType>(object, QLatin1StringView("captionType"));
        run.shift = json::optionalDouble(object, QLatin1StringView("shift")).value_or(0);
        if (!dates.holds(run.updatedAt) || !std::isfinite(run.shift) || std::abs(run.shift) > kLongestShift)
            return false;
    }
    // Clips the project had, numbered as clips are.
    const qsizetype keys = 2 + (object.contains(QLatin1StringView("index")) ? 1 : 0) + (run.updatedAt.isValid() ? 1 : 0)
        + (run.captionType ? 1 : 0) + (run.updatedAt.isValid() && object.contains(QLatin1StringView("shift")) ? 1 : 0);
    return object.size() == keys && run.from >= 0 && run.count > 0 && run.index >= 0
        && run.index <= std::numeric_limits<qint32>::max();
}

// Each clip the project had is kept once at most, within the list it had.
bool keptOnce(const ClipChanges& change)
{
    QList<std::pair<qsizetype, qsizetype>> kept;
    for (const ClipChanges::Run& run : change.runs)
        if (run.from >= 0) {
            if (run.from > change.size - run.count)
                return false;
            kept.append({ run.from, run.count });
        }
    std::sort(kept.begin(), kept.end());
    for (qsizetype k = 1; k < kept.size(); ++k)
        if (kept.at(k - 1).first + kept.at(k - 1).second > kept.at(k).first)
            return false;
    return true;
}

// Applies a record of projects to `projects`, `index` (each project's position by id), `finders` and
// `numbering` (the numbers owed to each project's clips);
// false, with nothing changed, when the record holds values this program never writes (an id twice,
// an order that leaves out a project it holds or names one not there).
bool applyProjectsRecord(const QJsonObject& record, QList<ClipProject>& projects, QHash<QUuid, qsizetype>& index,
    QHash<QUuid, ClipFinder>& finders, QHash<QUuid, QList<Numbering>>& numbering, const ToRuntime& toRuntime,
    const DateRange& dates)
{
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        if (it.key() != u"projects" && it.key() != u"order" && it.key() != u"clipsAt")
            return false;
    // The projects recorded without their clips, and what changed of those.
    QHash<QUuid, ClipChanges> clipChanges;
    for (const QJsonValue& value : json::arrayOr(record, QLatin1StringView("clipsAt"))) {
        if (!value.isObject())
            return false;
        const QJsonObject entry = value.toObject();
        ClipChanges change;
        change.projectID = json::requireUuid(entry, QLatin1StringView("project"));
        change.size = json::requireInt(entry, QLatin1StringView("size"));
        const bool hasFollows = entry.contains(QLatin1StringView("follows"));
        if (entry.size() != 3 + (hasFollows ? 1 : 0) || change.size < 0)
            return false;
        const auto follows = readFollows(entry, dates);
        if (!follows)
            return false;
        bool keptLast = false;
        for (const QJsonValue& value : json::requireArray(entry, QLatin1StringView("runs"))) {
            if (value.isString()) {
                // Two lines of kept runs in a row are one.
                if (keptLast || !readKeptRuns(value.toString(), *follows, change))
                    return false;
                keptLast = true;
                continue;
            }
            keptLast = false;
            if (!value.isObject())
                return false;
            const QJsonObject object = value.toObject();
            ClipChanges::Run run;
            if (object.contains(QLatin1StringView("clips"))) {
                if (object.size() != 1)
                    return false;
                const QJsonArray clips = json::requireArray(object, QLatin1StringView("clips"));
                if (clips.isEmpty())
                    return false;
                for (const QJsonValue& clip : clips) {
                    if (!clip.isObject())
                        return false;
                    run.clips.append(ClipEntry::fromJson(clip.toObject()));
                }
            } else if (!readEarlierKeptRun(object, dates, run)) {
                return false;
            }
            change.runs.append(std::move(run));
        }
        if (clipChanges.contains(change.projectID) || !keptOnce(change))
            return false;
        clipChanges.insert(change.projectID, std::move(change));
    }
    // Everything is checked before anything changes.
    const QJsonArray recorded = json::requireArray(record, QLatin1StringView("projects"));
    QList<ClipProject> changed;
    QHash<QUuid, qsizetype> changedAt;
    // For each project recorded without its clips, where in `changed`.
    QList<std::pair<qsizetype, ClipChanges>> runsOf;
    for (const QJsonValue& value : recorded) {
        if (!value.isObject())
            return false;
        const bool withClips = value.toObject().contains(QLatin1StringView("clips"));
        ClipProject project = ClipProject::fromJson(value.toObject());
        if (toRuntime)
            project = toRuntime(std::move(project));
        if (changedAt.contains(project.id) || withClips == clipChanges.contains(project.id))
            return false;
        if (!withClips) {
            ClipChanges change = clipChanges.take(project.id);
            const auto at = index.constFind(project.id);
            if (at == index.constEnd() || projects.at(*at).clips.size() != change.size)
                return false;
            // Only caption clips follow their file's lines.
            const ClipList& had = projects.at(*at).clips;
            for (const ClipChanges::Run& run : std::as_const(change.runs))
                if (run.from >= 0 && run.updatedAt.isValid())
                    for (qsizetype c = run.from; c < run.from + run.count; ++c)
                        if (!had.at(c).captionType)
                            return false;
            runsOf.append({ changed.size(), std::move(change) });
        }
        changedAt.insert(project.id, changed.size());
        changed.append(std::move(project));
    }
    // Every change of clips belongs to a project recorded.
    if (!clipChanges.isEmpty())
        return false;
    const bool hasOrder = record.contains(QLatin1StringView("order"));
    QList<QUuid> order;
    if (hasOrder) {
        QSet<QUuid> seen;
        const QJsonArray ids = json::requireArray(record, QLatin1StringView("order"));
        order.reserve(ids.size());
        for (const QJsonValue& value : ids) {
            const auto parsed = value.isString() ? parseUuid(value.toString()) : std::nullopt;
            if (!parsed || seen.contains(*parsed) || (!changedAt.contains(*parsed) && !index.contains(*parsed)))
                return false;
            seen.insert(*parsed);
            order.append(*parsed);
        }
        for (const ClipProject& project : std::as_const(changed))
            if (!seen.contains(project.id))
                return false;
    } else {
        for (const ClipProject& project : std::as_const(changed))
            if (!index.contains(project.id))
                return false;
    }

    // A project recorded with its clips is found anew; the others keep what they knew.
    QSet<QUuid> whole;
    for (const ClipProject& project : std::as_const(changed))
        whole.insert(project.id);
    for (auto& [at, change] : runsOf) {
        ClipProject& project = changed[at];
        whole.remove(project.id);
        const auto finder = finders.find(project.id);
        project.clips = applyRuns(projects.at(index.value(project.id)).clips, change.runs,
            finder == finders.end() ? nullptr : &*finder, numbering[project.id]);
    }
    for (const QUuid& id : std::as_const(whole)) {
        finders.remove(id);
        numbering.remove(id);
    }
    if (!hasOrder) {
        for (ClipProject& project : changed)
            projects[index.value(project.id)] = std::move(project);
        return true;
    }
    QList<ClipProject> next;
    next.reserve(order.size());
    for (const QUuid& id : std::as_const(order)) {
        if (const auto found = changedAt.constFind(id); found != changedAt.constEnd())
            next.append(std::move(changed[*found]));
        else
            next.append(std::move(projects[index.value(id)]));
    }
    projects = std::move(next);
    index.clear();
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        index.insert(projects.at(i).id, i);
    for (auto it = finders.begin(); it != finders.end();)
        it = index.contains(it.key()) ? std::next(it) : finders.erase(it);
    for (auto it = numbering.begin(); it != numbering.end();)
        it = index.contains(it.key()) ? std::next(it) : numbering.erase(it);
    return true;
}

// A file intent as written here; none for any other value (which ends the trusted part).
std::optional<FileIntent> readIntent(const QJsonObject& record)
{
    if (record.size() != 1)
        return std::nullopt;
    const QJsonObject part = json::requireObject(record, QLatin1StringView("intent"));
    const QString action = json::requireString(part, QLatin1StringView("action"));
    FileIntent intent;
    if (action == QLatin1StringView("write"))
        intent.action = FileIntent::Action::write;
    else if (action == QLatin1StringView("drop"))
        intent.action = FileIntent::Action::drop;
    else
        return std::nullopt;
    intent.projectID = json::requireUuid(part, QLatin1StringView("project"));
    intent.file = json::requireString(part, QLatin1StringView("file"));
    if (intent.file.isEmpty())
        return std::nullopt;
    return intent;
}

} // namespace

Replay replay(QByteArrayView journal, const Base& base, QList<ClipProject>& projects, const ToRuntime& toRuntime)
{
    QByteArray bytes = QByteArray::fromRawData(journal.data(), journal.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return replay(device, base, projects, std::numeric_limits<qint64>::max(), toRuntime);
}

Replay replay(
    QIODevice& journal, const Base& base, QList<ClipProject>& projects, qint64 maxBytes, const ToRuntime& toRuntime)
{
    Replay result;
    QByteArray buffer;
    const auto header = nextLine(journal, buffer, kLongestRecord);
    if (!header)
        return result;
    const Base named = baseNamedBy(QByteArray(*header + '\n'));
    if (!named.isKnown())
        return result;
    // A journal of another file still says which files were in transit; its other records are not
    // applied.
    const bool matches = base.isKnown() && named == base;
    result.matchesBase = matches;
    const qint64 headerBytes = header->size() + 1;
    qint64 readBytes = headerBytes;
    if (matches)
        result.validBytes = headerBytes;

    QHash<QUuid, qsizetype> projectIndex;
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        projectIndex.insert(projects.at(i).id, i);
    // By project id, made on first use: a loop records the same few clips again and again.
    QHash<QUuid, ClipFinder> finders;
    QHash<QUuid, QList<Numbering>> numbering;
    const DateRange dates;

    for (;;) {
        const auto line = nextLine(journal, buffer, maxBytes - readBytes - 1);
        // Whatever ends the reading here but the end of the file, or a last line cut short, is a
        // change not taken; every path that takes the line clears it.
        result.refusedRecords = matches && (line || !journal.atEnd());
        if (!line || readBytes + line->size() + 1 > maxBytes)
            break;
        if (line->size() <= kChecksumDigits + 1 || line->at(kChecksumDigits) != ' ')
            break;
        const QByteArray text = line->sliced(kChecksumDigits + 1);
        if (checksum(text) != line->first(kChecksumDigits))
            break;
        try {
            checkJsonDecodingCost(text);
            const QJsonValue value = json::parse(text);
            if (!value.isObject())
                break;
            const QJsonObject record = value.toObject();
            if (record.contains(QLatin1StringView("intent"))) {
                const auto intent = readIntent(record);
                if (!intent)
                    break;
                result.intents.append(*intent);
                result.refusedRecords = false;
                readBytes += line->size() + 1;
                if (matches)
                    result.validBytes = readBytes;
                continue;
            }
            const bool ofProjects = record.contains(QLatin1StringView("projects"));
            // Records of another file's journal are not applied, nor held to its projects.
            if (!matches) {
                if (!ofProjects && !record.value(QLatin1StringView("project")).isObject())
                    break;
                readBytes += line->size() + 1;
                continue;
            }
            if (ofProjects) {
                if (!applyProjectsRecord(record, projects, projectIndex, finders, numbering, toRuntime, dates))
                    break;
                ++result.records;
                result.refusedRecords = false;
                readBytes += line->size() + 1;
                result.validBytes = readBytes;
                continue;
            }
            if (line->size() > kLongestRecord)
                break;
            const QJsonObject projectPart = json::requireObject(record, QLatin1StringView("project"));
            const QUuid projectID = json::requireUuid(projectPart, QLatin1StringView("id"));
            const QDateTime projectUpdated = json::requireIsoDate(projectPart, QLatin1StringView("updatedAt"));
            const auto projectStudied = json::optionalIsoDate(projectPart, QLatin1StringView("lastStudiedAt"));
            const auto clipPart = json::optionalObject(record, QLatin1StringView("clip"));
            struct ClipValues {
                QUuid id;
                ClipStatus status;
                qint64 loopCount;
                QDateTime updatedAt;
                std::optional<QDateTime> lastStudiedAt;
            };
            std::optional<ClipValues> clipValues;
            if (clipPart)
                clipValues = ClipValues { json::requireUuid(*clipPart, QLatin1StringView("id")),
                    json::requireEnum<ClipStatus>(*clipPart, QLatin1StringView("status")),
                    json::requireInt(*clipPart, QLatin1StringView("loopCount")),
                    json::requireIsoDate(*clipPart, QLatin1StringView("updatedAt")),
                    json::optionalIsoDate(*clipPart, QLatin1StringView("lastStudiedAt")) };
            // Values this program never writes end the trusted part, as a bad checksum does.
            if (!dates.holds(projectUpdated) || !dates.holds(projectStudied))
                break;
            if (clipValues
                && (!plausibleCount(clipValues->loopCount) || !dates.holds(clipValues->updatedAt)
                    || !dates.holds(clipValues->lastStudiedAt)))
                break;
            // Every project and clip a record names is in the list the records before it made.
            const auto found = projectIndex.constFind(projectID);
            if (found == projectIndex.constEnd())
                break;
            ClipProject& project = projects[*found];
            ClipEntry* clip = nullptr;
            if (clipValues) {
                const qsizetype c = finders[projectID].find(project.clips, clipValues->id);
                if (c < 0)
                    break;
                clip = &project.clips[c];
            }
            ++result.records;
            result.refusedRecords = false;
            readBytes += line->size() + 1;
            result.validBytes = readBytes;
            project.updatedAt = projectUpdated;
            project.lastStudiedAt = projectStudied;
            if (clip) {
                clip->status = clipValues->status;
                clip->loopCount = clipValues->loopCount;
                clip->updatedAt = clipValues->updatedAt;
                clip->lastStudiedAt = clipValues->lastStudiedAt;
            }
        } catch (const std::exception&) {
            break;
        }
    }
    // The numbers the records applied gave the clips, written in place now that no other list holds
    // their blocks.
    for (auto it = numbering.cbegin(); it != numbering.cend(); ++it) {
        ClipList& clips = projects[projectIndex.value(it.key())].clips;
        for (const Numbering& n : *it)
            clips.renumber(n.from, n.count, n.from + n.offset);
    }
    return result;
}

} // namespace lumaro::projectsjournal
