/*
 * Builds the localized texts of the AI provider settings: group titles, descriptions, button
 * titles, empty-state text, and each provider row's detail line and badge summary. Each function
 * takes the interface language and passes it to `localized` or `format`. The endpoint helpers
 * reduce a provider's base URL to a short host text for the detail line.
 */
#include "ui/settings/AIProviderSettingsText.h"

#include "support/Text.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QLocale>
#include <QUrl>

namespace lumaro {

namespace {

// The system setting counts as English here, so it takes the same plain language names as English.
bool isEnglishInterface(LumaroLanguage language)
{
    return language == LumaroLanguage::system || language == LumaroLanguage::english;
}

} // namespace

QString settingsTitle(AIProviderPurpose purpose, LumaroLanguage language)
{
    return localized(language, purpose == AIProviderPurpose::wordClips ? "Vocabulary Analysis" : "Text-to-Speech");
}

QString settingsDescription(AIProviderPurpose purpose, LumaroLanguage language)
{
    return localized(language,
        purpose == AIProviderPurpose::wordClips
            ? "Finds vocabulary, explains meanings, and generates pronunciation text."
            : "Plays word pronunciation audio.");
}

QString addButtonHelpTitle(AIProviderPurpose purpose, LumaroLanguage language)
{
    return localized(
        language, purpose == AIProviderPurpose::wordClips ? "Add Vocabulary Provider..." : "Add TTS Provider...");
}

QString textToSpeechLimitNotice(LumaroLanguage language)
{
    return localized(language, "Up to 5 TTS providers can be configured.");
}

QString lowerCasedPurposeName(AIProviderPurpose purpose, LumaroLanguage language)
{
    // Lower-casing goes through a QLocale built from the interface language, so the case rules of
    // that language are used rather than the default locale's.
    return QLocale(localeIdentifier(language)).toLower(localizedDisplayName(purpose, language));
}

QString noProviderConfiguredText(AIProviderPurpose purpose, LumaroLanguage language)
{
    return format(language, "No %@ provider configured.", { lowerCasedPurposeName(purpose, language) });
}

QString makeDefaultTitle(AIProviderPurpose purpose, LumaroLanguage language)
{
    return format(language, "Make Default for %@", { localizedDisplayName(purpose, language) });
}

QString ttsLanguageTitle(TextToSpeechLanguage ttsLanguage, LumaroLanguage language)
{
    // In an English interface the speech language's own display name is used; every other
    // interface goes through the translated "Text-to-speech language …" entries.
    if (isEnglishInterface(language))
        return displayName(ttsLanguage);
    switch (ttsLanguage) {
    case TextToSpeechLanguage::english:
        return localized(language, "Text-to-speech language English");
    case TextToSpeechLanguage::chinese:
        return localized(language, "Text-to-speech language Chinese");
    case TextToSpeechLanguage::japanese:
        return localized(language, "Text-to-speech language Japanese");
    }
    // A value outside the three cases yields an empty string.
    return {};
}

std::optional<QString> displayHost(const QString& urlText)
{
    // StrictMode makes a malformed URL invalid instead of being repaired, so it falls through to
    // the caller's fallbacks.
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // `port()` is -1 when the URL names no port, so a bare host stays without ":"; a port of 8443
    // gives "host:8443".
    if (url.port() >= 0)
        return url.host() + u':' + QString::number(url.port());
    return url.host();
}

QString settingsEndpointDisplay(const AIProviderConfig& provider)
{
    const QString raw = trimmed(provider.baseURL);
    if (raw.isEmpty())
        return {};
    if (const auto host = displayHost(raw))
        return *host;
    if (const auto host = displayHost(QStringLiteral("https://") + raw))
        return *host;
    return raw;
}

QString settingsDetailText(const AIProviderConfig& provider, LumaroLanguage language)
{
    QString text = trimmed(provider.model);
    if (provider.purpose == AIProviderPurpose::textToSpeech)
        text += QStringLiteral(" / ") + provider.normalizedVoice();
    // The " · " separator is added even when the endpoint text is empty.
    text += QStringLiteral(" \u00B7 ") + settingsEndpointDisplay(provider);
    // Storage versions 2 and below add the re-entry note after the whole detail text.
    if (provider.credentialStorageVersion <= 2)
        return format(language, "%@ - API key needs re-entry", { text });
    return text;
}

QString providerBadgeSummary(const AIProviderConfig& provider, LumaroLanguage language)
{
    QStringList parts;
    if (provider.isDefault)
        parts << localized(language, "default");
    parts << localizedDisplayName(provider.purpose, language);
    for (const TextToSpeechLanguage tts : provider.ttsLanguages)
        parts << ttsLanguageTitle(tts, language);
    // Any version below the current one adds "key needed".
    if (provider.credentialStorageVersion < AIProviderConfig::currentCredentialStorageVersion)
        parts << localized(language, "key needed");
    return parts.join(QStringLiteral(" - "));
}

} // namespace lumaro
