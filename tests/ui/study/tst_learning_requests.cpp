/*
 * Drives LearningAnalysisRequests through a StudyScreenController opened on a World project with
 * two clips, while the loopback server answers chat-completion calls. Each test builds a fresh
 * World in init. It adds a word provider when needed and queues or sets canned answers. It then
 * opens the screen, whose appear() may start the automatic request for the selected clip. Helpers
 * count chat requests and check whether a clip holds an analysis for the default word provider in
 * English. The tests cover one automatic attempt per key, per-clip errors, cancel, requests
 * outliving the screen, supersession, outdated credentials and changes that make a new key.
 */
#include "StudyTestKit.h"

#include "model/ClipLearningAnalysis.h"
#include "model/UsageTaskRecord.h"
#include "support/Uuid.h"
#include "ui/study/LearningAnalysisRequests.h"
#include "ui/study/StudyScreenController.h"

#include <QSignalSpy>

using namespace lumaro;
using namespace lumaro::test;
using namespace studytest;

// The analysis requests of the study screen against a loopback service and the real store.
class TestLearningRequests : public QObject {
    Q_OBJECT

    std::unique_ptr<World> m_world;
    std::unique_ptr<StudyScreenController> m_screen;
    QUuid m_project;
    // Counts calls to the screen's openSettings callback.
    int m_settingsOpened = 0;

    ProjectStore& store() { return *m_world->store; }
    LearningAnalysisRequests& learning() { return m_screen->learning(); }
    // Reads the stored project each time, so results written by a request are seen.
    ClipEntry clip(int i) { return store().project(m_project)->clips[i]; }
    // Counts only requests whose path ends in /chat/completions.
    int chatRequests() const
    {
        int n = 0;
        for (const auto& r : m_world->server.requests())
            n += r.path().endsWith("/chat/completions") ? 1 : 0;
        return n;
    }
    void openScreen(LumaroLanguage language = LumaroLanguage::english)
    {
        StudyScreenController::Inputs inputs;
        inputs.store = m_world->store.get();
        inputs.playbackSession = m_world->session.get();
        inputs.projectID = m_project;
        inputs.language = language;
        inputs.openSettings = [this] { ++m_settingsOpened; };
        m_screen = std::make_unique<StudyScreenController>(inputs);
        // appear() can start the automatic request for the selected clip right away.
        m_screen->appear();
    }
    // Polls, processing events, until no clip is being generated or the QTRY timeout fails the
    // test.
    void waitIdle() { QTRY_VERIFY(!learning().learningGenerationClipID()); }
    bool hasAnalysis(int i)
    {
        const auto provider = m_world->settings->defaultProvider(AIProviderPurpose::wordClips);
        // Looks only at the English analysis, so it answers false when no word provider is set.
        return provider && clip(i).learningAnalysis(*provider, LumaroLanguage::english).has_value();
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<World>();
        m_project
            = m_world->project({ QStringLiteral("Good evening, everyone."), QStringLiteral("See you tomorrow.") });
        // Clip 0 is "Good evening, everyone." at 1–3 s and clip 1 is "See you tomorrow." at 4–6 s.
        m_settingsOpened = 0;
    }
    void cleanup()
    {
        // The screen goes first because it holds the World's store and session.
        m_screen.reset();
        m_world.reset();
    }

    void aMissingAnalysisIsRequestedOnceAutomatically()
    {
        m_world->addWordsProvider();
        m_world->server.enqueue(CannedResponse::json(200, chatAnswer({ learningItem(QStringLiteral("evening")) })));
        openScreen();
        QVERIFY(learning().isGenerating(m_screen->selectedClip()));
        // One key is recorded as soon as the request starts, before the answer arrives.
        QCOMPARE(learning().autoGenerationAttemptKeys().size(), 1);
        waitIdle();
        QVERIFY(hasAnalysis(0));
        QCOMPARE(chatRequests(), 1);
        // Later triggers with the same clip, text, provider and language start nothing.
        m_screen->appear();
        learning().learningSignatureChanged();
        // Still one request and one key: clip, text, provider and language are unchanged.
        QCOMPARE(chatRequests(), 1);
        QCOMPARE(learning().autoGenerationAttemptKeys().size(), 1);
    }

    void aFailedAttemptIsNotRetriedAndShowsOnlyUnderItsClip()
    {
        m_world->addWordsProvider();
        // The fallback answers every request with 500, so every attempt fails.
        m_world->server.setFallback(CannedResponse::json(500, R"({"error":{"message":"boom"}})"));
        openScreen();
        waitIdle();
        const QString message = learning().errorFor(m_screen->selectedClip());
        QVERIFY2(message.startsWith(QStringLiteral("Couldn’t generate vocabulary analysis. ")), qPrintable(message));
        // The provider's key must not appear in the error shown to the learner.
        QVERIFY(!message.contains(QStringLiteral("sk-words-123456")));
        m_screen->appear();
        // The failed attempt keeps its key, so appear() does not ask again.
        QCOMPARE(chatRequests(), 1);

        // The second clip's request fails after the learner went back to the first: its message
        // belongs to the second clip and is not shown under the first.
        m_world->server.setFallback(CannedResponse::json(500, R"({"error":{"message":"late"}})").withDelay(300));
        m_screen->selectClip(clip(1));
        QVERIFY(learning().isGenerating(m_screen->selectedClip()));
        m_screen->selectClip(clip(0));
        // Generation state is per clip: clip 0 shows as idle while clip 1's request runs.
        QVERIFY(!learning().isGenerating(m_screen->selectedClip()));
        waitIdle();
        QVERIFY(!learning().learningGenerationError().isEmpty());
        QVERIFY(learning().errorFor(m_screen->selectedClip()).isEmpty());
        // The late error is kept for clip 1 and matches the last generation error.
        QCOMPARE(learning().errorFor(clip(1)), learning().learningGenerationError());
    }

    void cancelAbortsTheRequestAndDoesNotRestartIt()
    {
        m_world->addWordsProvider();
        // The request stays open until it is cancelled.
        m_world->server.setFallback(CannedResponse::neverAnswer());
        openScreen();
        QTRY_COMPARE(chatRequests(), 1);
        // A usage record appears when the request starts, which is what cancel marks.
        QTRY_COMPARE(store().usageRecords().size(), 1);
        learning().cancelLearningGeneration();
        QVERIFY(!learning().learningGenerationClipID());
        QVERIFY(learning().learningGenerationError().isEmpty());
        QCOMPARE(store().usageRecords().first().status, UsageTaskStatus::canceled);
        // The attempt was recorded when it started: the idle hook does not ask again.
        QTest::qWait(300); // generous: time for a new request, which must not come
        QCOMPARE(chatRequests(), 1);
        QVERIFY(!hasAnalysis(0));
        // Cancel while idle calls nothing.
        learning().cancelLearningGeneration();
        QCOMPARE(store().usageRecords().first().status, UsageTaskStatus::canceled);
    }

    void aRequestOutlivesTheScreenAndFinishesIntoTheStore()
    {
        m_world->addWordsProvider();
        m_world->server.enqueue(
            CannedResponse::json(200, chatAnswer({ learningItem(QStringLiteral("evening")) })).withDelay(300));
        openScreen();
        QTRY_COMPARE(store().usageRecords().size(), 1);
        // The learner leaves for the usage history while the answer is on its way.
        m_screen.reset();
        QCOMPARE(store().usageRecords().first().status, UsageTaskStatus::progressing);
        QTRY_COMPARE(store().usageRecords().first().status, UsageTaskStatus::finished);
        QVERIFY(hasAnalysis(0));
        // Back on the clip, nothing is asked again.
        openScreen();
        QTest::qWait(300); // generous: time for a new request, which must not come
        QCOMPARE(chatRequests(), 1);
    }

    void aNewerRequestSupersedesTheRunningOne()
    {
        m_world->addWordsProvider();
        // Clip 0's request never gets an answer; the next queued answer goes to clip 1.
        m_world->server.enqueue(CannedResponse::neverAnswer());
        openScreen();
        QTRY_COMPARE(chatRequests(), 1);
        const QUuid first = clip(0).id;
        m_world->server.enqueue(CannedResponse::json(200, chatAnswer({ learningItem(QStringLiteral("tomorrow")) })));
        m_screen->selectClip(clip(1));
        // A ran on: B waits for idle. Generate on B supersedes A.
        QCOMPARE(learning().learningGenerationClipID(), first);
        learning().generateLearningAnalysis(false, true);
        QCOMPARE(learning().learningGenerationClipID(), clip(1).id);
        waitIdle();
        QVERIFY(hasAnalysis(1));
        QVERIFY(!hasAnalysis(0));
        QVERIFY(learning().learningGenerationError().isEmpty());
        // The superseded request's usage record must not stay progressing.
        QTRY_VERIFY(std::all_of(store().usageRecords().begin(), store().usageRecords().end(),
            [](const UsageTaskRecord& r) { return r.status != UsageTaskStatus::progressing; }));
    }

    void anOutdatedCredentialIsSkippedAutomaticallyAndReportedOnGenerate()
    {
        const QUuid id = m_world->addWordsProvider();
        // Version 2 marks the stored key as needing to be entered again.
        m_world->storeWithOldCredentialVersion();
        QCOMPARE(m_world->settings->provider(id)->credentialStorageVersion, 2);
        openScreen();
        QVERIFY(!learning().learningGenerationClipID());
        // The automatic path skips the provider without recording an attempt.
        QVERIFY(learning().autoGenerationAttemptKeys().isEmpty());
        learning().generateLearningAnalysis(false, true);
        QCOMPARE(learning().learningGenerationError(), QStringLiteral("Current API: Words needs an updated API key."));
        QCOMPARE(m_settingsOpened, 1);
        // The explicit request reports the error and opens settings once, but sends nothing.
        QCOMPARE(chatRequests(), 0);
    }

    void aNewKeyGivesANewAttempt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("clip text") << QStringLiteral("text");
        QTest::newRow("model") << QStringLiteral("model");
        QTest::newRow("language") << QStringLiteral("language");
    }
    void aNewKeyGivesANewAttempt()
    {
        QFETCH(QString, change);
        const QUuid provider = m_world->addWordsProvider();
        // Each attempt fails, so no analysis is stored and only the key blocks a retry.
        m_world->server.setFallback(CannedResponse::json(500, "{}"));
        openScreen();
        waitIdle();
        QCOMPARE(chatRequests(), 1);
        if (change == QStringLiteral("text")) {
            const ClipEntry c = clip(0);
            store().updateClip(
                c.id, m_project, c.startTime, c.endTime, QStringLiteral("Good night."), {}, {}, c.status);
        } else if (change == QStringLiteral("model")) {
            AIProviderConfig p = *m_world->settings->provider(provider);
            p.model = QStringLiteral("another-model");
            m_world->settings->updateProvider(p);
        } else {
            m_screen->setLanguage(LumaroLanguage::japanese);
        }
        // Changing the clip text, the model or the screen language gives a new key and a second
        // automatic request.
        QTRY_COMPARE(chatRequests(), 2);
        QCOMPARE(learning().autoGenerationAttemptKeys().size(), 2);
    }

    void nothingIsGeneratedForTheFullVersionOrWithoutProvider()
    {
        openScreen();
        QVERIFY(!learning().learningGenerationClipID());
        m_screen->selectFullVersion();
        // The new provider changes the learning signature, which runs the automatic generation.
        m_world->addWordsProvider();
        // A clip's analysis runs only when that clip is chosen; with the full version chosen,
        // adding a provider starts nothing.
        QVERIFY(!learning().learningGenerationClipID());
        QCOMPARE(chatRequests(), 0);
    }
};

// A full application is created because the screen controller runs inside it.
QTEST_MAIN(TestLearningRequests)
#include "tst_learning_requests.moc"
