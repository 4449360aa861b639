/*
 * Reads and writes the numbers in caption clock times. readCount and readDecimal take a fast path
 * for plain ASCII digits and otherwise fall back to the strict general readers. readClockSeconds
 * and readClockTime build on them, and hundredths with minutesText turn seconds back into LRC's
 * "mm:ss.ff". Readers signal bad input with an empty optional, never by throwing.
 */
#include "captions/CaptionTimeText.h"

#include "support/Text.h"

#include <cmath>
#include <limits>

namespace lumaro::captiontime {

namespace {

// Every entry is exact in a double. readDecimal's fast path indexes at most 15, since it allows no
// more than 15 digits.
constexpr double kPowersOfTen[]
    = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };

// 2^63: the first double whose hundredths no longer fit a qint64.
constexpr double kHundredthsLimit = 9223372036854775808.0;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

std::optional<qint64> readCount(QStringView piece)
{
    const qsizetype n = piece.size();
    // Eighteen digits stay below 2^63, so the fast loop cannot overflow. Longer pieces and pieces
    // with any non-digit take the strict path.
    if (n > 0 && n <= 18) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < n && isAsciiDigit(piece[i]); ++i)
            value = value * 10 + (piece[i].unicode() - u'0');
        if (i == n)
            return value;
    }
    // Signs, overflow and everything odd go through the one strict reader.
    const auto value = parseInteger(piece);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<double> readDecimal(QStringView piece)
{
    // Plain "digits[.digits]" with at most 15 digits: the integer and the power of ten are both exact,
    // so one division rounds exactly as the general conversion does.
    const qsizetype n = piece.size();
    // Sixteen characters allow 15 digits and one separator. The separator needs a digit on both
    // sides, so ".5" and "5." take the general path. For example, "12,50" gives mantissa 1250 and
    // 2 fraction digits, so 1250 / 1e2 = 12.5.
    if (n > 0 && n <= 16) {
        qint64 mantissa = 0;
        int digits = 0;
        int fraction = -1;
        bool plain = true;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = piece[i];
            if (isAsciiDigit(c)) {
                mantissa = mantissa * 10 + (c.unicode() - u'0');
                ++digits;
                if (fraction >= 0)
                    ++fraction;
            } else if ((c == u'.' || c == u',') && fraction < 0 && i > 0 && i + 1 < n) {
                fraction = 0;
            } else {
                plain = false;
                break;
            }
        }
        if (plain && digits <= 15)
            return double(mantissa) / kPowersOfTen[fraction < 0 ? 0 : fraction];
    }
    if (!piece.contains(u','))
        return parseFiniteDouble(piece);
    QString copy = piece.toString();
    copy.replace(u',', u'.');
    return parseFiniteDouble(copy);
}

std::optional<double> readClockSeconds(QStringView piece)
{
    const auto value = readDecimal(piece);
    if (!value || *value < 0 || *value >= 60)
        return std::nullopt;
    return value;
}

std::optional<double> readClockTime(QStringView text)
{
    // One pass for the colons; times are a handful of characters.
    qsizetype first = -1;
    qsizetype second = -1;
    // A third colon rejects the text. "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5.
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (text[i] != u':')
            continue;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
        else
            return std::nullopt;
    }
    if (first < 0)
        return std::nullopt;
    qint64 hours = 0;
    QStringView minutesPiece;
    QStringView secondsPiece;
    if (second < 0) {
        minutesPiece = text.first(first);
        secondsPiece = text.sliced(first + 1);
    } else {
        const auto h = readCount(text.first(first));
        if (!h)
            return std::nullopt;
        hours = *h;
        minutesPiece = text.sliced(first + 1, second - first - 1);
        secondsPiece = text.sliced(second + 1);
    }
    const auto minutes = readCount(minutesPiece);
    // Minutes are capped even without hours, so "75:00" fails here although LRC's own reader
    // accepts it.
    if (!minutes || *minutes > 59)
        return std::nullopt;
    const auto seconds = readClockSeconds(secondsPiece);
    if (!seconds)
        return std::nullopt;
    // In floating point: hours have no upper bound.
    return double(hours) * 3600.0 + double(*minutes) * 60.0 + *seconds;
}

qint64 hundredths(double seconds)
{
    // The negated comparison also sends NaN to 0.
    if (!(seconds > 0))
        return 0;
    const double h = seconds * 100.0;
    if (h >= kHundredthsLimit)
        return std::numeric_limits<qint64>::max();
    return std::llround(h);
}

bool isWritableTime(double seconds)
{
    return std::isfinite(seconds) && seconds * 100.0 < kHundredthsLimit;
}

void appendTwoDigits(QString& out, qint64 value)
{
    if (value < 10)
        out += u'0';
    out += QString::number(value);
}

QString minutesText(qint64 h)
{
    QString out;
    out.reserve(12);
    // For example, 12345 hundredths gives 12345 / 6000 = 2, 123 % 60 = 3 and 45, so "02:03.45".
    // Minutes past 99 simply get more digits.
    appendTwoDigits(out, h / 6000);
    out += u':';
    appendTwoDigits(out, (h / 100) % 60);
    out += u'.';
    appendTwoDigits(out, h % 100);
    return out;
}

} // namespace lumaro::captiontime
