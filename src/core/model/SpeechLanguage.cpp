/*
 * Chooses a speech language for a learning word by scanning its text for script classes. The three
 * contains tests share anyScalar, which walks the text as UTF-32, so characters outside the Basic
 * Multilingual Plane, such as Han extension B, are tested whole rather than as surrogate halves.
 * detectedTextToSpeechLanguage applies the tests to the spoken text first and to the reading
 * second.
 */
#include "model/SpeechLanguage.h"

#include "model/ClipLearningAnalysis.h"
#include "support/Text.h"

namespace lumaro {

namespace speechLanguage {

namespace {

template <typename Pred>
bool anyScalar(const QString& text, Pred pred)
{
    for (char32_t c : text.toUcs4())
        if (pred(c))
            return true;
    return false;
}

} // namespace

bool containsLatinLetter(const QString& text)
{
    return anyScalar(text, [](char32_t c) { return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A); });
}

bool containsKana(const QString& text)
{
    return anyScalar(text, [](char32_t c) {
        return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
    });
}

bool containsHan(const QString& text)
{
    return anyScalar(text, [](char32_t c) {
        return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x2A6DF)
            || (c >= 0x2A700 && c <= 0x2CEAF);
    });
}

} // namespace speechLanguage

QString LearningWordItem::textToSpeechText() const
{
    // Returns the first field that is non-empty after trimming; when all three fields are blank,
    // the result is empty.
    for (const QString* field : {&originalText, &normalizedForm, &reading}) {
        QString t = trimmed(*field);
        if (!t.isEmpty())
            return t;
    }
    return trimmed(reading);
}

std::optional<TextToSpeechLanguage> LearningWordItem::detectedTextToSpeechLanguage() const
{
    using namespace speechLanguage;
    const QString t = textToSpeechText();
    const QString r = trimmed(reading);
    // Latin letters are tested before kana and Han, so "ATM機" counts as English. Han text is
    // settled by its reading: "学生" with the reading "がくせい" is Japanese, while the same text with a
    // Latin-letter reading is Chinese.
    if (containsLatinLetter(t))
        return TextToSpeechLanguage::english;
    if (containsKana(t))
        return TextToSpeechLanguage::japanese;
    if (containsHan(t))
        return containsKana(r) ? TextToSpeechLanguage::japanese : TextToSpeechLanguage::chinese;
    if (containsKana(r))
        return TextToSpeechLanguage::japanese;
    if (containsHan(r))
        return TextToSpeechLanguage::chinese;
    if (containsLatinLetter(r))
        return TextToSpeechLanguage::english;
    return std::nullopt;
}

} // namespace lumaro
