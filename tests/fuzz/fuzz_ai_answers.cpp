// What AI services send back, on arbitrary bytes: the analysis answer reader, the error-text
// reader, the audio-link check and the endpoint rule each give a value or their error, never a
// crash; masking never leaves the key in the text.
#include "ai/AIHttpExchange.h"
#include "ai/AIHttpSession.h"
#include "ai/AnalysisPrompts.h"
#include "ai/DashScopeSpeechProvider.h"
#include "ai/OpenAICompatibleProvider.h"
#include "support/LumaroError.h"

#include <cstdint>
#include <cstdlib>

using namespace lumaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    try {
        const auto items = analysis::buildLearningItems(analysis::decodeAnalysisEnvelope(text));
        if (items.isEmpty() || items.size() > analysis::maxAnswerItems)
            std::abort();
        for (const auto& item : items) {
            if (item.originalText.isEmpty() || item.examples.size() > analysis::maxExamplesPerItem)
                std::abort();
        }
        analysis::needsEnglishExplanationRetry(items);
    } catch (const LumaroError& e) {
        if (e.kind() != LumaroError::Kind::failedToAnalyzeClip)
            std::abort();
    }

    const QString message = OpenAICompatibleProvider::providerErrorMessage(bytes);
    if (message.size() > 500 * 64 && !message.isEmpty() && !bytes.contains("\"error\""))
        std::abort();

    try {
        const QUrl link = DashScopeSpeechProvider::secureAudioURL(text);
        if (link.scheme() != QLatin1String("https") || link.host().isEmpty())
            std::abort();
    } catch (const LumaroError&) {
    }

    if (const auto url = detail::endpointURL(text, u"chat/completions", u"v1")) {
        if (!url->isValid() || url->host().isEmpty())
            std::abort();
    }

    if (size > 20) {
        const QString key = QString::fromUtf8(bytes.left(20)).trimmed();
        if (key.size() >= 8 && !key.contains(QChar(0x2026)) && maskingAPIKey(text, key).contains(key))
            std::abort();
    }
    return 0;
}
