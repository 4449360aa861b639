/*
 * Turns text into speech through a DashScope generation endpoint. canHandle picks the speech
 * provider records this client serves. speechAudio posts a JSON request carrying the API key and
 * decodes the JSON reply. It returns either inline base64 audio or audio fetched from the reply's
 * link by a second request without the key. Failures are the generic failedToGenerateSpeech unless
 * the service named a code or message, which becomes a DashScopeSpeechError.
 */
#include "ai/DashScopeSpeechProvider.h"

#include "ai/AIHttpExchange.h"
#include "ai/OpenAICompatibleSpeechProvider.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Text.h"

namespace lumaro {

namespace {

[[noreturn]] void failSpeech()
{
    throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
}

struct DashScopeSpeechResponse {
    std::optional<qint64> statusCode;
    std::optional<QString> code;
    std::optional<QString> message;
    bool hasOutput = false;
    bool hasAudio = false;
    std::optional<QString> data;
    std::optional<QString> url;
};

// Every key is optional; a present key of the wrong type fails the whole answer.
std::optional<DashScopeSpeechResponse> decodeResponse(const QByteArray& body)
{
    // A body that is not a JSON object, or that has a key of the wrong type, gives nullopt;
    // callers turn that into the generic error.
    try {
        const QJsonValue root = json::parse(body);
        if (!root.isObject())
            return std::nullopt;
        const QJsonObject obj = root.toObject();
        DashScopeSpeechResponse r;
        r.statusCode = json::optionalInt(obj, QLatin1StringView("status_code"));
        r.code = json::optionalString(obj, QLatin1StringView("code"));
        r.message = json::optionalString(obj, QLatin1StringView("message"));
        if (const auto output = json::optionalObject(obj, QLatin1StringView("output"))) {
            r.hasOutput = true;
            if (const auto audio = json::optionalObject(*output, QLatin1StringView("audio"))) {
                r.hasAudio = true;
                r.data = json::optionalString(*audio, QLatin1StringView("data"));
                r.url = json::optionalString(*audio, QLatin1StringView("url"));
            }
        }
        return r;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Uses the service's code and message, trimmed, with blank ones dropped, and falls back to the
// generic error when neither remains. Example: status 400, code "InvalidParameter" and message "
// bad voice " give "DashScope TTS failed (400): InvalidParameter: bad voice", passed through
// maskingAPIKey.
[[noreturn]] void failWithResponse(const DashScopeSpeechResponse& response, qint64 statusCode, const QString& apiKey)
{
    QStringList parts;
    for (const auto& piece : {response.code, response.message}) {
        if (piece) {
            const QString t = trimmed(*piece);
            if (!t.isEmpty())
                parts << t;
        }
    }
    if (parts.isEmpty())
        failSpeech();
    throw DashScopeSpeechError(maskingAPIKey(
        QStringLiteral("DashScope TTS failed (") + QString::number(statusCode) + QStringLiteral("): ")
            + parts.join(QStringLiteral(": ")),
        apiKey));
}

QString languageType(const std::optional<TextToSpeechLanguage>& language)
{
    if (language == TextToSpeechLanguage::chinese)
        return QStringLiteral("Chinese");
    if (language == TextToSpeechLanguage::japanese)
        return QStringLiteral("Japanese");
    // Anything other than Chinese or Japanese, including no language at all, is sent as English.
    return QStringLiteral("English");
}

} // namespace

DashScopeSpeechProvider::DashScopeSpeechProvider(AIProviderConfig config, QString apiKey, AIHttpSession& session)
    : m_config(std::move(config)), m_apiKey(std::move(apiKey)), m_session(&session)
{
}

bool DashScopeSpeechProvider::canHandle(const AIProviderConfig& config)
{
    if (config.purpose != AIProviderPurpose::textToSpeech)
        return false;
    const QUrl url(trimmed(config.baseURL), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // A path that already contains the generation route is accepted for any host and model.
    // Otherwise the host and a model prefix decide, case-insensitively: "Qwen3-TTS-Flash" on the
    // main host passes.
    if (url.path().toLower().contains(QLatin1String("/services/aigc/multimodal-generation/generation")))
        return true;
    const QString host = url.host().toLower();
    if (host != QLatin1String(mainHost) && host != QLatin1String(internationalHost))
        return false;
    const QString model = trimmed(config.model).toLower();
    return model.startsWith(QLatin1String("qwen-tts")) || model.startsWith(QLatin1String("qwen3-tts"));
}

QUrl DashScopeSpeechProvider::speechURL() const
{
    const auto url = detail::endpointURL(m_config.baseURL, u"services/aigc/multimodal-generation/generation", u"api/v1");
    if (!url)
        failSpeech();
    return *url;
}

QUrl DashScopeSpeechProvider::secureAudioURL(const QString& link)
{
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        failSpeech();
    if (url.scheme().toLower() == QLatin1String("http"))
        url.setScheme(QStringLiteral("https"));
    // Only https with a host is ever fetched; the link comes from outside.
    if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty() || !url.isValid())
        failSpeech();
    return url;
}

QCoro::Task<QByteArray> DashScopeSpeechProvider::speechAudio(TextToSpeechRequest request,
                                                             CancellationToken cancellation)
{
    const QString text = trimmed(request.text);
    if (text.isEmpty())
        failSpeech();
    const QUrl url = speechURL();
    const QJsonObject body{
        {QStringLiteral("model"), m_config.normalizedModel()},
        {QStringLiteral("input"),
         QJsonObject{
             {QStringLiteral("text"), text},
             {QStringLiteral("voice"), m_config.normalizedVoice()},
             {QStringLiteral("language_type"), languageType(request.language)},
         }},
    };
    // This request carries the API key, and its size limit is maxAnswerBytes.
    const auto answer = co_await detail::exchange(m_session, detail::makeRequest(*m_session, url, m_apiKey, true),
                                                  json::encodeCompact(body), maxAnswerBytes, cancellation);
    // No HTTP answer, or an oversized one, gives the generic error with no detail from the body.
    if (!answer.isHttp || answer.tooLarge)
        failSpeech();
    // Decoded before the status check so that an error reply can still supply its code and
    // message.
    const auto response = decodeResponse(answer.body);
    // For a non-2xx status or an empty body, an undecodable body gives the generic error;
    // otherwise the HTTP status is reported with the body's code and message.
    if (answer.status < 200 || answer.status > 299 || answer.body.isEmpty()) {
        if (!response)
            failSpeech();
        failWithResponse(*response, answer.status, m_apiKey);
    }
    if (!response)
        failSpeech();
    // A 2xx HTTP answer can still report failure in its body, and then the body's status_code is
    // the one shown.
    if (response->statusCode && (*response->statusCode < 200 || *response->statusCode > 299))
        failWithResponse(*response, *response->statusCode, m_apiKey);
    if (!response->hasOutput)
        failSpeech();
    // Inline audio wins over a link. Base64 is decoded strictly; a decoding error or an empty
    // result falls through to the link instead of failing.
    if (response->data && !response->data->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            response->data->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // toLatin1 would turn any non-Latin-1 character into '?', which base64 refuses.
        if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && !decoded.decoded.isEmpty()) {
            if (detail::looksLikeNonAudio(decoded.decoded, {}))
                failSpeech();
            co_return decoded.decoded;
        }
    }
    if (response->hasAudio && response->url) {
        const QUrl link = secureAudioURL(*response->url);
        // The link is someone else's address: no key, no headers of ours.
        const auto audio = co_await detail::exchange(m_session, detail::makeRequest(*m_session, link, std::nullopt, false),
                                                     std::nullopt, maxAudioBytes, cancellation);
        // Any transport failure, answer over maxAudioBytes, non-2xx status, empty body or
        // non-audio content gives the generic error.
        if (!audio.isHttp || audio.tooLarge || audio.status < 200 || audio.status > 299 || audio.body.isEmpty()
            || detail::looksLikeNonAudio(audio.body, audio.contentType))
            failSpeech();
        co_return audio.body;
    }
    failSpeech();
}

QCoro::Task<void> DashScopeSpeechProvider::testConnection(CancellationToken cancellation)
{
    // Uses the first configured speech language, or English when none is set. The audio is
    // discarded, so success means a full synthesis, including any link fetch, worked.
    const auto language = m_config.ttsLanguages.isEmpty() ? TextToSpeechLanguage::english
                                                          : m_config.ttsLanguages.first();
    co_await speechAudio(TextToSpeechRequest{QStringLiteral("OK."), language}, cancellation);
}

} // namespace lumaro
