/*
 * Implements the clip draft's tidying and its time-text conversions; the sheet formats times with
 * timeText and reads typed times back with parseTimeText.
 */
#include "ui/study/ClipEditorDraft.h"

#include <cmath>

namespace lumaro {

void ClipEditorDraft::normalize()
{
    if (!std::isfinite(startTime) || startTime < 0)
        startTime = 0;
    // Example: start 3.2 and end 3.22 give an end of 3.25; a NaN end also becomes start plus 0.05.
    if (!std::isfinite(endTime) || endTime < startTime + 0.05)
        endTime = startTime + 0.05;
    text = text.trimmed();
    translation = translation.trimmed();
    note = note.trimmed();
}

QString ClipEditorDraft::timeText(double seconds, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(seconds, 'f', 2);
}

std::optional<double> ClipEditorDraft::parseTimeText(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Infinity and NaN read as numbers but are no time.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace lumaro
