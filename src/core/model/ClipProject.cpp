/*
 * Turns study projects and their playback settings into JSON objects and back, and answers small
 * questions about a project: whether the files it points to exist, how much of it is learned, and
 * which tags an old category text splits into. toJson leaves out absent optional members, the two
 * before-run lists when they are empty and mediaFileMissing when it is false. fromJson reads each
 * key on its own and falls back to a default where one is given. The project is built in a local,
 * so a throw partway through hands the caller nothing.
 */
#include "model/ClipProject.h"

#include "support/Json.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QFileInfo>

namespace lumaro {

namespace {

using json::key;

// Shared by the three hasExisting… methods. QFileInfo::exists is true for a directory as well as a
// file.
bool itemExists(const std::optional<QString>& path)
{
    // Any kind of item; the path is used exactly as held.
    return path && QFileInfo(*path).exists();
}

bool isCategorySeparator(const QString& grapheme)
{
    // Only a one-unit grapheme can separate. A comma followed by a combining mark forms one
    // grapheme of two units, so it stays inside the tag.
    if (grapheme.size() != 1)
        return false;
    const char16_t c = grapheme.at(0).unicode();
    return c == u',' || c == 0xFF0C || c == u';' || c == 0xFF1B || c == u'\n';
}

} // namespace

// ---- ProjectSettings

QJsonObject ProjectSettings::toJson() const
{
    QJsonObject o;
    o.insert(key("playbackRate"), playbackRate);
    o.insert(key("autoRepeatEnabled"), autoRepeatEnabled);
    o.insert(key("loopDifficultOnly"), loopDifficultOnly);
    return o;
}

ProjectSettings ProjectSettings::fromJson(const QJsonObject& obj)
{
    ProjectSettings s;
    // The fallbacks 1.0, true and false equal the member initialisers, so an empty object decodes
    // equal to a default ProjectSettings.
    s.playbackRate = json::doubleOr(obj, key("playbackRate"), 1.0);
    s.autoRepeatEnabled = json::boolOr(obj, key("autoRepeatEnabled"), true);
    s.loopDifficultOnly = json::boolOr(obj, key("loopDifficultOnly"), false);
    return s;
}

// ---- ClipProject

ClipProject::ClipProject(QUuid id, QString name, QStringList tags, std::optional<QString> photoPath,
                         std::optional<QString> mediaFileName, std::optional<QString> mediaFilePath,
                         std::optional<MediaFileType> mediaFileType, std::optional<QString> captionFileName,
                         std::optional<QString> captionFilePath, std::optional<CaptionFileType> captionFileType,
                         ProcessStatus processStatus, std::optional<QString> processError, ClipList clips,
                         std::optional<QDateTime> lastStudiedAt, ProjectSettings settings, QDateTime createdAt,
                         QDateTime updatedAt)
    : id(id)
    , name(std::move(name))
    , tags(std::move(tags))
    , photoPath(std::move(photoPath))
    , mediaFileName(std::move(mediaFileName))
    , mediaFilePath(std::move(mediaFilePath))
    , mediaFileType(mediaFileType)
    , captionFileName(std::move(captionFileName))
    , captionFilePath(std::move(captionFilePath))
    , captionFileType(captionFileType)
    , processStatus(processStatus)
    , processError(std::move(processError))
    , clips(std::move(clips))
    , lastStudiedAt(std::move(lastStudiedAt))
    , settings(settings)
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
{
}

bool ClipProject::hasExistingMediaFile() const
{
    return itemExists(mediaFilePath);
}

bool ClipProject::hasExistingCaptionFile() const
{
    return itemExists(captionFilePath);
}

bool ClipProject::hasExistingPhoto() const
{
    return itemExists(photoPath);
}

qsizetype ClipProject::learnedCount() const
{
    qsizetype n = 0;
    for (const auto& c : clips)
        if (c.status == ClipStatus::learned)
            ++n;
    return n;
}

// Example: 3 learned clips out of 4 give 0.75. The empty check keeps 0 / 0 from yielding NaN.
double ClipProject::learnedProgress() const
{
    if (clips.isEmpty())
        return 0;
    return double(learnedCount()) / double(clips.size());
}

// Works in two passes. The first cuts the text into runs at separator graphemes. The second trims
// each run, strips its '#' ends, drops empties and removes case-insensitive repeats.
QStringList ClipProject::tagsFromCategory(const QString& category)
{
    QStringList pieces;
    QString current;
    for (const QString& g : graphemes(category)) {
        if (isCategorySeparator(g)) {
            // Drops only the empty run between two adjacent separators. Runs of spaces alone are
            // trimmed away in the second pass.
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current += g;
        }
    }
    if (!current.isEmpty())
        pieces.append(current);

    QStringList tags;
    QStringList seen;
    // Example: "#Travel, travel；Food#" gives the pieces "#Travel", " travel" and "Food#". The
    // first becomes "Travel", the second lowers to the already seen "travel" and is skipped, and
    // the third becomes "Food".
    for (const QString& piece : pieces) {
        QString t = trimmed(piece);
        qsizetype start = 0, stop = t.size();
        // The '#' stripping runs after the trim and is not followed by another.
        while (start < stop && t.at(start) == u'#')
            ++start;
        while (stop > start && t.at(stop - 1) == u'#')
            --stop;
        t = t.mid(start, stop - start);
        if (t.isEmpty())
            continue;
        // seen holds the lower-cased forms for the comparison, while tags keeps the first spelling
        // as written.
        const QString lower = t.toLower();
        if (seen.contains(lower))
            continue;
        seen.append(lower);
        tags.append(t);
    }
    return tags;
}

QJsonObject ClipProject::toJson(const RecordCoding& coding) const
{
    QJsonObject o;
    // Inserts the key only when the optional holds a value, so an absent member leaves no key
    // rather than a null.
    auto optText = [&](const char* k, const std::optional<QString>& v) {
        if (v)
            o.insert(key(k), *v);
    };
    o.insert(key("id"), uuidText(id));
    o.insert(key("name"), name);
    o.insert(key("tags"), QJsonArray::fromStringList(tags));
    optText("photoPath", photoPath);
    optText("mediaFileName", mediaFileName);
    optText("mediaFilePath", mediaFilePath);
    if (mediaFileType)
        o.insert(key("mediaFileType"), rawValue(*mediaFileType));
    optText("captionFileName", captionFileName);
    optText("captionFilePath", captionFilePath);
    if (captionFileType)
        o.insert(key("captionFileType"), rawValue(*captionFileType));
    // Enums are stored as their raw values; the dates go through coding.dates, like the clips' own
    // encoding.
    o.insert(key("processStatus"), rawValue(processStatus));
    optText("processError", processError);
    QJsonArray list;
    for (const auto& c : clips)
        list.append(c.toJson(coding));
    o.insert(key("clips"), list);
    // clipsBeforeRun and clipsSplitSinceRun are left out when empty, so a record with no run owed
    // carries neither key.
    if (!clipsBeforeRun.isEmpty()) {
        QJsonArray before;
        for (const auto& c : clipsBeforeRun)
            before.append(c.toJson(coding));
        o.insert(key("clipsBeforeRun"), before);
    }
    optText("clipsCaptionHash", clipsCaptionHash);
    if (!clipsSplitSinceRun.isEmpty()) {
        QJsonArray split;
        for (const QUuid& clipID : clipsSplitSinceRun)
            split.append(uuidText(clipID));
        o.insert(key("clipsSplitSinceRun"), split);
    }
    if (mediaFileMissing)
        o.insert(key("mediaFileMissing"), true);
    if (lastStudiedAt)
        o.insert(key("lastStudiedAt"), json::encodeDate(*lastStudiedAt, coding.dates));
    o.insert(key("settings"), settings.toJson());
    o.insert(key("createdAt"), json::encodeDate(createdAt, coding.dates));
    o.insert(key("updatedAt"), json::encodeDate(updatedAt, coding.dates));
    return o;
}

ClipProject ClipProject::fromJson(const QJsonObject& obj, const RecordCoding& coding)
{
    using namespace json;
    // Taken once, so when both createdAt and updatedAt are missing they default to the same
    // instant.
    const QDateTime readingTime = coding.readingTime();
    ClipProject p;
    p.id = requireUuid(obj, key("id"));
    p.name = requireString(obj, key("name"));
    for (const QJsonValue& v : arrayOr(obj, key("tags")))
        p.tags.append(asString(v, key("tags")));
    // The legacy category is used only when no tags were read. A record holding both keeps its
    // tags and ignores the category.
    const std::optional<QString> category = optionalString(obj, key("category"));
    if (p.tags.isEmpty() && category)
        p.tags = tagsFromCategory(*category);
    p.photoPath = optionalString(obj, key("photoPath"));
    p.mediaFileName = optionalString(obj, key("mediaFileName"));
    p.mediaFilePath = optionalString(obj, key("mediaFilePath"));
    p.mediaFileType = optionalEnum<MediaFileType>(obj, key("mediaFileType"));
    p.captionFileName = optionalString(obj, key("captionFileName"));
    p.captionFilePath = optionalString(obj, key("captionFilePath"));
    p.captionFileType = optionalEnum<CaptionFileType>(obj, key("captionFileType"));
    p.processStatus = enumOr(obj, key("processStatus"), ProcessStatus::notReady);
    p.processError = optionalString(obj, key("processError"));
    const QJsonArray clips = arrayOr(obj, key("clips"));
    for (const QJsonValue& v : clips)
        p.clips.append(ClipEntry::fromJson(asObject(v, key("clips")), coding));
    p.lastStudiedAt = optionalDate(obj, key("lastStudiedAt"), coding.dates);
    // Without a settings object, p keeps default-constructed settings.
    if (auto s = optionalObject(obj, key("settings")))
        p.settings = ProjectSettings::fromJson(*s);
    p.createdAt = optionalDate(obj, key("createdAt"), coding.dates).value_or(readingTime);
    p.updatedAt = optionalDate(obj, key("updatedAt"), coding.dates).value_or(readingTime);
    p.clipsCaptionHash = optionalString(obj, key("clipsCaptionHash"));
    p.mediaFileMissing = boolOr(obj, key("mediaFileMissing"), false);
    for (const QJsonValue& v : arrayOr(obj, key("clipsBeforeRun")))
        p.clipsBeforeRun.append(ClipEntry::fromJson(asObject(v, key("clipsBeforeRun")), coding));
    for (const QJsonValue& v : arrayOr(obj, key("clipsSplitSinceRun"))) {
        // Each entry must be a string that parses as a UUID; any other string throws here.
        const auto clipID = parseUuid(asString(v, key("clipsSplitSinceRun")));
        if (!clipID)
            throw DecodingError(QStringLiteral("The value for \"clipsSplitSinceRun\" is not a UUID."));
        p.clipsSplitSinceRun.append(*clipID);
    }
    return p;
}

QJsonArray projectsToJson(const QList<ClipProject>& projects, const RecordCoding& coding)
{
    return json::recordsToJson(projects, coding);
}

QList<ClipProject> projectsFromJson(const QJsonArray& array, const RecordCoding& coding)
{
    return json::recordsFromJson<ClipProject>(array, QLatin1StringView("projects"), coding);
}

} // namespace lumaro
