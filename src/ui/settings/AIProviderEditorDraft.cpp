/*
 * Builds and checks the editor sheet's working copy of an AI provider. A draft starts either empty
 * for a purpose or copied from a stored provider. `isSaveEnabled` decides whether Save is offered,
 * `normalize` trims the texts, and `providerInputProblem` then reports the first text that can't
 * be used. The check reports it as a `ProviderInputError`, whose `description` gives the message.
 * Whether `providerID` is set tells a new provider from an edited one, and that choice selects the
 * sheet's title, key prompt and Save rule.
 */
#include "ui/settings/AIProviderEditorDraft.h"

#include "support/Text.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSettingsText.h"

#include <QUrl>

namespace lumaro {

namespace {

// True at the first character in the control, line-separator or paragraph-separator category. Tab
// and newline count as control characters, and an empty text gives false.
bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

bool isWebAddress(const QString& text)
{
    // Whitespace and control characters are refused before parsing, so the outcome does not depend
    // on how the parser would treat them.
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    // A URL can parse as valid and still have no host, as "http:foo" does; such a URL is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

AIProviderEditorDraft AIProviderEditorDraft::forPurpose(AIProviderPurpose purpose)
{
    AIProviderEditorDraft draft;
    // A fresh id on every call makes two drafts of the same provider compare unequal under the
    // defaulted `operator==`.
    draft.id = QUuid::createUuid();
    draft.purpose = purpose;
    // With `providerID` left empty, the draft counts as new: it needs an API key and gets the
    // "Add" title.
    draft.isDefault = true;
    return draft;
}

AIProviderEditorDraft AIProviderEditorDraft::forProvider(const AIProviderConfig& provider)
{
    AIProviderEditorDraft draft;
    draft.id = QUuid::createUuid();
    draft.providerID = provider.id;
    draft.name = provider.name;
    draft.baseURL = provider.baseURL;
    draft.model = provider.model;
    draft.purpose = provider.purpose;
    draft.voice = provider.voice.value_or(defaultVoice(provider.purpose));
    // Only a speech provider keeps its languages; a draft of any other purpose starts with none.
    draft.ttsLanguages = provider.purpose == AIProviderPurpose::textToSpeech
        ? AIProviderConfig::normalizedTTSLanguages(provider.ttsLanguages)
        : QList<TextToSpeechLanguage> {};
    draft.isDefault = provider.isDefault;
    return draft;
}

bool AIProviderEditorDraft::isSaveEnabled() const
{
    // The texts are checked trimmed, so a name of only spaces still keeps Save off.
    if (trimmed(name).isEmpty() || trimmed(baseURL).isEmpty() || trimmed(model).isEmpty())
        return false;
    // An existing provider may leave the key blank; a new one cannot.
    if (!providerID && trimmed(apiKey).isEmpty())
        return false;
    // Only speech providers need a voice; other purposes ignore it.
    if (purpose == AIProviderPurpose::textToSpeech)
        return !trimmed(voice).isEmpty();
    return true;
}

void AIProviderEditorDraft::normalize()
{
    name = trimmed(name);
    baseURL = trimmed(baseURL);
    model = trimmed(model);
    voice = trimmed(voice);
    ttsLanguages = purpose == AIProviderPurpose::textToSpeech ? AIProviderConfig::normalizedTTSLanguages(ttsLanguages)
                                                              : QList<TextToSpeechLanguage> {};
    // The key is trimmed like the other texts, so pasted surrounding spaces never reach the store.
    apiKey = trimmed(apiKey);
}

void AIProviderEditorDraft::setTTSLanguage(TextToSpeechLanguage language, bool on)
{
    if (on) {
        // The language is appended at the end, and normalisation then puts the list back into its
        // order.
        QList<TextToSpeechLanguage> list = ttsLanguages;
        list.append(language);
        ttsLanguages = AIProviderConfig::normalizedTTSLanguages(list);
    } else {
        // Removes every occurrence; nothing happens when the language is absent.
        ttsLanguages.removeAll(language);
    }
}

QString AIProviderEditorDraft::editorTitle(LumaroLanguage language) const
{
    return format(
        language, providerID ? "Edit %@ Provider" : "Add %@ Provider", { localizedDisplayName(purpose, language) });
}

QString AIProviderEditorDraft::apiKeyPrompt(LumaroLanguage language) const
{
    return localized(language, providerID ? "New API key (leave blank to keep current)" : "API key");
}

QString AIProviderEditorDraft::defaultProviderTitle(LumaroLanguage language) const
{
    return format(language, "Use as default %@ provider", { lowerCasedPurposeName(purpose, language) });
}

QString AIProviderEditorDraft::descriptionText(LumaroLanguage language) const
{
    // Only vocabulary analysis gets the chat-completions text; every other purpose gets the speech
    // text.
    if (purpose == AIProviderPurpose::wordClips)
        return localized(language,
            "Use an OpenAI-compatible chat completions endpoint. Enter either the provider "
            "root URL or its /v1 URL.");
    return localized(language,
        "Use Alibaba Bailian Qwen TTS with the DashScope multimodal generation endpoint, or an "
        "OpenAI-compatible speech endpoint. Assigned languages use this provider before the default "
        "TTS provider.");
}

QString ProviderInputError::description() const
{
    // These messages are returned as written, without the language lookup the sheet texts use.
    switch (m_kind) {
    case Kind::baseURLNotWeb:
        return QStringLiteral("Enter a base URL that starts with http:// or https:// and has no spaces.");
    case Kind::baseURLTooLong:
        return QStringLiteral("The base URL is too long.");
    case Kind::nameCharacters:
        return QStringLiteral("The name contains characters that can’t be used.");
    case Kind::modelCharacters:
        return QStringLiteral("The model name contains characters that can’t be used.");
    case Kind::voiceCharacters:
        return QStringLiteral("The voice contains characters that can’t be used.");
    }
    // Reached only for a value outside the enumeration, and then gives an empty string.
    return {};
}

// The checks run in a fixed order and the first failure wins. For example, a draft with a bad name
// and a bad URL reports `nameCharacters`.
std::optional<ProviderInputError> providerInputProblem(const AIProviderEditorDraft& draft)
{
    using Kind = ProviderInputError::Kind;
    if (hasControlCharacters(draft.name))
        return ProviderInputError(Kind::nameCharacters);
    // Length is checked before parsing, so a 2049-character text is reported as too long even if
    // it is a well-formed address.
    if (draft.baseURL.size() > maximumBaseURLLength)
        return ProviderInputError(Kind::baseURLTooLong);
    if (!isWebAddress(draft.baseURL))
        return ProviderInputError(Kind::baseURLNotWeb);
    if (hasControlCharacters(draft.model))
        return ProviderInputError(Kind::modelCharacters);
    // The voice is checked only for speech providers, matching `isSaveEnabled`.
    if (draft.purpose == AIProviderPurpose::textToSpeech && hasControlCharacters(draft.voice))
        return ProviderInputError(Kind::voiceCharacters);
    return std::nullopt;
}

} // namespace lumaro
