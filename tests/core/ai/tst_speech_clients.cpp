/*
 * Runs the OpenAI-compatible and DashScope text-to-speech clients against a local
 * LoopbackHttpServer through one shared AIHttpSession. Each test queues canned responses on the
 * server, drives a request to completion with awaitTask, and then checks the returned bytes or
 * error against what the server recorded: method, target, headers, JSON body and request count.
 * init builds a fresh session and a listening server before every test, and cleanup destroys both
 * afterwards. initTestCase trusts the test certificate once, and the TLS audio-link tests rely on
 * that. The data-driven tests cover client choice, endpoint building, error mapping, transport
 * failures, redirects, cancellation and fetching audio from a returned link.
 */
#include "ai/AIHttpSession.h"
#include "ai/DashScopeSpeechProvider.h"
#include "ai/OpenAICompatibleSpeechProvider.h"
#include "support/LumaroError.h"

#include "support/AIClientTestHelpers.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

using namespace lumaro;
using namespace lumaro::test;
using namespace std::chrono_literals;

namespace {

// Builds a text-to-speech config with a fixed instant for both trailing timestamps. The voice is
// padded with spaces so the request-body tests can confirm it is trimmed to "Ethan". languages
// defaults to empty, and only connectionTests fills it.
AIProviderConfig speechConfig(const QString& baseURL, const QString& model = QStringLiteral("qwen3-tts-flash"),
                              QList<TextToSpeechLanguage> languages = {})
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return AIProviderConfig(QUuid::createUuid(), QStringLiteral("TTS"), baseURL, model, AIProviderPurpose::textToSpeech,
                            QStringLiteral("  Ethan "), languages, QStringLiteral("ai-provider-X"), 3, true, t, t);
}

// True only when failedWith finds the failedToGenerateSpeech kind. Rows expecting a NetworkError,
// CancellationError or DashScopeSpeechError check for those types instead.
bool isSpeechFailure(const std::exception_ptr& error)
{
    return failedWith(error, LumaroError::Kind::failedToGenerateSpeech);
}

// The key the tests look for in Authorization headers. The "key is masked" row of
// dashScopeFailures embeds this exact value, so changing it means changing that row and its
// expected text.
const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

} // namespace

// One QTest object whose private slots run in declaration order, with init and cleanup around each
// test function and each data row.
class TestSpeechClients : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_manager;
    // Rebuilt for every test in init, so a setting such as setTransferTimeout in one test cannot
    // carry over to the next.
    std::unique_ptr<AIHttpSession> m_session;
    std::unique_ptr<LoopbackHttpServer> m_server;

    // Builds an OpenAI-compatible client with model tts-1 aimed at the loopback server, unless
    // base is given (unusableBaseURLFails passes bad ones), and asks for speech with no language.
    // The client is a local, so awaitTask must finish the task before this returns.
    Awaited<QByteArray> openAISpeech(const QString& text, const QString& base = {})
    {
        OpenAICompatibleSpeechProvider client(speechConfig(base.isEmpty() ? m_server->baseUrl() : base,
                                                           QStringLiteral("tts-1")),
                                              kKey, *m_session);
        return awaitTask(client.speechAudio({text, std::nullopt}));
    }
    // Same as openAISpeech but for DashScope with the default qwen3-tts-flash model. language is
    // passed through, so dashScopeRequestAsTheServiceSeesIt can check how each value maps to
    // language_type.
    Awaited<QByteArray> dashScopeSpeech(const QString& text, std::optional<TextToSpeechLanguage> language = {})
    {
        DashScopeSpeechProvider client(speechConfig(m_server->baseUrl()), kKey, *m_session);
        return awaitTask(client.speechAudio({text, language}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for the whole run; the TLS audio hosts below are only reachable because this
        // certificate is trusted.
        LoopbackHttpServer::trustTestCertificate();
    }
    void init()
    {
        // The session gets the address of m_manager, a member that lives as long as the test
        // object and so outlives every session.
        m_session = std::make_unique<AIHttpSession>(&m_manager);
        m_server = std::make_unique<LoopbackHttpServer>();
        // A server that cannot listen ends the test here instead of letting every request fail
        // later for an unrelated reason.
        QVERIFY(m_server->listen());
    }
    void cleanup()
    {
        // The server is destroyed first, then the session built on m_manager.
        m_server.reset();
        m_session.reset();
    }

    // The rows encode the selection rule the tests expect. A text-to-speech config goes to
    // DashScope when either the host is a DashScope host and the trimmed model starts with
    // qwen3-tts or qwen-tts in any case, or the path contains the multimodal-generation path in
    // any case on any host. A wordClips purpose, any other host or an unparsable URL gives the
    // OpenAI-compatible client.
    void choosingTheClient_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("dashScope");
        const QString main = QStringLiteral("https://dashscope.aliyuncs.com");
        QTest::newRow("main host, qwen3-tts any case") << "tts" << main << " QWEN3-TTS-Flash " << true;
        QTest::newRow("intl host, qwen-tts") << "tts" << "https://DashScope-Intl.aliyuncs.com/api/v1" << "qwen-tts" << true;
        QTest::newRow("main host, other model") << "tts" << main << "cosyvoice-v2" << false;
        QTest::newRow("path anywhere, any model") << "tts"
                                                  << "https://proxy.example/x/services/aigc/multimodal-generation/generation"
                                                  << "tts-1" << true;
        QTest::newRow("path in upper case") << "tts" << "https://proxy.example/API/V1/SERVICES/AIGC/MULTIMODAL-GENERATION/GENERATION"
                                            << "tts-1" << true;
        QTest::newRow("other host") << "tts" << "https://api.openai.com" << "qwen3-tts-flash" << false;
        QTest::newRow("analysis record") << "words"
                                         << "https://dashscope.aliyuncs.com/api/v1/services/aigc/multimodal-generation/generation"
                                         << "qwen3-tts-flash" << false;
        QTest::newRow("no host") << "tts" << "not a url" << "qwen3-tts-flash" << false;
    }
    // Checks both canHandle and the resolver's pick, so the two must agree on every row.
    void choosingTheClient()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, baseURL);
        QFETCH(QString, model);
        QFETCH(bool, dashScope);
        AIProviderConfig config = speechConfig(baseURL, model);
        // Only the "words" rows switch the purpose, so the "analysis record" row can show that
        // even a full DashScope path is refused outside text-to-speech.
        if (purpose == QLatin1String("words"))
            config.purpose = AIProviderPurpose::wordClips;
        QCOMPARE(DashScopeSpeechProvider::canHandle(config), dashScope);
        const auto client = AITextToSpeechProviderResolver::provider(config, kKey, *m_session);
        // The dynamic_cast tells which concrete client the resolver built.
        QCOMPARE(dynamic_cast<DashScopeSpeechProvider*>(client.get()) != nullptr, dashScope);
    }

    // Path normalisation for the DashScope endpoint. Empty, "/" and "/api/v1/" all become the full
    // generation path, and a full path is kept. Any other prefix has the full path appended, so
    // "/proxy" becomes "/proxy/api/v1/services/aigc/multimodal-generation/generation".
    void dashScopeEndpoint_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString full = QStringLiteral("/api/v1/services/aigc/multimodal-generation/generation");
        QTest::newRow("root") << "" << full;
        QTest::newRow("slash") << "/" << full;
        QTest::newRow("api/v1") << "/api/v1/" << full;
        QTest::newRow("full") << full << full;
        QTest::newRow("proxy") << "/proxy" << QString(QStringLiteral("/proxy") + full);
    }
    void dashScopeEndpoint()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // A leading space and a trailing newline surround the base URL, so every row also checks
        // that the URL is trimmed before it is parsed.
        DashScopeSpeechProvider client(speechConfig(QStringLiteral(" https://dashscope.aliyuncs.com") + path + u'\n'),
                                       kKey, *m_session);
        QCOMPARE(client.speechURL().path(), expected);
        QCOMPARE(client.speechURL().host(), QStringLiteral("dashscope.aliyuncs.com"));
    }

    // Against the server's bare base URL the client posts to /v1/audio/speech. The text is trimmed
    // of spaces and the newline, the voice is trimmed, and the body holds exactly four keys.
    void openAISpeechRequestAsTheServiceSeesIt()
    {
        m_server->enqueue(CannedResponse::bytes(200, "ID3-mp3-bytes", "audio/mpeg"));
        const auto result = openAISpeech(QStringLiteral("  こんにちは \n"));
        QVERIFY(!result.error);
        QCOMPARE(*result.value, QByteArray("ID3-mp3-bytes"));
        const RecordedRequest r = m_server->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/v1/audio/speech"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = jsonBody(r);
        QCOMPARE(body.size(), 4);
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("tts-1"));
        QCOMPARE(body.value(QStringLiteral("input")).toString(), QStringLiteral("こんにちは"));
        QCOMPARE(body.value(QStringLiteral("voice")).toString(), QStringLiteral("Ethan"));
        QCOMPARE(body.value(QStringLiteral("response_format")).toString(), QStringLiteral("mp3"));
    }

    // Every row must end in the generic speech failure. That covers empty audio, a non-2xx status
    // even with an audio type, a JSON error, a JSON content type on 200, and a body whose first
    // non-blank byte is '<' or '{' whatever the content type. Plain text counts too.
    void openAISpeechFailures_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::newRow("200 empty") << CannedResponse::bytes(200, "", "audio/mpeg");
        QTest::newRow("500 with audio") << CannedResponse::bytes(500, "ID3", "audio/mpeg");
        QTest::newRow("404") << CannedResponse::json(404, q("{'error':{'message':'no'}}"));
        QTest::newRow("200 JSON by type") << CannedResponse::bytes(200, "ID3", "application/json; charset=utf-8");
        QTest::newRow("200 HTML by first byte") << CannedResponse::bytes(200, "  <html>oops</html>", "audio/mpeg");
        QTest::newRow("200 JSON by first byte") << CannedResponse::bytes(200, "\n{\"error\":1}", "");
        QTest::newRow("200 text") << CannedResponse::bytes(200, "Service busy", "text/plain");
    }
    void openAISpeechFailures()
    {
        QFETCH(CannedResponse, response);
        m_server->enqueue(response);
        const auto result = openAISpeech(QStringLiteral("word"));
        // finished must hold, so a task that never completed is not mistaken for the expected
        // failure.
        QVERIFY(result.finished);
        QVERIFY(isSpeechFailure(result.error));
    }

    void blankTextFailsBeforeAnyRequest()
    {
        // Text made only of whitespace is refused, including the ideographic space U+3000 given to
        // DashScope.
        QVERIFY(isSpeechFailure(openAISpeech(QStringLiteral(" \n\t")).error));
        QVERIFY(isSpeechFailure(dashScopeSpeech(QStringLiteral("\u3000")).error));
        // Zero requests shows the blank-text check runs before anything is sent.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // Base URLs that are blank, use a scheme other than http or https, or have no scheme at all.
    void unusableBaseURLFails_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("blank") << "   ";
        QTest::newRow("ftp") << "ftp://example.com";
        QTest::newRow("file") << "file:///etc";
        QTest::newRow("no scheme") << "example.com/v1";
    }
    void unusableBaseURLFails()
    {
        QFETCH(QString, base);
        QVERIFY(isSpeechFailure(openAISpeech(QStringLiteral("word"), base).error));
        // The bad base URL is rejected locally; the loopback server never sees a request.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // Maps transport problems to NetworkError kinds: a cut body or a closed socket gives
    // connectionLost, and headers with no body or no answer at all gives timedOut.
    void transportFailuresAreNetworkErrors_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<int>("kind");
        QTest::newRow("truncated body") << CannedResponse::truncated(200, QByteArray(1000, 'a'), 10, "audio/mpeg")
                                        << int(NetworkError::Kind::connectionLost);
        QTest::newRow("body never arrives") << CannedResponse::stallAfterHeaders(200, 500)
                                            << int(NetworkError::Kind::timedOut);
        QTest::newRow("no answer at all") << CannedResponse::neverAnswer() << int(NetworkError::Kind::timedOut);
        QTest::newRow("closed without answer") << CannedResponse::closeWithoutAnswer()
                                               << int(NetworkError::Kind::connectionLost);
    }
    void transportFailuresAreNetworkErrors()
    {
        QFETCH(CannedResponse, response);
        QFETCH(int, kind);
        // Short where no answer comes, however long it waits; long where the cut or closed one must come first.
        m_session->setTransferTimeout(kind == int(NetworkError::Kind::timedOut)
                ? 400ms
                : std::chrono::milliseconds(mustHappenWithin()));
        // A fallback rather than one queued response, so any second sending would meet the same
        // failure.
        m_server->setFallback(response);
        const auto result = openAISpeech(QStringLiteral("word"));
        QVERIFY(result.finished);
        const auto error = errorAs<NetworkError>(result);
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        // The error description must not echo the server's base URL.
        QVERIFY(!error->description().contains(m_server->baseUrl()));
    }

    // A connection closed before any answer: the request that carries the key is sent once.
    void requestWithTheKeyIsNeverSentTwice_data()
    {
        QTest::addColumn<bool>("dashScope");
        QTest::addColumn<CannedResponse>("response");
        QTest::newRow("OpenAI-compatible, closed") << false << CannedResponse::closeWithoutAnswer();
        QTest::newRow("OpenAI-compatible, truncated")
            << false << CannedResponse::truncated(200, QByteArray(1000, 'a'), 10, "audio/mpeg");
        QTest::newRow("DashScope, closed") << true << CannedResponse::closeWithoutAnswer();
    }
    // connectionLost must surface without a silent resend of the request that carries the key, for
    // both clients.
    void requestWithTheKeyIsNeverSentTwice()
    {
        QFETCH(bool, dashScope);
        QFETCH(CannedResponse, response);
        m_server->setFallback(response);
        const auto result = dashScope ? dashScopeSpeech(QStringLiteral("word")) : openAISpeech(QStringLiteral("word"));
        const auto error = errorAs<NetworkError>(result);
        QVERIFY(error);
        QCOMPARE(error->kind(), NetworkError::Kind::connectionLost);
        QTest::qWait(300); // generous: time for a second sending, which must not come
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(!m_server->lastRequest().body.isEmpty());
    }

    // One byte over maxAudioBytes is enough to fail; a body of exactly the limit is not exercised
    // here.
    void hugeAnswerIsCut()
    {
        m_server->enqueue(CannedResponse::bytes(
            200, QByteArray(OpenAICompatibleSpeechProvider::maxAudioBytes + 1, 'a'), "audio/mpeg"));
        QVERIFY(isSpeechFailure(openAISpeech(QStringLiteral("word")).error));
    }

    // The zero-delay timer runs only once awaitTask spins the event loop. It blocks until the
    // server has received the request and then cancels, so the cancellation hits a request already
    // in flight.
    void cancellingAbortsTheRequest()
    {
        m_server->enqueue(CannedResponse::neverAnswer());
        OpenAICompatibleSpeechProvider client(speechConfig(m_server->baseUrl(), QStringLiteral("tts-1")), kKey,
                                              *m_session);
        CancellationToken token;
        QTimer::singleShot(0, this, [this, token] {
            m_server->waitForRequests(1);
            token.cancel();
        });
        // The session keeps its 60-second time-out: only the cancellation can end this in time.
        const auto result = awaitTask(client.speechAudio({QStringLiteral("word"), std::nullopt}, token), 20000);
        QVERIFY(result.finished);
        QVERIFY(errorAs<CancellationError>(result));

        // A token cancelled beforehand sends nothing.
        const auto early = awaitTask(client.speechAudio({QStringLiteral("word"), std::nullopt}, token));
        QVERIFY(errorAs<CancellationError>(early));
        // Still one request: the second call, made with the already cancelled token, sent nothing.
        QCOMPARE(m_server->requestCount(), 1);
    }

    // A 307 to another loopback server, which is a different origin because of its port, must fail
    // without that server seeing any request, so the key never leaves the first origin.
    void keyNeverFollowsARedirectToAnotherOrigin()
    {
        LoopbackHttpServer other;
        QVERIFY(other.listen());
        other.setFallback(CannedResponse::bytes(200, "ID3", "audio/mpeg"));
        m_server->enqueue(CannedResponse::redirect(307, other.url(QStringLiteral("/steal")).toEncoded()));
        const auto result = openAISpeech(QStringLiteral("word"));
        QVERIFY(result.error);
        QCOMPARE(other.requestCount(), 0);

        // The same origin is followed.
        m_server->enqueue(CannedResponse::redirect(307, m_server->url(QStringLiteral("/moved")).toEncoded()));
        m_server->enqueue(CannedResponse::bytes(200, "ID3", "audio/mpeg"));
        const auto followed = openAISpeech(QStringLiteral("word"));
        QVERIFY(!followed.error);
        // After the same-origin redirect the last request went to /moved.
        QCOMPARE(m_server->lastRequest().target, QByteArray("/moved"));
        // A 307 keeps the method and the body.
        const QList<RecordedRequest> sent = m_server->requests();
        QCOMPARE(sent.last().method, QByteArray("POST"));
        // The redirected request is compared with the one just before it, the original POST, so
        // the body must survive the redirect byte for byte.
        QCOMPARE(sent.last().body, sent[sent.size() - 2].body);
    }

    // A language of -1 stands for none and is still sent as English. Each enum value maps to its
    // capitalised language name.
    void dashScopeRequestAsTheServiceSeesIt_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("languageType");
        QTest::newRow("none") << -1 << "English";
        QTest::newRow("english") << int(TextToSpeechLanguage::english) << "English";
        QTest::newRow("chinese") << int(TextToSpeechLanguage::chinese) << "Chinese";
        QTest::newRow("japanese") << int(TextToSpeechLanguage::japanese) << "Japanese";
    }
    void dashScopeRequestAsTheServiceSeesIt()
    {
        QFETCH(int, language);
        QFETCH(QString, languageType);
        // The base64 data in output.audio.data is decoded; the test expects it to yield "RIFF".
        m_server->enqueue(CannedResponse::json(200, q("{'output':{'audio':{'data':'UklGRg=='}}}")));
        const auto result = dashScopeSpeech(QStringLiteral(" 你好 "),
                                            language < 0 ? std::nullopt
                                                         : std::optional(TextToSpeechLanguage(language)));
        QVERIFY(!result.error);
        QCOMPARE(*result.value, QByteArray("RIFF"));
        const RecordedRequest r = m_server->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/api/v1/services/aigc/multimodal-generation/generation"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + kKey.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = jsonBody(r);
        // QJsonObject keys come back sorted, so this asserts that the body holds only input and
        // model, with no other top-level field.
        QCOMPARE(body.keys(), QStringList({QStringLiteral("input"), QStringLiteral("model")}));
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("qwen3-tts-flash"));
        const QJsonObject input = body.value(QStringLiteral("input")).toObject();
        // Exactly three input fields: text trimmed to the bare characters, the trimmed voice, and
        // language_type.
        QCOMPARE(input.size(), 3);
        QCOMPARE(input.value(QStringLiteral("text")).toString(), QStringLiteral("你好"));
        QCOMPARE(input.value(QStringLiteral("voice")).toString(), QStringLiteral("Ethan"));
        QCOMPARE(input.value(QStringLiteral("language_type")).toString(), languageType);
    }

    // Rows with a message expect a DashScopeSpeechError worded "DashScope TTS failed (status):
    // code: message". The status comes from status_code even on HTTP 200, the message is trimmed,
    // the "code: " part is dropped when there is no code, and the key is masked, so
    // "sk-test-0123456789abcdef" becomes "sk-…cdef". Rows with an empty message expect the generic
    // failure.
    void dashScopeFailures_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<QString>("message"); // empty: failedToGenerateSpeech
        QTest::newRow("200 with status_code 400") << CannedResponse::json(
            200, q("{'status_code':400,'code':'InvalidParameter','message':'bad voice'}"))
                                                  << "DashScope TTS failed (400): InvalidParameter: bad voice";
        QTest::newRow("401 message only, padded") << CannedResponse::json(401, q("{'message':'  Invalid API-key.\\n '}"))
                                                  << "DashScope TTS failed (401): Invalid API-key.";
        QTest::newRow("key is masked") << CannedResponse::json(
            403, q("{'code':'AccessDenied','message':'key sk-test-0123456789abcdef refused'}"))
                                       << "DashScope TTS failed (403): AccessDenied: key sk-…cdef refused";
        QTest::newRow("401 not JSON") << CannedResponse::bytes(401, "<html>denied</html>", "text/html") << "";
        QTest::newRow("500 blank code and message") << CannedResponse::json(500, q("{'code':' ','message':''}")) << "";
        QTest::newRow("200 empty body") << CannedResponse::json(200, "") << "";
        QTest::newRow("200 not JSON") << CannedResponse::bytes(200, "RIFF....", "audio/wav") << "";
        QTest::newRow("200 JSON array") << CannedResponse::json(200, "[]") << "";
        QTest::newRow("200 wrong type") << CannedResponse::json(200, q("{'status_code':'200','output':{}}")) << "";
        QTest::newRow("no output") << CannedResponse::json(200, q("{'request_id':'x'}")) << "";
        QTest::newRow("no audio") << CannedResponse::json(200, q("{'output':{'finish_reason':'stop'}}")) << "";
        // Undecodable base64 with no link to fall back on.
        QTest::newRow("broken base64, no link") << CannedResponse::json(200, q("{'output':{'audio':{'data':'%%%'}}}")) << "";
        QTest::newRow("link of another scheme") << CannedResponse::json(
            200, q("{'output':{'audio':{'data':'','url':'file:///etc/passwd'}}}")) << "";
        QTest::newRow("link without host") << CannedResponse::json(
            200, q("{'output':{'audio':{'url':'https:///x.wav'}}}")) << "";
        QTest::newRow("relative link") << CannedResponse::json(200, q("{'output':{'audio':{'url':'x.wav'}}}")) << "";
        // The data decodes cleanly, yet the row still expects a failure, so decoded content is
        // inspected, not only decodability.
        QTest::newRow("base64 of JSON") << CannedResponse::json(
            200, q("{'output':{'audio':{'data':'eyJlcnJvciI6MX0='}}}")) << "";
    }
    void dashScopeFailures()
    {
        QFETCH(CannedResponse, response);
        QFETCH(QString, message);
        m_server->enqueue(response);
        const auto result = dashScopeSpeech(QStringLiteral("word"));
        QVERIFY(result.finished);
        if (message.isEmpty()) {
            QVERIFY(isSpeechFailure(result.error));
        } else {
            const auto error = errorAs<DashScopeSpeechError>(result);
            QVERIFY(error);
            QCOMPARE(error->description(), message);
        }
        // One request on every row shows there is no retry, and that rejected links are never
        // fetched from this server.
        QCOMPARE(m_server->requestCount(), 1);
    }

    // When both data and url are present, the decoded data is returned. The link points at port 1,
    // and the main server sees only the generation request.
    void base64WinsOverTheLink()
    {
        m_server->enqueue(CannedResponse::json(
            200, q("{'output':{'audio':{'data':'UklGRg==','url':'https://127.0.0.1:1/a.wav'}}}")));
        const auto result = dashScopeSpeech(QStringLiteral("word"));
        QCOMPARE(result.value, std::optional<QByteArray>("RIFF"));
        QCOMPARE(m_server->requestCount(), 1);
    }

    // The link says http, yet the audio host only listens with TLS, so the expected bytes arrive
    // only if the client fetches it over https. The query string is kept, and neither the header
    // nor the body carries the key.
    void httpLinkIsFetchedOverVerifiedTlsWithoutTheKey()
    {
        LoopbackHttpServer audioHost;
        QVERIFY(audioHost.listenTls());
        audioHost.setResponse("/audio/a.wav", CannedResponse::bytes(200, "RIFF-wav-bytes", "audio/wav"));
        const QByteArray link = "http://127.0.0.1:" + QByteArray::number(audioHost.port()) + "/audio/a.wav?sig=1";
        m_server->enqueue(CannedResponse::json(200, q("{'output':{'audio':{'data':'','url':'") + link + q("'}}}")));
        const auto result = dashScopeSpeech(QStringLiteral("word"));
        result.rethrow();
        QCOMPARE(*result.value, QByteArray("RIFF-wav-bytes"));
        QCOMPARE(audioHost.requestCount(), 1);
        const RecordedRequest fetch = audioHost.lastRequest();
        QCOMPARE(fetch.method, QByteArray("GET"));
        QCOMPARE(fetch.target, QByteArray("/audio/a.wav?sig=1"));
        QVERIFY(!fetch.hasHeader("Authorization"));
        QVERIFY(!fetch.body.contains(kKey.toUtf8()));
    }

    // Each row is an answer from the link's host that must not count as audio: a non-2xx status,
    // an empty body, JSON, or an XML error page.
    void failedLinkFetches_data()
    {
        QTest::addColumn<CannedResponse>("audio");
        QTest::newRow("404") << CannedResponse::bytes(404, "RIFF", "audio/wav");
        QTest::newRow("empty") << CannedResponse::bytes(200, "", "audio/wav");
        QTest::newRow("JSON") << CannedResponse::json(200, q("{'error':'expired'}"));
        QTest::newRow("XML error page") << CannedResponse::bytes(200, "<?xml version=\"1.0\"?><Error/>", "application/xml");
    }
    void failedLinkFetches()
    {
        QFETCH(CannedResponse, audio);
        LoopbackHttpServer audioHost;
        QVERIFY(audioHost.listenTls());
        audioHost.enqueue(audio);
        const QByteArray link = audioHost.url(QStringLiteral("/a.wav")).toEncoded();
        m_server->enqueue(CannedResponse::json(200, q("{'output':{'audio':{'url':'") + link + q("'}}}")));
        QVERIFY(isSpeechFailure(dashScopeSpeech(QStringLiteral("word")).error));
        // The host is asked exactly once; a bad audio answer is not retried.
        QCOMPARE(audioHost.requestCount(), 1);
    }

    void untrustedCertificateIsRefused()
    {
        // A server whose certificate nobody trusts: TLS verification is never switched off.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The current CA list is saved so it can be put back after the request.
        const auto saved = config.caCertificates();
        // An empty CA list means the test certificate trusted in initTestCase no longer verifies.
        config.setCaCertificates({});
        QSslConfiguration::setDefaultConfiguration(config);
        LoopbackHttpServer audioHost;
        QVERIFY(audioHost.listenTls());
        audioHost.setFallback(CannedResponse::bytes(200, "RIFF", "audio/wav"));
        m_server->enqueue(CannedResponse::json(
            200, q("{'output':{'audio':{'url':'") + audioHost.url(QStringLiteral("/a.wav")).toEncoded() + q("'}}}")));
        const auto result = dashScopeSpeech(QStringLiteral("word"));
        // Restored before any check, because a failing QVERIFY or QCOMPARE returns at once and
        // would leave the default configuration emptied for later tests.
        config.setCaCertificates(saved);
        QSslConfiguration::setDefaultConfiguration(config);
        const auto error = errorAs<NetworkError>(result);
        QVERIFY(error);
        QCOMPARE(error->kind(), NetworkError::Kind::secureConnectionFailed);
        // Zero requests: the handshake is refused before any HTTP request is read.
        QCOMPARE(audioHost.requestCount(), 0);
    }

    // testConnection sends a short probe through the normal speech path. With japanese and then
    // chinese configured, DashScope is expected to send "OK." with language_type Chinese, not the
    // first entry in the list. The OpenAI-compatible probe sends "OK", and empty audio makes it
    // fail like an ordinary speech request.
    void connectionTests()
    {
        m_server->enqueue(CannedResponse::json(200, q("{'output':{'audio':{'data':'UklGRg=='}}}")));
        DashScopeSpeechProvider dash(speechConfig(m_server->baseUrl(), QStringLiteral("qwen3-tts-flash"),
                                                  {TextToSpeechLanguage::japanese, TextToSpeechLanguage::chinese}),
                                     kKey, *m_session);
        awaitTask(dash.testConnection()).rethrow();
        QJsonObject input = jsonBody(m_server->lastRequest()).value(QStringLiteral("input")).toObject();
        QCOMPARE(input.value(QStringLiteral("text")).toString(), QStringLiteral("OK."));
        QCOMPARE(input.value(QStringLiteral("language_type")).toString(), QStringLiteral("Chinese"));

        m_server->enqueue(CannedResponse::bytes(200, "ID3", "audio/mpeg"));
        // Built directly, not through the resolver, so the qwen3-tts-flash model here does not
        // matter; the OpenAI-compatible request shape is used.
        OpenAICompatibleSpeechProvider openAI(speechConfig(m_server->baseUrl()), kKey, *m_session);
        awaitTask(openAI.testConnection()).rethrow();
        QCOMPARE(jsonBody(m_server->lastRequest()).value(QStringLiteral("input")).toString(), QStringLiteral("OK"));

        m_server->enqueue(CannedResponse::bytes(200, "", "audio/mpeg"));
        QVERIFY(isSpeechFailure(awaitTask(openAI.testConnection()).error));
    }
};

// Runs the tests under a QCoreApplication with no GUI, which provides the event loop that the
// network replies and the timers in these tests need.
QTEST_GUILESS_MAIN(TestSpeechClients)
#include "tst_speech_clients.moc"
