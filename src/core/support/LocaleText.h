#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

// Locale-aware text matching and ordering in the learner's own locale (the system locale, not the
// interface language). Every function takes the locale so that tests can pin one; the default is
// QLocale(), which follows the system. The "C" locale has no collation of its own and is treated
// as root English.
namespace lumaro {

// The locale used for matching and ordering: `locale`, or English when it is the C locale.
QLocale collationLocale(const QLocale& locale = QLocale());

// The search form of a text: compatibility-decomposed (full-width and half-width forms become
// their plain forms), combining marks removed (except the kana voicing marks, which change the
// sound), case-folded with ß as "ss", and recomposed. In a Turkish or Azerbaijani locale the
// dotted and dotless i fold as the language writes them.
QString foldedForSearch(QStringView text, const QLocale& locale = QLocale());

// Whether `text` contains `query` ignoring case, diacritics and character width. An empty
// query is contained in every text.
bool localizedStandardContains(QStringView text, QStringView query, const QLocale& locale = QLocale());

// File-list order: case-insensitive, runs of digits compared by value ("Lesson 2" < "Lesson 10").
// Negative, zero or positive as `a` sorts before, with or after `b`.
int localizedStandardCompare(const QString& a, const QString& b, const QLocale& locale = QLocale());

// Case-insensitive collation compare (accents still count): 0 when the two are the same text
// to a reader who ignores letter case.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b, const QLocale& locale = QLocale());
inline bool localizedCaseInsensitiveEquals(const QString& a, const QString& b, const QLocale& locale = QLocale())
{
    return localizedCaseInsensitiveCompare(a, b, locale) == 0;
}

} // namespace lumaro
