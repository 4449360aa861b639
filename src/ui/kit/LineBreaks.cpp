#include "ui/kit/LineBreaks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QList>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace lumaro {

namespace {

constexpr QChar wordJoiner(0x2060);
// Longer phrases than this keep the breaks between their characters.
constexpr qsizetype longestJoinedPhrase = 12;

bool isHiragana(char16_t c)
{
    return c >= 0x3041 && c <= 0x309F;
}

bool isKana(char16_t c)
{
    return isHiragana(c) || (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9D);
}

bool isKanji(char16_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005;
}

// Characters that are laid out one by one (breakable on either side) in Chinese and Japanese. Outside
// the BMP only the ideographs count: an emoji (a flag is two of them) is no such character.
bool isCJ(char32_t c)
{
    return (c < 0x10000 && isKana(char16_t(c))) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The character that the code unit at `i` is part of (a pair's halves are both the pair).
char32_t characterAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(i - 1), c);
    return c.unicode();
}

bool isCJAt(const QString& text, qsizetype i)
{
    return isCJ(characterAt(text, i));
}

bool isClosingPunctuation(char16_t c)
{
    switch (c) {
    case u'。':
    case u'、':
    case u'，':
    case u'．':
    case u'！':
    case u'？':
    case u'」':
    case u'』':
    case u'）':
    case u'】':
    case u'：':
    case u'；':
    case u'.':
    case u',':
    case u'!':
    case u'?':
    case u')':
        return true;
    default:
        return false;
    }
}

// Where lines may break between phrases: the starts of ICU's dictionary words, except before a
// word of hiragana (an ending or a particle belongs to the word before it), and except between a
// stem with its kana ending and the kanji word it compounds with (切り|替わる, 読み|込む).
QList<qsizetype> phraseStarts(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status) || !words)
        return {};
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    words->setText(unicode);
    QList<int32_t> bounds;
    for (int32_t at = words->next(); at != icu::BreakIterator::DONE && at < text.size(); at = words->next())
        bounds << at;
    bounds << int32_t(text.size());
    QList<qsizetype> starts { 0 };
    int32_t wordStart = 0;
    for (qsizetype b = 0; b + 1 < bounds.size(); ++b) {
        const int32_t at = bounds[b];
        const char16_t before = text.at(at - 1).unicode();
        const char16_t next = text.at(at).unicode();
        const bool stemBefore = at - wordStart >= 2 && isKanji(text.at(wordStart).unicode()) && isHiragana(before);
        wordStart = at;
        if (isHiragana(next) && !isClosingPunctuation(before) && !QChar::isSpace(before))
            continue;
        if (isKanji(next) && stemBefore)
            continue;
        // A one-kanji suffix with its kana ending belongs to the kanji word before it (学習|済み, 駅|付き).
        const int32_t nextEnd = bounds[b + 1];
        bool suffix = isKanji(before) && isKanji(next) && nextEnd - at >= 2 && nextEnd - at <= 3;
        for (int32_t i = at + 1; suffix && i < nextEnd; ++i)
            suffix = isHiragana(text.at(i).unicode());
        if (suffix)
            continue;
        starts << at;
    }
    starts << text.size();
    return starts;
}

} // namespace

QString withPhraseLineBreaks(const QString& text)
{
    qsizetype cj = 0;
    bool kana = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isCJAt(text, i) && !text.at(i).isLowSurrogate())
            ++cj;
        kana = kana || isKana(text.at(i).unicode());
    }
    if (cj < 2)
        return text;
    // Positions (between i - 1 and i) where no line may break.
    QList<bool> joined(text.size() + 1, false);
    if (kana) {
        const QList<qsizetype> starts = phraseStarts(text);
        for (qsizetype p = 0; p + 1 < starts.size(); ++p) {
            if (starts[p + 1] - starts[p] > longestJoinedPhrase)
                continue;
            for (qsizetype i = starts[p] + 1; i < starts[p + 1]; ++i)
                joined[i] = true;
        }
    }
    // The last two characters before closing punctuation.
    qsizetype end = text.size();
    while (end > 0 && (isClosingPunctuation(text.at(end - 1).unicode()) || text.at(end - 1).isSpace()))
        --end;
    if (end >= 2 && text.at(end - 1).isLowSurrogate())
        --end; // a character outside the BMP counts as its pair
    if (end >= 2 && isCJAt(text, end - 1) && isCJAt(text, end - 2))
        joined[end - 1] = true;

    QString result;
    result.reserve(text.size() + text.size() / 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only between two characters that Qt would otherwise part: never inside a pair, never at a space.
        if (i > 0 && joined[i] && isCJAt(text, i - 1) && isCJAt(text, i) && !text.at(i).isLowSurrogate())
            result += wordJoiner;
        result += text.at(i);
    }
    return result;
}

void setWrappedText(QLabel* label, const QString& text)
{
    label->setText(withPhraseLineBreaks(text));
    // Screen readers read the words, not the joiners.
    label->setAccessibleName(text);
}

QString singleLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\t')
            c = u' ';
    return text;
}

QString withoutWordJoiners(QString text)
{
    return text.remove(wordJoiner);
}

void keepWordJoinersOffTheClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
        // Copied here: X11 says so; where the platform can't, the copy came while a window of ours
        // had focus.
        if (!clipboard->ownsClipboard() && !QGuiApplication::focusWindow())
            return;
        const QString text = clipboard->text();
        if (text.contains(wordJoiner))
            clipboard->setText(withoutWordJoiners(text)); // changes it once more, then without joiners
    });
}

} // namespace lumaro
