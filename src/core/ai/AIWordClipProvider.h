#pragma once

#include "support/CancellationToken.h"
#include "support/LumaroLanguage.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>

namespace lumaro {

class AIHttpSession;
struct AIProviderConfig;
struct WordClipAnalysisResult;

// One caption line to analyse; built by the store.
struct WordClipAnalysisRequest {
    QUuid clipID;
    QString text;           // inserted into the prompt unchanged
    QString sourceTextHash; // copied into the analysis, never recomputed
    LumaroLanguage explanationLanguage = LumaroLanguage::english; // never `system`

    WordClipAnalysisRequest() = default;
    // Stores `system` as `english`.
    WordClipAnalysisRequest(QUuid clipID, QString text, QString sourceTextHash, LumaroLanguage explanationLanguage)
        : clipID(clipID), text(std::move(text)), sourceTextHash(std::move(sourceTextHash)),
          explanationLanguage(explanationLanguage == LumaroLanguage::system ? LumaroLanguage::english
                                                                             : explanationLanguage)
    {
    }
};

// A vocabulary-analysis service. The caller keeps the client alive until a task it started has
// finished. Cancelling the token aborts the request and the task throws CancellationError.
class AIWordClipProvider {
public:
    virtual ~AIWordClipProvider() = default;
    virtual QCoro::Task<WordClipAnalysisResult> analyzeClip(WordClipAnalysisRequest request,
                                                            CancellationToken cancellation = {}) = 0;
    // Returns normally when the service answered.
    virtual QCoro::Task<void> testConnection(CancellationToken cancellation = {}) = 0;
};

// Turns a provider record and its API key into a client on the given session.
using AIWordClipProviderFactory =
    std::function<std::unique_ptr<AIWordClipProvider>(const AIProviderConfig& config, const QString& apiKey,
                                                      AIHttpSession& session)>;

// The application's factory: an OpenAICompatibleProvider.
AIWordClipProviderFactory defaultWordClipProviderFactory();

} // namespace lumaro
