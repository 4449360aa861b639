#pragma once

#include "model/ClipLearningAnalysis.h"
#include "model/RecordCoding.h"
#include "support/LumaroLanguage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>
#include <optional>

namespace lumaro {

class JsonPrettyWriter;

enum class UsageTaskStatus { progressing, finished, canceled };

template <>
struct RawEnumTraits<UsageTaskStatus> {
    static constexpr std::array<RawCase<UsageTaskStatus>, 3> cases{{
        {UsageTaskStatus::progressing, "progressing"},
        {UsageTaskStatus::finished, "finished"},
        {UsageTaskStatus::canceled, "canceled"},
    }};
};

// "In Progress", "Finished", "Canceled".
QString displayName(UsageTaskStatus status);

// Token counts of one answer (or of several, added up).
struct AITokenUsage {
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    std::optional<qint64> totalTokens;

    bool hasTokenCount() const { return promptTokens || completionTokens || totalTokens; }
    // Field by field: both present add up (saturating at the 64-bit range), one present is kept.
    AITokenUsage adding(const std::optional<AITokenUsage>& other) const;

    // Only present counts, camel-case keys.
    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer) const;
    QJsonObject toJson() const;
    // Camel-case key first, then the chat-completions snake-case key ("prompt_tokens", ...).
    static AITokenUsage fromJson(const QJsonObject& obj);

    bool operator==(const AITokenUsage&) const = default;
};

// A word of a finished task, kept even after the clip changes.
struct UsageLearningItemSnapshot {
    QUuid id;
    QString word;          // the chip's originalText
    QString pronunciation; // the chip's reading

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer) const;
    QJsonObject toJson() const;
    static UsageLearningItemSnapshot fromJson(const QJsonObject& obj);
    bool operator==(const UsageLearningItemSnapshot&) const = default;
};

// One vocabulary-analysis request: progressing, then finished or canceled.
struct UsageTaskRecord {
    QUuid id;
    QUuid projectID;
    QString projectNameSnapshot;
    QUuid clipID;
    QString clipTextSnapshot;
    QUuid providerID;
    QString providerName;
    QString model;
    LumaroLanguage explanationLanguage = LumaroLanguage::english;
    UsageTaskStatus status = UsageTaskStatus::progressing;
    std::optional<AITokenUsage> tokenUsage;
    QList<UsageLearningItemSnapshot> learningItems;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> finishedAt;
    std::optional<QDateTime> canceledAt;

    UsageTaskRecord() = default;
    // Stores `system` as english (reading a file keeps a stored "system").
    UsageTaskRecord(QUuid id, QUuid projectID, QString projectNameSnapshot, QUuid clipID, QString clipTextSnapshot,
                    QUuid providerID, QString providerName, QString model, LumaroLanguage explanationLanguage,
                    UsageTaskStatus status, std::optional<AITokenUsage> tokenUsage,
                    QList<UsageLearningItemSnapshot> learningItems, QDateTime createdAt, QDateTime updatedAt,
                    std::optional<QDateTime> finishedAt, std::optional<QDateTime> canceledAt);

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer, const RecordCoding& coding = {}) const;
    QJsonObject toJson(const RecordCoding& coding = {}) const;
    // Throws DecodingError.
    static UsageTaskRecord fromJson(const QJsonObject& obj, const RecordCoding& coding = {});

    bool operator==(const UsageTaskRecord&) const = default;
};

// The usage list as stored: a JSON array. Decoding fails as a whole.
QJsonArray usageRecordsToJson(const QList<UsageTaskRecord>& records, const RecordCoding& coding = {});
QList<UsageTaskRecord> usageRecordsFromJson(const QJsonArray& array, const RecordCoding& coding = {});

// What an analysis client returns for one request; never stored.
struct WordClipAnalysisResult {
    ClipLearningAnalysis analysis;
    std::optional<AITokenUsage> tokenUsage;

    bool operator==(const WordClipAnalysisResult&) const = default;
};

} // namespace lumaro
