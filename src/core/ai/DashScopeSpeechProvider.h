#pragma once

#include "ai/AITextToSpeechProvider.h"
#include "model/AIProviderConfig.h"
#include "support/Error.h"

#include <QJsonObject>

namespace lumaro {

// DashScope explained why it refused: "DashScope TTS failed (<status>): <code>: <message>".
class DashScopeSpeechError : public Error {
public:
    explicit DashScopeSpeechError(QString message) : m_message(std::move(message)) {}
    QString message() const { return m_message; }
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// The DashScope multimodal-generation endpoint: JSON answers carrying WAV audio as base64 text or
// as a link to fetch.
class DashScopeSpeechProvider : public AITextToSpeechProvider {
public:
    static constexpr qint64 maxAnswerBytes = 48 * 1024 * 1024;
    static constexpr qint64 maxAudioBytes = 32 * 1024 * 1024;
    // Main and international hosts.
    static constexpr const char* mainHost = "dashscope.aliyuncs.com";
    static constexpr const char* internationalHost = "dashscope-intl.aliyuncs.com";

    DashScopeSpeechProvider(AIProviderConfig config, QString apiKey, AIHttpSession& session);

    // Whether this client serves the speech provider record.
    static bool canHandle(const AIProviderConfig& config);

    QCoro::Task<QByteArray> speechAudio(TextToSpeechRequest request, CancellationToken cancellation = {}) override;
    QCoro::Task<void> testConnection(CancellationToken cancellation = {}) override;

    // Throws failedToGenerateSpeech.
    QUrl speechURL() const;
    // The service's link upgraded from http to https; throws failedToGenerateSpeech for a link that
    // is not https with a host afterwards.
    static QUrl secureAudioURL(const QString& link);

private:
    AIProviderConfig m_config;
    QString m_apiKey;
    AIHttpSession* m_session;
};

} // namespace lumaro
