/*
 * Builds chat-completions requests for clip vocabulary analysis and connection tests, sends them
 * through the shared HTTP exchange and turns the JSON answers into analysis results. `send` is the
 * single network path: it adds the thinking switch when the config calls for it, sorts the answer
 * into a provider error with the API key masked or a generic failure, and hands 2xx bodies to
 * `decodeResponse`. `analyzeClip` builds the prompt, reads only the first choice's content and
 * asks again at most once when English explanations need a retry, adding both token usages
 * together. Analyses are dated by the injected clock, or the system clock when none is given.
 */
#include "ai/OpenAICompatibleProvider.h"

#include "ai/AIHttpExchange.h"
#include "ai/AnalysisPrompts.h"
#include "support/Clock.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QStringDecoder>

namespace lumaro {

namespace {

// Every unusable URL, transport result or answer body ends here as failedToAnalyzeClip; being
// noreturn lets the catch in `decodeResponse` end without a return value.
[[noreturn]] void failUnusableResponse()
{
    throw LumaroError(LumaroError::Kind::failedToAnalyzeClip);
}

QJsonObject message(const QString& role, const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

} // namespace

// A null clock falls back to the process-wide system clock, so `m_clock` is never null.
OpenAICompatibleProvider::OpenAICompatibleProvider(AIProviderConfig config, QString apiKey, AIHttpSession& session,
                                                   const Clock* clock)
    : m_config(std::move(config)), m_apiKey(std::move(apiKey)), m_session(&session),
      m_clock(clock ? clock : &Clock::system())
{
}

// Throws, rather than returning an empty URL, when the base URL yields no endpoint; `send` calls
// this before any network work.
QUrl OpenAICompatibleProvider::chatCompletionsURL() const
{
    const auto url = detail::endpointURL(m_config.baseURL, u"chat/completions", u"v1");
    if (!url)
        failUnusableResponse();
    return *url;
}

// Both tests must pass: the trimmed model starts with "deepseek-v4" in any letter case, and the
// host is the domain itself or a subdomain of it.
bool OpenAICompatibleProvider::isDeepSeekV4Provider(const AIProviderConfig& config)
{
    if (!trimmed(config.model).toLower().startsWith(QLatin1String("deepseek-v4")))
        return false;
    const QUrl url(trimmed(config.baseURL), QUrl::StrictMode);
    const QString host = url.host().toLower();
    // An invalid URL under strict parsing, or one without a host, never counts as this provider.
    if (!url.isValid() || host.isEmpty())
        return false;
    const QLatin1String domain(deepSeekDomain);
    // The leading dot stops a host that merely ends in the domain's letters from matching: "api."
    // + domain matches, a host with letters glued before the domain does not.
    return host == domain || host.endsWith(u'.' + domain);
}

QString OpenAICompatibleProvider::providerErrorMessage(const QByteArray& body)
{
    // The structured "error.message" wins when it is non-blank, and it is returned trimmed.
    try {
        const QJsonValue root = json::parse(body);
        if (root.isObject()) {
            const QJsonValue error = root.toObject().value(QLatin1StringView("error"));
            if (error.isObject()) {
                const auto text = json::optionalString(error.toObject(), QLatin1StringView("message"));
                if (text && !trimmed(*text).isEmpty())
                    return trimmed(*text);
            }
        }
    } catch (const DecodingError&) {
        // Not the envelope: fall back to the raw text.
    }
    // Stateless decoding with an error check: a body with any invalid UTF-8 gives an empty message
    // rather than replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    // Example: a 600-character ASCII body yields its first 500 characters, while a 40-character
    // body is returned whole after trimming.
    const QString cut = trimmed(text);
    // Cheap bound first: 500 characters never take more than 500 * a long grapheme.
    const QStringList characters = graphemes(cut.left(500 * 16));
    return characters.size() <= 500 ? cut : characters.mid(0, 500).join(QString());
}

OpenAICompatibleProvider::ChatCompletionResponse OpenAICompatibleProvider::decodeResponse(const QByteArray& body)
{
    try {
        const QJsonValue root = json::parse(body);
        if (!root.isObject())
            failUnusableResponse();
        const QJsonObject obj = root.toObject();
        ChatCompletionResponse response;
        for (const QJsonValue& choice : json::requireArray(obj, QLatin1StringView("choices"))) {
            const QJsonObject choiceObj = json::asObject(choice, QLatin1StringView("choices"));
            const QJsonObject messageObj = json::requireObject(choiceObj, QLatin1StringView("message"));
            response.contents.append(json::optionalString(messageObj, QLatin1StringView("content")));
        }
        if (const auto usage = json::optionalObject(obj, QLatin1StringView("usage")))
            response.usage = AITokenUsage::fromJson(*usage);
        return response;
    } catch (const DecodingError&) {
        failUnusableResponse();
    }
}

// Only the first choice is used; a missing, null or whitespace-only content fails, and non-blank
// content is returned untrimmed.
QString OpenAICompatibleProvider::ChatCompletionResponse::firstContent() const
{
    if (contents.isEmpty() || !contents.first() || trimmed(*contents.first()).isEmpty())
        failUnusableResponse();
    return *contents.first();
}

// `body` is taken by value, so inserting the thinking field never changes the caller's object,
// which matters when a retry rebuilds a request.
QCoro::Task<OpenAICompatibleProvider::ChatCompletionResponse> OpenAICompatibleProvider::send(
    QJsonObject body, CancellationToken cancellation)
{
    const QUrl url = chatCompletionsURL();
    if (isDeepSeekV4Provider(m_config))
        body.insert(QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), QStringLiteral("disabled")}});
    const auto answer = co_await detail::exchange(m_session, detail::makeRequest(*m_session, url, m_apiKey, true),
                                                  json::encodeCompact(body), maxAnswerBytes, cancellation);
    // The checks run in order: no HTTP answer at all, then a non-2xx status, then an oversized
    // body; an error status is reported even when the body hit the size limit.
    if (!answer.isHttp)
        failUnusableResponse();
    if (answer.status < 200 || answer.status > 299)
        throw LumaroError::aiProviderRequestFailed(answer.status,
                                                   maskingAPIKey(providerErrorMessage(answer.body), m_apiKey));
    if (answer.tooLarge)
        failUnusableResponse();
    co_return decodeResponse(answer.body);
}

QCoro::Task<WordClipAnalysisResult> OpenAICompatibleProvider::analyzeClip(WordClipAnalysisRequest request,
                                                                          CancellationToken cancellation)
{
    co_return co_await analyzeClip(std::move(request), false, std::move(cancellation));
}

// `isRetry` is passed to the user prompt and allows exactly one second attempt.
QCoro::Task<WordClipAnalysisResult> OpenAICompatibleProvider::analyzeClip(WordClipAnalysisRequest request,
                                                                          bool isRetry, CancellationToken cancellation)
{
    // Low temperature, a 900-token cap and JSON-object mode keep the answer short and parseable as
    // the analysis envelope.
    const QJsonObject body{
        {QStringLiteral("model"), m_config.normalizedModel()},
        {QStringLiteral("messages"),
         QJsonArray{message(QStringLiteral("system"), analysis::systemPrompt()),
                    message(QStringLiteral("user"),
                            analysis::userPrompt(request.text, request.explanationLanguage, isRetry))}},
        {QStringLiteral("temperature"), 0.2},
        {QStringLiteral("max_tokens"), 900},
        {QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
    };
    const ChatCompletionResponse response = co_await send(body, cancellation);
    const QList<LearningWordItem> items =
        analysis::buildLearningItems(analysis::decodeAnalysisEnvelope(response.firstContent()));

    const LumaroLanguage language = effectiveLanguage(request.explanationLanguage);
    // The retry happens only when the effective explanation language is English; for other
    // languages the items are accepted as they are.
    if (analysis::needsEnglishExplanationRetry(items) && language == LumaroLanguage::english) {
        // If the retried answer still needs an English retry, the clip fails instead of looping.
        if (isRetry)
            failUnusableResponse();
        WordClipAnalysisResult retried = co_await analyzeClip(request, true, cancellation);
        // Both calls used tokens: the first call's usage is added to the retry's, and when the
        // first call reported none the retry's usage stands alone.
        if (response.usage)
            retried.tokenUsage = response.usage->adding(retried.tokenUsage);
        co_return retried;
    }

    // A fresh random id, with created and updated times both set to the same moment.
    const QDateTime now = m_clock->now();
    WordClipAnalysisResult result;
    result.analysis = ClipLearningAnalysis(QUuid::createUuid(), request.clipID, request.sourceTextHash, m_config.id,
                                           m_config.displayName(), m_config.normalizedModel(), language,
                                           ClipLearningAnalysisSchema::currentVersion, items, now, now);
    result.tokenUsage = response.usage;
    co_return result;
}

// Checks only that a minimal request gets a 2xx answer with decodable choices; the content is
// never read, so an empty reply still passes.
QCoro::Task<void> OpenAICompatibleProvider::testConnection(CancellationToken cancellation)
{
    const QJsonObject body{
        {QStringLiteral("model"), m_config.normalizedModel()},
        {QStringLiteral("messages"), QJsonArray{message(QStringLiteral("user"), QStringLiteral("Reply with OK."))}},
        {QStringLiteral("temperature"), 0},
        {QStringLiteral("max_tokens"), 8},
    };
    co_await send(body, std::move(cancellation));
}

AIWordClipProviderFactory defaultWordClipProviderFactory()
{
    // The factory passes no clock, so providers it makes date analyses with the system clock.
    return [](const AIProviderConfig& config, const QString& apiKey, AIHttpSession& session) {
        return std::unique_ptr<AIWordClipProvider>(new OpenAICompatibleProvider(config, apiKey, session));
    };
}

} // namespace lumaro
