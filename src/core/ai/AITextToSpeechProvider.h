#pragma once

#include "support/CancellationToken.h"
#include "support/LumaroLanguage.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class AIHttpSession;
struct AIProviderConfig;

// A word or phrase to speak; built by the store.
struct TextToSpeechRequest {
    QString text;
    std::optional<TextToSpeechLanguage> language;
};

// A text-to-speech service. The caller keeps the client alive until a task it started has
// finished. Cancelling the token aborts the request and the task throws CancellationError.
class AITextToSpeechProvider {
public:
    virtual ~AITextToSpeechProvider() = default;
    // The audio bytes (MP3 from OpenAI-compatible services, WAV from DashScope).
    virtual QCoro::Task<QByteArray> speechAudio(TextToSpeechRequest request, CancellationToken cancellation = {}) = 0;
    virtual QCoro::Task<void> testConnection(CancellationToken cancellation = {}) = 0;
};

using AITextToSpeechProviderFactory =
    std::function<std::unique_ptr<AITextToSpeechProvider>(const AIProviderConfig& config, const QString& apiKey,
                                                          AIHttpSession& session)>;

// DashScopeSpeechProvider when it can handle the record, else OpenAICompatibleSpeechProvider.
struct AITextToSpeechProviderResolver {
    static std::unique_ptr<AITextToSpeechProvider> provider(const AIProviderConfig& config, const QString& apiKey,
                                                            AIHttpSession& session);
};

// The application's factory: the resolver's choice.
AITextToSpeechProviderFactory defaultTextToSpeechProviderFactory();

} // namespace lumaro
