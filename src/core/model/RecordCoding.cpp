/*
 * Reads and writes the dates and required values of record JSON. Dates go out either as reference
 * seconds or as the fixed 20-character UTC text that appendIsoDate builds by hand. On reading,
 * optionalDate tries a parser for exactly that text before the general parseIsoDate, then rejects
 * years outside 1 to 9999 so that every accepted date can be written back in the same form. The
 * require functions wrap the optional readers and throw DecodingError naming the key when the
 * value is absent, and readingTime supplies the current time from the configured clock or the
 * system clock.
 */
#include "model/RecordCoding.h"

#include "support/Clock.h"
#include "support/Dates.h"
#include "support/Json.h"

namespace lumaro {

QDateTime RecordCoding::readingTime() const
{
    // A null clock falls back to Clock::system(). Each call asks the clock again, so two calls for
    // one record can give two different times.
    return (clock ? *clock : Clock::system()).now();
}

namespace json {

namespace {

// The form this program writes, "2024-05-01T08:30:00Z", without the general parser's regular
// expression; anything else goes to parseIsoDate.
std::optional<QDateTime> parseCanonicalIsoDate(QStringView t)
{
    // The length and the six separator positions are checked first, so num below only ever sees
    // the digit runs of an exact yyyy-MM-ddTHH:mm:ssZ layout. A fractional second or an offset
    // such as +02:00 fails here and is left to parseIsoDate.
    if (t.size() != 20 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':'
        || t[19] != u'Z')
        return std::nullopt;
    // Reads len decimal digits starting at index at, and any non-digit rejects the whole text. At
    // most four digits are read, so v stays at or below 9999.
    auto num = [&](int at, int len, int& out) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        out = v;
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
        return std::nullopt;
    // All-digit fields can still be out of range, such as month 13, 2023-02-29, hour 24 or second
    // 60; QDate and QTime mark those invalid, and the text is rejected.
    const QDate day(y, mo, d);
    const QTime time(h, mi, s);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

[[noreturn]] void missingValue(QLatin1StringView key)
{
    throw DecodingError(QStringLiteral("The required value \"%1\" is missing.").arg(key));
}

} // namespace

QJsonValue encodeDate(const QDateTime& date, DateCoding coding)
{
    // The numeric form goes straight out as a JSON number; only the ISO form needs the byte buffer
    // below.
    if (coding == DateCoding::ReferenceSeconds)
        return secondsSinceReferenceDate(date);
    QByteArray bytes;
    appendIsoDate(bytes, date);
    return QString::fromLatin1(bytes);
}

// "yyyy-MM-ddTHH:mm:ssZ" without QDateTime::toString, which dominates encoding large lists.
void appendIsoDate(QByteArray& out, const QDateTime& date)
{
    // Converting to UTC first means a local 10:30 at +02:00 is written as 08:30 with the Z suffix.
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int year = d.year();
    // Invalid dates and years that do not fit in four digits take the isoDateText path, so the
    // fast path below never has to write a sign or a fifth digit.
    if (!utc.isValid() || year < 0 || year > 9999) {
        out.append(isoDateText(date).toLatin1());
        return;
    }
    char buf[20];
    auto two = [&](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    // Example: the year 2024 gives two(0, 20) and two(2, 24), so the text starts "2024". Every
    // field is below 100, so the buffer always holds exactly 20 bytes with no terminator.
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
        if (auto text = optionalString(obj, key)) {
            // The canonical parser is tried first because it costs far less than the general
            // parser on the form this program writes.
            date = parseCanonicalIsoDate(*text);
            if (!date)
                date = parseIsoDate(*text);
            if (!date)
                fail(key, "an ISO-8601 date");
        }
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
        missingValue(key);
    return *date;
}

bool requireBool(const QJsonObject& obj, QLatin1StringView key)
{
    if (isAbsent(obj, key))
        missingValue(key);
    // This line is reached only when the key is present, so the default false here never answers
    // for a missing value.
    return boolOr(obj, key, false);
}

} // namespace json
} // namespace lumaro
