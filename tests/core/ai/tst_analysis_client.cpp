/*
 * Drives OpenAICompatibleProvider against a LoopbackHttpServer on this machine, checking the
 * requests it sends for clip analysis and connection tests and how it reads, rejects or retries
 * the answers. init() makes a new AIHttpSession and server for every test, so queued answers and
 * recorded requests do not carry from one test to the next. A network test enqueues canned
 * responses in the order the client will ask for them, runs the task to its end with awaitTask,
 * then reads the server's record of what arrived. The prompts, envelope decoding, item building,
 * script check, DeepSeek detection and maskingAPIKey are also tested directly, without the
 * network.
 */
#include "ai/AIHttpSession.h"
#include "ai/AnalysisPrompts.h"
#include "ai/OpenAICompatibleProvider.h"
#include "support/Clock.h"
#include "support/LumaroError.h"

#include "support/AIClientTestHelpers.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace lumaro;
using namespace lumaro::test;
using namespace std::chrono_literals;

namespace {

// The key every provider here is built with; the failure and masking tests check that only a
// shortened "sk-…1234" form of it ever appears in error text.
const QString kKey = QStringLiteral("sk-live-ABCDEFGHIJKLMNOP1234");

// One answer item holding every string field the decoder requires; normalizedForm copies
// originalText, so a test that wants it blank must overwrite it.
QJsonObject item(const QString& original, const QString& meaning = QStringLiteral("a meaning"),
                 const QString& note = QStringLiteral("a note"))
{
    return QJsonObject{{QStringLiteral("originalText"), original},
                       {QStringLiteral("normalizedForm"), original},
                       {QStringLiteral("reading"), QStringLiteral("reading")},
                       {QStringLiteral("meaning"), meaning},
                       {QStringLiteral("usageNote"), note}};
}

// Wraps the items under "items" as compact JSON text, the shape the model's message content must
// have.
QString envelope(const QJsonArray& items)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact));
}

// Declared first so the QString overload below can forward to it.
QByteArray chat(const QJsonValue& content, const QByteArray& usage = {});
QByteArray chat(const QString& content, const QByteArray& usage = {})
{
    return chat(QJsonValue(content), usage);
}
// Builds a chat-completions body with one assistant choice holding `content`; a non-empty usage
// string is parsed and added as "usage", and an empty one leaves the key out, which the
// usage-summing rows of englishRetry rely on.
QByteArray chat(const QJsonValue& content, const QByteArray& usage)
{
    QJsonObject answer{{QStringLiteral("choices"),
                        QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                            {QStringLiteral("content"), content}}}}}}};
    if (!usage.isEmpty())
        answer.insert(QStringLiteral("usage"), QJsonDocument::fromJson(usage).object());
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The model is padded with spaces and a line break so tests can see the provider trim it (the
// request sends "gpt-4o-mini"); fixed timestamps keep the config independent of the wall clock.
AIProviderConfig analysisConfig(const QString& baseURL, const QString& model = QStringLiteral(" gpt-4o-mini \n"))
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return AIProviderConfig(QUuid::createUuid(), QStringLiteral("  "), baseURL, model, AIProviderPurpose::wordClips,
                            std::nullopt, {}, QStringLiteral("ai-provider-X"), 3, true, t, t);
}

// True only for a LumaroError of kind failedToAnalyzeClip; HTTP and network errors do not count.
bool isAnalysisFailure(const std::exception_ptr& error)
{
    return failedWith(error, LumaroError::Kind::failedToAnalyzeClip);
}

// False both when f returns normally and when it throws something other than an analysis failure.
template <typename F>
bool analysisFails(F&& f)
{
    try {
        f();
    } catch (...) {
        return isAnalysisFailure(std::current_exception());
    }
    return false;
}

} // namespace

class TestAnalysisClient : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_manager;
    // Both are made again in init() and dropped in cleanup(), so each test starts with an empty
    // queue and no recorded requests.
    std::unique_ptr<AIHttpSession> m_session;
    std::unique_ptr<LoopbackHttpServer> m_server;
    // A fixed time, so generatedAt and updatedAt can be compared exactly with m_clock.now().
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC)};
    // One clip id for the whole object, so a result's clipID can be checked against it.
    const QUuid m_clipID = QUuid::createUuid();

    std::unique_ptr<OpenAICompatibleProvider> client(const QString& pathOrBase = {},
                                                     const QString& model = QStringLiteral(" gpt-4o-mini \n"))
    {
        const QString base = pathOrBase.startsWith(u'/') || pathOrBase.isEmpty() ? m_server->baseUrl() + pathOrBase
                                                                                 : pathOrBase;
        return std::make_unique<OpenAICompatibleProvider>(analysisConfig(base, model), kKey, *m_session, &m_clock);
    }
    // The source text keeps its outer spaces and line break; the prompt tests expect it to reach
    // the model exactly as given.
    WordClipAnalysisRequest request(LumaroLanguage language = LumaroLanguage::english)
    {
        return WordClipAnalysisRequest(m_clipID, QStringLiteral("  君の名は\nまだ知らない "), QStringLiteral("0123456789abcdef"),
                                       language);
    }
    // A new provider per call, so repeated calls each send their own requests against the server's
    // queue.
    Awaited<WordClipAnalysisResult> analyze(LumaroLanguage language = LumaroLanguage::english)
    {
        auto c = client();
        return awaitTask(c->analyzeClip(request(language)));
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<AIHttpSession>(&m_manager);
        m_server = std::make_unique<LoopbackHttpServer>();
        // Fails the test at once if the server cannot listen, instead of failing later on a
        // connection error.
        QVERIFY(m_server->listen());
    }
    void cleanup()
    {
        m_server.reset();
        m_session.reset();
    }

    // The byte and line counts pin the whole prompt, so any edit to its text shows up here. It
    // must not end in a line break, and its last bytes close the example JSON.
    void systemPromptIsExact()
    {
        const QByteArray bytes = analysis::systemPrompt().toUtf8();
        QCOMPARE(bytes.size(), 1213);
        QCOMPARE(bytes.count('\n'), 11);
        QVERIFY(!bytes.endsWith('\n'));
        QVERIFY(bytes.contains("\nThe learner's main language is the requested explanation language.\n"));
        QVERIFY(bytes.endsWith("[{\"text\":\"short example\",\"meaning\":\"brief meaning\"}]}]}"));
    }

    void userPrompts()
    {
        // The whole English prompt is spelled out: the source line sits between "Source line:" and
        // a blank line with its spaces and line break kept.
        QCOMPARE(analysis::userPrompt(QStringLiteral(" a\nb "), LumaroLanguage::english, false),
                 QStringLiteral("Explanation language for meaning, usageNote, and examples.meaning:\nEnglish\n\n"
                                "Source line:\n a\nb \n\nReturn 3 to 12 learning chips in the original order. Prefer "
                                "useful word groups over isolated grammar dust.\nDo not translate originalText, "
                                "normalizedForm, reading, or examples.text away from the source language.\n"));
        // A retry adds one closing sentence that names the explanation language again and has no
        // trailing line break.
        const QString retry = analysis::userPrompt(QStringLiteral("x"), LumaroLanguage::japanese, true);
        QVERIFY(retry.startsWith(QStringLiteral("Explanation language for meaning, usageNote, and examples.meaning:\nJapanese\n\n")));
        QVERIFY(retry.endsWith(QStringLiteral("source language.\nRetry because the previous response used the source "
                                              "language in explanation fields. Rewrite meaning, usageNote, and "
                                              "examples.meaning strictly in Japanese.")));
        // chineseSimplified is named "Simplified Chinese" in the prompt.
        QVERIFY(analysis::userPrompt(QStringLiteral("x"), LumaroLanguage::chineseSimplified, false)
                    .contains(QStringLiteral("\nSimplified Chinese\n")));
    }

    // The base path is completed to a chat-completions URL. An empty path, "/" or "/v1" gives
    // "/v1/chat/completions", and a path ending in a "v1" segment gets only "/chat/completions".
    // Any other path gets "/v1/chat/completions" appended, so "/v1beta" becomes
    // "/v1beta/v1/chat/completions". A path already ending in chat/completions is kept as it is, a
    // query stays after the completed path, and trailing whitespace is dropped.
    void endpointPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("empty") << "" << QByteArray("/v1/chat/completions");
        QTest::newRow("slash") << "/" << QByteArray("/v1/chat/completions");
        QTest::newRow("v1") << "/v1" << QByteArray("/v1/chat/completions");
        QTest::newRow("v1/") << "/v1/" << QByteArray("/v1/chat/completions");
        QTest::newRow("api/v1") << "/api/v1" << QByteArray("/api/v1/chat/completions");
        QTest::newRow("proxy") << "/proxy" << QByteArray("/proxy/v1/chat/completions");
        QTest::newRow("v1beta") << "/v1beta" << QByteArray("/v1beta/v1/chat/completions");
        QTest::newRow("full endpoint") << "/v1/chat/completions" << QByteArray("/v1/chat/completions");
        QTest::newRow("full endpoint, query") << "/openai/chat/completions?api-version=2024"
                                              << QByteArray("/openai/chat/completions?api-version=2024");
        QTest::newRow("query kept") << "/v1?x=1" << QByteArray("/v1/chat/completions?x=1");
        QTest::newRow("trailing spaces and line break") << "/v1 \n  " << QByteArray("/v1/chat/completions");
    }
    void endpointPaths()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, target);
        // One "OK" answer is queued, since testConnection sends a single request.
        m_server->enqueue(CannedResponse::json(200, chat(QStringLiteral("OK"))));
        auto c = client(m_server->baseUrl() + path);
        awaitTask(c->testConnection()).rethrow();
        QCOMPARE(m_server->lastRequest().target, target);
    }

    // Blank input, a scheme other than http, a URL with no host, and text that does not parse as a
    // URL.
    void unusableBaseURLFailsBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("spaces") << "   ";
        QTest::newRow("empty") << "";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/v1";
        QTest::newRow("no host") << "http:///v1";
        QTest::newRow("not a URL") << "http://exa mple.com";
    }
    void unusableBaseURLFailsBeforeAnyRequest()
    {
        QFETCH(QString, base);
        OpenAICompatibleProvider c(analysisConfig(base), kKey, *m_session, &m_clock);
        QVERIFY(isAnalysisFailure(awaitTask(c.analyzeClip(request())).error));
        QVERIFY(isAnalysisFailure(awaitTask(c.testConnection()).error));
        // A request count of zero shows that both calls were turned down before anything was sent.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // The answer is fenced and padded, one item has a blank normalizedForm and offsets, and the
    // other has no offsets. All strings are trimmed, the blank normalizedForm falls back to
    // originalText, and offsets that are given are kept while missing ones stay nullopt.
    void analysisRequestAndResultAsTheServiceSeesThem()
    {
        QJsonObject first = item(QStringLiteral(" 君の名は "), QStringLiteral(" your name "));
        first.insert(QStringLiteral("normalizedForm"), QStringLiteral(" "));
        first.insert(QStringLiteral("examples"),
                     QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral(" 名前 ")},
                                            {QStringLiteral("meaning"), QStringLiteral(" name ")}}});
        first.insert(QStringLiteral("startOffset"), 0);
        first.insert(QStringLiteral("endOffset"), 4);
        m_server->enqueue(CannedResponse::json(
            200, chat(QStringLiteral("```json\n\n") + envelope({first, item(QStringLiteral("まだ"))}) + QStringLiteral("\n```\n"),
                      q("{'prompt_tokens':12,'completion_tokens':30,'total_tokens':42}"))));
        // The request asks for LumaroLanguage::system, and the checks below expect both the prompt
        // and the result to carry English.
        const auto result = analyze(LumaroLanguage::system);
        result.rethrow();

        const RecordedRequest r = m_server->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/v1/chat/completions"));
        QCOMPARE(r.header("Authorization"), "Bearer " + kKey.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = jsonBody(r);
        // Exactly these five keys: a provider that is not DeepSeek sends no "thinking".
        QCOMPARE(body.keys(), QStringList({"max_tokens", "messages", "model", "response_format", "temperature"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(body.value("temperature").toDouble(), 0.2);
        QCOMPARE(body.value("max_tokens").toInteger(), 900);
        QCOMPARE(body.value("response_format").toObject(), QJsonObject({{"type", "json_object"}}));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject(), QJsonObject({{"role", "system"}, {"content", analysis::systemPrompt()}}));
        QCOMPARE(messages.at(1).toObject(),
                 QJsonObject({{"role", "user"},
                              {"content", analysis::userPrompt(request().text, LumaroLanguage::english, false)}}));
        // Checks the raw bytes as well, so the wire text reads 0.2 and not a longer double
        // rendering.
        QVERIFY(r.body.contains("\"temperature\":0.2"));

        const ClipLearningAnalysis& a = result.value->analysis;
        QCOMPARE(a.clipID, m_clipID);
        QCOMPARE(a.sourceTextHash, QStringLiteral("0123456789abcdef"));
        QCOMPARE(a.providerName, QStringLiteral("Vocabulary Analysis AI"));
        QCOMPARE(a.model, QStringLiteral("gpt-4o-mini"));
        QCOMPARE(a.explanationLanguage, LumaroLanguage::english);
        QCOMPARE(a.schemaVersion, qint64(3));
        QCOMPARE(a.generatedAt, m_clock.now());
        QCOMPARE(a.updatedAt, m_clock.now());
        QVERIFY(!a.id.isNull());
        QCOMPARE(a.items.size(), 2);
        const LearningWordItem& chip = a.items.first();
        QCOMPARE(chip.originalText, QStringLiteral("君の名は"));
        QCOMPARE(chip.normalizedForm, QStringLiteral("君の名は"));
        QCOMPARE(chip.meaning, QStringLiteral("your name"));
        QCOMPARE(chip.examples.size(), 1);
        QCOMPARE(chip.examples.first().text, QStringLiteral("名前"));
        QCOMPARE(chip.examples.first().meaning, QStringLiteral("name"));
        QCOMPARE(chip.startOffset, std::optional<qint64>(0));
        QCOMPARE(chip.endOffset, std::optional<qint64>(4));
        QCOMPARE(a.items.at(1).startOffset, std::nullopt);
        // The usage block comes through as given: 12 prompt, 30 completion, 42 total.
        QCOMPARE(result.value->tokenUsage, std::optional(AITokenUsage{12, 30, 42}));
    }

    // Any failing status becomes aiProviderRequestFailed carrying the status and a message. A
    // non-blank error.message string is used trimmed; otherwise the body is trimmed and cut to 500
    // characters. Bytes that are not UTF-8 give an empty message, and the key is masked wherever
    // it appears.
    void failingStatuses_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 padded message")
            << CannedResponse::json(401, q("{'error':{'message':'  Invalid key \\n','type':'auth'}}")) << 401
            << "Invalid key";
        // About 2000 bytes of HTML with leading blanks; the message is the trimmed page cut to its
        // first 500 characters.
        const QByteArray page = "  \n<html>" + QByteArray(1990, 'x') + "</html>";
        QTest::newRow("502 HTML page") << CannedResponse::bytes(502, page, "text/html") << 502
                                       << QString::fromLatin1(page.trimmed().left(500));
        QTest::newRow("500 empty") << CannedResponse::json(500, "") << 500 << "";
        QTest::newRow("error is text") << CannedResponse::json(429, q("{'error':'quota'}")) << 429
                                       << QString::fromLatin1(q("{'error':'quota'}"));
        QTest::newRow("blank error message") << CannedResponse::json(400, q("{'error':{'message':'  '}}")) << 400
                                             << QString::fromLatin1(q("{'error':{'message':'  '}}"));
        QTest::newRow("key masked") << CannedResponse::json(
            401, q("{'error':{'message':'Incorrect API key provided: sk-live-ABCDEFGHIJKLMNOP1234.'}}"))
                                    << 401 << "Incorrect API key provided: sk-…1234.";
        QTest::newRow("not UTF-8") << CannedResponse::bytes(503, "\xff\xfe\xfa", "text/plain") << 503 << "";
        // 600 CJK characters become 500, so the cut counts characters, not UTF-8 bytes.
        QTest::newRow("500 characters of CJK")
            << CannedResponse::bytes(500, QString(600, QChar(0x4E2D)).toUtf8(), "text/plain") << 500
            << QString(500, QChar(0x4E2D));
    }
    void failingStatuses()
    {
        QFETCH(CannedResponse, response);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_server->enqueue(response);
        const auto error = lumaroError(analyze().error);
        QVERIFY(error);
        QCOMPARE(error->kind(), LumaroError::Kind::aiProviderRequestFailed);
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(error->message(), message);
        // The full description, not just the message, must never hold the key.
        QVERIFY(!error->description().contains(kKey));
    }

    // Analysis rejects every row. A connection test fails only when the body is not a usable chat
    // answer (not an object, no choices list, a choice without a message, or a usage field of the
    // wrong type); empty choices, null content or useless content still pass it.
    void unusableAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("connectionTestPasses");
        QTest::newRow("not JSON") << QByteArray("Hello") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("top-level array") << QByteArray("[]") << false;
        QTest::newRow("no choices") << q("{'id':'x'}") << false;
        QTest::newRow("choices not a list") << q("{'choices':{}}") << false;
        QTest::newRow("choice without message") << q("{'choices':[{'index':0}]}") << false;
        QTest::newRow("usage of wrong type") << q("{'choices':[{'message':{'content':'x'}}],'usage':{'prompt_tokens':'1'}}") << false;
        QTest::newRow("empty choices") << q("{'choices':[]}") << true;
        QTest::newRow("null content") << q("{'choices':[{'message':{'content':null}}]}") << true;
        QTest::newRow("blank content") << chat(QStringLiteral(" \n ")) << true;
        QTest::newRow("content not an envelope") << chat(QStringLiteral("{\"words\":[]}")) << true;
        QTest::newRow("prose after JSON") << chat(envelope({item("a")}) + QStringLiteral("\nHope this helps!")) << true;
        QTest::newRow("no usable item") << chat(envelope({item(" ")})) << true;
        QTest::newRow("truncated JSON content") << chat(envelope({item("a")}).left(20)) << true;
    }
    void unusableAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, connectionTestPasses);
        // Each body is queued twice, since the analysis and the connection test each take one
        // answer.
        m_server->enqueue(CannedResponse::json(200, body));
        QVERIFY(isAnalysisFailure(analyze().error));
        m_server->enqueue(CannedResponse::json(200, body));
        auto c = client();
        const auto test = awaitTask(c->testConnection());
        QCOMPARE(!test.error, connectionTestPasses);
    }

    void hugeAnswerIsCut()
    {
        // A success body over maxAnswerBytes fails the analysis even though it is only spaces.
        m_server->enqueue(CannedResponse::json(200, QByteArray(OpenAICompatibleProvider::maxAnswerBytes + 10, ' ')));
        QVERIFY(isAnalysisFailure(analyze().error));
        m_server->enqueue(CannedResponse::bytes(500, QByteArray(OpenAICompatibleProvider::maxAnswerBytes + 10, 'x'),
                                                "text/plain"));
        // An over-long error body still reports its HTTP status, 500, rather than another failure.
        const auto error = lumaroError(analyze().error);
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 500);
    }

    void transportFailures()
    {
        // With a short transfer time-out, a body that never arrives after the headers ends as
        // timedOut.
        m_session->setTransferTimeout(300ms); // short: the body never comes, however long it waits
        m_server->setFallback(CannedResponse::stallAfterHeaders(200, 100));
        auto timedOut = errorAs<NetworkError>(analyze());
        QVERIFY(timedOut);
        QCOMPARE(timedOut->kind(), NetworkError::Kind::timedOut);
        // The cut answer must come within it.
        m_session->setTransferTimeout(std::chrono::milliseconds(mustHappenWithin()));
        // A body cut short once the connection closes ends as connectionLost, not as a time-out or
        // a parse failure.
        m_server->setFallback(CannedResponse::truncated(200, chat(envelope({item("a")})), 15));
        auto lost = errorAs<NetworkError>(analyze());
        QVERIFY(lost);
        QCOMPARE(lost->kind(), NetworkError::Kind::connectionLost);
    }

    void requestWithTheKeyIsNeverSentTwice()
    {
        // Qt re-sends a request whose connection closed before an answer unless it can't rewind
        // the body: the key reaches the service once.
        m_server->setFallback(CannedResponse::closeWithoutAnswer());
        const auto lost = errorAs<NetworkError>(analyze());
        QVERIFY(lost);
        QCOMPARE(lost->kind(), NetworkError::Kind::connectionLost);
        QTest::qWait(300); // generous: time for a second sending, which must not come
        // After the wait, one recorded request shows nothing was sent again; the body check shows
        // it was the analysis request.
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(m_server->lastRequest().body.contains("\"messages\""));
    }

    void cancellationDuringRetry()
    {
        // The first answer needs the retry; the retry never comes back; cancelling ends the task.
        m_server->enqueue(CannedResponse::json(
            200, chat(envelope({item("猫", QStringLiteral("ねこ、動物の名前"), QStringLiteral("よく使う"))}))));
        m_server->enqueue(CannedResponse::neverAnswer());
        auto c = client();
        CancellationToken token;
        // The zero-delay timer fires once the event loop runs after analyzeClip has started;
        // waiting for the second request makes the cancel land during the retry.
        QTimer::singleShot(0, this, [this, token] {
            m_server->waitForRequests(2);
            token.cancel();
        });
        // awaitTask is given a 20000 ms ceiling, so a task that never ended would show as
        // unfinished rather than hang.
        const auto result = awaitTask(c->analyzeClip(request(), token), 20000);
        QVERIFY(result.finished);
        QVERIFY(errorAs<CancellationError>(result));
        QCOMPARE(m_server->requestCount(), 2);
    }

    // A request the client gives up on closes its connection to the service at once: a cancelled
    // one, and an answer announced too large; the transfer time-out is far off.
    void anEndedRequestClosesItsConnection_data()
    {
        QTest::addColumn<bool>("cancels");
        QTest::newRow("cancelled") << true;
        QTest::newRow("answer too large") << false;
    }
    void anEndedRequestClosesItsConnection()
    {
        QFETCH(bool, cancels);
        // Five minutes, so within the test only the client's own ending can close the connection.
        m_session->setTransferTimeout(std::chrono::minutes(5));
        m_server->setFallback(cancels ? CannedResponse::neverAnswer()
                                      : CannedResponse::stallAfterHeaders(200, OpenAICompatibleProvider::maxAnswerBytes + 1));
        auto c = client();
        CancellationToken token;
        if (cancels)
            QTimer::singleShot(0, this, [this, token] {
                if (m_server->waitForRequests(1))
                    token.cancel();
            });
        const auto result = awaitTask(c->analyzeClip(request(), token), 20000);
        QVERIFY(result.finished);
        if (cancels)
            QVERIFY(errorAs<CancellationError>(result));
        else
            QVERIFY(isAnalysisFailure(result.error));
        // Polls until the server sees no open connection, then checks that only one request was
        // made.
        QTRY_COMPARE(m_server->openConnections(), 0);
        QCOMPARE(m_server->requestCount(), 1);
    }

    void aRequestWhoseManagerGoesEndsAsCancelled()
    {
        // At quit the manager goes with the application while a request is out: the waiting task
        // ends instead of staying suspended for ever with everything that waits on it.
        auto* manager = new QNetworkAccessManager;
        AIHttpSession session(manager);
        OpenAICompatibleProvider provider(analysisConfig(m_server->baseUrl()), kKey, session, &m_clock);
        m_server->setFallback(CannedResponse::neverAnswer());
        QTimer::singleShot(0, this, [this, manager] {
            m_server->waitForRequests(1);
            delete manager;
        });
        const auto result = awaitTask(provider.analyzeClip(request()));
        QVERIFY(result.finished);
        // The task must finish, and it must finish with a CancellationError rather than a network
        // or analysis failure.
        QVERIFY(errorAs<CancellationError>(result));
    }

    // A count of -1 means the answer is rejected as a whole. A lower-case "json" fence or bare
    // fences are stripped together with blank lines, but "JSON" in capitals or prose before the
    // JSON leaves text that does not parse. Items are cut to 16 before blank originalText items
    // are dropped, so 20 give 16, and when the first 16 are blank nothing usable is left. A
    // missing or null required string, a fractional offset, examples that are not a list, an empty
    // list, or deep nesting all fail, even when a broken item lies past the cut; null examples
    // count as none.
    void readingTheAnswer_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("items"); // -1: the answer is unusable
        QJsonArray twenty;
        for (int i = 0; i < 20; ++i)
            twenty.append(item(QStringLiteral("w%1").arg(i)));
        QTest::newRow("fenced with blank lines") << QString("\n\n```json\n" + envelope({item("a")}) + "\n```\n\n") << 1;
        QTest::newRow("bare fences") << QString("```" + envelope({item("a")}) + "```") << 1;
        QTest::newRow("upper-case JSON fence leaves text") << QString("```JSON\n" + envelope({item("a")}) + "\n```") << -1;
        QTest::newRow("prose before") << QString("Here you go: " + envelope({item("a")})) << -1;
        QTest::newRow("20 items") << envelope(twenty) << 16;
        QJsonArray blankFirst{item(" \n"), item("b"), item("c")};
        QTest::newRow("blank first originalText") << envelope(blankFirst) << 2;
        QJsonArray seventeenDropped = twenty;
        for (int i = 0; i < 16; ++i)
            seventeenDropped[i] = item(" ");
        QTest::newRow("only items past 16 usable") << envelope(seventeenDropped) << -1;
        QJsonObject noReading = item("a");
        noReading.remove("reading");
        QTest::newRow("missing reading") << envelope({item("b"), noReading}) << -1;
        QJsonObject nullMeaning = item("a");
        nullMeaning.insert("meaning", QJsonValue::Null);
        QTest::newRow("null meaning") << envelope({nullMeaning}) << -1;
        QJsonArray brokenSeventeenth = twenty;
        brokenSeventeenth[17] = QJsonObject{{"originalText", "x"}};
        QTest::newRow("item past the limit broken") << envelope(brokenSeventeenth) << -1;
        QJsonObject badOffset = item("a");
        badOffset.insert("startOffset", 1.5);
        QTest::newRow("fractional offset") << envelope({badOffset}) << -1;
        QJsonObject nullExamples = item("a");
        nullExamples.insert("examples", QJsonValue::Null);
        QTest::newRow("null examples") << envelope({nullExamples}) << 1;
        QJsonObject badExamples = item("a");
        badExamples.insert("examples", "none");
        QTest::newRow("examples not a list") << envelope({badExamples}) << -1;
        QTest::newRow("items not a list") << QString::fromLatin1(q("{'items':{}}")) << -1;
        QTest::newRow("empty items") << QString::fromLatin1(q("{'items':[]}")) << -1;
        QTest::newRow("huge nesting") << QString(5000, u'[') << -1;
    }
    // Decoding and building are called directly, with no provider or network.
    void readingTheAnswer()
    {
        QFETCH(QString, content);
        QFETCH(int, items);
        if (items < 0) {
            QVERIFY(analysisFails([&] { analysis::buildLearningItems(analysis::decodeAnalysisEnvelope(content)); }));
        } else {
            QCOMPARE(analysis::buildLearningItems(analysis::decodeAnalysisEnvelope(content)).size(), items);
        }
    }

    // Only the first two examples of each item are read, and one with a blank text is dropped.
    // Item a keeps just "t2"/"m2" (trimmed) out of four, while item b keeps "x" with its empty
    // meaning and "y", dropping "z".
    void examplesAreLimitedAndTrimmed()
    {
        QJsonObject four = item("a");
        four.insert("examples", QJsonArray{QJsonObject{{"text", " "}, {"meaning", "m1"}},
                                           QJsonObject{{"text", " t2 "}, {"meaning", " m2 "}},
                                           QJsonObject{{"text", "t3"}, {"meaning", "m3"}},
                                           QJsonObject{{"text", "t4"}, {"meaning", "m4"}}});
        QJsonObject two = item("b");
        two.insert("examples", QJsonArray{QJsonObject{{"text", "x"}, {"meaning", ""}},
                                          QJsonObject{{"text", "y"}, {"meaning", "n"}},
                                          QJsonObject{{"text", "z"}, {"meaning", "o"}}});
        const auto items = analysis::buildLearningItems(analysis::decodeAnalysisEnvelope(envelope({four, two})));
        QCOMPARE(items.at(0).examples.size(), 1);
        QCOMPARE(items.at(0).examples.at(0).text, QStringLiteral("t2"));
        QCOMPARE(items.at(0).examples.at(0).meaning, QStringLiteral("m2"));
        QCOMPARE(items.at(1).examples.size(), 2);
        // Every example and every item gets its own id.
        QVERIFY(items.at(1).examples.at(0).id != items.at(1).examples.at(1).id);
        QVERIFY(items.at(0).id != items.at(1).id);
    }

    // The rows fix the edges of the retry rule: five kanji alone stay below it, six CJK characters
    // with two Latin letters pass it, and six with three do not. Ten hangul need four Latin
    // letters or fewer, and accented or full-width letters count on neither side.
    void scriptCheck_data()
    {
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<bool>("retry");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("five kanji") << "日本語勉強" << false;
        QTest::newRow("six against two") << "日本語の勉強ab" << true;
        QTest::newRow("six against three") << "日本語の勉強abc" << false;
        QTest::newRow("ten hangul, five latin") << "가나다라마바사아자차abcde" << false;
        QTest::newRow("ten hangul, four latin") << "가나다라마바사아자차abcd" << true;
        QTest::newRow("accented letters count for neither") << "ひらがなカタカナéééé" << true;
        QTest::newRow("full-width letters count for neither") << "ひらがなカタ\uFF21\uFF22\uFF23" << true;
        QTest::newRow("english") << "to be, used for states" << false;
    }
    // Only meaning is set, so the row's text alone decides.
    void scriptCheck()
    {
        QFETCH(QString, meaning);
        QFETCH(bool, retry);
        LearningWordItem chip;
        chip.meaning = meaning;
        QCOMPARE(analysis::needsEnglishExplanationRetry({chip}), retry);
    }

    // A meaning of "x" alone would not ask for a retry, so the Japanese in the usage note or in
    // the example meaning must be what is read.
    void scriptCheckReadsNotesAndExampleMeanings()
    {
        LearningWordItem chip;
        chip.meaning = QStringLiteral("x");
        chip.usageNote = QStringLiteral("動物");
        chip.examples.append({QUuid::createUuid(), QStringLiteral("猫がいる"), QStringLiteral("猫がいる")});
        QVERIFY(analysis::needsEnglishExplanationRetry({chip}));
    }

    // Usage from the first answer and the retry is combined field by field: prompt 10+11=21 and
    // completion 20+5=25, while total stays 30 because only the first answer has it. When one
    // answer has no usage, the other's fields are used alone.
    void englishRetry_data()
    {
        QTest::addColumn<QByteArray>("firstUsage");
        QTest::addColumn<QByteArray>("secondUsage");
        QTest::addColumn<bool>("secondInEnglish");
        QTest::addColumn<std::optional<AITokenUsage>>("usage");
        QTest::newRow("summed") << q("{'prompt_tokens':10,'completion_tokens':20,'total_tokens':30}")
                                << q("{'prompt_tokens':11,'completion_tokens':5}") << true
                                << std::optional(AITokenUsage{21, 25, 30});
        QTest::newRow("first without usage") << QByteArray() << q("{'total_tokens':7}") << true
                                             << std::optional(AITokenUsage{std::nullopt, std::nullopt, 7});
        QTest::newRow("second without usage") << q("{'total_tokens':3}") << QByteArray() << true
                                              << std::optional(AITokenUsage{std::nullopt, std::nullopt, 3});
        // The retry still answers in Japanese, so the analysis fails and no usage is checked.
        QTest::newRow("still Japanese") << QByteArray() << QByteArray() << false << std::optional<AITokenUsage>();
    }
    void englishRetry()
    {
        QFETCH(QByteArray, firstUsage);
        QFETCH(QByteArray, secondUsage);
        QFETCH(bool, secondInEnglish);
        QFETCH(std::optional<AITokenUsage>, usage);
        const QJsonObject japanese = item("猫", QStringLiteral("ねこ、動物"), QStringLiteral("よく使う"));
        m_server->enqueue(CannedResponse::json(200, chat(envelope({japanese}), firstUsage)));
        m_server->enqueue(CannedResponse::json(
            200, chat(envelope({secondInEnglish ? item("猫", "cat", "common word") : japanese}), secondUsage)));
        const auto result = analyze();
        QCOMPARE(m_server->requestCount(), 2);
        const auto requests = m_server->requests();
        const QString firstPrompt =
            jsonBody(requests.at(0)).value("messages").toArray().at(1).toObject().value("content").toString();
        const QString secondPrompt =
            jsonBody(requests.at(1)).value("messages").toArray().at(1).toObject().value("content").toString();
        // The first request carries the plain prompt and the second the retry prompt, both for the
        // same source text and the same system prompt.
        QCOMPARE(firstPrompt, analysis::userPrompt(request().text, LumaroLanguage::english, false));
        QCOMPARE(secondPrompt, analysis::userPrompt(request().text, LumaroLanguage::english, true));
        QCOMPARE(jsonBody(requests.at(1)).value("messages").toArray().at(0).toObject().value("content").toString(),
                 analysis::systemPrompt());
        if (!secondInEnglish) {
            QVERIFY(isAnalysisFailure(result.error));
            return;
        }
        result.rethrow();
        QCOMPARE(result.value->analysis.items.first().meaning, QStringLiteral("cat"));
        QCOMPARE(result.value->tokenUsage, usage);
    }

    void noRetryForChineseOrJapanese_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::newRow("japanese") << LumaroLanguage::japanese;
        QTest::newRow("chinese") << LumaroLanguage::chineseSimplified;
    }
    void noRetryForChineseOrJapanese()
    {
        QFETCH(LumaroLanguage, language);
        // Japanese meanings for a Japanese or Chinese explanation request pass, so only one
        // request is sent.
        m_server->enqueue(CannedResponse::json(
            200, chat(envelope({item("猫", QStringLiteral("ねこ、動物の名前"), QStringLiteral("よく使う"))}))));
        const auto result = analyze(language);
        result.rethrow();
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(result.value->analysis.explanationLanguage, language);
    }

    // A long key becomes "sk-…" plus its last four characters, everywhere it appears. A
    // six-character key is replaced whole by "…", the key is trimmed before matching, and an empty
    // key leaves the text alone. In the last row, masking the first 20 of 36 a's leaves "aaa…aaaa"
    // followed by 16 a's, which rejoin into the key; that run is masked too, giving
    // "aaa…aaa…aaaax".
    void maskingTheKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked");
        QTest::newRow("twice") << "k=sk-live-ABCDEFGHIJKLMNOP1234, again sk-live-ABCDEFGHIJKLMNOP1234"
                               << "sk-live-ABCDEFGHIJKLMNOP1234" << "k=sk-…1234, again sk-…1234";
        QTest::newRow("short key hidden whole") << "bad key abc123!" << "abc123" << "bad key …!";
        QTest::newRow("key stored with spaces") << "key sk-0123456789abcdefgh" << " sk-0123456789abcdefgh\n"
                                                << "key sk-…efgh";
        QTest::newRow("no key") << "plain" << "" << "plain";
        QTest::newRow("repeating key cannot rejoin") << QString(36, u'a') + "x" << QString(20, u'a')
                                                     << "aaa…aaa…aaaax";
    }
    void maskingTheKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(maskingAPIKey(text, key), masked);
        // Whatever the masked form, the trimmed key must not survive anywhere in the output.
        if (!key.trimmed().isEmpty())
            QVERIFY(!maskingAPIKey(text, key).contains(key.trimmed()));
    }

    // The switch needs a host of deepseek.com or one of its subdomains, compared without regard to
    // case and at a dot, so "notdeepseek.com" fails. It also needs a V4 model name, trimmed and
    // compared without regard to case. A base with no scheme has no host and fails.
    void thinkingSwitch_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("thinking");
        QTest::newRow("deepseek domain") << " DeepSeek-V4-Chat " << "https://deepseek.com/v1" << true;
        QTest::newRow("subdomain") << "deepseek-v4" << "https://API.DeepSeek.com" << true;
        QTest::newRow("other host") << "deepseek-v4" << "https://api.example.com" << false;
        QTest::newRow("look-alike host") << "deepseek-v4" << "https://notdeepseek.com" << false;
        QTest::newRow("older model") << "deepseek-chat" << "https://api.deepseek.com" << false;
        QTest::newRow("no host") << "deepseek-v4" << "deepseek.com" << false;
    }
    void thinkingSwitch()
    {
        QFETCH(QString, model);
        QFETCH(QString, base);
        QFETCH(bool, thinking);
        QCOMPARE(OpenAICompatibleProvider::isDeepSeekV4Provider(analysisConfig(base, model)), thinking);
    }

    void thinkingIsSentOnTheWire()
    {
        // The loopback server stands in as an HTTP proxy, so the request names the DeepSeek host
        // without leaving the machine.
        QNetworkAccessManager proxied;
        // Through the proxy, the recorded target is the absolute URL, which shows the real host
        // name the client asked for.
        proxied.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server->port()));
        AIHttpSession session(&proxied);
        OpenAICompatibleProvider deepSeek(analysisConfig(QStringLiteral("http://api.deepseek.com"), "deepseek-v4-flash"),
                                          kKey, session, &m_clock);
        m_server->enqueue(CannedResponse::json(200, chat(envelope({item("a")}))));
        awaitTask(deepSeek.analyzeClip(request())).rethrow();
        QCOMPARE(m_server->lastRequest().target, QByteArray("http://api.deepseek.com/v1/chat/completions"));
        // The analysis request carries thinking disabled for this provider.
        QCOMPARE(jsonBody(m_server->lastRequest()).value("thinking").toObject(), QJsonObject({{"type", "disabled"}}));

        m_server->enqueue(CannedResponse::json(200, chat(QStringLiteral("OK"))));
        awaitTask(deepSeek.testConnection()).rethrow();
        const QJsonObject body = jsonBody(m_server->lastRequest());
        // The connection test sends no response_format, 8 max tokens, temperature 0 and one fixed
        // user message, and it still sends "thinking".
        QCOMPARE(body.keys(), QStringList({"max_tokens", "messages", "model", "temperature", "thinking"}));
        QCOMPARE(body.value("max_tokens").toInteger(), 8);
        QCOMPARE(body.value("temperature").toDouble(), 0.0);
        QCOMPARE(body.value("messages").toArray(), QJsonArray({QJsonObject{{"role", "user"}, {"content", "Reply with OK."}}}));
    }
};

// QTEST_GUILESS_MAIN gives a core application, enough for the event loop that the network replies
// and timers need.
QTEST_GUILESS_MAIN(TestAnalysisClient)
#include "tst_analysis_client.moc"
