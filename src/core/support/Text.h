#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumaro {

// White space or a line break (Unicode Zs, tab, and the line/paragraph separators).
bool isWhitespaceOrNewline(char32_t c);
// White space only: Zs and tab, no line breaks.
bool isWhitespace(char32_t c);
bool isNewline(char32_t c);

// Trims white space and line breaks from both ends.
QString trimmed(const QString& text);
// Trims white space only (caption lines keep their line breaks at the ends).
QString trimmedWhitespace(const QString& text);

// Replaces every run of Unicode white space (line breaks included) by one space.
QString collapseWhitespace(const QString& text);

// User-perceived characters (grapheme clusters), in order.
QStringList graphemes(const QString& text);
qsizetype graphemeCount(const QString& text);

// Whole text, C locale, finite only; no surrounding spaces accepted.
std::optional<double> parseFiniteDouble(QStringView text);
// Whole text of decimal digits with an optional sign, in range.
std::optional<qint64> parseInteger(QStringView text);

// 64-bit FNV-1a over the bytes.
quint64 fnv1a64(const QByteArray& bytes);
// 16 lower-case hex digits, zero-padded.
QString hex16(quint64 value);

} // namespace lumaro
