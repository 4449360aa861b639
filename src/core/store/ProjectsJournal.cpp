#include "store/ProjectsJournal.h"

#include "model/ClipProject.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <cstring>

namespace lumaro::projectsjournal {

namespace {

constexpr QByteArrayView kHeaderPrefix { "Lumaro projects journal 1 " };
constexpr qsizetype kChecksumDigits = 16;
// A record is a few hundred bytes; a longer line was not written here, and is not decoded.
constexpr qsizetype kLongestRecord = 4096;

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

QByteArray headerLine(const Base& base)
{
    return kHeaderPrefix.toByteArray() + QByteArray::number(base.size) + ' ' + base.sha256.toHex() + '\n';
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

Replay replay(QByteArrayView journal, const Base& base, QList<ClipProject>& projects)
{
    Replay result;
    const qsizetype headerEnd = journal.indexOf('\n');
    if (!base.isKnown() || headerEnd < 0 || !(baseNamedBy(journal) == base))
        return result;
    result.matchesBase = true;
    result.validBytes = headerEnd + 1;

    QHash<QUuid, qsizetype> projectIndex;
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        projectIndex.insert(projects[i].id, i);
    // Built on first use, per project: a loop records the same few clips again and again.
    QHash<qsizetype, QHash<QUuid, qsizetype>> clipIndexes;

    qsizetype pos = result.validBytes;
    while (pos < journal.size()) {
        const qsizetype end = journal.indexOf('\n', pos);
        if (end < 0)
            break;
        const QByteArrayView line = journal.sliced(pos, end - pos);
        if (line.size() <= kChecksumDigits + 1 || line.size() > kLongestRecord || line.at(kChecksumDigits) != ' ')
            break;
        const QByteArrayView text = line.sliced(kChecksumDigits + 1);
        if (checksum(text) != line.first(kChecksumDigits))
            break;
        try {
            const QJsonValue value = json::parse(text.toByteArray());
            if (!value.isObject())
                break;
            const QJsonObject record = value.toObject();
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
            // Checked and whole: it counts, whether or not its project is here.
            ++result.records;
            result.validBytes = end + 1;
            const auto found = projectIndex.constFind(projectID);
            if (found != projectIndex.constEnd()) {
                ClipProject& project = projects[*found];
                project.updatedAt = projectUpdated;
                project.lastStudiedAt = projectStudied;
                if (clipValues) {
                    auto clips = clipIndexes.find(*found);
                    if (clips == clipIndexes.end()) {
                        clips = clipIndexes.insert(*found, {});
                        for (qsizetype c = project.clips.size() - 1; c >= 0; --c)
                            clips->insert(project.clips[c].id, c);
                    }
                    if (const auto c = clips->constFind(clipValues->id); c != clips->constEnd()) {
                        ClipEntry& clip = project.clips[*c];
                        clip.status = clipValues->status;
                        clip.loopCount = clipValues->loopCount;
                        clip.updatedAt = clipValues->updatedAt;
                        clip.lastStudiedAt = clipValues->lastStudiedAt;
                    }
                }
            }
        } catch (const std::exception&) {
            break;
        }
        pos = end + 1;
    }
    return result;
}

} // namespace lumaro::projectsjournal
