/*
 * Turns the stored interface language into the names and codes used for output, reads it from the
 * defaults store with English as the fallback, and names the speech languages. Each output
 * function goes through effectiveLanguage, so `system` gives the same results as english.
 */
#include "support/LumaroLanguage.h"

#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"

namespace lumaro {

LumaroLanguage effectiveLanguage(LumaroLanguage language)
{
    return language == LumaroLanguage::system ? LumaroLanguage::english : language;
}

QString aiExplanationLanguageName(LumaroLanguage language)
{
    switch (effectiveLanguage(language)) {
    case LumaroLanguage::chineseSimplified:
        return QStringLiteral("Simplified Chinese");
    case LumaroLanguage::japanese:
        return QStringLiteral("Japanese");
    // This covers english and, through effectiveLanguage, system as well.
    default:
        return QStringLiteral("English");
    }
}

QString localeIdentifier(LumaroLanguage language)
{
    switch (effectiveLanguage(language)) {
    case LumaroLanguage::chineseSimplified:
        return QStringLiteral("zh-Hans");
    case LumaroLanguage::japanese:
        return QStringLiteral("ja");
    default:
        return QStringLiteral("en");
    }
}

LumaroLanguage lumaroLanguageFromStoredValue(const std::optional<QString>& storedValue)
{
    // A missing key, a value that is not text, or unknown text such as "French" all give english.
    // "system" is a known raw text, so it stays system.
    if (!storedValue)
        return LumaroLanguage::english;
    return fromRaw<LumaroLanguage>(*storedValue).value_or(LumaroLanguage::english);
}

LumaroLanguage currentLumaroLanguage(const KeyValueStore& defaults)
{
    return lumaroLanguageFromStoredValue(defaults.string(DefaultsKey::appLanguage));
}

QString displayName(TextToSpeechLanguage language)
{
    switch (language) {
    case TextToSpeechLanguage::chinese:
        return QStringLiteral("Chinese");
    case TextToSpeechLanguage::japanese:
        return QStringLiteral("Japanese");
    case TextToSpeechLanguage::english:
        // english breaks out to the return after the switch, and that return also serves a value
        // outside the enumeration.
        break;
    }
    return QStringLiteral("English");
}

QString shortLabel(TextToSpeechLanguage language)
{
    switch (language) {
    case TextToSpeechLanguage::chinese:
        return QStringLiteral("ZH");
    case TextToSpeechLanguage::japanese:
        return QStringLiteral("JA");
    case TextToSpeechLanguage::english:
        break;
    }
    return QStringLiteral("EN");
}

} // namespace lumaro
