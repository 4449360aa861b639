#pragma once

#include "ai/AIWordClipProvider.h"
#include "model/AIProviderConfig.h"
#include "model/UsageTaskRecord.h"

#include <QJsonObject>
#include <QUrl>

namespace lumaro {

class Clock;

// The vocabulary-analysis client of any OpenAI-compatible chat-completions service.
class OpenAICompatibleProvider : public AIWordClipProvider {
public:
    // Largest answer read; a chat answer of 900 tokens is a few kilobytes.
    static constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;
    // The thinking switch is sent only to this service and its subdomains.
    static constexpr const char* deepSeekDomain = "deepseek.com";

    // `clock` dates the analyses; nullptr means the system clock.
    OpenAICompatibleProvider(AIProviderConfig config, QString apiKey, AIHttpSession& session,
                             const Clock* clock = nullptr);

    QCoro::Task<WordClipAnalysisResult> analyzeClip(WordClipAnalysisRequest request,
                                                    CancellationToken cancellation = {}) override;
    QCoro::Task<void> testConnection(CancellationToken cancellation = {}) override;

    // The endpoint of the record's base URL; throws failedToAnalyzeClip.
    QUrl chatCompletionsURL() const;
    static bool isDeepSeekV4Provider(const AIProviderConfig& config);
    // The provider's "error.message", else the body's first 500 characters, else "".
    static QString providerErrorMessage(const QByteArray& body);

private:
    struct ChatCompletionResponse {
        QList<std::optional<QString>> contents; // each choice's message content
        std::optional<AITokenUsage> usage;
        QString firstContent() const;
    };

    QCoro::Task<WordClipAnalysisResult> analyzeClip(WordClipAnalysisRequest request, bool isRetry,
                                                    CancellationToken cancellation);
    QCoro::Task<ChatCompletionResponse> send(QJsonObject body, CancellationToken cancellation);
    static ChatCompletionResponse decodeResponse(const QByteArray& body);

    AIProviderConfig m_config;
    QString m_apiKey;
    AIHttpSession* m_session;
    const Clock* m_clock;
};

} // namespace lumaro
