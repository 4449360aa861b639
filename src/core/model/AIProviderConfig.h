#pragma once

#include "model/RecordCoding.h"
#include "support/LumaroLanguage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>
#include <optional>

namespace lumaro {

// What a provider is used for.
enum class AIProviderPurpose { wordClips, textToSpeech };

template <>
struct RawEnumTraits<AIProviderPurpose> {
    static constexpr std::array<RawCase<AIProviderPurpose>, 2> cases{{
        {AIProviderPurpose::wordClips, "wordClips"},
        {AIProviderPurpose::textToSpeech, "textToSpeech"},
    }};
};

// "Vocabulary analysis" / "Text-to-speech".
QString displayName(AIProviderPurpose purpose);
// "Vocabulary Analysis AI" / "Alibaba Bailian TTS".
QString defaultProviderName(AIProviderPurpose purpose);
// "https://api.openai.com" / the DashScope multimodal-generation endpoint.
QString defaultBaseURL(AIProviderPurpose purpose);
// "gpt-4o-mini" / "qwen3-tts-flash".
QString defaultModel(AIProviderPurpose purpose);
// "" / "Cherry".
QString defaultVoice(AIProviderPurpose purpose);

// One configured AI service. Holds no secret: the API key lives in the credential store under
// `apiKeyKeychainID`. Dates follow the RecordCoding handed in (the provider list uses
// DateCoding::ReferenceSeconds).
struct AIProviderConfig {
    static constexpr qint64 currentCredentialStorageVersion = 3;

    QUuid id;
    QString name;
    QString baseURL;
    QString model;
    AIProviderPurpose purpose = AIProviderPurpose::wordClips;
    std::optional<QString> voice;
    QList<TextToSpeechLanguage> ttsLanguages; // empty for wordClips, normalised for textToSpeech
    QString apiKeyKeychainID;
    qint64 credentialStorageVersion = 0;
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    AIProviderConfig() = default;
    // Stores the fields unchanged except ttsLanguages: normalised for textToSpeech, empty for wordClips.
    AIProviderConfig(QUuid id, QString name, QString baseURL, QString model, AIProviderPurpose purpose,
                     std::optional<QString> voice, QList<TextToSpeechLanguage> ttsLanguages,
                     QString apiKeyKeychainID, qint64 credentialStorageVersion, bool isDefault,
                     QDateTime createdAt, QDateTime updatedAt);

    // Each language that occurs, in the fixed order english, chinese, japanese; no duplicates.
    static QList<TextToSpeechLanguage> normalizedTTSLanguages(const QList<TextToSpeechLanguage>& languages);

    // Trimmed name, or the purpose's default provider name when blank.
    QString displayName() const;
    QString normalizedBaseURL() const;
    QString normalizedModel() const;
    // Trimmed voice; when blank "Cherry" for speech providers, "" for analysis providers.
    QString normalizedVoice() const;

    QJsonObject toJson(const RecordCoding& coding = {}) const;
    // Throws DecodingError; nothing is trimmed or filled in except the table's defaults.
    static AIProviderConfig fromJson(const QJsonObject& obj, const RecordCoding& coding = {});

    bool operator==(const AIProviderConfig&) const = default;
};

} // namespace lumaro
