/*
 * Checks how a learning item is pronounced. Each test function gets a fresh World, which holds the
 * store, the canned server, the home folder and a WAV file. It also gets a LearningSpeechPlayer
 * whose system voice is a recorder and whose audio players come from the null factory, plus a
 * PronunciationRequests built on the store, a language callback and that player. A press either
 * fetches audio from the server, caches it under AICache/Speech and plays it, or falls back to the
 * recorded system voice. speechRequests counts the fetches, so a test can tell a cached play from
 * a new one.
 */
#include "StudyTestKit.h"

#include "media/MpvSpeechAudioPlayer.h"
#include "support/NullSpeechAudioPlayers.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/PronunciationRequests.h"

#include <QDir>
#include <QFile>

using namespace lumaro;
using namespace lumaro::test;
using namespace studytest;

namespace {

// Each item gets a fresh random id, so two items with the same text are still different presses.
LearningWordItem word(const QString& text, const QString& reading = QString())
{
    LearningWordItem item;
    item.id = QUuid::createUuid();
    item.originalText = text;
    item.reading = reading;
    return item;
}

} // namespace

// Pronunciation: the speech provider of the item's language through the store and its cache, the
// audio on a real libmpv handle (null output), and the system voice behind its seam.
class TestPronunciation : public QObject {
    Q_OBJECT

    std::unique_ptr<World> m_world;
    std::unique_ptr<LearningSpeechPlayer> m_player;
    std::unique_ptr<PronunciationRequests> m_requests;
    RecordingSpeechOutput m_voice;
    QByteArray m_wavBytes;

    int speechRequests() const
    {
        int n = 0;
        // Only paths ending in /audio/speech count, so other traffic on the same server does not
        // inflate the number.
        for (const auto& r : m_world->server.requests())
            n += r.path().endsWith("/audio/speech") ? 1 : 0;
        return n;
    }
    CannedResponse audio(int delayMs = 0) const
    {
        // The optional delay keeps the answer in flight long enough to read the speaking id before
        // the audio arrives.
        return CannedResponse::bytes(200, m_wavBytes, "audio/wav").withDelay(delayMs);
    }

private Q_SLOTS:
    void init()
    {
        // The World comes first because the WAV path read on the next lines belongs to it.
        m_world = std::make_unique<World>();
        QFile wav(m_world->wav);
        QVERIFY(wav.open(QIODevice::ReadOnly));
        m_wavBytes = wav.readAll();
        // m_voice is a member that outlives each test function, so its recorded lines are cleared
        // here.
        m_voice = {};
        m_player = std::make_unique<LearningSpeechPlayer>();
        m_player->setSpeechOutput(&m_voice);
        m_player->setAudioPlayerFactory(test::nullSpeechAudioPlayers());
        // The speech language the rows expect comes from the item's text (Japanese, Chinese), not
        // from this callback, which always answers English.
        m_requests = std::make_unique<PronunciationRequests>(
            *m_world->store, [] { return LumaroLanguage::english; }, *m_player);
    }
    void cleanup()
    {
        // Released in reverse order of building, because the requests object holds references to
        // the player and the store.
        m_requests.reset();
        m_player.reset();
        m_world.reset();
    }

    void withoutAProviderTheSystemVoiceSpeaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("spokenRate");
        QTest::addColumn<int>("language");
        // The rates are mapped as follows: 0.25 is spoken at 0.5, 1.75 at 1.5, and 1.0 stays 1.0.
        // The text " evening " is spoken trimmed.
        QTest::newRow("English, slow") << QStringLiteral(" evening ") << QString() << 0.25 << 0.5
                                       << int(TextToSpeechLanguage::english);
        QTest::newRow("Japanese, fast") << QStringLiteral("食べる") << QStringLiteral("たべる") << 1.75 << 1.5
                                        << int(TextToSpeechLanguage::japanese);
        QTest::newRow("Chinese") << QStringLiteral("晚上") << QStringLiteral("wǎnshang") << 1.0 << 1.0
                                 << int(TextToSpeechLanguage::chinese);
    }
    void withoutAProviderTheSystemVoiceSpeaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, reading);
        QFETCH(double, rate);
        QFETCH(double, spokenRate);
        QFETCH(int, language);
        // No provider is added, so the system voice speaks at once, without a fetch. That is why
        // the checks run right away, not under QTRY, and why no item id is left as speaking.
        m_requests->speakLearningItem(word(text, reading), rate);
        QCOMPARE(m_voice.spoken.size(), 1);
        QCOMPARE(m_voice.spoken[0].text, text.trimmed());
        QCOMPARE(m_voice.spoken[0].rate, spokenRate);
        QCOMPARE(m_voice.spoken[0].language, std::optional(TextToSpeechLanguage(language)));
        QVERIFY(m_requests->speakingLearningItemIDString().isEmpty());
        // Empty text says nothing and stops nothing.
        m_requests->speakLearningItem(word(QStringLiteral("  ")), 1.0);
        QCOMPARE(m_voice.spoken.size(), 1);
    }

    void providerAudioIsFetchedCachedAndPlayed()
    {
        m_world->addSpeechProvider();
        // Every request gets the WAV after 100 ms.
        m_world->server.setFallback(audio(100));
        const LearningWordItem item = word(QStringLiteral("evening"));
        m_requests->speakLearningItem(item, 0.75);
        // The item's id marks it as speaking while its audio is fetched.
        QCOMPARE(m_requests->speakingLearningItemIDString(), uuidText(item.id));
        QTRY_VERIFY(m_requests->speakingLearningItemIDString().isEmpty());
        QVERIFY(m_requests->speechGenerationError().isEmpty());
        QVERIFY(m_player->hasAudioPlayer());
        QVERIFY(m_player->audioPlayer()->isPlaying());
        QCOMPARE(m_player->audioPlayer()->rate(), 0.75);
        QVERIFY(
            m_player->audioPlayer()->filePath().startsWith(m_world->home.root() + QStringLiteral("/AICache/Speech/")));
        QVERIFY(m_voice.spoken.isEmpty());
        // The speed menu reaches the sound that plays.
        m_player->setAudioRate(1.25);
        QCOMPARE(m_player->audioPlayer()->rate(), 1.25);
        // The second press plays from the cache.
        m_requests->speakLearningItem(item, 1.0);
        QTRY_VERIFY(m_requests->speakingLearningItemIDString().isEmpty());
        // Two presses of the same item made one fetch: the second was played from the cached file.
        QCOMPARE(speechRequests(), 1);
        // The system voice stops the audio.
        m_player->speakSystem(QStringLiteral("hello"), 1.0);
        QVERIFY(!m_player->hasAudioPlayer());
    }

    void aFailedFetchShowsTheMessageAndFallsBackToTheSystemVoice()
    {
        m_world->addSpeechProvider();
        // The server's message carries its own token text. The check below proves that token never
        // reaches the message shown to the user.
        m_world->server.setFallback(CannedResponse::json(401, R"({"error":{"message":"bad key sk-voice-123456"}})"));
        m_requests->speakLearningItem(word(QStringLiteral("evening")), 1.0);
        // The fallback to the system voice comes only after the failed answer, so this waits for
        // it.
        QTRY_COMPARE(m_voice.spoken.size(), 1);
        QCOMPARE(m_voice.spoken[0].text, QStringLiteral("evening"));
        // The message opens with what failed, and says it once.
        const QString opening = QStringLiteral("Couldn’t generate speech audio.");
        QVERIFY2(
            m_requests->speechGenerationError().startsWith(opening), qPrintable(m_requests->speechGenerationError()));
        QCOMPARE(m_requests->speechGenerationError().count(opening), 1);
        QVERIFY(!m_requests->speechGenerationError().contains(QStringLiteral("sk-voice-123456")));
        // The next press clears the message when it starts.
        m_world->server.setFallback(audio());
        m_requests->speakLearningItem(word(QStringLiteral("night")), 1.0);
        // This is checked right after the press, before the answer arrives: the old message is
        // cleared when the press starts.
        QVERIFY(m_requests->speechGenerationError().isEmpty());
    }

    void onlyTheLatestPressMakesASound()
    {
        m_world->addSpeechProvider();
        const LearningWordItem first = word(QStringLiteral("morning"));
        const LearningWordItem second = word(QStringLiteral("evening"));
        // Answers are served in queue order: the first request gets the 400 ms answer, the second
        // gets the immediate one.
        m_world->server.enqueue(audio(400));
        m_world->server.enqueue(audio(0));
        m_requests->speakLearningItem(first, 1.0);
        // This waits until the first request has reached the server, so the delayed answer is
        // paired with the first press.
        QTRY_COMPARE(m_world->server.requests().size(), 1);
        m_requests->speakLearningItem(second, 1.0);
        QCOMPARE(m_requests->speakingLearningItemIDString(), uuidText(second.id));
        QTRY_VERIFY(m_player->hasAudioPlayer());
        const QString secondPath = m_player->audioPlayer()->filePath();
        // The earlier answer arrives later: cached, not played.
        QTRY_COMPARE(QDir(m_world->home.root() + QStringLiteral("/AICache/Speech")).entryList(QDir::Files).size(), 2);
        QTest::qWait(300); // generous: time for the late answer to play, which it must not
        QCOMPARE(m_player->audioPlayer()->filePath(), secondPath);
        QVERIFY(m_voice.spoken.isEmpty());
        QVERIFY(m_requests->speakingLearningItemIDString().isEmpty());
    }

    void systemVoiceChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("matches");
        QTest::newRow("Mandarin by name, C locale") << "Chinese (Mandarin)"
                                                    << "C" << int(TextToSpeechLanguage::chinese) << true;
        QTest::newRow("cmn voice") << "cmn"
                                   << "" << int(TextToSpeechLanguage::chinese) << true;
        QTest::newRow("zh locale") << ""
                                   << "zh_CN" << int(TextToSpeechLanguage::chinese) << true;
        QTest::newRow("English voice for Chinese") << "english-us"
                                                   << "en_US" << int(TextToSpeechLanguage::chinese) << false;
        QTest::newRow("Japanese by name") << "Japanese"
                                          << "" << int(TextToSpeechLanguage::japanese) << true;
        QTest::newRow("ja locale") << ""
                                   << "ja_JP" << int(TextToSpeechLanguage::japanese) << true;
        QTest::newRow("English locale") << ""
                                        << "en_GB" << int(TextToSpeechLanguage::english) << true;
    }
    void systemVoiceChoice()
    {
        QFETCH(QString, name);
        QFETCH(QString, locale);
        QFETCH(int, language);
        QFETCH(bool, matches);
        // The engineRate checks do not depend on the row and repeat on each one: 0.25 becomes
        // -0.5, 1.0 becomes 0 and 1.75 becomes 0.5.
        QCOMPARE(QtSpeechOutput::voiceMatches(name, locale, TextToSpeechLanguage(language)), matches);
        QCOMPARE(QtSpeechOutput::engineRate(0.25), -0.5);
        QCOMPARE(QtSpeechOutput::engineRate(1.0), 0.0);
        QCOMPARE(QtSpeechOutput::engineRate(1.75), 0.5);
    }

    void localFilesOnly()
    {
        // This uses a player of its own, not m_player, with the same null audio players and
        // recorder.
        LearningSpeechPlayer player;
        player.setAudioPlayerFactory(test::nullSpeechAudioPlayers());
        player.setSpeechOutput(&m_voice);
        for (const QString& path :
            QStringList { QStringLiteral("https://example.com/a.mp3"), QStringLiteral("relative.wav"),
                m_world->home.base() + QStringLiteral("/missing.wav"), m_world->home.base() }) {
            try {
                // A link, a relative path, a missing file and a folder must each throw
                // failedToGenerateSpeech and leave no audio player behind.
                player.playAudio(path, 1.0);
                QFAIL(qPrintable(QStringLiteral("played ") + path));
            } catch (const LumaroError& error) {
                QCOMPARE(error.kind(), LumaroError::Kind::failedToGenerateSpeech);
            }
            QVERIFY(!player.hasAudioPlayer());
        }
        // A rate of 3.0 is held to 1.5 on the player that plays.
        player.playAudio(m_world->wav, 3.0);
        QCOMPARE(player.audioPlayer()->rate(), 1.5);
    }
};

QTEST_MAIN(TestPronunciation)
#include "tst_pronunciation.moc"
