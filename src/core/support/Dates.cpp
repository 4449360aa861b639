/*
 * Converts dates between QDateTime, whole-second ISO-8601 text in UTC, and seconds counted from
 * the 2001 reference epoch. Malformed text and out-of-range numbers give an empty optional.
 */
#include "support/Dates.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace lumaro {

namespace {
constexpr qint64 kReferenceEpochMs = 978307200000LL; // 2001-01-01T00:00:00Z
constexpr double kMaxAbsSeconds = 1.0e11;             // about 3,000 years either way
}

QString isoDateText(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    // Dropping the milliseconds keeps the text at whole seconds: 08:30:00.750 is written as
    // 08:30:00Z.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> parseIsoDate(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:?\\d{2})$"));
    // Text over 40 characters cannot match the pattern, so it is refused before the regex runs.
    if (text.size() > 40)
        return std::nullopt;
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const int h = m.capturedView(4).toInt();
    const int mi = m.capturedView(5).toInt();
    const int s = m.capturedView(6).toInt();
    int ms = 0;
    if (m.hasCaptured(7)) {
        // Only the first three fraction digits count, padded on the right: '.5' gives 500 ms and
        // '.123456' gives 123 ms.
        QString frac = m.captured(7).left(3);
        while (frac.size() < 3)
            frac.append(u'0');
        ms = frac.toInt();
    }
    const QTime time(h, mi, s, ms);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    const QStringView zone = m.capturedView(8);
    if (zone != u"Z") {
        const QString digits = zone.mid(1).toString().remove(u':');
        const int oh = digits.left(2).toInt(), om = digits.mid(2).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        // Example: '+0530' and '+05:30' both give 19800 seconds, and '-01:00' gives -3600.
        offset = (oh * 3600 + om * 60) * (zone[0] == u'-' ? -1 : 1);
    }
    QDateTime result(day, time, QTimeZone(offset));
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Also keeps the millisecond product below qint64 overflow; rounding to the nearest
    // millisecond follows.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxAbsSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

} // namespace lumaro
