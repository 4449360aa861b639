/*
 * Holds one study clip: its time range, texts, study status, optional caption lines and a map of
 * learning analyses keyed by each analysis's cache key. Analyses enter the map through
 * saveLearningAnalysis or fromJson. learningAnalysis() with no arguments picks the newest entry,
 * while the provider overload looks up the single entry that matches the provider, the current
 * text and the explanation language. toJson and fromJson round-trip the fields, leaving optional
 * ones out when absent; on reading, fromJson also accepts a single older learningAnalysis object.
 */
#include "model/ClipEntry.h"

#include "model/AIProviderConfig.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QJsonArray>

namespace lumaro {

using json::key;

ClipEntry::ClipEntry(QUuid id, QUuid projectId, qint64 index, double startTime, double endTime, QString text,
                     QString translation, QString note, ClipStatus status, qint64 loopCount,
                     std::optional<QDateTime> lastStudiedAt, std::optional<CaptionFileType> captionType,
                     std::optional<ClipLearningAnalysis> learningAnalysis,
                     QMap<QString, ClipLearningAnalysis> learningAnalyses, QDateTime createdAt, QDateTime updatedAt)
    : id(id)
    , projectId(projectId)
    , index(index)
    , startTime(startTime)
    , endTime(endTime)
    , text(std::move(text))
    , translation(std::move(translation))
    , note(std::move(note))
    , status(status)
    , loopCount(loopCount)
    , lastStudiedAt(std::move(lastStudiedAt))
    , captionType(captionType)
    , learningAnalyses(std::move(learningAnalyses))
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
{
    // Runs in the body, after learningAnalyses is initialised, so the single analysis is added to
    // the given map rather than overwritten by it; if it shares a cache key with a map entry, it
    // replaces that entry.
    if (learningAnalysis)
        saveLearningAnalysis(*learningAnalysis);
}

double ClipEntry::duration() const
{
    const double d = endTime - startTime;
    // A reversed, empty or NaN range gives 0.
    return d > 0 ? d : 0;
}

std::optional<ClipLearningAnalysis> ClipEntry::learningAnalysis() const
{
    const ClipLearningAnalysis* best = nullptr;
    // The latest updatedAt wins, and ties go to the later generatedAt; when both are equal the
    // first entry in key order stays, because the comparisons are strict.
    for (const auto& a : learningAnalyses) {
        if (!best || a.updatedAt > best->updatedAt
            || (a.updatedAt == best->updatedAt && a.generatedAt > best->generatedAt))
            best = &a;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

void ClipEntry::setLearningAnalysis(const std::optional<ClipLearningAnalysis>& analysis)
{
    // An empty optional clears every cached analysis, not just one entry.
    if (analysis)
        saveLearningAnalysis(*analysis);
    else
        removeLearningAnalyses();
}

std::optional<ClipLearningAnalysis> ClipEntry::learningAnalysis(const AIProviderConfig& provider,
                                                                LumaroLanguage explanationLanguage) const
{
    // The key includes a hash of the current text, so editing the text makes earlier analyses
    // miss; isCurrent then checks the found entry against this clip and the provider.
    const QString k = ClipLearningAnalysis::cacheKey(provider.id, provider.model, clipLearningSourceHash(text),
                                                     explanationLanguage, ClipLearningAnalysisSchema::currentVersion);
    const auto it = learningAnalyses.constFind(k);
    if (it == learningAnalyses.cend() || !it->isCurrent(*this, provider, explanationLanguage))
        return std::nullopt;
    return *it;
}

bool ClipEntry::hasCurrentLearningAnalysis(const AIProviderConfig& provider, LumaroLanguage explanationLanguage) const
{
    return learningAnalysis(provider, explanationLanguage).has_value();
}

void ClipEntry::saveLearningAnalysis(const ClipLearningAnalysis& analysis)
{
    // Keyed by the analysis's own cacheKey, so an existing entry under that key is replaced.
    learningAnalyses.insert(analysis.cacheKey(), analysis);
}

void ClipEntry::removeLearningAnalyses()
{
    learningAnalyses.clear();
}

QJsonObject ClipEntry::toJson(const RecordCoding& coding) const
{
    QJsonObject o;
    o.insert(key("id"), uuidText(id));
    o.insert(key("projectId"), uuidText(projectId));
    o.insert(key("index"), index);
    o.insert(key("startTime"), startTime);
    o.insert(key("endTime"), endTime);
    o.insert(key("text"), text);
    o.insert(key("translation"), translation);
    o.insert(key("note"), note);
    o.insert(key("status"), rawValue(status));
    o.insert(key("loopCount"), loopCount);
    if (lastStudiedAt)
        o.insert(key("lastStudiedAt"), json::encodeDate(*lastStudiedAt, coding.dates));
    if (captionType)
        o.insert(key("captionType"), rawValue(*captionType));
    // The key is left out when there are no caption lines, and fromJson then reads an empty list.
    if (!captionLines.isEmpty()) {
        QJsonArray lines;
        for (const ClipCaptionLine& tie : captionLines) {
            QJsonObject line;
            line.insert(key("text"), tie.text);
            line.insert(key("startTime"), tie.startTime);
            line.insert(key("endTime"), tie.endTime);
            lines.append(line);
        }
        o.insert(key("captionLines"), lines);
    }
    QJsonObject analyses;
    for (auto it = learningAnalyses.cbegin(); it != learningAnalyses.cend(); ++it)
        analyses.insert(it.key(), it->toJson(coding));
    // Always written, as an empty object when nothing is cached.
    o.insert(key("learningAnalyses"), analyses);
    o.insert(key("createdAt"), json::encodeDate(createdAt, coding.dates));
    o.insert(key("updatedAt"), json::encodeDate(updatedAt, coding.dates));
    return o;
}

ClipEntry ClipEntry::fromJson(const QJsonObject& obj, const RecordCoding& coding)
{
    using namespace json;
    // Taken once, so a missing createdAt and a missing updatedAt fall back to the same instant.
    const QDateTime readingTime = coding.readingTime();
    ClipEntry c;
    c.id = requireUuid(obj, key("id"));
    c.projectId = requireUuid(obj, key("projectId"));
    c.index = requireInt(obj, key("index"));
    c.startTime = requireDouble(obj, key("startTime"));
    c.endTime = requireDouble(obj, key("endTime"));
    c.text = requireString(obj, key("text"));
    c.translation = stringOr(obj, key("translation"), QString());
    c.note = stringOr(obj, key("note"), QString());
    c.status = enumOr(obj, key("status"), ClipStatus::new_);
    c.loopCount = intOr(obj, key("loopCount"), 0);
    c.lastStudiedAt = optionalDate(obj, key("lastStudiedAt"), coding.dates);
    c.captionType = optionalEnum<CaptionFileType>(obj, key("captionType"));
    // Each element must be an object with text, startTime and endTime.
    for (const QJsonValue& v : arrayOr(obj, key("captionLines"))) {
        const QJsonObject line = asObject(v, key("captionLines"));
        c.captionLines.append(ClipCaptionLine { requireString(line, key("text")), requireDouble(line, key("startTime")),
            requireDouble(line, key("endTime")) });
    }
    if (auto analyses = optionalObject(obj, key("learningAnalyses"))) {
        for (auto it = analyses->constBegin(); it != analyses->constEnd(); ++it)
            c.learningAnalyses.insert(it.key(),
                                      ClipLearningAnalysis::fromJson(asObject(it.value(), key("learningAnalyses")), coding));
    }
    // The older single-analysis key is merged after the map, so it replaces any entry that shares
    // its cache key.
    if (auto legacy = optionalObject(obj, key("learningAnalysis")))
        c.saveLearningAnalysis(ClipLearningAnalysis::fromJson(*legacy, coding));
    c.createdAt = optionalDate(obj, key("createdAt"), coding.dates).value_or(readingTime);
    c.updatedAt = optionalDate(obj, key("updatedAt"), coding.dates).value_or(readingTime);
    return c;
}

} // namespace lumaro
