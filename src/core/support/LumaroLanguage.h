#pragma once

#include "support/RawEnum.h"

#include <QString>
#include <optional>

namespace lumaro {

class KeyValueStore;

// Interface language, also the language in which vocabulary is explained. Stored under
// DefaultsKey::appLanguage as its raw text. Wherever a language decides output, `system`
// counts as English (effectiveLanguage).
enum class LumaroLanguage { system, english, chineseSimplified, japanese };

template <>
struct RawEnumTraits<LumaroLanguage> {
    static constexpr std::array<RawCase<LumaroLanguage>, 4> cases{{
        {LumaroLanguage::english, "english"},
        {LumaroLanguage::chineseSimplified, "chineseSimplified"},
        {LumaroLanguage::japanese, "japanese"},
        {LumaroLanguage::system, "system"},
    }};
};

// english, chineseSimplified, japanese: `system` is a valid stored value but never offered.
template <>
inline QList<LumaroLanguage> allCases<LumaroLanguage>()
{
    return {LumaroLanguage::english, LumaroLanguage::chineseSimplified, LumaroLanguage::japanese};
}

LumaroLanguage effectiveLanguage(LumaroLanguage language);
// "English", "Simplified Chinese", "Japanese".
QString aiExplanationLanguageName(LumaroLanguage language);
// "en", "zh-Hans", "ja".
QString localeIdentifier(LumaroLanguage language);
// No text or an unknown text gives english; a stored "system" stays system.
LumaroLanguage lumaroLanguageFromStoredValue(const std::optional<QString>& storedValue);
// The language stored under "defaults.appLanguage", by the rule above.
LumaroLanguage currentLumaroLanguage(const KeyValueStore& defaults);

// Language of generated speech.
enum class TextToSpeechLanguage { english, chinese, japanese };

template <>
struct RawEnumTraits<TextToSpeechLanguage> {
    static constexpr std::array<RawCase<TextToSpeechLanguage>, 3> cases{{
        {TextToSpeechLanguage::english, "english"},
        {TextToSpeechLanguage::chinese, "chinese"},
        {TextToSpeechLanguage::japanese, "japanese"},
    }};
};

// "English", "Chinese", "Japanese".
QString displayName(TextToSpeechLanguage language);
// "EN", "ZH", "JA".
QString shortLabel(TextToSpeechLanguage language);

} // namespace lumaro
