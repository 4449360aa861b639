#pragma once

#include "support/Error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <optional>

// Reading records: a key that is missing or null takes the default; a present value of the
// wrong type is a DecodingError, never silently replaced. Integers must be integral.
namespace lumaro::json {

// A record's key, spelled as a C string in the code that reads and writes it.
inline QLatin1StringView key(const char* k)
{
    return QLatin1StringView(k);
}

bool isAbsent(const QJsonObject& obj, QLatin1StringView key);

QString requireString(const QJsonObject& obj, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& obj, QLatin1StringView key);
QString stringOr(const QJsonObject& obj, QLatin1StringView key, const QString& fallback);

QUuid requireUuid(const QJsonObject& obj, QLatin1StringView key);
std::optional<QUuid> optionalUuid(const QJsonObject& obj, QLatin1StringView key);

double requireDouble(const QJsonObject& obj, QLatin1StringView key);
std::optional<double> optionalDouble(const QJsonObject& obj, QLatin1StringView key);
double doubleOr(const QJsonObject& obj, QLatin1StringView key, double fallback);

qint64 requireInt(const QJsonObject& obj, QLatin1StringView key);
std::optional<qint64> optionalInt(const QJsonObject& obj, QLatin1StringView key);
qint64 intOr(const QJsonObject& obj, QLatin1StringView key, qint64 fallback);

bool boolOr(const QJsonObject& obj, QLatin1StringView key, bool fallback);

QJsonArray requireArray(const QJsonObject& obj, QLatin1StringView key);
QJsonArray arrayOr(const QJsonObject& obj, QLatin1StringView key);
QJsonObject requireObject(const QJsonObject& obj, QLatin1StringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject& obj, QLatin1StringView key);

// ISO-8601 dates as the storage files write them.
QDateTime requireIsoDate(const QJsonObject& obj, QLatin1StringView key);
std::optional<QDateTime> optionalIsoDate(const QJsonObject& obj, QLatin1StringView key);
QDateTime isoDateOr(const QJsonObject& obj, QLatin1StringView key, const QDateTime& fallback);

// Element conversions for arrays.
QJsonObject asObject(const QJsonValue& value, QLatin1StringView what);
QString asString(const QJsonValue& value, QLatin1StringView what);
std::optional<qint64> asInteger(const QJsonValue& value);

[[noreturn]] void fail(QLatin1StringView key, const char* expected);

// Parses a whole document; refuses anything but an object or array at the top.
QJsonValue parse(const QByteArray& bytes);
// Pretty-printed; keys come out sorted (QJsonObject keeps them in order).
QByteArray encodePretty(const QJsonValue& value);
QByteArray encodeCompact(const QJsonValue& value);

} // namespace lumaro::json
