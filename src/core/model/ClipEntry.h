#pragma once

#include "model/ClipLearningAnalysis.h"
#include "model/ProjectEnums.h"
#include "model/RecordCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

class JsonPrettyWriter;

struct AIProviderConfig;

// A line of a caption file that a clip stands for, as a run reads it from the file.
struct ClipCaptionLine {
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const ClipCaptionLine&) const = default;
};

// One study clip of a project.
struct ClipEntry {
    QUuid id;
    QUuid projectId;
    qint64 index = 0;
    double startTime = 0;
    double endTime = 0;
    QString text;
    QString translation;
    QString note;
    ClipStatus status = ClipStatus::new_;
    qint64 loopCount = 0;
    std::optional<QDateTime> lastStudiedAt;
    std::optional<CaptionFileType> captionType;
    // The lines of the caption editor's file this clip stands for (saved from it while made by hand,
    // or taken in with such a clip by a merge), so that a later run of the file finds this clip on
    // each of them whatever the learner changed on the clip since, and cuts none of them again.
    QList<ClipCaptionLine> captionLines;
    QMap<QString, ClipLearningAnalysis> learningAnalyses; // by cache key
    QDateTime createdAt;
    QDateTime updatedAt;

    ClipEntry() = default;
    // `learningAnalysis`, when given, is filed into `learningAnalyses` under its cache key.
    ClipEntry(QUuid id, QUuid projectId, qint64 index, double startTime, double endTime, QString text,
              QString translation, QString note, ClipStatus status, qint64 loopCount,
              std::optional<QDateTime> lastStudiedAt, std::optional<CaptionFileType> captionType,
              std::optional<ClipLearningAnalysis> learningAnalysis, QMap<QString, ClipLearningAnalysis> learningAnalyses,
              QDateTime createdAt, QDateTime updatedAt);

    // endTime - startTime, or 0 when negative.
    double duration() const;

    // The newest stored analysis: latest updatedAt, then latest generatedAt.
    std::optional<ClipLearningAnalysis> learningAnalysis() const;
    // No value empties every stored analysis; a value is filed under its cache key.
    void setLearningAnalysis(const std::optional<ClipLearningAnalysis>& analysis);

    // The current analysis for this provider and language (system counts as English), if any.
    std::optional<ClipLearningAnalysis> learningAnalysis(const AIProviderConfig& provider,
                                                         LumaroLanguage explanationLanguage) const;
    bool hasCurrentLearningAnalysis(const AIProviderConfig& provider, LumaroLanguage explanationLanguage) const;
    void saveLearningAnalysis(const ClipLearningAnalysis& analysis);
    void removeLearningAnalyses();

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer, const RecordCoding& coding = {}) const;
    QJsonObject toJson(const RecordCoding& coding = {}) const;
    // Throws DecodingError. Reads the legacy key "learningAnalysis" into learningAnalyses.
    static ClipEntry fromJson(const QJsonObject& obj, const RecordCoding& coding = {});

    bool operator==(const ClipEntry&) const = default;
};

} // namespace lumaro
