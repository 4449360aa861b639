#include "store/ProjectsJournal.h"

#include "model/ClipProject.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QBuffer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumaro::projectsjournal {

namespace {

constexpr QByteArrayView kHeaderPrefix { "Lumaro projects journal 1 " };
constexpr qsizetype kChecksumDigits = 16;
// A record is a few hundred bytes; a longer line was not written here, and is not decoded.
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

// The next line of the journal, without its line feed; none when the line is cut short or
// longer than any record: nothing from there on is read.
std::optional<QByteArray> nextLine(QIODevice& journal, QByteArray& buffer)
{
    buffer.resize(kLongestRecord + 2);
    const qint64 n = journal.readLine(buffer.data(), buffer.size());
    if (n <= 0 || buffer.at(n - 1) != '\n')
        return std::nullopt;
    return QByteArray(buffer.constData(), n - 1);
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

Replay replay(QByteArrayView journal, const Base& base, QList<ClipProject>& projects)
{
    QByteArray bytes = QByteArray::fromRawData(journal.data(), journal.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return replay(device, base, projects, std::numeric_limits<qint64>::max());
}

Replay replay(QIODevice& journal, const Base& base, QList<ClipProject>& projects, qint64 maxBytes)
{
    Replay result;
    QByteArray buffer;
    const auto header = nextLine(journal, buffer);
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
        projectIndex.insert(projects[i].id, i);
    // Built on first use, per project: a loop records the same few clips again and again.
    QHash<qsizetype, QHash<QUuid, qsizetype>> clipIndexes;
    const DateRange dates;

    for (;;) {
        const auto line = nextLine(journal, buffer);
        if (!line || readBytes + line->size() + 1 > maxBytes)
            break;
        if (line->size() <= kChecksumDigits + 1 || line->at(kChecksumDigits) != ' ')
            break;
        const QByteArray text = line->sliced(kChecksumDigits + 1);
        if (checksum(text) != line->first(kChecksumDigits))
            break;
        try {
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
            // Records of another file's journal are not applied, nor held to its projects.
            if (!matches) {
                if (!record.value(QLatin1StringView("project")).isObject())
                    break;
                readBytes += line->size() + 1;
                continue;
            }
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
            // Every project and clip a record names is in the file it belongs to: adding or
            // removing one is a whole write, which outdates the journal.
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
