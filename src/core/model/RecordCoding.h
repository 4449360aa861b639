#pragma once

#include "support/Json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <optional>

namespace lumaro {

class Clock;

// How dates are written in a record's JSON:
// - Iso8601: "2024-05-01T08:30:00Z", UTC whole seconds; projects.json, usage.json and backups.
// - ReferenceSeconds: a JSON number of seconds since 2001-01-01T00:00:00Z; the stored provider list.
enum class DateCoding { Iso8601, ReferenceSeconds };

// Options for reading and writing records. `clock` gives the reading time that fills missing
// creation and change dates; each record that has such defaults reads it once, before any of its
// fields (null means Clock::system()).
struct RecordCoding {
    DateCoding dates = DateCoding::Iso8601;
    const Clock* clock = nullptr;

    QDateTime readingTime() const;
};

namespace json {

QJsonValue encodeDate(const QDateTime& date, DateCoding coding);
// The ISO text of encodeDate as Latin-1 bytes.
void appendIsoDate(QByteArray& out, const QDateTime& date);
// Missing or null gives no value; a present value in the wrong form is a DecodingError.
std::optional<QDateTime> optionalDate(const QJsonObject& obj, QLatin1StringView key, DateCoding coding);
QDateTime requireDate(const QJsonObject& obj, QLatin1StringView key, DateCoding coding);
bool requireBool(const QJsonObject& obj, QLatin1StringView key);

// A list of records as a JSON array, and back; `what` names the list in a decoding error.
template <typename Record>
QJsonArray recordsToJson(const QList<Record>& records, const RecordCoding& coding)
{
    QJsonArray out;
    for (const auto& r : records)
        out.append(r.toJson(coding));
    return out;
}

template <typename Record>
QList<Record> recordsFromJson(const QJsonArray& array, QLatin1StringView what, const RecordCoding& coding)
{
    QList<Record> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array)
        out.append(Record::fromJson(asObject(v, what), coding));
    return out;
}

} // namespace json
} // namespace lumaro
