#pragma once

#include <QString>

// Character classes that tell the speech language of a learning word (see
// LearningWordItem::detectedTextToSpeechLanguage). Each tests whether any scalar is in the class.
namespace lumaro::speechLanguage {

// ASCII letters only.
bool containsLatinLetter(const QString& text);
// Hiragana, katakana, katakana phonetic extensions, half-width katakana.
bool containsKana(const QString& text);
// CJK unified ideographs with extensions A, B and C-E.
bool containsHan(const QString& text);

} // namespace lumaro::speechLanguage
