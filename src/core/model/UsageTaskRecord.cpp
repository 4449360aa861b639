/*
 * Converts usage records and their parts to and from QJsonObject, and adds token counts together.
 * fromJson fills each field with the json require and optional readers, which throw DecodingError
 * on a missing or malformed required value, so one bad record stops the whole list in
 * usageRecordsFromJson. AITokenUsage accepts both camel-case and snake-case count keys when
 * reading but writes only camel case. adding merges counts field by field using saturating
 * arithmetic.
 */
#include "model/UsageTaskRecord.h"

#include "support/Json.h"
#include "support/Uuid.h"

#include <limits>

namespace lumaro {

namespace {

using json::key;

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Overflow is only possible when both operands share a sign, so the sign of b picks the bound:
    // max plus 1 gives max, and min plus -1 gives min.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

std::optional<qint64> combine(const std::optional<qint64>& a, const std::optional<qint64>& b)
{
    // Both present are added, one present is kept, and both absent stay absent; for example, 10
    // and nullopt give 10.
    if (a && b)
        return saturatingAdd(*a, *b);
    return a ? a : b;
}

std::optional<qint64> countFrom(const QJsonObject& obj, const char* camel, const char* snake)
{
    // The camel-case key wins when both are present; an object holding only "prompt_tokens": 12
    // gives 12.
    if (auto v = json::optionalInt(obj, key(camel)))
        return v;
    return json::optionalInt(obj, key(snake));
}

} // namespace

QString displayName(UsageTaskStatus status)
{
    switch (status) {
    case UsageTaskStatus::finished:
        return QStringLiteral("Finished");
    case UsageTaskStatus::canceled:
        return QStringLiteral("Canceled");
    case UsageTaskStatus::progressing:
        // progressing breaks out to share the final return, which also covers any value outside
        // the listed cases.
        break;
    }
    return QStringLiteral("In Progress");
}

// ---- AITokenUsage

AITokenUsage AITokenUsage::adding(const std::optional<AITokenUsage>& other) const
{
    // An absent other leaves this usage unchanged, so adding nothing never turns known counts into
    // unknowns.
    if (!other)
        return *this;
    return {combine(promptTokens, other->promptTokens), combine(completionTokens, other->completionTokens),
            combine(totalTokens, other->totalTokens)};
}

QJsonObject AITokenUsage::toJson() const
{
    QJsonObject o;
    // Only counts that are set become members, so a usage with no counts encodes as an empty
    // object.
    if (promptTokens)
        o.insert(key("promptTokens"), *promptTokens);
    if (completionTokens)
        o.insert(key("completionTokens"), *completionTokens);
    if (totalTokens)
        o.insert(key("totalTokens"), *totalTokens);
    return o;
}

AITokenUsage AITokenUsage::fromJson(const QJsonObject& obj)
{
    AITokenUsage u;
    u.promptTokens = countFrom(obj, "promptTokens", "prompt_tokens");
    u.completionTokens = countFrom(obj, "completionTokens", "completion_tokens");
    u.totalTokens = countFrom(obj, "totalTokens", "total_tokens");
    return u;
}

// ---- UsageLearningItemSnapshot

QJsonObject UsageLearningItemSnapshot::toJson() const
{
    QJsonObject o;
    // uuidText gives the upper-case form that writeUuid in RecordWriting.cpp also emits, so both
    // encodings agree.
    o.insert(key("id"), uuidText(id));
    o.insert(key("word"), word);
    o.insert(key("pronunciation"), pronunciation);
    return o;
}

UsageLearningItemSnapshot UsageLearningItemSnapshot::fromJson(const QJsonObject& obj)
{
    UsageLearningItemSnapshot s;
    s.id = json::requireUuid(obj, key("id"));
    s.word = json::requireString(obj, key("word"));
    s.pronunciation = json::requireString(obj, key("pronunciation"));
    return s;
}

// ---- UsageTaskRecord

UsageTaskRecord::UsageTaskRecord(QUuid id, QUuid projectID, QString projectNameSnapshot, QUuid clipID,
                                 QString clipTextSnapshot, QUuid providerID, QString providerName, QString model,
                                 LumaroLanguage explanationLanguage, UsageTaskStatus status,
                                 std::optional<AITokenUsage> tokenUsage, QList<UsageLearningItemSnapshot> learningItems,
                                 QDateTime createdAt, QDateTime updatedAt, std::optional<QDateTime> finishedAt,
                                 std::optional<QDateTime> canceledAt)
    : id(id)
    , projectID(projectID)
    , projectNameSnapshot(std::move(projectNameSnapshot))
    , clipID(clipID)
    , clipTextSnapshot(std::move(clipTextSnapshot))
    , providerID(providerID)
    , providerName(std::move(providerName))
    , model(std::move(model))
    , explanationLanguage(effectiveLanguage(explanationLanguage))
    , status(status)
    , tokenUsage(std::move(tokenUsage))
    , learningItems(std::move(learningItems))
    , createdAt(std::move(createdAt))
    , updatedAt(std::move(updatedAt))
    , finishedAt(std::move(finishedAt))
    , canceledAt(std::move(canceledAt))
{
}

QJsonObject UsageTaskRecord::toJson(const RecordCoding& coding) const
{
    QJsonObject o;
    o.insert(key("id"), uuidText(id));
    o.insert(key("projectID"), uuidText(projectID));
    o.insert(key("projectNameSnapshot"), projectNameSnapshot);
    o.insert(key("clipID"), uuidText(clipID));
    o.insert(key("clipTextSnapshot"), clipTextSnapshot);
    o.insert(key("providerID"), uuidText(providerID));
    o.insert(key("providerName"), providerName);
    o.insert(key("model"), model);
    o.insert(key("explanationLanguage"), rawValue(explanationLanguage));
    o.insert(key("status"), rawValue(status));
    // tokenUsage is left out when absent; when present, it is written even if it holds no counts.
    if (tokenUsage)
        o.insert(key("tokenUsage"), tokenUsage->toJson());
    QJsonArray items;
    for (const auto& i : learningItems)
        items.append(i.toJson());
    o.insert(key("learningItems"), items);
    o.insert(key("createdAt"), json::encodeDate(createdAt, coding.dates));
    o.insert(key("updatedAt"), json::encodeDate(updatedAt, coding.dates));
    if (finishedAt)
        o.insert(key("finishedAt"), json::encodeDate(*finishedAt, coding.dates));
    if (canceledAt)
        o.insert(key("canceledAt"), json::encodeDate(*canceledAt, coding.dates));
    return o;
}

UsageTaskRecord UsageTaskRecord::fromJson(const QJsonObject& obj, const RecordCoding& coding)
{
    using namespace json;
    // Fields are read in this order; the first missing or malformed field throws, and the partly
    // filled r is discarded.
    UsageTaskRecord r;
    r.id = requireUuid(obj, key("id"));
    r.projectID = requireUuid(obj, key("projectID"));
    r.projectNameSnapshot = requireString(obj, key("projectNameSnapshot"));
    r.clipID = requireUuid(obj, key("clipID"));
    r.clipTextSnapshot = requireString(obj, key("clipTextSnapshot"));
    r.providerID = requireUuid(obj, key("providerID"));
    r.providerName = requireString(obj, key("providerName"));
    r.model = requireString(obj, key("model"));
    // Read straight into the member rather than through the full constructor, so a stored "system"
    // is kept instead of passing through effectiveLanguage.
    r.explanationLanguage = requireEnum<LumaroLanguage>(obj, key("explanationLanguage"));
    r.status = requireEnum<UsageTaskStatus>(obj, key("status"));
    if (auto usage = optionalObject(obj, key("tokenUsage")))
        r.tokenUsage = AITokenUsage::fromJson(*usage);
    // Every element must be an object; asObject names learningItems in the error it raises.
    for (const QJsonValue& v : requireArray(obj, key("learningItems")))
        r.learningItems.append(UsageLearningItemSnapshot::fromJson(asObject(v, key("learningItems"))));
    r.createdAt = requireDate(obj, key("createdAt"), coding.dates);
    r.updatedAt = requireDate(obj, key("updatedAt"), coding.dates);
    // finishedAt and canceledAt stay nullopt when their keys are missing.
    r.finishedAt = optionalDate(obj, key("finishedAt"), coding.dates);
    r.canceledAt = optionalDate(obj, key("canceledAt"), coding.dates);
    return r;
}

QJsonArray usageRecordsToJson(const QList<UsageTaskRecord>& records, const RecordCoding& coding)
{
    return json::recordsToJson(records, coding);
}

QList<UsageTaskRecord> usageRecordsFromJson(const QJsonArray& array, const RecordCoding& coding)
{
    // "usage" names the list in the error raised for a non-object element. Any failing record
    // throws out of the whole decode, so no partial list is returned.
    return json::recordsFromJson<UsageTaskRecord>(array, QLatin1StringView("usage"), coding);
}

} // namespace lumaro
