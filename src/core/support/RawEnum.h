#pragma once

#include "support/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>
#include <optional>

// Enumerations stored as raw text. Each enumeration specialises RawEnumTraits<E> with a table
// `cases` of {value, raw text}; the table order is the order of allCases() unless allCases is
// specialised (LumaroLanguage lists `system` as a valid text but not as a case to offer).
namespace lumaro {

template <typename E>
struct RawCase {
    E value;
    const char* raw; // ASCII
};

template <typename E>
struct RawEnumTraits; // specialised next to each enumeration

template <typename E>
QString rawValue(E value)
{
    for (const auto& c : RawEnumTraits<E>::cases)
        if (c.value == value)
            return QString::fromLatin1(c.raw);
    return {};
}

// Exact, case-sensitive; unknown text gives no value.
template <typename E>
std::optional<E> fromRaw(QStringView text)
{
    for (const auto& c : RawEnumTraits<E>::cases)
        if (text == QLatin1StringView(c.raw))
            return c.value;
    return std::nullopt;
}

template <typename E>
QList<E> allCases()
{
    QList<E> out;
    for (const auto& c : RawEnumTraits<E>::cases)
        out.append(c.value);
    return out;
}

namespace json {

// A JSON value that must be the raw text of E; anything else is a DecodingError.
template <typename E>
E enumFromValue(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isString())
        throw DecodingError(QStringLiteral("The value for \"%1\" is not text.").arg(what));
    auto e = fromRaw<E>(value.toString());
    if (!e)
        throw DecodingError(QStringLiteral("The value for \"%1\" is not a known case.").arg(what));
    return *e;
}

// Missing or null gives no value; a present value must be a known raw text.
template <typename E>
std::optional<E> optionalEnum(const QJsonObject& obj, QLatin1StringView key)
{
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return enumFromValue<E>(v, key);
}

template <typename E>
E enumOr(const QJsonObject& obj, QLatin1StringView key, E fallback)
{
    return optionalEnum<E>(obj, key).value_or(fallback);
}

template <typename E>
E requireEnum(const QJsonObject& obj, QLatin1StringView key)
{
    auto e = optionalEnum<E>(obj, key);
    if (!e)
        throw DecodingError(QStringLiteral("The required value \"%1\" is missing.").arg(key));
    return *e;
}

} // namespace json
} // namespace lumaro
