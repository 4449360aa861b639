#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace lumaro::testing {

// Segment n (counted from 1) has the id draftID(n), so tables can name segments by number.
inline QUuid draftID(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The number n of draftID(n); 0 for any other id.
inline int draftNumber(const QUuid& id)
{
    return id.data2 == 0 && id.data3 == 0 && id.data4[7] == 0 ? int(id.data1) : 0;
}

inline std::optional<double> parseTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text.toDouble();
}

// "0-5 3-4 4.5- - -2": start-end per segment, either side may be empty. Texts are "S1", "S2", ….
inline QList<CaptionDraftSegment> draft(const QString& layout)
{
    QList<CaptionDraftSegment> segments;
    int n = 0;
    for (const QString& token : layout.split(u' ', Qt::SkipEmptyParts)) {
        ++n;
        const qsizetype dash = token.indexOf(u'-', 1);
        CaptionDraftSegment s;
        s.id = draftID(n);
        s.index = n;
        s.text = QStringLiteral("S%1").arg(n);
        if (token == QStringLiteral("-")) {
        } else if (token.startsWith(u'-')) {
            s.endTime = parseTime(token.mid(1));
        } else if (dash < 0) {
            s.startTime = parseTime(token);
        } else {
            s.startTime = parseTime(token.left(dash));
            s.endTime = parseTime(token.mid(dash + 1));
        }
        segments << s;
    }
    return segments;
}

inline QString timeText(const std::optional<double>& t)
{
    return t ? QString::number(*t, 'g', 10) : QString();
}

// The inverse of draft(): "S<n>@start-end" per segment, in list order.
inline QString describe(const QList<CaptionDraftSegment>& segments)
{
    QStringList parts;
    for (const CaptionDraftSegment& s : segments) {
        const QString times
            = (!s.startTime && !s.endTime) ? QStringLiteral("-") : timeText(s.startTime) + u'-' + timeText(s.endTime);
        parts << QStringLiteral("%1@%2").arg(s.text, times);
    }
    return parts.join(u' ');
}

} // namespace lumaro::testing
