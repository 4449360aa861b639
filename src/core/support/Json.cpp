/*
 * Reads typed values out of JSON objects and throws DecodingError naming the key when a value has
 * the wrong type or a required one is missing. Each family follows one pattern: present() treats
 * null like an absent key, optionalX returns nothing for absent and throws for a wrong type,
 * requireX turns absence into a missing-value error, and xOr substitutes a fallback. parse and the
 * two encoders wrap QJsonDocument for whole files.
 */
#include "support/Json.h"

#include "support/Dates.h"
#include "support/Uuid.h"

#include <QJsonDocument>

#include <cmath>

namespace lumaro::json {

void fail(QLatin1StringView key, const char* expected)
{
    // The message names the key and the expected kind, as in 'The value for "id" is not a UUID.'
    throw DecodingError(QStringLiteral("The value for \"%1\" is not %2.").arg(key, QLatin1StringView(expected)));
}

namespace {

[[noreturn]] void missing(QLatin1StringView key)
{
    throw DecodingError(QStringLiteral("The required value \"%1\" is missing.").arg(key));
}

QJsonValue present(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = obj.value(key);
    // Example: {"name": null} reads like {}, so requireString reports it missing and stringOr
    // returns the fallback.
    return v.isNull() || v.isUndefined() ? QJsonValue(QJsonValue::Undefined) : v;
}

} // namespace

bool isAbsent(const QJsonObject& obj, QLatin1StringView key)
{
    return present(obj, key).isUndefined();
}

std::optional<QString> optionalString(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = present(obj, key);
    if (v.isUndefined())
        return std::nullopt;
    // A present value of another type is an error, not absence: a number under a text key throws
    // even in stringOr.
    if (!v.isString())
        fail(key, "text");
    return v.toString();
}

QString requireString(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalString(obj, key);
    if (!v)
        missing(key);
    return *v;
}

QString stringOr(const QJsonObject& obj, QLatin1StringView key, const QString& fallback)
{
    return optionalString(obj, key).value_or(fallback);
}

std::optional<QUuid> optionalUuid(const QJsonObject& obj, QLatin1StringView key)
{
    auto text = optionalString(obj, key);
    if (!text)
        return std::nullopt;
    // The type check comes first, so a number reports 'text' and only a string that fails parsing
    // reports 'a UUID'.
    auto id = parseUuid(*text);
    if (!id)
        fail(key, "a UUID");
    return id;
}

QUuid requireUuid(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalUuid(obj, key);
    if (!v)
        missing(key);
    return *v;
}

std::optional<double> optionalDouble(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = present(obj, key);
    if (v.isUndefined())
        return std::nullopt;
    // isDouble holds for every JSON number, integral or not; NaN and infinities are refused.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(key, "a finite number");
    return v.toDouble();
}

double requireDouble(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalDouble(obj, key);
    if (!v)
        missing(key);
    return *v;
}

double doubleOr(const QJsonObject& obj, QLatin1StringView key, double fallback)
{
    return optionalDouble(obj, key).value_or(fallback);
}

std::optional<qint64> asInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Qt keeps integral JSON numbers as 64-bit integers; a fractional number is refused.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    // Example: 3.0 gives 3, while 2.5 yields the sentinel, and optionalInt then reports 'a whole
    // number'.
    const qint64 i = v.toInteger(sentinel);
    if (i == sentinel)
        return std::nullopt;
    return i;
}

std::optional<qint64> optionalInt(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = present(obj, key);
    if (v.isUndefined())
        return std::nullopt;
    auto i = asInteger(v);
    if (!i)
        fail(key, "a whole number");
    return i;
}

qint64 requireInt(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalInt(obj, key);
    if (!v)
        missing(key);
    return *v;
}

qint64 intOr(const QJsonObject& obj, QLatin1StringView key, qint64 fallback)
{
    return optionalInt(obj, key).value_or(fallback);
}

bool boolOr(const QJsonObject& obj, QLatin1StringView key, bool fallback)
{
    const QJsonValue v = present(obj, key);
    if (v.isUndefined())
        return fallback;
    // Only real JSON booleans pass; 0, 1 or the text "true" throw.
    if (!v.isBool())
        fail(key, "true or false");
    return v.toBool();
}

QJsonArray arrayOr(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = present(obj, key);
    // An absent or null list reads as empty, so callers cannot tell it from [].
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        fail(key, "a list");
    return v.toArray();
}

QJsonArray requireArray(const QJsonObject& obj, QLatin1StringView key)
{
    // Checked separately because arrayOr returns an empty list, not nothing, for an absent key.
    if (isAbsent(obj, key))
        missing(key);
    return arrayOr(obj, key);
}

std::optional<QJsonObject> optionalObject(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = present(obj, key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject())
        fail(key, "an object");
    return v.toObject();
}

QJsonObject requireObject(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalObject(obj, key);
    if (!v)
        missing(key);
    return *v;
}

std::optional<QDateTime> optionalIsoDate(const QJsonObject& obj, QLatin1StringView key)
{
    auto text = optionalString(obj, key);
    if (!text)
        return std::nullopt;
    auto date = parseIsoDate(*text);
    if (!date)
        fail(key, "an ISO-8601 date");
    return date;
}

QDateTime requireIsoDate(const QJsonObject& obj, QLatin1StringView key)
{
    auto v = optionalIsoDate(obj, key);
    if (!v)
        missing(key);
    return *v;
}

QDateTime isoDateOr(const QJsonObject& obj, QLatin1StringView key, const QDateTime& fallback)
{
    return optionalIsoDate(obj, key).value_or(fallback);
}

// `what` names the value in the error in place of a key, for list elements and top-level values.
QJsonObject asObject(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isObject())
        fail(what, "an object");
    return value.toObject();
}

QString asString(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isString())
        fail(what, "text");
    return value.toString();
}

QJsonValue parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The message carries Qt's error text and the byte offset where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The data isn’t valid JSON (%1 at offset %2).")
                                .arg(error.errorString())
                                .arg(error.offset));
    // Only a list or an object is returned; any other document is refused.
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    throw DecodingError(QStringLiteral("The data isn’t a JSON object or list."));
}

QByteArray encodePretty(const QJsonValue& value)
{
    // The value being a list or not decides which document is built; encodeCompact below differs
    // only in the output format.
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

QByteArray encodeCompact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace lumaro::json
