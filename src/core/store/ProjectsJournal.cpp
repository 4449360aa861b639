#include "store/ProjectsJournal.h"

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

QByteArray projectsRecord(const QList<ClipProject>& storedProjects, const std::optional<QList<QUuid>>& order,
    const QList<ClipChanges>& clipChanges)
{
    QSet<QUuid> withoutClips;
    QJsonArray changes;
    for (const ClipChanges& change : clipChanges) {
        withoutClips.insert(change.projectID);
        QJsonArray runs;
        for (const ClipChanges::Run& run : change.runs) {
            if (run.from >= 0) {
                QJsonObject kept { { QStringLiteral("from"), run.from }, { QStringLiteral("count"), run.count } };
                if (run.index != 0)
                    kept.insert(QStringLiteral("index"), run.index);
                runs.append(kept);
                continue;
            }
            QJsonArray clips;
            for (const ClipEntry& clip : run.clips)
                clips.append(clip.toJson());
            runs.append(QJsonObject { { QStringLiteral("clips"), clips } });
        }
        changes.append(QJsonObject { { QStringLiteral("project"), uuidText(change.projectID) },
            { QStringLiteral("size"), change.size }, { QStringLiteral("runs"), runs } });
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

// The list after a record of projects: none when the record holds values this program never
// writes (an id twice, an order that leaves out a project it holds or names one not there).
std::optional<QList<ClipProject>> applyProjectsRecord(const QJsonObject& record, const QList<ClipProject>& projects,
    const QHash<QUuid, qsizetype>& index, const ToRuntime& toRuntime)
{
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        if (it.key() != u"projects" && it.key() != u"order" && it.key() != u"clipsAt")
            return std::nullopt;
    // The projects recorded without their clips, and what changed of those.
    QHash<QUuid, ClipChanges> clipChanges;
    for (const QJsonValue& value : json::arrayOr(record, QLatin1StringView("clipsAt"))) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject entry = value.toObject();
        ClipChanges change;
        change.projectID = json::requireUuid(entry, QLatin1StringView("project"));
        change.size = json::requireInt(entry, QLatin1StringView("size"));
        for (const QJsonValue& value : json::requireArray(entry, QLatin1StringView("runs"))) {
            if (!value.isObject())
                return std::nullopt;
            const QJsonObject object = value.toObject();
            ClipChanges::Run run;
            if (object.contains(QLatin1StringView("clips"))) {
                if (object.size() != 1)
                    return std::nullopt;
                for (const QJsonValue& clip : json::requireArray(object, QLatin1StringView("clips"))) {
                    if (!clip.isObject())
                        return std::nullopt;
                    run.clips.append(ClipEntry::fromJson(clip.toObject()));
                }
            } else {
                run.from = json::requireInt(object, QLatin1StringView("from"));
                run.count = json::requireInt(object, QLatin1StringView("count"));
                run.index = json::optionalInt(object, QLatin1StringView("index")).value_or(0);
                // Clips the project had, numbered as clips are.
                if (object.size() != (object.contains(QLatin1StringView("index")) ? 3 : 2) || run.from < 0
                    || run.count <= 0 || run.from > change.size - run.count || run.index < 0
                    || run.index > std::numeric_limits<qint32>::max())
                    return std::nullopt;
            }
            change.runs.append(std::move(run));
        }
        if (change.size < 0 || clipChanges.contains(change.projectID))
            return std::nullopt;
        clipChanges.insert(change.projectID, std::move(change));
    }
    const QJsonArray recorded = json::requireArray(record, QLatin1StringView("projects"));
    QHash<QUuid, ClipProject> changed;
    for (const QJsonValue& value : recorded) {
        if (!value.isObject())
            return std::nullopt;
        const bool withClips = value.toObject().contains(QLatin1StringView("clips"));
        ClipProject project = ClipProject::fromJson(value.toObject());
        if (toRuntime)
            project = toRuntime(std::move(project));
        if (changed.contains(project.id) || withClips == clipChanges.contains(project.id))
            return std::nullopt;
        if (!withClips) {
            const ClipChanges change = clipChanges.take(project.id);
            const auto at = index.constFind(project.id);
            if (at == index.constEnd() || projects[*at].clips.size() != change.size)
                return std::nullopt;
            const ClipList& had = projects[*at].clips;
            QList<ClipEntry> clips;
            for (const ClipChanges::Run& run : change.runs) {
                if (run.from < 0) {
                    clips.append(run.clips);
                    continue;
                }
                for (qsizetype c = run.from; c < run.from + run.count; ++c) {
                    clips.append(had.at(c));
                    if (run.index != 0)
                        clips.last().index = run.index + (c - run.from);
                }
            }
            project.clips = ClipList(std::move(clips));
        }
        changed.insert(project.id, std::move(project));
    }
    // Every change of clips belongs to a project recorded.
    if (!clipChanges.isEmpty())
        return std::nullopt;
    QList<ClipProject> next;
    if (!record.contains(QLatin1StringView("order"))) {
        next = projects;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            const auto at = index.constFind(it.key());
            if (at == index.constEnd())
                return std::nullopt;
            next[*at] = *it;
        }
        return next;
    }
    QSet<QUuid> seen;
    const QJsonArray order = json::requireArray(record, QLatin1StringView("order"));
    next.reserve(order.size());
    for (const QJsonValue& value : order) {
        const auto parsed = value.isString() ? parseUuid(value.toString()) : std::nullopt;
        if (!parsed || seen.contains(*parsed))
            return std::nullopt;
        const QUuid id = *parsed;
        seen.insert(id);
        if (const auto found = changed.constFind(id); found != changed.constEnd())
            next.append(*found);
        else if (const auto at = index.constFind(id); at != index.constEnd())
            next.append(projects[*at]);
        else
            return std::nullopt;
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (!seen.contains(it.key()))
            return std::nullopt;
    return next;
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
    // Built on first use, per project: a loop records the same few clips again and again.
    QHash<qsizetype, QHash<QUuid, qsizetype>> clipIndexes;
    const auto indexProjects = [&] {
        projectIndex.clear();
        clipIndexes.clear();
        for (qsizetype i = projects.size() - 1; i >= 0; --i)
            projectIndex.insert(projects[i].id, i);
    };
    indexProjects();
    const DateRange dates;

    for (;;) {
        const auto line = nextLine(journal, buffer, maxBytes - readBytes - 1);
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
                auto next = applyProjectsRecord(record, projects, projectIndex, toRuntime);
                if (!next)
                    break;
                projects = std::move(*next);
                indexProjects();
                ++result.records;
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
                auto clips = clipIndexes.find(*found);
                if (clips == clipIndexes.end()) {
                    clips = clipIndexes.insert(*found, {});
                    for (qsizetype c = project.clips.size() - 1; c >= 0; --c)
                        clips->insert(project.clips.at(c).id, c);
                }
                const auto c = clips->constFind(clipValues->id);
                if (c == clips->constEnd())
                    break;
                clip = &project.clips[*c];
            }
            ++result.records;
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
    return result;
}

} // namespace lumaro::projectsjournal
