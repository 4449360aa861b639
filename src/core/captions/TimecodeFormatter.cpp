#include "captions/TimecodeFormatter.h"

#include "captions/CaptionTimeText.h"
#include "support/Text.h"

namespace lumaro::TimecodeFormatter {

QString string(double seconds)
{
    const qint64 h = captiontime::hundredths(seconds);
    if (h < 360000)
        return captiontime::minutesText(h);
    QString out;
    out.reserve(16);
    captiontime::appendTwoDigits(out, h / 360000);
    out += u':';
    captiontime::appendTwoDigits(out, (h / 6000) % 60);
    out += u':';
    captiontime::appendTwoDigits(out, (h / 100) % 60);
    out += u'.';
    captiontime::appendTwoDigits(out, h % 100);
    return out;
}

std::optional<double> seconds(QStringView text)
{
    const QString clean = trimmed(text.toString());
    if (clean.isEmpty())
        return std::nullopt;
    if (const auto plain = captiontime::readDecimal(clean)) {
        if (*plain < 0)
            return std::nullopt;
        return *plain == 0 ? 0.0 : *plain; // no "-0"
    }
    // Minutes and hours never hold a comma, so only the seconds piece needs it read as a point.
    return captiontime::readClockTime(clean);
}

} // namespace lumaro::TimecodeFormatter
