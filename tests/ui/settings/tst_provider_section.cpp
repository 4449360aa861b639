/*
 * Each test gets fresh collaborators from init(), drives AIProviderSectionModel through its public
 * calls, then reads the outcome back from the section's operation message, kind and provider ID,
 * and from the store and keychain directly. Saving, editing, default changes and deletion act at
 * once. Connection tests run through the HTTP session against canned loopback responses and end
 * with the section's testFinished signal, which waitForTest() waits for. cleanup() destroys the
 * section first and the temporary folder last.
 */
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "support/KeyValueStore.h"
#include "ui/settings/AIProviderSectionModel.h"

#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

using namespace lumaro;
using namespace lumaro::test;
using namespace std::chrono_literals;

// Lets CannedResponse be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(lumaro::test::CannedResponse)

namespace {

using Purpose = AIProviderPurpose;
using Kind = LumaroNotificationKind;

// Smallest chat-completions answer that connectionTestReportsItsOutcome and
// keyNeverFollowsARedirectToAnotherHost get from their servers; the first of these expects it to
// count as a successful test.
const QByteArray chatAnswer = R"({"choices":[{"message":{"content":"OK"}}]})";

} // namespace

// The section's operations on the real provider settings store, the real encrypted credential
// store in a temporary folder, and connection tests against a loopback HTTP server.
class TestProviderSection : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Shared because the store holds it through its options while tests also read secrets from it
    // directly.
    std::shared_ptr<LocalEncryptedCredentialStore> m_keychain;
    // The store gets only a raw pointer to it, so cleanup() resets the store before the session.
    std::unique_ptr<AIHttpSession> m_session;
    std::unique_ptr<AIProviderSettingsStore> m_store;
    std::unique_ptr<AIProviderSectionModel> m_section;
    std::unique_ptr<LoopbackHttpServer> m_server;
    // Read through the section's language callback each time a message is made, so changing it
    // mid-test changes the language of later messages.
    LumaroLanguage m_language = LumaroLanguage::english;

    // Every draft points at this test's loopback server; only text-to-speech drafts get a voice.
    AIProviderEditorDraft draft(Purpose purpose, const QString& name, const QString& key = QStringLiteral("sk-key"))
    {
        auto d = AIProviderEditorDraft::forPurpose(purpose);
        d.name = name;
        d.baseURL = m_server->baseUrl();
        d.model = QStringLiteral("gpt-test");
        d.voice = purpose == Purpose::textToSpeech ? QStringLiteral("alloy") : QString();
        d.apiKey = key;
        return d;
    }
    // Returns the id of the last provider of that purpose, taken to be the one just saved; a
    // refused save is only logged, not failed.
    QUuid add(Purpose purpose, const QString& name, const QString& key = QStringLiteral("sk-key"))
    {
        const auto message = m_section->saveProviderDraft(draft(purpose, name, key));
        if (message)
            qWarning() << *message;
        return m_store->providers(purpose).constLast().id;
    }
    QString storedKey(const QUuid& id)
    {
        // Empty string when nothing is stored under the provider's keychain ID.
        return m_keychain->loadSecret(m_store->provider(id)->apiKeyKeychainID).value_or(QString());
    }
    // Runs the event loop until the section reports a finished test.
    bool waitForTest(int count = 1, int timeoutMs = 10000)
    {
        // A fresh spy per call: signals sent before the call are not counted, so two calls with
        // count 1 wait for two separate finishes.
        QSignalSpy spy(m_section.get(), &AIProviderSectionModel::testFinished);
        while (spy.count() < count) {
            if (!spy.wait(test::mustHappenWithin(timeoutMs)))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_keychain = std::make_shared<LocalEncryptedCredentialStore>(m_tmp->path() + QStringLiteral("/Credentials"));
        m_session = std::make_unique<AIHttpSession>();
        // Answers must come within it (TLS under the sanitizers on a busy machine is slow).
        m_session->setTransferTimeout(std::chrono::milliseconds(mustHappenWithin()));
        AIProviderSettingsOptions options;
        options.keychain = m_keychain;
        // badInputIsRefusedWithAMessage relies on providers() being empty when nothing was saved.
        options.migratesLegacyDefaults = false;
        options.session = m_session.get();
        m_store = std::make_unique<AIProviderSettingsStore>(std::make_shared<MemoryKeyValueStore>(), options);
        m_section = std::make_unique<AIProviderSectionModel>(*m_store, [this] { return m_language; });
        m_server = std::make_unique<LoopbackHttpServer>();
        // A failed QVERIFY here fails the test before any check runs.
        QVERIFY(m_server->listen());
        m_language = LumaroLanguage::english;
    }
    void cleanup()
    {
        // Destroyed in order: section, store, server, session, then the temporary folder.
        m_section.reset();
        m_store.reset();
        m_server.reset();
        m_session.reset();
        m_tmp.reset();
    }

    void addingAndEditing()
    {
        auto first = draft(Purpose::wordClips, QStringLiteral("Words"));
        first.isDefault = false;
        QCOMPARE(m_section->saveProviderDraft(first), std::nullopt);
        const QUuid id = m_store->providers(Purpose::wordClips).constFirst().id;
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Words added."));
        QCOMPARE(m_section->providerOperationProviderID(), std::optional(id));
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::success);
        // Made default even though the draft asked not to be.
        QVERIFY(m_store->provider(id)->isDefault); // the first of its purpose
        QCOMPARE(storedKey(id), QStringLiteral("sk-key"));

        // Editing with the key left blank keeps the stored key.
        m_section->beginEditing(*m_store->provider(id));
        auto edit = *m_section->providerEditorDraft();
        // The editor draft never carries the stored key back, so a blank key means "keep".
        QVERIFY(edit.apiKey.isEmpty());
        edit.name = QStringLiteral("Renamed");
        QCOMPARE(m_section->saveProviderDraft(edit), std::nullopt);
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Renamed updated."));
        QCOMPARE(m_store->provider(id)->name, QStringLiteral("Renamed"));
        QCOMPARE(storedKey(id), QStringLiteral("sk-key"));
        // endEditing clears the section's draft, but the local copy `edit` still holds the id, so
        // the next save updates the same provider.
        m_section->endEditing();
        QVERIFY(!m_section->providerEditorDraft());

        // A typed key replaces it.
        edit.apiKey = QStringLiteral("sk-new");
        QCOMPARE(m_section->saveProviderDraft(edit), std::nullopt);
        QCOMPARE(storedKey(id), QStringLiteral("sk-new"));

        // The provider went away while its sheet was open: the save adds it afresh.
        m_store->deleteProvider(id);
        // The draft's id no longer exists, so the save adds a new provider with a new id and says
        // "added".
        QCOMPARE(m_section->saveProviderDraft(edit), std::nullopt);
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Renamed added."));
        QCOMPARE(m_store->providers(Purpose::wordClips).size(), 1);
        QVERIFY(m_store->providers(Purpose::wordClips).constFirst().id != id);
    }

    void badInputIsRefusedWithAMessage_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty URL") << ""
                                   << "A"
                                   << "sk"
                                   << "starts with http:// or https://";
        QTest::newRow("not http") << "ftp://example.com"
                                  << "A"
                                  << "sk"
                                  << "starts with http:// or https://";
        QTest::newRow("space in URL") << "https://exa mple.com"
                                      << "A"
                                      << "sk"
                                      << "has no spaces";
        QTest::newRow("10,000 characters") << "https://a.example/" + QString(10000, u'x') << "A"
                                           << "sk"
                                           << "too long";
        QTest::newRow("name with a control character") << "" << QString("A") + QChar(0x1b) << "sk"
                                                       << "name contains";
        QTest::newRow("key with a line break inside") << ""
                                                      << "A"
                                                      << "sk-a\nb"
                                                      << "API key contains";
        QTest::newRow("key with NUL") << ""
                                      << "A" << QString("sk") + QChar(0) + "x"
                                      << "API key contains";
    }
    void badInputIsRefusedWithAMessage()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        auto d = draft(Purpose::wordClips, name, key);
        // An empty baseURL column otherwise means "keep the server URL from draft()"; only the
        // "empty URL" row really sets it empty.
        if (!baseURL.isEmpty() || QTest::currentDataTag() == QByteArray("empty URL"))
            d.baseURL = baseURL;
        // Normalized before saving, as the editor would, so the refusals come from the save's own
        // checks.
        d.normalize();
        const auto message = m_section->saveProviderDraft(d);
        QVERIFY(message);
        QVERIFY2(message->startsWith(QStringLiteral("Couldn’t complete this action. ")), qPrintable(*message));
        QVERIFY2(message->contains(reason), qPrintable(*message));
        QCOMPARE(m_section->providerOperationMessage(), *message);
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::error);
        QVERIFY(!m_section->providerOperationProviderID());
        QVERIFY(m_store->providers().isEmpty());
        // The refusal must not echo the key from the line-break row.
        QVERIFY(!message->contains(QStringLiteral("sk-a")));
    }

    void surroundingSpacesAreTrimmedBeforeStoring()
    {
        // Trimming drops the trailing newline of the key too.
        auto d = draft(Purpose::wordClips, QStringLiteral("  Spaced  "), QStringLiteral("  sk-spaced \n"));
        d.model = QStringLiteral(" gpt ");
        d.normalize();
        QCOMPARE(m_section->saveProviderDraft(d), std::nullopt);
        const auto stored = m_store->providers().constFirst();
        QCOMPARE(stored.name, QStringLiteral("Spaced"));
        QCOMPARE(stored.model, QStringLiteral("gpt"));
        QCOMPARE(storedKey(stored.id), QStringLiteral("sk-spaced"));
    }

    void speechLimitIsReportedInTheSheetAndTheStatusLine()
    {
        // Fills text-to-speech up to the store's limit, which the expected message gives as 5.
        for (int i = 0; i < AIProviderSettingsStore::maxTextToSpeechProviders; ++i)
            add(Purpose::textToSpeech, QStringLiteral("TTS %1").arg(i));
        QVERIFY(!m_store->canAddProvider(Purpose::textToSpeech));
        m_section->beginAdding(Purpose::textToSpeech);
        // Adding at the limit opens no editor sheet.
        QVERIFY(!m_section->providerEditorDraft());
        const auto message = m_section->saveProviderDraft(draft(Purpose::textToSpeech, QStringLiteral("Sixth")));
        QCOMPARE(message,
            std::optional(
                QStringLiteral("Couldn’t complete this action. You can add up to 5 text-to-speech providers.")));
        // The next message is made through the language callback, so it comes out in Japanese.
        m_language = LumaroLanguage::japanese;
        const auto translated = m_section->saveProviderDraft(draft(Purpose::textToSpeech, QStringLiteral("Sixth")));
        QVERIFY(translated && translated->startsWith(QStringLiteral("この操作を完了できませんでした。")));
    }

    void defaultAndDeletion()
    {
        const QUuid a = add(Purpose::textToSpeech, QStringLiteral("Alpha"));
        const QUuid b = add(Purpose::textToSpeech, QStringLiteral("Beta"));
        // forPurpose gives a draft with the default flag on, so the newer provider takes over the
        // default.
        QVERIFY(m_store->provider(b)->isDefault); // the draft's default flag was on
        m_section->makeDefault(*m_store->provider(a), Purpose::textToSpeech);
        QVERIFY(m_store->provider(a)->isDefault);
        QCOMPARE(m_section->providerOperationMessage(),
            QStringLiteral("Alpha is now your default text-to-speech provider."));

        // Saved before deletion, because provider(b) no longer exists afterwards.
        const QString account = m_store->provider(b)->apiKeyKeychainID;
        m_section->requestDeletion(*m_store->provider(b));
        // Escape is disabled while a deletion waits for its answer and enabled again by
        // cancelDeletion.
        QVERIFY(!m_section->isEscapeEnabled());
        m_section->cancelDeletion();
        QVERIFY(m_section->isEscapeEnabled());
        QVERIFY(m_store->provider(b));
        QCOMPARE(m_section->providerOperationMessage(),
            QStringLiteral("Alpha is now your default text-to-speech provider."));

        m_section->requestDeletion(*m_store->provider(b));
        m_section->confirmDeletion();
        QVERIFY(!m_section->providerPendingDeletion());
        QVERIFY(!m_store->provider(b));
        // Deleting a provider also removes its key from the keychain.
        QVERIFY(!m_keychain->loadSecret(account));
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Beta deleted."));
        QVERIFY(!m_section->providerOperationProviderID());
        QVERIFY(m_store->provider(a)->isDefault);
    }

    void connectionTestReportsItsOutcome()
    {
        const QUuid id = add(Purpose::wordClips, QStringLiteral("Words"));
        m_server->enqueue(CannedResponse::json(200, chatAnswer));
        m_section->testProvider(*m_store->provider(id));
        QCOMPARE(m_section->testingProviderID(), std::optional(id));
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Testing Words…"));
        // The testing message is shown as a warning until the outcome arrives.
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::warning);
        QVERIFY(waitForTest());
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Words connected successfully."));
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::success);
        QVERIFY(!m_section->testingProviderID());
        // The saved key is sent as a bearer token.
        QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer sk-key"));
    }

    void failedConnectionTests_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<QString>("expected");
        const QString prefix = QStringLiteral("Couldn’t complete this action. ");
        QTest::newRow("HTML page with 200") << CannedResponse::bytes(200, "<html><body>Welcome</body></html>",
            "text/html") << prefix + "Couldn’t generate vocabulary analysis.";
        // A 9 MiB body is refused like a body that does not parse, not read to the end.
        QTest::newRow("endless body") << CannedResponse::bytes(200, QByteArray(9 * 1024 * 1024, ' '),
            "application/json") << prefix + "Couldn’t generate vocabulary analysis.";
        QTest::newRow("body never arrives")
            << CannedResponse::stallAfterHeaders(200, 1000) << prefix + "The request timed out.";
        QTest::newRow("no answer at all") << CannedResponse::neverAnswer() << prefix + "The request timed out.";
        QTest::newRow("connection closed")
            << CannedResponse::closeWithoutAnswer() << prefix + "The network connection was lost.";
        QTest::newRow("service error naming the key")
            << CannedResponse::json(
                   401, R"({"error":{"message":"Incorrect API key provided: sk-secret-0123456789abcd"}})")
            << prefix + "AI provider request failed (HTTP 401): Incorrect API key provided: sk-…abcd";
    }
    void failedConnectionTests()
    {
        QFETCH(CannedResponse, response);
        QFETCH(QString, expected);
        const QUuid id = add(Purpose::wordClips, QStringLiteral("Words"), QStringLiteral("sk-secret-0123456789abcd"));
        // Shortened only for rows expecting a timeout, so the others finish as soon as their
        // answer arrives.
        if (expected.endsWith(QStringLiteral("The request timed out.")))
            m_session->setTransferTimeout(600ms); // short: no answer comes, however long it waits
        m_server->setFallback(response);
        m_section->testProvider(*m_store->provider(id));
        QVERIFY(waitForTest());
        QCOMPARE(m_section->providerOperationMessage(), expected);
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::error);
        QVERIFY(!m_section->testingProviderID());
        // The middle of the key must never reach the message.
        QVERIFY(!m_section->providerOperationMessage().contains(QStringLiteral("0123456789")));
        QVERIFY(m_store->provider(id)); // a failed test leaves the provider as it was
    }

    void speechProvidersAndSecureConnections_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("path");
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<bool>("connects");
        const QString dashScope = QStringLiteral("/api/v1/services/aigc/multimodal-generation/generation");
        const QByteArray dashScopeAudio = R"({"output":{"audio":{"data":"UklGRg=="}}})";
        QTest::newRow("OpenAI-compatible speech")
            << false << "" << CannedResponse::bytes(200, "ID3\x03", "audio/mpeg") << true;
        QTest::newRow("speech over https") << true << "" << CannedResponse::bytes(200, "ID3\x03", "audio/mpeg") << true;
        QTest::newRow("DashScope") << false << dashScope << CannedResponse::json(200, dashScopeAudio) << true;
        QTest::newRow("speech answered with a page")
            << false << "" << CannedResponse::bytes(200, "<!doctype html><p>login</p>", "text/html") << false;
    }
    void speechProvidersAndSecureConnections()
    {
        QFETCH(bool, tls);
        QFETCH(QString, path);
        QFETCH(CannedResponse, response);
        QFETCH(bool, connects);
        // A server per row, separate from m_server, so TLS can be chosen per row.
        LoopbackHttpServer server;
        if (tls) {
            // Lets the session accept the test server's certificate before the TLS listener
            // starts.
            LoopbackHttpServer::trustTestCertificate();
            QVERIFY(server.listenTls());
        } else {
            QVERIFY(server.listen());
        }
        server.setFallback(response);
        auto d = draft(Purpose::textToSpeech, QStringLiteral("Voice"));
        // The DashScope row appends its service path to the base URL.
        d.baseURL = server.baseUrl() + path;
        QCOMPARE(m_section->saveProviderDraft(d), std::nullopt);
        m_section->testProvider(m_store->providers(Purpose::textToSpeech).constFirst());
        QVERIFY(waitForTest());
        QCOMPARE(m_section->providerOperationMessageKind(), connects ? Kind::success : Kind::error);
        if (connects)
            QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Voice connected successfully."));
        // The key is sent even when the answer is then refused.
        QCOMPARE(server.lastRequest().header("Authorization"), QByteArray("Bearer sk-key"));
    }

    void keyNeverFollowsARedirectToAnotherHost()
    {
        LoopbackHttpServer other;
        QVERIFY(other.listen());
        other.setFallback(CannedResponse::json(200, chatAnswer));
        // Same port family, another host name: the origin differs.
        QUrl elsewhere = other.url(QStringLiteral("/v1/chat/completions"));
        // Only the host name changes; the port still belongs to `other`, so a followed redirect
        // would show in its request count.
        elsewhere.setHost(QStringLiteral("localhost"));
        m_server->setFallback(CannedResponse::redirect(307, elsewhere.toEncoded()));
        const QUuid id = add(Purpose::wordClips, QStringLiteral("Words"));
        m_section->testProvider(*m_store->provider(id));
        QVERIFY(waitForTest());
        QCOMPARE(m_section->providerOperationMessageKind(), Kind::error);
        QCOMPARE(other.requestCount(), 0);
    }

    void aFinishingTestClearsOnlyItsOwnMarker()
    {
        const QUuid first = add(Purpose::wordClips, QStringLiteral("First"));
        const QUuid second = add(Purpose::wordClips, QStringLiteral("Second"));
        LoopbackHttpServer secondServer;
        QVERIFY(secondServer.listen());
        auto secondRecord = *m_store->provider(second);
        secondRecord.baseURL = secondServer.baseUrl();
        m_store->updateProvider(secondRecord);

        // The first test finishes while the second still runs: the second keeps its spinner.
        m_server->setFallback(CannedResponse::json(500, R"({"error":{"message":"down"}})").withDelay(50));
        secondServer.setFallback(CannedResponse::json(200, chatAnswer).withDelay(400));
        m_section->testProvider(*m_store->provider(first));
        m_section->testProvider(*m_store->provider(second));
        // The marker shows the test started last.
        QCOMPARE(m_section->testingProviderID(), std::optional(second));
        QVERIFY(waitForTest(1));
        QCOMPARE(m_section->testingProviderID(), std::optional(second));
        // The first failure sets the message but leaves the second test's marker.
        QVERIFY(m_section->providerOperationMessage().contains(QStringLiteral("down")));
        QVERIFY(waitForTest(1));
        QVERIFY(!m_section->testingProviderID());
        QCOMPARE(m_section->providerOperationMessage(), QStringLiteral("Second connected successfully."));
    }

    void closingWhileATestRunsDropsTheResult()
    {
        // Only the cancellation can end the request within the wait below.
        m_session->setTransferTimeout(std::chrono::minutes(5));
        const QUuid id = add(Purpose::wordClips, QStringLiteral("Words"));
        m_server->setFallback(CannedResponse::neverAnswer());
        m_section->testProvider(*m_store->provider(id));
        // Waits until the request really reached the server before the section goes away.
        QVERIFY(m_server->waitForRequests(1));
        QCOMPARE(m_server->openConnections(), 1);
        // Destroys the section while its request is still open.
        m_section.reset();
        // The request is cancelled: the client closes its connection, and the end reaches nothing
        // of the gone section.
        QTRY_COMPARE(m_server->openConnections(), 0);
        QTest::qWait(300); // generous: time for the request to be sent again, which must not come
        QCOMPARE(m_server->requestCount(), 1);
    }

    void aKeyFromAnOlderVersionMustBeEnteredAgain()
    {
        const QUuid id = add(Purpose::wordClips, QStringLiteral("Old"));
        auto old = *m_store->provider(id);
        // Changed on a copy only; the stored provider keeps its version.
        old.credentialStorageVersion = 2;
        // Refused before any request, so the outcome is there at once.
        m_section->testProvider(old);
        // No marker was set, since the test never started.
        QVERIFY(!m_section->testingProviderID());
        QCOMPARE(m_section->providerOperationMessage(),
            QStringLiteral("Couldn’t complete this action. Re-enter this provider’s API key in Settings."));
        QCOMPARE(m_server->requestCount(), 0);
    }
};

// No widgets are used, so a QCoreApplication and its event loop are enough for the network tests.
QTEST_GUILESS_MAIN(TestProviderSection)
#include "tst_provider_section.moc"
