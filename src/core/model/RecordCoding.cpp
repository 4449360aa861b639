#include "model/RecordCoding.h"

#include "support/Clock.h"
#include "support/Dates.h"
#include "support/Json.h"

namespace lumaro {

QDateTime RecordCoding::readingTime() const
{
    return (clock ? *clock : Clock::system()).now();
}

namespace json {

namespace {

[[noreturn]] void missing(QLatin1StringView key)
{
    throw DecodingError(QStringLiteral("The required value \"%1\" is missing.").arg(key));
}

} // namespace

QJsonValue encodeDate(const QDateTime& date, DateCoding coding)
{
    if (coding == DateCoding::ReferenceSeconds)
        return secondsSinceReferenceDate(date);
    QByteArray bytes;
    appendIsoDate(bytes, date);
    return QString::fromLatin1(bytes);
}

// "yyyy-MM-ddTHH:mm:ssZ" without QDateTime::toString, which dominates encoding large lists.
void appendIsoDate(QByteArray& out, const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int year = d.year();
    if (!utc.isValid() || year < 0 || year > 9999) {
        out.append(isoDateText(date).toLatin1());
        return;
    }
    char buf[20];
    auto two = [&](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    buf[4] = '-';
    two(5, d.month());
    buf[7] = '-';
    two(8, d.day());
    buf[10] = 'T';
    two(11, t.hour());
    buf[13] = ':';
    two(14, t.minute());
    buf[16] = ':';
    two(17, t.second());
    buf[19] = 'Z';
    out.append(buf, 20);
}

std::optional<QDateTime> optionalDate(const QJsonObject& obj, QLatin1StringView key, DateCoding coding)
{
    std::optional<QDateTime> date;
    if (coding == DateCoding::Iso8601) {
        date = optionalIsoDate(obj, key);
    } else if (auto seconds = optionalDouble(obj, key)) {
        date = dateFromReferenceSeconds(*seconds);
        if (!date)
            fail(key, "a date");
    }
    // Only dates that can be written back in the four-digit-year form are accepted, so that a
    // record read once can always be saved and read again.
    if (date) {
        const int year = date->toUTC().date().year();
        if (year < 1 || year > 9999)
            fail(key, "a date");
    }
    return date;
}

QDateTime requireDate(const QJsonObject& obj, QLatin1StringView key, DateCoding coding)
{
    auto date = optionalDate(obj, key, coding);
    if (!date)
        missing(key);
    return *date;
}

bool requireBool(const QJsonObject& obj, QLatin1StringView key)
{
    if (isAbsent(obj, key))
        missing(key);
    return boolOr(obj, key, false);
}

} // namespace json
} // namespace lumaro
