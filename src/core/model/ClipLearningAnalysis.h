#pragma once

#include "model/RecordCoding.h"
#include "support/LumaroLanguage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>
#include <optional>

namespace lumaro {

class JsonPrettyWriter;

struct AIProviderConfig;
struct ClipEntry;

namespace ClipLearningAnalysisSchema {
inline constexpr qint64 currentVersion = 3;
}

// The line hash of the whole system: trimmed, white-space runs collapsed to one space,
// lower-cased, 64-bit FNV-1a over UTF-8, 16 lower-case hex digits.
QString clipLearningSourceHash(const QString& text);

struct LearningUsageExample {
    QUuid id;
    QString text;    // source language
    QString meaning; // explanation language

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer) const;
    QJsonObject toJson() const;
    static LearningUsageExample fromJson(const QJsonObject& obj);
    bool operator==(const LearningUsageExample&) const = default;
};

// One learning chip of a line.
struct LearningWordItem {
    QUuid id;
    QString originalText;
    QString normalizedForm;
    QString reading;
    QString meaning;
    QString usageNote;
    QList<LearningUsageExample> examples;
    std::optional<qint64> startOffset; // carried unchanged, written only when present
    std::optional<qint64> endOffset;

    // The text to pronounce and its detected speech language (model/SpeechLanguage.cpp).
    QString textToSpeechText() const;
    std::optional<TextToSpeechLanguage> detectedTextToSpeechLanguage() const;

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer) const;
    QJsonObject toJson() const;
    static LearningWordItem fromJson(const QJsonObject& obj);
    bool operator==(const LearningWordItem&) const = default;
};

// One vocabulary analysis of one clip line, filed in the clip under cacheKey().
struct ClipLearningAnalysis {
    QUuid id;
    QUuid clipID;
    QString sourceTextHash;
    QUuid providerID;
    QString providerName;
    QString model;
    LumaroLanguage explanationLanguage = LumaroLanguage::english; // never system
    qint64 schemaVersion = ClipLearningAnalysisSchema::currentVersion;
    QList<LearningWordItem> items;
    QDateTime generatedAt;
    QDateTime updatedAt;

    ClipLearningAnalysis() = default;
    // Stores `system` as english.
    ClipLearningAnalysis(QUuid id, QUuid clipID, QString sourceTextHash, QUuid providerID, QString providerName,
                         QString model, LumaroLanguage explanationLanguage, qint64 schemaVersion,
                         QList<LearningWordItem> items, QDateTime generatedAt, QDateTime updatedAt);

    // "v<version>" US lower-case provider id US language US hash US trimmed model (US = U+001F).
    QString cacheKey() const;
    static QString cacheKey(const QUuid& providerID, const QString& model, const QString& sourceTextHash,
                            LumaroLanguage explanationLanguage, qint64 schemaVersion);

    bool isCurrent(const ClipEntry& clip, const AIProviderConfig& provider, LumaroLanguage explanationLanguage) const;
    // A null provider means none: the analysis is stale.
    bool isStale(const ClipEntry& clip, const AIProviderConfig* provider, LumaroLanguage explanationLanguage) const;

    // Same bytes as toJson() pretty-printed at the writer's depth (model/RecordFiles.h).
    void writeJson(JsonPrettyWriter& writer, const RecordCoding& coding = {}) const;
    QJsonObject toJson(const RecordCoding& coding = {}) const;
    // Missing generatedAt/updatedAt take one reading of coding's clock taken before any field.
    static ClipLearningAnalysis fromJson(const QJsonObject& obj, const RecordCoding& coding = {});

    bool operator==(const ClipLearningAnalysis&) const = default;
};

} // namespace lumaro
