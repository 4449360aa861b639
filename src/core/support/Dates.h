#pragma once

#include <QDateTime>
#include <optional>

namespace lumaro {

// "2024-05-01T08:30:00Z": UTC, whole seconds.
QString isoDateText(const QDateTime& date);
// ISO-8601 with "Z" or a "+hh:mm" offset; fractional seconds are accepted and kept.
std::optional<QDateTime> parseIsoDate(QStringView text);

// Seconds since 2001-01-01T00:00:00Z, the epoch of the provider list.
double secondsSinceReferenceDate(const QDateTime& date);
// Refuses non-finite and out-of-range values.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

} // namespace lumaro
