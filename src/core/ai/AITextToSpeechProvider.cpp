/*
 * Chooses the speech client for a provider record: DashScope when it claims the record, otherwise
 * the OpenAI-compatible client.
 */
#include "ai/AITextToSpeechProvider.h"

#include "ai/DashScopeSpeechProvider.h"
#include "ai/OpenAICompatibleSpeechProvider.h"

namespace lumaro {

std::unique_ptr<AITextToSpeechProvider> AITextToSpeechProviderResolver::provider(const AIProviderConfig& config,
                                                                                 const QString& apiKey,
                                                                                 AIHttpSession& session)
{
    if (DashScopeSpeechProvider::canHandle(config))
        return std::make_unique<DashScopeSpeechProvider>(config, apiKey, session);
    return std::make_unique<OpenAICompatibleSpeechProvider>(config, apiKey, session);
}

AITextToSpeechProviderFactory defaultTextToSpeechProviderFactory()
{
    // The static function converts to the std::function factory type, so callers can also pass any
    // other callable of that type.
    return &AITextToSpeechProviderResolver::provider;
}

} // namespace lumaro
