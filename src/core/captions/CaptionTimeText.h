#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Pieces of clock times shared by the caption readers, the LRC writer and the timecode formatter.
namespace lumaro::captiontime {

// A non-empty whole piece of base-10 digits (optional sign), not negative.
std::optional<qint64> readCount(QStringView piece);

// A whole floating-point piece in the C locale where "," counts as ".", finite.
std::optional<double> readDecimal(QStringView piece);

// Seconds of a clock time: readDecimal, not negative and below 60.
std::optional<double> readClockSeconds(QStringView piece);

// "h:mm:ss.ff" or "mm:ss.ff" (hours optional): minutes 0-59, seconds below 60.
std::optional<double> readClockTime(QStringView text);

// Hundredths of a second, rounded half away from zero; negative and non-finite count as 0, huge ones saturate.
qint64 hundredths(double seconds);

// Whether `seconds` is finite and its hundredths fit a signed 64-bit integer.
bool isWritableTime(double seconds);

// Appends `value` with at least two digits.
void appendTwoDigits(QString& out, qint64 value);

// "mm:ss.ff" with minutes in full (no hour field), as LRC writes times.
QString minutesText(qint64 hundredths);

} // namespace lumaro::captiontime
