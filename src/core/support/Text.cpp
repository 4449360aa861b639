/*
 * Text helpers for captions and ids. The code-point predicates drive both trim functions, which
 * share one walk from each end. The other helpers are independent of each other: collapsing white
 * space with a fast path that skips the regular expression, splitting into grapheme clusters,
 * strict number parsing, FNV-1a hashing, and fixed-width hex.
 */
#include "support/Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace lumaro {

// The range covers LF, VT, FF and CR; U+0085, U+2028 and U+2029 are the other Unicode line breaks.
bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c)
{
    // The one space separator below U+0080 is U+0020: every caption's text is trimmed after each edit.
    if (c < 0x80)
        return c == 0x09 || c == 0x20;
    // Only category Zs counts above U+007F, so U+2028 and U+2029 (categories Zl and Zp) are left
    // to isNewline.
    return QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || isNewline(c);
}

namespace {

// Empty text passes both loops untouched and comes back as it is. A lone surrogate is tested as
// its own code unit, which neither predicate accepts, so trimming stops there.
template <typename Pred> QString trimBy(const QString& text, Pred pred)
{
    const QChar* d = text.constData();
    qsizetype start = 0;
    qsizetype stop = text.size();
    // Walk code points so that a surrogate pair counts as one character.
    while (start < stop) {
        char32_t c = d[start].unicode();
        qsizetype len = 1;
        if (d[start].isHighSurrogate() && start + 1 < stop && d[start + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(d[start], d[start + 1]);
            len = 2;
        }
        if (!pred(c))
            break;
        start += len;
    }
    while (stop > start) {
        char32_t c = d[stop - 1].unicode();
        qsizetype len = 1;
        // The high half must lie at or after `start`, so a pair is never split across a character
        // the front loop has already kept.
        if (d[stop - 1].isLowSurrogate() && stop - 2 >= start && d[stop - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(d[stop - 2], d[stop - 1]);
            len = 2;
        }
        if (!pred(c))
            break;
        stop -= len;
    }
    // Nothing trimmed: the argument itself is returned rather than a slice of it.
    if (start == 0 && stop == text.size())
        return text;
    return text.mid(start, stop - start);
}

} // namespace

QString trimmed(const QString& text)
{
    return trimBy(text, isWhitespaceOrNewline);
}

QString trimmedWhitespace(const QString& text)
{
    return trimBy(text, isWhitespace);
}

QString collapseWhitespace(const QString& text)
{
    // Most lines hold no white space but single spaces: the expression, run once per line of a large
    // caption file, would change nothing there. (U+180E is white space to the expression only.)
    bool previousSpace = false;
    bool plain = true;
    // Example: "a b" stays plain and is returned as is. In "a  b" the second space follows a
    // space, and "a\tb" has a space other than U+0020, so both go to the expression and become "a
    // b".
    for (const QChar c : text) {
        const bool space = c.isSpace() || c.unicode() == 0x180E;
        if (space && (c != u' ' || previousSpace)) {
            plain = false;
            break;
        }
        previousSpace = space;
    }
    if (plain)
        return text;
    static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(runs, QStringLiteral(" "));
    return out;
}

QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        if (pos > last)
            out.append(text.mid(last, pos - last));
        last = pos;
    }
    return out;
}

// Walks the same boundaries as graphemes but counts them instead of building strings.
qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > last)
            ++count;
        last = finder.position();
    }
    return count;
}

std::optional<double> parseFiniteDouble(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    // Only plain decimal notation: digits, one point, an exponent, a leading sign.
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return std::nullopt;
        ascii.append(char(u));
    }
    bool ok = false;
    const double value = QByteArray(ascii).toDouble(&ok); // C locale, whole text
    // A value too large for a double is refused either by the ok flag or by the finite check.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(QStringView text)
{
    // 20 characters holds a sign plus the 19 digits of the largest qint64.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A sign is allowed only in front and never alone, so "-" fails.
        const bool sign = i == 0 && (u == '-' || u == '+') && text.size() > 1;
        if (!sign && !(u >= '0' && u <= '9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits out of qint64 range leave ok false.
    if (!ok)
        return std::nullopt;
    return value;
}

quint64 fnv1a64(const QByteArray& bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (char b : bytes) {
        // Going through quint8 keeps a negative char from sign-extending into the upper bits.
        // Empty input returns the starting value unchanged.
        hash ^= quint64(quint8(b));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

QString hex16(quint64 value)
{
    // Field width 16, base 16, padded with '0': 255 gives "00000000000000ff".
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
}

} // namespace lumaro
