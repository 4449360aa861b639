#pragma once

#include "model/AIProviderConfig.h"
#include "support/LumaroLanguage.h"

#include <QString>
#include <optional>

// The texts of the AI providers section, each in the interface language.
namespace lumaro {

// "Vocabulary Analysis" / "Text-to-Speech".
QString settingsTitle(AIProviderPurpose purpose, LumaroLanguage language);
// The one-line description under a group's title.
QString settingsDescription(AIProviderPurpose purpose, LumaroLanguage language);
// "Add Vocabulary Provider..." / "Add TTS Provider...".
QString addButtonHelpTitle(AIProviderPurpose purpose, LumaroLanguage language);
// "Up to 5 TTS providers can be configured."
QString textToSpeechLimitNotice(LumaroLanguage language);
// The purpose's name lower-cased in the language's locale ("vocabulary analysis").
QString lowerCasedPurposeName(AIProviderPurpose purpose, LumaroLanguage language);
// "No vocabulary analysis provider configured."
QString noProviderConfiguredText(AIProviderPurpose purpose, LumaroLanguage language);
// "Make Default for Vocabulary analysis".
QString makeDefaultTitle(AIProviderPurpose purpose, LumaroLanguage language);
// A speech language's toggle and badge name: plain "English", "Chinese", "Japanese" in the English
// interface, the translated "Text-to-speech language …" row otherwise.
QString ttsLanguageTitle(TextToSpeechLanguage ttsLanguage, LumaroLanguage language);

// Host, or host ":" port, of a URL text; nothing when it does not parse or names no host.
std::optional<QString> displayHost(const QString& urlText);
// The endpoint of a row's detail line: the base URL's host (also when written without a
// scheme), else the trimmed text itself; empty for a blank URL.
QString settingsEndpointDisplay(const AIProviderConfig& provider);
// "model · host", "model / voice · host" for speech, with " - API key needs re-entry" for an old key.
QString settingsDetailText(const AIProviderConfig& provider, LumaroLanguage language);
// "default - Text-to-speech - English - Japanese - key needed", the parts that apply.
QString providerBadgeSummary(const AIProviderConfig& provider, LumaroLanguage language);

} // namespace lumaro
