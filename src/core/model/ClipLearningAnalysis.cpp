/*
 * Reads and writes a clip's vocabulary analysis, with its word items and their usage examples, as
 * JSON, and decides whether a stored analysis still fits a clip. The line hash, the cache key and
 * isCurrent normalize their inputs alike: the language goes through effectiveLanguage and the
 * model is trimmed. So an analysis filed under cacheKey() can be found again by a key built from a
 * provider's settings and the clip's present text. isStale adds the null-provider case to
 * isCurrent. fromJson reads back what toJson writes, and fills in defaults for a missing version,
 * language or date.
 */
#include "model/ClipLearningAnalysis.h"

#include "model/AIProviderConfig.h"
#include "model/ClipEntry.h"
#include "support/Json.h"
#include "support/RawEnum.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QJsonArray>

namespace lumaro {

using json::key;

QString clipLearningSourceHash(const QString& text)
{
    // Case and spacing do not count: "  Hello   World " and "hello world" both become "hello
    // world" before hashing, so such edits to a clip keep its analysis current.
    const QString normalized = collapseWhitespace(trimmed(text)).toLower();
    return hex16(fnv1a64(normalized.toUtf8()));
}

// ---- LearningUsageExample

QJsonObject LearningUsageExample::toJson() const
{
    QJsonObject o;
    o.insert(key("id"), uuidText(id));
    o.insert(key("text"), text);
    o.insert(key("meaning"), meaning);
    return o;
}

LearningUsageExample LearningUsageExample::fromJson(const QJsonObject& obj)
{
    LearningUsageExample e;
    e.id = json::requireUuid(obj, key("id"));
    e.text = json::requireString(obj, key("text"));
    e.meaning = json::requireString(obj, key("meaning"));
    return e;
}

// ---- LearningWordItem

QJsonObject LearningWordItem::toJson() const
{
    QJsonObject o;
    o.insert(key("id"), uuidText(id));
    o.insert(key("originalText"), originalText);
    o.insert(key("normalizedForm"), normalizedForm);
    o.insert(key("reading"), reading);
    o.insert(key("meaning"), meaning);
    o.insert(key("usageNote"), usageNote);
    QJsonArray ex;
    for (const auto& e : examples)
        ex.append(e.toJson());
    o.insert(key("examples"), ex);
    // An absent offset writes no key, and optionalInt gives no value back when reading it, so a
    // round trip keeps the absence.
    if (startOffset)
        o.insert(key("startOffset"), *startOffset);
    if (endOffset)
        o.insert(key("endOffset"), *endOffset);
    return o;
}

LearningWordItem LearningWordItem::fromJson(const QJsonObject& obj)
{
    using namespace json;
    LearningWordItem w;
    w.id = requireUuid(obj, key("id"));
    w.originalText = requireString(obj, key("originalText"));
    w.normalizedForm = requireString(obj, key("normalizedForm"));
    w.reading = requireString(obj, key("reading"));
    w.meaning = requireString(obj, key("meaning"));
    w.usageNote = requireString(obj, key("usageNote"));
    for (const QJsonValue& v : requireArray(obj, key("examples")))
        w.examples.append(LearningUsageExample::fromJson(asObject(v, key("examples"))));
    w.startOffset = optionalInt(obj, key("startOffset"));
    w.endOffset = optionalInt(obj, key("endOffset"));
    return w;
}

// ---- ClipLearningAnalysis

ClipLearningAnalysis::ClipLearningAnalysis(QUuid id, QUuid clipID, QString sourceTextHash, QUuid providerID,
                                           QString providerName, QString model, LumaroLanguage explanationLanguage,
                                           qint64 schemaVersion, QList<LearningWordItem> items, QDateTime generatedAt,
                                           QDateTime updatedAt)
    : id(id)
    , clipID(clipID)
    , sourceTextHash(std::move(sourceTextHash))
    , providerID(providerID)
    , providerName(std::move(providerName))
    , model(std::move(model))
    , explanationLanguage(effectiveLanguage(explanationLanguage))
    , schemaVersion(schemaVersion)
    , items(std::move(items))
    , generatedAt(std::move(generatedAt))
    , updatedAt(std::move(updatedAt))
{
}

QString ClipLearningAnalysis::cacheKey() const
{
    return cacheKey(providerID, model, sourceTextHash, explanationLanguage, schemaVersion);
}

QString ClipLearningAnalysis::cacheKey(const QUuid& providerID, const QString& model, const QString& sourceTextHash,
                                       LumaroLanguage explanationLanguage, qint64 schemaVersion)
{
    // UUID text and the hex hash cannot contain U+001F, so it can serve as the separator. Example:
    // version 3 with model " m1 " ends in US + "m1", the same key as model "m1", so spaces around
    // a model name do not split the cache.
    const QChar us(0x1F);
    return QStringLiteral("v") + QString::number(schemaVersion) + us + uuidText(providerID).toLower() + us
        + rawValue(effectiveLanguage(explanationLanguage)) + us + sourceTextHash + us + trimmed(model);
}

bool ClipLearningAnalysis::isCurrent(const ClipEntry& clip, const AIProviderConfig& provider,
                                     LumaroLanguage language) const
{
    // Current means made from the clip's present text, by this provider and model, in this
    // language and at schema version 3. An analysis read with no schemaVersion gets 1, so it is
    // never current.
    return sourceTextHash == clipLearningSourceHash(clip.text) && providerID == provider.id
        && model == trimmed(provider.model) && explanationLanguage == effectiveLanguage(language)
        && schemaVersion == ClipLearningAnalysisSchema::currentVersion;
}

bool ClipLearningAnalysis::isStale(const ClipEntry& clip, const AIProviderConfig* provider,
                                   LumaroLanguage language) const
{
    // The text is checked before the provider, so a changed line is stale even when no provider is
    // given. With a provider, everything isCurrent checks decides.
    if (sourceTextHash != clipLearningSourceHash(clip.text))
        return true;
    if (!provider)
        return true;
    return !isCurrent(clip, *provider, language);
}

QJsonObject ClipLearningAnalysis::toJson(const RecordCoding& coding) const
{
    QJsonObject o;
    o.insert(key("id"), uuidText(id));
    o.insert(key("clipID"), uuidText(clipID));
    o.insert(key("sourceTextHash"), sourceTextHash);
    o.insert(key("providerID"), uuidText(providerID));
    o.insert(key("providerName"), providerName);
    o.insert(key("model"), model);
    // The constructor and fromJson both pass the language through effectiveLanguage, so the value
    // written here is never system.
    o.insert(key("explanationLanguage"), rawValue(explanationLanguage));
    o.insert(key("schemaVersion"), schemaVersion);
    QJsonArray list;
    for (const auto& item : items)
        list.append(item.toJson());
    o.insert(key("items"), list);
    // Dates are written with coding.dates, the same setting fromJson reads them with.
    o.insert(key("generatedAt"), json::encodeDate(generatedAt, coding.dates));
    o.insert(key("updatedAt"), json::encodeDate(updatedAt, coding.dates));
    return o;
}

ClipLearningAnalysis ClipLearningAnalysis::fromJson(const QJsonObject& obj, const RecordCoding& coding)
{
    using namespace json;
    // One reading serves both dates, so a record missing both gets an equal generatedAt and
    // updatedAt.
    const QDateTime readingTime = coding.readingTime();
    ClipLearningAnalysis a;
    a.id = requireUuid(obj, key("id"));
    a.clipID = requireUuid(obj, key("clipID"));
    a.sourceTextHash = requireString(obj, key("sourceTextHash"));
    a.providerID = requireUuid(obj, key("providerID"));
    a.providerName = requireString(obj, key("providerName"));
    a.model = requireString(obj, key("model"));
    // A missing language reads as english, and a stored system is turned into english as well.
    a.explanationLanguage =
        effectiveLanguage(enumOr(obj, key("explanationLanguage"), LumaroLanguage::english));
    a.schemaVersion = intOr(obj, key("schemaVersion"), 1);
    for (const QJsonValue& v : requireArray(obj, key("items")))
        a.items.append(LearningWordItem::fromJson(asObject(v, key("items"))));
    a.generatedAt = optionalDate(obj, key("generatedAt"), coding.dates).value_or(readingTime);
    a.updatedAt = optionalDate(obj, key("updatedAt"), coding.dates).value_or(readingTime);
    return a;
}

} // namespace lumaro
