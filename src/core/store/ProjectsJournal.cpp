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

// A caption clip that followed its line in a save of the caption editor (its run took `run`'s date,
// type and move).
void follow(ClipEntry& clip, const ClipChanges::Run& run)
{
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

// What records owe a project's clips, given once the journal is read. A record pays for what it
// changed, never for the project: a merge near the start numbers every later clip anew and a save that
// puts a line in moves every later caption clip, and the next such record does so again; a pass or a
// mark names a clip by id. Each record moves what is owed along with the runs it keeps, and the clips
// are written once, at the end, where no other list holds their blocks any more.
//
// Ranges owed something are kept by position in the list the records have made so far, in order and
// apart; a kept run takes those of its clips along (each clip is kept once at most); the clips a
// record drops or writes anew lose theirs.
struct Numbering {
    // The clip at position p of the range is numbered p + offset.
    qsizetype from = 0;
    qsizetype count = 0;
    qint64 offset = 0;
};
struct Followed {
    qsizetype from = 0;
    qsizetype count = 0;
    // The last of the moves the range took (Owing::moves), each naming the one before it.
    qsizetype move = -1;
};
// The study state of a clip as its last record of study left it.
struct Studied {
    ClipStatus status = ClipStatus::new_;
    qint64 loopCount = 0;
    QDateTime updatedAt;
    std::optional<QDateTime> lastStudiedAt;
    // The record's place in the journal: a move recorded later dates the clip anew.
    qsizetype record = 0;
};
struct Owed {
    QList<Numbering> numbers;
    QList<Followed> followed;
    // How many clips of each id the project holds, once a record of study has asked.
    std::optional<QHash<QUuid, int>> ids;
    QHash<QUuid, Studied> studied;
};
struct Move {
    ClipChanges::Run run;
    qsizetype record = 0;
    qsizetype before = -1;
};
struct Owing {
    QHash<QUuid, Owed> projects;
    QList<Move> moves;
    // The record being applied.
    qsizetype record = 0;
};

// The pieces of `owed` (sorted, apart) that lie in [from, from + count), clipped to it.
template <typename Range, typename Take>
void forEachOwedIn(const QList<Range>& owed, qsizetype from, qsizetype count, Take take)
{
    auto it = std::upper_bound(owed.cbegin(), owed.cend(), from,
        [](qsizetype position, const Range& r) { return position < r.from + r.count; });
    for (; it != owed.cend() && it->from < from + count; ++it) {
        const qsizetype start = std::max(it->from, from);
        take(*it, start, std::min(it->from + it->count, from + count) - start);
    }
}

// Whether the `count` clips from `from` on are all caption clips. Walked by one iterator, which reads
// each block's place once (a copy of it, as the standard algorithms take, would look it up again).
bool allCaptionClips(const ClipList& clips, qsizetype from, qsizetype count)
{
    for (auto it = clips.begin() + from, end = clips.begin() + from + count; it != end; ++it)
        if (!it->captionType)
            return false;
    return true;
}

QHash<QUuid, int> idsOf(const ClipList& clips)
{
    QHash<QUuid, int> ids;
    ids.reserve(clips.size());
    for (const ClipEntry& clip : clips)
        ++ids[clip.id];
    return ids;
}

// How a record that makes the list of `runs` out of `had` changes how many clips of each id there
// are: the clips of no run go (a clip is kept once at most), the new ones come.
QHash<QUuid, int> idChanges(const ClipList& had, const QList<ClipChanges::Run>& runs)
{
    QHash<QUuid, int> changes;
    // Whether each position of `had` is kept, as a change at each run's ends.
    QList<std::pair<qsizetype, int>> ends;
    for (const ClipChanges::Run& run : runs) {
        if (run.from < 0) {
            for (const ClipEntry& clip : run.clips)
                ++changes[clip.id];
            continue;
        }
        ends.append({ run.from, 1 });
        ends.append({ run.from + run.count, -1 });
    }
    ends.append({ had.size(), 0 });
    std::sort(ends.begin(), ends.end());
    qsizetype at = 0;
    int kept = 0;
    for (const auto& [position, change] : std::as_const(ends)) {
        if (position > at && kept == 0)
            for (auto it = had.begin() + at, end = had.begin() + position; it != end; ++it)
                --changes[it->id];
        at = std::max(at, position);
        kept += change;
    }
    return changes;
}

void study(ClipEntry& clip, const Studied& studied)
{
    clip.status = studied.status;
    clip.loopCount = studied.loopCount;
    clip.updatedAt = studied.updatedAt;
    clip.lastStudiedAt = studied.lastStudiedAt;
}

// Gives a project's clips what the records owe them, each clip written once.
void settle(ClipList& clips, Owed& owed, const QList<Move>& moves)
{
    // The clips owed their study state, in order.
    QList<std::pair<qsizetype, Studied>> studiedAt;
    if (!owed.studied.isEmpty()) {
        qsizetype c = 0;
        for (const ClipEntry& clip : std::as_const(clips)) {
            // The first clip of an id takes it.
            if (const auto found = owed.studied.constFind(clip.id); found != owed.studied.constEnd()) {
                studiedAt.append({ c, *found });
                owed.studied.erase(found);
            }
            ++c;
        }
    }
    // The moves of the range at hand, in the order the records made them.
    QList<const Move*> chain;
    auto studiedNext = studiedAt.cbegin();
    const auto give = [&](qsizetype c) {
        const Studied* studied = nullptr;
        if (studiedNext != studiedAt.cend() && studiedNext->first == c)
            studied = &(studiedNext++)->second;
        ClipEntry& clip = clips[c];
        for (const Move* move : std::as_const(chain)) {
            // A study state between the moves falls where its record did.
            if (studied && studied->record < move->record) {
                study(clip, *studied);
                studied = nullptr;
            }
            follow(clip, move->run);
        }
        if (studied)
            study(clip, *studied);
    };
    for (const Followed& f : std::as_const(owed.followed)) {
        chain.clear();
        while (studiedNext != studiedAt.cend() && studiedNext->first < f.from)
            give(studiedNext->first);
        for (qsizetype m = f.move; m >= 0; m = moves.at(m).before)
            chain.prepend(&moves.at(m));
        for (qsizetype c = f.from; c < f.from + f.count; ++c)
            give(c);
    }
    chain.clear();
    while (studiedNext != studiedAt.cend())
        give(studiedNext->first);
    for (const Numbering& n : std::as_const(owed.numbers))
        clips.renumber(n.from, n.count, n.from + n.offset);
    owed.numbers.clear();
    owed.followed.clear();
    owed.studied.clear();
}

// The clips a project recorded without them holds now: `had`'s runs and the new ones. The kept runs
// share `had`'s blocks; what the clips are owed moves with them into `owed` (which held what `had`'s
// were owed), with the numbers and moves the record gives them.
ClipList applyRuns(ClipList& had, const QList<ClipChanges::Run>& runs, Owed& owed, Owing& owing)
{
    if (owed.ids) {
        bool copied = false;
        const QHash<QUuid, int> changes = idChanges(had, runs);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            int& held = (*owed.ids)[it.key()];
            held += it.value();
            if (held <= 0)
                owed.ids->remove(it.key());
            else if (held > 1 && owed.studied.contains(it.key()))
                copied = true;
        }
        // Each copy of a clip holds the study state it had when copied.
        if (copied)
            settle(had, owed, owing.moves);
    }
    ClipList clips;
    QList<Numbering> numbers;
    QList<Followed> followed;
    const auto number = [&](qsizetype from, qsizetype count, qint64 offset) {
        if (!numbers.isEmpty() && numbers.last().from + numbers.last().count == from
            && numbers.last().offset == offset)
            numbers.last().count += count;
        else
            numbers.append(Numbering { from, count, offset });
    };
    const auto owe = [&](qsizetype from, qsizetype count, qsizetype move) {
        if (!followed.isEmpty() && followed.last().from + followed.last().count == from
            && followed.last().move == move)
            followed.last().count += count;
        else
            followed.append(Followed { from, count, move });
    };
    for (const ClipChanges::Run& run : runs) {
        const qsizetype at = clips.size();
        if (run.from < 0) {
            for (const ClipEntry& clip : run.clips) {
                // Written anew: the record holds its study state.
                owed.studied.remove(clip.id);
                clips.append(clip);
            }
            continue;
        }
        clips.appendRange(had, run.from, run.count);
        const qsizetype shift = at - run.from;
        if (run.index != 0) {
            number(at, run.count, run.index - at);
        } else {
            // Numbers still owed to clips kept as they were move with them.
            forEachOwedIn(owed.numbers, run.from, run.count, [&](const Numbering& n, qsizetype from, qsizetype count) {
                number(from + shift, count, n.offset - shift);
            });
        }
        if (!run.updatedAt.isValid()) {
            forEachOwedIn(owed.followed, run.from, run.count, [&](const Followed& f, qsizetype from, qsizetype count) {
                owe(from + shift, count, f.move);
            });
            continue;
        }
        // The run's move comes after those its clips already owe.
        Move move { run, owing.record, -1 };
        move.run.clips.clear();
        qsizetype next = run.from;
        const auto moveAfter = [&](qsizetype from, qsizetype count, qsizetype before) {
            move.before = before;
            owing.moves.append(move);
            owe(from + shift, count, owing.moves.size() - 1);
        };
        forEachOwedIn(owed.followed, run.from, run.count, [&](const Followed& f, qsizetype from, qsizetype count) {
            if (from > next)
                moveAfter(next, from - next, -1);
            moveAfter(from, count, f.move);
            next = from + count;
        });
        if (next < run.from + run.count)
            moveAfter(next, run.from + run.count - next, -1);
    }
    owed.numbers = std::move(numbers);
    owed.followed = std::move(followed);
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

// Applies a record of projects to `projects`, `index` (each project's position by id) and `owing`;
// false, with nothing changed, when the record holds values this program never writes (an id twice,
// an order that leaves out a project it holds or names one not there).
bool applyProjectsRecord(const QJsonObject& record, QList<ClipProject>& projects, QHash<QUuid, qsizetype>& index,
    Owing& owing, const ToRuntime& toRuntime, const DateRange& dates)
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
                if (run.from >= 0 && run.updatedAt.isValid() && !allCaptionClips(had, run.from, run.count))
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

    // A project recorded with its clips holds what it was owed; the others keep it.
    QSet<QUuid> whole;
    for (const ClipProject& project : std::as_const(changed))
        whole.insert(project.id);
    for (auto& [at, change] : runsOf) {
        ClipProject& project = changed[at];
        whole.remove(project.id);
        project.clips
            = applyRuns(projects[index.value(project.id)].clips, change.runs, owing.projects[project.id], owing);
    }
    for (const QUuid& id : std::as_const(whole))
        owing.projects.remove(id);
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
    for (auto it = owing.projects.begin(); it != owing.projects.end();)
        it = index.contains(it.key()) ? std::next(it) : owing.projects.erase(it);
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
    Owing owing;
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
                owing.record = result.records;
                if (!applyProjectsRecord(record, projects, projectIndex, owing, toRuntime, dates))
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
            if (clipValues) {
                // The clip takes its state at the end, with what the other records owe it.
                Owed& owed = owing.projects[projectID];
                if (!owed.ids)
                    owed.ids = idsOf(project.clips);
                const int held = owed.ids->value(clipValues->id);
                if (held == 0)
                    break;
                const Studied studied { clipValues->status, clipValues->loopCount, clipValues->updatedAt,
                    clipValues->lastStudiedAt, result.records };
                if (held == 1) {
                    owed.studied.insert(clipValues->id, studied);
                } else {
                    // The first clip of an id held twice takes it, now: a later record may drop that one.
                    settle(project.clips, owed, owing.moves);
                    qsizetype first = 0;
                    for (auto it = std::as_const(project.clips).begin(); it->id != clipValues->id; ++it)
                        ++first;
                    study(project.clips[first], studied);
                }
            }
            ++result.records;
            result.refusedRecords = false;
            readBytes += line->size() + 1;
            result.validBytes = readBytes;
            project.updatedAt = projectUpdated;
            project.lastStudiedAt = projectStudied;
        } catch (const std::exception&) {
            break;
        }
    }
    // What the records applied gave the clips, written in place now that no other list holds their
    // blocks.
    for (auto it = owing.projects.begin(); it != owing.projects.end(); ++it)
        settle(projects[projectIndex.value(it.key())].clips, *it, owing.moves);
    return result;
}

} // namespace lumaro::projectsjournal
