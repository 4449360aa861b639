#pragma once

#include "model/AIProviderConfig.h"
#include "support/Error.h"
#include "support/LumaroLanguage.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

// The working copy of a provider record while the editor sheet is open. Each draft has its own
// id, never the provider's. The stored API key is never loaded into it: `apiKey` holds only what
// the learner types, and left empty while editing it means "keep the stored key".
struct AIProviderEditorDraft {
    QUuid id;
    std::optional<QUuid> providerID;
    QString name;
    QString baseURL;
    QString model;
    AIProviderPurpose purpose = AIProviderPurpose::wordClips;
    QString voice;
    QList<TextToSpeechLanguage> ttsLanguages;
    QString apiKey;
    bool isDefault = true;

    // A new provider of the purpose: every text empty (also the voice), no language, default on.
    static AIProviderEditorDraft forPurpose(AIProviderPurpose purpose);
    // A stored provider: its texts as stored, the purpose's default voice when it has none.
    static AIProviderEditorDraft forProvider(const AIProviderConfig& provider);

    // Name, base URL and model filled in; a key for a new provider; a voice for a speech provider.
    bool isSaveEnabled() const;
    // Trims every text, and keeps the speech languages normalised (none for vocabulary analysis).
    void normalize();
    bool hasTTSLanguage(TextToSpeechLanguage language) const { return ttsLanguages.contains(language); }
    // On: adds the language, keeping the order English, Chinese, Japanese. Off: removes it.
    void setTTSLanguage(TextToSpeechLanguage language, bool on);

    // Sheet texts in the interface language.
    QString editorTitle(LumaroLanguage language) const;
    QString apiKeyPrompt(LumaroLanguage language) const;
    QString defaultProviderTitle(LumaroLanguage language) const;
    QString descriptionText(LumaroLanguage language) const;

    bool operator==(const AIProviderEditorDraft&) const = default;
};

// A draft whose texts can't be stored or sent as they are. The messages are the application's own.
class ProviderInputError : public Error {
public:
    enum class Kind { baseURLNotWeb, baseURLTooLong, nameCharacters, modelCharacters, voiceCharacters };
    explicit ProviderInputError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

// Longest base URL accepted; longer texts are no endpoint anyone types.
constexpr qsizetype maximumBaseURLLength = 2048;

// The first problem of a normalised draft, checked before anything is stored: the base URL must
// be a plain http or https address with a host, and the name, model and voice may not hold
// control characters or line breaks. The API key is checked by the provider settings store.
std::optional<ProviderInputError> providerInputProblem(const AIProviderEditorDraft& draft);

} // namespace lumaro
