/*
 * Asks an OpenAI-compatible audio-speech endpoint to read text aloud as MP3 and returns the raw
 * audio bytes. Unlike the chat client, it folds every failure, whether an empty input, a bad URL,
 * a transport error, a bad status, an empty or oversized body, or a body that looks like text,
 * into one failedToGenerateSpeech error. `looksLikeNonAudio` catches services that answer 2xx with
 * an error document instead of audio.
 */
#include "ai/OpenAICompatibleSpeechProvider.h"

#include "ai/AIHttpExchange.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Text.h"

#include <QJsonObject>

namespace lumaro {

namespace detail {

bool looksLikeNonAudio(const QByteArray& body, const QByteArray& contentType)
{
    // Only the media type before any ';' parameters is compared, trimmed and lowercased, so
    // "Application/JSON; charset=utf-8" counts as JSON.
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (type.startsWith("text/") || type == "application/json" || type.endsWith("+json")
        || type == "application/xhtml+xml" || type == "application/xml")
        return true;
    // When the type gives nothing away, the first non-whitespace byte decides: '{' or '<' means
    // JSON or markup, anything else is taken as audio.
    for (const char c : body) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        return c == '{' || c == '<';
    }
    // An empty or all-whitespace body passes here; `speechAudio` rejects empty bodies on its own.
    return false;
}

} // namespace detail

OpenAICompatibleSpeechProvider::OpenAICompatibleSpeechProvider(AIProviderConfig config, QString apiKey,
                                                               AIHttpSession& session)
    : m_config(std::move(config)), m_apiKey(std::move(apiKey)), m_session(&session)
{
}

QUrl OpenAICompatibleSpeechProvider::speechURL() const
{
    const auto url = detail::endpointURL(m_config.baseURL, u"audio/speech", u"v1");
    if (!url)
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
    return *url;
}

QCoro::Task<QByteArray> OpenAICompatibleSpeechProvider::speechAudio(TextToSpeechRequest request,
                                                                    CancellationToken cancellation)
{
    const QString text = trimmed(request.text);
    // Blank text fails before the URL is built or any request is sent.
    if (text.isEmpty())
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
    const QUrl url = speechURL();
    QJsonObject body{
        {QStringLiteral("model"), m_config.normalizedModel()},
        {QStringLiteral("input"), text},
        {QStringLiteral("voice"), m_config.normalizedVoice()},
        {QStringLiteral("response_format"), QStringLiteral("mp3")},
    };
    const auto answer = co_await detail::exchange(m_session, detail::makeRequest(*m_session, url, m_apiKey, true),
                                                  json::encodeCompact(body), maxAudioBytes, cancellation);
    if (!answer.isHttp || answer.tooLarge || answer.status < 200 || answer.status > 299 || answer.body.isEmpty()
        || detail::looksLikeNonAudio(answer.body, answer.contentType))
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
    co_return answer.body;
}

QCoro::Task<void> OpenAICompatibleSpeechProvider::testConnection(CancellationToken cancellation)
{
    // Speaks "OK" with no second request field and throws away the audio; success means a 2xx
    // audio-looking body came back.
    co_await speechAudio(TextToSpeechRequest{QStringLiteral("OK"), std::nullopt}, cancellation);
}

} // namespace lumaro
