#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace lumaro {

// Times as the learner sees and types them: "mm:ss.ff", from an hour on "hh:mm:ss.ff".
namespace TimecodeFormatter {

// Rounded to hundredths (halves away from zero); negative times show as 00:00.00.
QString string(double seconds);

// A timecode ("1:02:03,5", "01:05.25") or a plain count of seconds ("12.5", "12,5"); no value otherwise.
std::optional<double> seconds(QStringView text);

} // namespace TimecodeFormatter

} // namespace lumaro
