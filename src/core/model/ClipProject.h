#pragma once

#include "model/ClipEntry.h"
#include "model/ClipList.h"
#include "model/ProjectEnums.h"
#include "model/RecordCoding.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace lumaro {

class JsonPrettyWriter;

// Playback settings of one project.
struct ProjectSettings {
    // Seconds of pause between two passes of a clip.
    static constexpr double repeatDelay = 1.0;

    double playbackRate = 1.0;
    bool autoRepeatEnabled = true;
    bool loopDifficultOnly = false;

    // 1.0 / true / false; no stored preference is consulted.
    static ProjectSettings defaultsFromUserPreferences() { return {}; }

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer) const;
    QJsonObject toJson() const;
    // Missing keys default one by one; a present value of the wrong type throws DecodingError.
    static ProjectSettings fromJson(const QJsonObject& obj);

    bool operator==(const ProjectSettings&) const = default;
};

// One study project. Paths are absolute in memory; projects.json stores them root-relative
// (that translation belongs to the storage layer).
struct ClipProject {
    QUuid id;
    QString name;
    QStringList tags;
    std::optional<QString> photoPath;
    std::optional<QString> mediaFileName;
    std::optional<QString> mediaFilePath;
    std::optional<MediaFileType> mediaFileType;
    std::optional<QString> captionFileName;
    std::optional<QString> captionFilePath;
    std::optional<CaptionFileType> captionFileType;
    ProcessStatus processStatus = ProcessStatus::notReady;
    std::optional<QString> processError;
    ClipList clips;
    std::optional<QDateTime> lastStudiedAt;
    ProjectSettings settings;
    QDateTime createdAt;
    QDateTime updatedAt;
    // The content hash of the caption file the clips were cut from; none when not known (records
    // of earlier versions), and then the clips are taken to match the file.
    std::optional<QString> clipsCaptionHash;
    // The media file went missing (its reference was dropped when the library was opened), as
    // opposed to one the learner removed or never imported; written only when true.
    bool mediaFileMissing = false;
    // Caption clips the learner deleted or split since an import or run of the captions began, as
    // they were, and the clips those splits made or cut short: the run (also one resumed after a
    // kill) cuts their lines onto them, so a deletion stays deleted and a split stays split. Held
    // only while such a run is owed; written only when not empty.
    QList<ClipEntry> clipsBeforeRun;
    QList<QUuid> clipsSplitSinceRun;

    ClipProject() = default;
    ClipProject(QUuid id, QString name, QStringList tags, std::optional<QString> photoPath,
                std::optional<QString> mediaFileName, std::optional<QString> mediaFilePath,
                std::optional<MediaFileType> mediaFileType, std::optional<QString> captionFileName,
                std::optional<QString> captionFilePath, std::optional<CaptionFileType> captionFileType,
                ProcessStatus processStatus, std::optional<QString> processError, ClipList clips,
                std::optional<QDateTime> lastStudiedAt, ProjectSettings settings, QDateTime createdAt,
                QDateTime updatedAt);

    // False when the path is absent (no file-system access); otherwise whether any item exists there.
    bool hasExistingMediaFile() const;
    bool hasExistingCaptionFile() const;
    bool hasExistingPhoto() const;

    qsizetype learnedCount() const;
    // learnedCount / clip count; 0 without clips.
    double learnedProgress() const;

    // The legacy "category" text split into tags: cut at , ， ; ； and line feed (by whole
    // user-perceived characters), trim, strip leading/trailing '#', drop empties and
    // case-insensitive duplicates (first spelling wins).
    static QStringList tagsFromCategory(const QString& category);

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer, const RecordCoding& coding = {}) const;
    QJsonObject toJson(const RecordCoding& coding = {}) const;
    // Throws DecodingError; never yields a partial record. A legacy "category" fills empty tags.
    static ClipProject fromJson(const QJsonObject& obj, const RecordCoding& coding = {});

    bool operator==(const ClipProject&) const = default;
};

// The project list as stored: a JSON array of project objects. Decoding fails as a whole.
QJsonArray projectsToJson(const QList<ClipProject>& projects, const RecordCoding& coding = {});
QList<ClipProject> projectsFromJson(const QJsonArray& array, const RecordCoding& coding = {});

} // namespace lumaro
