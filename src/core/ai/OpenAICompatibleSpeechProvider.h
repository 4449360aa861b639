#pragma once

#include "ai/AITextToSpeechProvider.h"
#include "model/AIProviderConfig.h"

namespace lumaro {

// A service that speaks the OpenAI audio-speech protocol and answers with MP3 bytes.
class OpenAICompatibleSpeechProvider : public AITextToSpeechProvider {
public:
    // Largest audio answer read; a spoken word is far smaller.
    static constexpr qint64 maxAudioBytes = 32 * 1024 * 1024;

    OpenAICompatibleSpeechProvider(AIProviderConfig config, QString apiKey, AIHttpSession& session);

    QCoro::Task<QByteArray> speechAudio(TextToSpeechRequest request, CancellationToken cancellation = {}) override;
    QCoro::Task<void> testConnection(CancellationToken cancellation = {}) override;

    // The audio-speech endpoint of the record's base URL; throws failedToGenerateSpeech.
    QUrl speechURL() const;

private:
    AIProviderConfig m_config;
    QString m_apiKey;
    AIHttpSession* m_session;
};

namespace detail {
// A 2xx speech body that is in fact JSON, HTML or text (by content type or first byte).
bool looksLikeNonAudio(const QByteArray& body, const QByteArray& contentType);
} // namespace detail

} // namespace lumaro
