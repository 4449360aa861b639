/*
 * Folds text for searching and compares text through cached collators. The Turkic dotted and
 * dotless i and the C locale get special handling. Pure ASCII takes a fast path; other text is
 * decomposed, stripped of marks, case-folded and recomposed.
 */
#include "support/LocaleText.h"

#include <QCollator>
#include <QHash>

namespace lumaro {

namespace {

bool isTurkic(const QLocale& locale)
{
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// One collator per locale and mode; building one costs far more than a comparison.
const QCollator& collator(const QLocale& locale, bool numeric)
{
    // With thread_local, each thread keeps its own cache and no lock is taken. The key is the
    // locale name plus "#n" or "#c" for the mode, for example "en_US#n".
    thread_local QHash<QString, QCollator> cache;
    const QLocale effective = collationLocale(locale);
    const QString key = effective.name() + (numeric ? QStringLiteral("#n") : QStringLiteral("#c"));
    auto it = cache.find(key);
    if (it == cache.end()) {
        QCollator made(effective);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(numeric);
        made.setIgnorePunctuation(false);
        it = cache.insert(key, made);
    }
    return *it;
}

} // namespace

QLocale collationLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString foldedForSearch(QStringView text, const QLocale& locale)
{
    const bool turkic = isTurkic(locale);
    if (isAscii(text)) {
        QString out = text.toString();
        for (QChar& c : out) {
            const char16_t u = c.unicode();
            // Only A–Z change here, by adding 32, so 'A' (0x41) becomes 'a' (0x61). In a Turkic
            // locale 'I' becomes dotless ı (U+0131) instead.
            if (u >= 'A' && u <= 'Z')
                c = (turkic && u == 'I') ? QChar(0x0131) : QChar(u + 32);
        }
        return out;
    }

    QString s = text.toString();
    if (turkic) {
        s.replace(QChar(0x0130), QChar('i'));
        s.replace(QChar('I'), QChar(0x0131));
    }
    s = s.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Kana voicing marks (゛ ゜) make another sound, not an accent: they stay.
        if (c.category() == QChar::Mark_NonSpacing && u != 0x3099 && u != 0x309A)
            continue;
        stripped.append(c);
    }
    stripped = stripped.toCaseFolded();
    // Both sharp s forms end up as "ss", so "Straße" and "Strasse" fold to the same text.
    stripped.replace(QChar(0x00DF), QStringLiteral("ss"));
    stripped.replace(QChar(0x1E9E), QStringLiteral("ss"));
    return stripped.normalized(QString::NormalizationForm_C);
}

bool localizedStandardContains(QStringView text, QStringView query, const QLocale& locale)
{
    // An empty query matches every text, an empty text included, and nothing gets folded.
    if (query.isEmpty())
        return true;
    return foldedForSearch(text, locale).contains(foldedForSearch(query, locale));
}

int localizedStandardCompare(const QString& a, const QString& b, const QLocale& locale)
{
    // Numeric mode is on, so "Lesson 2" sorts before "Lesson 10"; the case-insensitive compare
    // below uses the same collator settings with numeric mode off.
    return collator(locale, true).compare(a, b);
}

int localizedCaseInsensitiveCompare(const QString& a, const QString& b, const QLocale& locale)
{
    return collator(locale, false).compare(a, b);
}

} // namespace lumaro
