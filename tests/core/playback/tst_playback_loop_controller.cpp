/*
 * Checks how a clip-looping playback controller behaves when it runs on a fake media player and a
 * manual clock, so time moves only when a test advances the clock or reports a time through the
 * fake. init builds the clock, then a player factory that uses it, then the controller that holds
 * references to both, and cleanup destroys them in the opposite order. A completed-loop observer
 * appends each finished clip's id to m_passes, which tests compare with expected lists. Helpers
 * select clip A (1 to 2 s) on a media file whose fake length the tests expect to be 10 s, and play
 * it to its end one millisecond at a time.
 */
#include "playback/PlaybackLoopController.h"
#include "support/FakeMediaPlayer.h"
#include "support/TimedClip.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace lumaro;

namespace {

// Builds project settings with only the rate and auto-repeat flag chosen, leaving every other
// field at its default, so a test can state just the two values it varies.
ProjectSettings settings(double rate = 1.0, bool autoRepeat = true)
{
    ProjectSettings s;
    s.playbackRate = rate;
    s.autoRepeatEnabled = autoRepeat;
    return s;
}

// Fixed ids let m_passes be compared with exact lists, and two different ids tell a pass of clip A
// from one of clip B.
const QUuid clipA = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
const QUuid clipB = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000B}"));

} // namespace

// The loop controller on a fake player: time moves only when the test moves the clock.
class TestPlaybackLoopController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths of two files created once per run; the second one makes configure switch files and
    // build a new player.
    QString m_media;
    QString m_otherMedia;
    // Shared by the factory and the controller, so it must outlive both; cleanup resets it last.
    std::unique_ptr<ManualPlaybackClock> m_clock;
    std::unique_ptr<FakeMediaPlayerFactory> m_factory;
    // Constructed with references to the factory and clock, which is why it is built after them
    // and destroyed before them.
    std::unique_ptr<PlaybackLoopController> m_ctl;
    // Filled by the completed-loop observer installed in init, and cleared again there, so each
    // test starts with no passes.
    QList<QUuid> m_passes;

    // The cast relies on the player coming from FakeMediaPlayerFactory; with no player it yields
    // null, so call it only after configuring a file that exists.
    FakeMediaPlayer* fake() const { return static_cast<FakeMediaPlayer*>(m_ctl->player()); }

    // Writes a few bytes so the path exists; the missing-file case shows that only an existing
    // path gets a player. The file is closed when the QFile goes out of scope.
    QString touch(const QString& name)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("media");
        return file.fileName();
    }

    // A controller on a 10-second file with clip A (1-2 s) selected.
    void startWithClipA(bool autoRepeat = true, bool autoplay = false)
    {
        // Rate 1.0 means one second of clip takes 1000 ms on the manual clock, which the timings
        // in the tests depend on.
        m_ctl->configure(m_media, settings(1.0, autoRepeat));
        m_ctl->selectClip(test::timedClip(1.0, 2.0, clipA), autoplay);
    }

    // Plays clip A through to its end.
    void playToEnd()
    {
        // Starts playback only if it is stopped, so calling it during a pass does not restart the
        // clip.
        if (!m_ctl->isPlaying())
            m_ctl->play();
        // The pass count before the loop is the reference: the loop stops at the first millisecond
        // where the controller counts a new pass.
        const qint64 before = m_ctl->completedLoopsForSelection();
        // Steps of 1 ms find the end at the first tick that reaches it; the 5000-step cap makes a
        // missed end fail the later comparisons instead of hanging the test.
        for (int i = 0; i < 5000 && m_ctl->completedLoopsForSelection() == before; ++i)
            m_clock->advance(1);
    }

private Q_SLOTS:
    // Runs once for the whole class, so both media files are shared by every test.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_media = touch(QStringLiteral("media.m4a"));
        m_otherMedia = touch(QStringLiteral("other.mp4"));
    }

    // Runs before each test, so no test sees the player, pending tasks or passes of an earlier
    // one.
    void init()
    {
        m_clock = std::make_unique<ManualPlaybackClock>();
        m_factory = std::make_unique<FakeMediaPlayerFactory>(m_clock.get());
        m_ctl = std::make_unique<PlaybackLoopController>(*m_factory, *m_clock);
        m_passes.clear();
        // Some tests replace this observer to run actions inside the pass notification.
        m_ctl->setOnCompletedLoop([this](const QUuid& id) { m_passes << id; });
    }

    // Reverse of the construction order: the controller goes first while the factory and clock it
    // refers to still exist.
    void cleanup()
    {
        m_ctl.reset();
        m_factory.reset();
        m_clock.reset();
    }

    // Defaults before any configure: no player, zero time and length, full volume, auto-repeat on,
    // and neither a clip nor the full version selected.
    void construction()
    {
        QVERIFY(!m_ctl->player());
        QCOMPARE(m_ctl->currentTime(), 0.0);
        QCOMPARE(m_ctl->duration(), 0.0);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        QVERIFY(!m_ctl->isFullVersionSelected());
        QCOMPARE(m_ctl->volume(), 1.0);
        QVERIFY(!m_ctl->mediaPath());
        QVERIFY(!m_ctl->selectedClip());
        QCOMPARE(m_ctl->settings().playbackRate, 1.0);
        QVERIFY(m_ctl->settings().autoRepeatEnabled);
        QVERIFY(!m_ctl->settings().loopDifficultOnly);
    }

    // The stored rate is clamped to the range 0.5 to 1.5; a negative rate or NaN becomes 0.5, the
    // lower bound.
    void rateIsClamped_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("stored");
        QTest::newRow("0.3") << 0.3 << 0.5;
        QTest::newRow("0.5") << 0.5 << 0.5;
        QTest::newRow("1.0") << 1.0 << 1.0;
        QTest::newRow("1.25") << 1.25 << 1.25;
        QTest::newRow("1.5") << 1.5 << 1.5;
        QTest::newRow("2.0") << 2.0 << 1.5;
        QTest::newRow("negative") << -1.0 << 0.5;
        QTest::newRow("nan") << std::nan("") << 0.5;
    }
    void rateIsClamped()
    {
        QFETCH(double, rate);
        QFETCH(double, stored);
        // Autoplay makes the player play, so the test can see the clamped rate reach it without
        // waiting for the next play.
        startWithClipA(true, true);
        m_ctl->updateSettings(settings(rate));
        QCOMPARE(m_ctl->settings().playbackRate, stored);
        // While playing the new rate reaches the player at once.
        QCOMPARE(fake()->rate(), stored);
    }

    // A player is created only when the media path changes; reconfiguring the same path keeps the
    // player, the selection and playback.
    void configureBuildsAPlayerPerFile()
    {
        QSignalSpy playing(m_ctl.get(), &PlaybackLoopController::isPlayingChanged);
        // Volume set before any player exists is kept and handed to the player built by the next
        // configure, as 0.4 in float.
        m_ctl->setVolume(0.4);
        m_ctl->configure(m_media, settings(1.2));
        QVERIFY(fake());
        QCOMPARE(fake()->filePath(), m_media);
        QCOMPARE(fake()->volume(), 0.4f);
        QCOMPARE(m_factory->createdCount(), 1);
        QCOMPARE(playing.size(), 1); // a new player publishes "not playing"
        QVERIFY(!m_ctl->isPlaying());

        // The same path only applies the settings.
        MediaPlayer* first = m_ctl->player();
        // Selecting and playing first shows that the following same-path configure touches neither
        // the selection nor playback.
        m_ctl->selectClip(test::timedClip(1, 2, clipA), true);
        m_ctl->configure(m_media, settings(0.7, false));
        QCOMPARE(m_ctl->player(), first);
        QCOMPARE(m_factory->createdCount(), 1);
        QCOMPARE(m_ctl->settings().playbackRate, 0.7);
        QVERIFY(m_ctl->selectedClip());
        QVERIFY(m_ctl->isPlaying());

        // Another file: new player, loop state reset, not playing.
        m_ctl->configure(m_otherMedia, settings());
        QVERIFY(m_ctl->player() != nullptr);
        QCOMPARE(m_factory->createdCount(), 2);
        QVERIFY(!m_ctl->selectedClip());
        QVERIFY(!m_ctl->isPlaying());
        // The new player gets no clip end boundary, because the selection was dropped with the
        // file change.
        QVERIFY(!fake()->endBoundary());

        // A missing file: no player, time, duration and playing cleared.
        m_ctl->seek(4);
        m_ctl->configure(m_dir.filePath(QStringLiteral("gone.mp3")), settings());
        QVERIFY(!m_ctl->player());
        QCOMPARE(m_ctl->currentTime(), 0.0);
        QCOMPARE(m_ctl->duration(), 0.0);
        QVERIFY(!m_ctl->isPlaying());

        // Without a player: play does nothing, a seek only moves the published time.
        m_ctl->play();
        QVERIFY(!m_ctl->isPlaying());
        m_ctl->seek(3);
        QCOMPARE(m_ctl->currentTime(), 3.0);
        // No path clears the media path without asking the factory for a player, so the created
        // count stays at 2.
        m_ctl->configure(std::nullopt, settings());
        QVERIFY(!m_ctl->mediaPath());
        QCOMPARE(m_factory->createdCount(), 2);
    }

    // The tolerance for a clip's end: with the end at 2.0 s, a report of 1.985 s ends the pass and
    // one of 1.984 s does not; reports at or past the end also end it.
    void aTickNearTheEndEndsThePass_data()
    {
        QTest::addColumn<double>("lead");
        QTest::addColumn<bool>("ends");
        QTest::newRow("end - 0.016") << 0.016 << false;
        QTest::newRow("end - 0.015") << 0.015 << true;
        QTest::newRow("at the end") << 0.0 << true;
        QTest::newRow("past the end") << -0.3 << true;
    }
    void aTickNearTheEndEndsThePass()
    {
        QFETCH(double, lead);
        QFETCH(bool, ends);
        startWithClipA(true, true);
        // Reported while playing, since startWithClipA autoplays here.
        fake()->reportTime(2.0 - lead);
        QCOMPARE(m_ctl->completedLoopsForSelection(), ends ? 1 : 0);
        QCOMPARE(m_ctl->isPlaying(), !ends);
        QCOMPARE(fake()->isPlaying(), !ends);
        if (ends) {
            // Ending a pass pauses both the controller and the player and seeks to the exact end,
            // whatever time the ending report had.
            QCOMPARE(m_ctl->currentTime(), 2.0); // on the end itself
            QCOMPARE(fake()->seeks().back(), 2.0);
            QCOMPARE(m_passes, QList<QUuid> { clipA });
            // No second pass while the first is being handled.
            fake()->reportTime(2.0);
            QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        }
    }

    // Without autoplay nothing is playing, so a report past the clip's end only moves the time and
    // counts no pass.
    void ticksWhileStoppedCountNothing()
    {
        startWithClipA();
        // The first report after a seek is treated as its landing, so this one is sent before the
        // report under test.
        fake()->reportTime(1.0); // the landing of the selection's seek
        fake()->reportTime(2.5);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QCOMPARE(m_ctl->currentTime(), 2.5);
        // A NaN report is ignored and the last good time stays published.
        fake()->reportTime(std::nan(""));
        QCOMPARE(m_ctl->currentTime(), 2.5);
    }

    // The second is the silence heard: the player starts as much earlier as its output delays
    // the sound.
    void autoRepeatWaitsOneSecond_data()
    {
        QTest::addColumn<double>("outputDelay");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("sound heard at once") << 0.0 << 1000;
        QTest::newRow("sound heard 0.1 s late") << 0.1 << 900;
        QTest::newRow("sound heard 0.8 s late") << 0.8 << 500;
    }

    // The pause is 1000 ms minus the output delay: 0.1 s gives 900 ms, while 0.8 s gives 500 ms
    // instead of 200, so the shortening stops at 500 ms.
    void autoRepeatWaitsOneSecond()
    {
        QFETCH(double, outputDelay);
        QFETCH(int, waitMs);
        startWithClipA(true, true);
        fake()->setOutputDelay(outputDelay);
        QSignalSpy waiting(m_ctl.get(), &PlaybackLoopController::isWaitingBetweenLoopsChanged);
        m_clock->advance(500);
        fake()->reportTime(1.99);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        QCOMPARE(m_ctl->currentTime(), 2.0);
        // The wait starts when its task runs, not when it is scheduled.
        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        // A zero advance runs only tasks that are already due, which is when the wait begins.
        m_clock->advance(0);
        QVERIFY(m_ctl->isWaitingBetweenLoops());
        // One millisecond before the restart is due, the controller still waits and rests on the
        // clip's end.
        m_clock->advance(waitMs - 1);
        QVERIFY(m_ctl->isWaitingBetweenLoops());
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->currentTime(), 2.0);
        // The restart seeks to the clip's start and plays, and the count stays at 1 because a
        // restart is not a pass.
        m_clock->advance(1);
        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        QVERIFY(m_ctl->isPlaying());
        QCOMPARE(fake()->seeks().back(), 1.0);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        // At least one change into the wait and one out of it.
        QVERIFY(waiting.count() >= 2);

        // And so on: the second pass ends a second later.
        playToEnd();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 2);
        QCOMPARE(m_passes, (QList<QUuid> { clipA, clipA }));
    }

    // What the output holds is asked once the next start has been prepared in the pause, not
    // when the pass ends: an output that ran down, or was just opened, holds less than the last
    // start found.
    void theStartFollowsWhatTheOutputHoldsHalfWay()
    {
        // A 0.4 s delay on its own would give a 600 ms pause.
        startWithClipA(true, true);
        fake()->setOutputDelay(0.4);
        m_clock->advance(500);
        fake()->reportTime(1.99);
        m_clock->advance(0);
        QVERIFY(m_ctl->isWaitingBetweenLoops());
        // At 499 ms into the pause the delay changes to 0.1 s, before the controller reads it at
        // 500 ms.
        m_clock->advance(499);
        fake()->setOutputDelay(0.1);
        m_clock->advance(1);
        // Together with the steps before it this reaches 899 ms: the restart is due at 900 ms
        // (1000 minus 100), so it follows the delay read halfway and not the 0.4 s seen when the
        // pass ended.
        m_clock->advance(899 - 500);
        QVERIFY(!m_ctl->isPlaying());
        m_clock->advance(1);
        QVERIFY(m_ctl->isPlaying());
        QCOMPARE(fake()->seeks().back(), 1.0);
    }

    // The work that follows a counted pass (saving it, showing the count) holds the thread a while
    // before the pause begins: the pause still ends a second after the pass did.
    void workAfterAPassDoesNotLengthenThePause()
    {
        startWithClipA(true, true);
        fake()->setOutputDelay(0.1);
        // The replacement observer spends 40 ms of clock time, standing in for work done when a
        // pass is counted.
        m_ctl->setOnCompletedLoop([this](const QUuid&) { m_clock->advance(40); });
        m_clock->advance(500);
        fake()->reportTime(1.99);
        // The pass ended when the report arrived, 40 ms before the observer returned.
        const qint64 endedAt = m_clock->nowMs() - 40;
        m_clock->advance(0);
        QVERIFY(m_ctl->isWaitingBetweenLoops());
        // Measured from the pass end, 899 ms is one short of the 900 ms pause (0.1 s delay): the
        // 40 ms of observer work falls inside the pause rather than being added to it.
        m_clock->advance(endedAt + 899 - m_clock->nowMs());
        QVERIFY(!m_ctl->isPlaying());
        m_clock->advance(1);
        QVERIFY(m_ctl->isPlaying());
    }

    // Each action taken 300 ms into the pause ends the wait; only play resumes at once, from the
    // clip's start.
    void duringTheWait_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("playsAtOnce");
        QTest::newRow("play") << "play" << true;
        QTest::newRow("pause") << "pause" << false;
        QTest::newRow("auto-repeat off") << "repeatOff" << false;
        QTest::newRow("other clip") << "otherClip" << false;
        QTest::newRow("other file") << "otherFile" << false;
        QTest::newRow("full version") << "fullVersion" << false;
    }
    void duringTheWait()
    {
        QFETCH(QString, action);
        QFETCH(bool, playsAtOnce);
        startWithClipA(true, true);
        playToEnd();
        m_clock->advance(300);
        QVERIFY(m_ctl->isWaitingBetweenLoops());
        // Used to show that pause and switching auto-repeat off do not seek.
        const auto seeksBefore = fake()->seeks().size();

        if (action == QLatin1String("play"))
            m_ctl->play();
        else if (action == QLatin1String("pause"))
            m_ctl->pause();
        else if (action == QLatin1String("repeatOff"))
            m_ctl->updateSettings(settings(1.0, false));
        else if (action == QLatin1String("otherClip"))
            m_ctl->selectClip(test::timedClip(4, 5, clipB), false);
        else if (action == QLatin1String("otherFile"))
            m_ctl->configure(m_otherMedia, settings());
        else
            m_ctl->selectFullVersion(false);

        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        QCOMPARE(m_ctl->isPlaying(), playsAtOnce);
        if (playsAtOnce)
            QCOMPARE(fake()->seeks().back(), 1.0);
        if (action == QLatin1String("pause") || action == QLatin1String("repeatOff")) {
            QCOMPARE(fake()->seeks().size(), seeksBefore);
            QCOMPARE(m_ctl->currentTime(), 2.0);
        }
        // The dropped restart never comes.
        m_clock->advance(2000);
        QCOMPARE(m_ctl->isPlaying(), playsAtOnce);
        if (!playsAtOnce)
            QCOMPARE(m_clock->pendingTaskCount(), 0);
    }

    // Without auto-repeat a finished pass stays on the clip's end, however long the clock runs.
    void withoutAutoRepeatItStaysAtTheEnd()
    {
        startWithClipA(false, true);
        playToEnd();
        m_clock->advance(3000);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->currentTime(), 2.0);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        // Play starts the clip over and its end is detected again.
        m_ctl->play();
        QCOMPARE(fake()->seeks().back(), 1.0);
        playToEnd();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 2);
    }

    // Every row starts at 2.0 s after two passes with the restart pending. Same bounds: the count
    // is kept, and autoplay drops the restart and plays from 1.0. Changed bounds reset the count
    // to 0 and drop the restart; the time is kept if it lies inside the new clip, otherwise it
    // moves to the new start (1.8 end puts 2.0 outside, so 1.0; a 2.5 start puts it at 2.5).
    void reselecting_data()
    {
        QTest::addColumn<double>("newStart");
        QTest::addColumn<double>("newEnd");
        QTest::addColumn<bool>("autoplay");
        QTest::addColumn<double>("position");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("restartKept");
        QTest::addColumn<double>("expectedTime");
        QTest::addColumn<bool>("playing");
        // At the clip's end after two passes, waiting for the restart.
        QTest::newRow("same clip, no autoplay") << 1.0 << 2.0 << false << 2.0 << qint64(2) << true << 2.0 << false;
        QTest::newRow("same clip, autoplay") << 1.0 << 2.0 << true << 2.0 << qint64(2) << false << 1.0 << true;
        QTest::newRow("end changed, inside") << 1.0 << 3.0 << false << 2.0 << qint64(0) << false << 2.0 << false;
        QTest::newRow("end changed, outside") << 1.0 << 1.8 << false << 2.0 << qint64(0) << false << 1.0 << false;
        QTest::newRow("start changed, outside") << 2.5 << 3.0 << false << 2.0 << qint64(0) << false << 2.5 << false;
    }
    void reselecting()
    {
        QFETCH(double, newStart);
        QFETCH(double, newEnd);
        QFETCH(bool, autoplay);
        QFETCH(double, position);
        QFETCH(qint64, count);
        QFETCH(bool, restartKept);
        QFETCH(double, expectedTime);
        QFETCH(bool, playing);
        startWithClipA(true, true);
        playToEnd();
        // The one-second pause after the first pass ends, restarting the clip for its second pass.
        m_clock->advance(1000); // restarted
        playToEnd();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 2);
        QCOMPARE(m_ctl->currentTime(), position);

        m_ctl->selectClip(test::timedClip(newStart, newEnd, clipA), autoplay);
        QCOMPARE(m_ctl->completedLoopsForSelection(), count);
        QCOMPARE(m_ctl->currentTime(), expectedTime);
        QCOMPARE(m_ctl->isPlaying(), playing);
        // The player's end boundary always follows the new selection's end.
        QCOMPARE(fake()->endBoundary(), std::optional<double>(newEnd));
        // A kept restart comes a second after the end; a playing clip is still inside itself.
        m_clock->advance(restartKept ? 1000 : 500);
        QCOMPARE(m_ctl->isPlaying(), restartKept || playing);
        if (restartKept)
            QCOMPARE(fake()->seeks().back(), 1.0);
    }

    // Play-once mode survives reselecting the same clip without autoplay; reselecting it with
    // autoplay leaves play-once mode.
    void reselectingTheSameClipKeepsAReplay()
    {
        startWithClipA(true, false);
        m_ctl->playSelectedClipOnce();
        QVERIFY(m_ctl->isPlayOnceMode());
        m_ctl->selectClip(test::timedClip(1, 2, clipA), false);
        QVERIFY(m_ctl->isPlayOnceMode());
        m_ctl->selectClip(test::timedClip(1, 2, clipA), true);
        QVERIFY(!m_ctl->isPlayOnceMode());
    }

    // A different clip picked while playing, even without autoplay, keeps playing from its own
    // start with the count reset to 0.
    void anotherClipWithoutAutoplayKeepsPlaying()
    {
        startWithClipA(true, true);
        m_clock->advance(500);
        m_ctl->selectClip(test::timedClip(5, 5.5, clipB), false);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QVERIFY(m_ctl->isPlaying());
        QVERIFY(fake()->isPlaying());
        QCOMPARE(fake()->seeks().back(), 5.0);
        playToEnd();
        // The 500 ms spent in clip A before the switch counted nothing; only clip B's pass is
        // reported.
        QCOMPARE(m_passes, QList<QUuid> { clipB });
        QCOMPARE(m_ctl->currentTime(), 5.5);
    }

    // Clearing the selection resets the count, the wait, the full-version flag and the end
    // boundary, and drops the pending restart.
    void noClipResetsTheLoopState()
    {
        startWithClipA(true, true);
        playToEnd();
        m_clock->advance(100);
        m_ctl->selectClip(std::nullopt, false);
        QVERIFY(!m_ctl->selectedClip());
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        QVERIFY(!m_ctl->isFullVersionSelected());
        QVERIFY(!fake()->endBoundary());
        m_clock->advance(2000);
        QVERIFY(!m_ctl->isPlaying());
    }

    void replayPlaysOnceAndStops()
    {
        startWithClipA(true, true);
        // Each round ends a pass and lets the one-second pause restart the clip.
        for (int pass = 0; pass < 5; ++pass) {
            playToEnd();
            m_clock->advance(1000);
        }
        QCOMPARE(m_ctl->completedLoopsForSelection(), 5);
        m_ctl->pause();
        m_passes.clear();

        // A replay resets the count to 0 and plays from the clip's start.
        m_ctl->playSelectedClipOnce();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QCOMPARE(fake()->seeks().back(), 1.0);
        QVERIFY(m_ctl->isPlaying());
        playToEnd();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        QCOMPARE(m_passes, QList<QUuid> { clipA });
        // Even with auto-repeat on, a replay plays once: after its pass nothing restarts, it rests
        // on the end and leaves play-once mode.
        m_clock->advance(3000);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->currentTime(), 2.0);
        QVERIFY(!m_ctl->isPlayOnceMode());

        // Nothing selected: no replay.
        m_ctl->selectClip(std::nullopt, false);
        // With no selection a replay does nothing.
        m_ctl->playSelectedClipOnce();
        QVERIFY(!m_ctl->isPlaying());
    }

    // Selecting the full version drops the clip and its end boundary and moves to 0, wherever the
    // clip left the time.
    void fullVersion()
    {
        m_ctl->configure(m_media, settings());
        m_ctl->selectClip(test::timedClip(1, 2, clipA), false);
        m_ctl->seek(1.5);
        m_ctl->selectFullVersion(false);
        QVERIFY(m_ctl->isFullVersionSelected());
        QVERIFY(!m_ctl->selectedClip());
        QCOMPARE(m_ctl->currentTime(), 0.0);
        QVERIFY(!fake()->endBoundary());

        // Selecting it again keeps the position and the count.
        m_ctl->seek(6);
        // Selecting the full version while it is already selected keeps the position, so autoplay
        // seeks to 6.0 and plays.
        m_ctl->selectFullVersion(true);
        QCOMPARE(fake()->seeks().back(), 6.0);
        QVERIFY(m_ctl->isPlaying());

        // Near the media's end playing stops; play then starts from 0.
        fake()->reportTime(10.0 - 0.06);
        QVERIFY(m_ctl->isPlaying());
        fake()->reportTime(10.0 - 0.05);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->duration(), 10.0);
        // Play at the media's end starts again from 0.
        m_ctl->play();
        QCOMPARE(fake()->seeks().back(), 0.0);
        QVERIFY(m_ctl->isPlaying());
    }

    // Played from 9.0 for 1.5 s the full version stops on the media's end at 10.0, and the full
    // version counts no pass.
    void theMediaEndIsALastTick()
    {
        m_ctl->configure(m_media, settings());
        m_ctl->selectFullVersion(false);
        m_ctl->seek(9.0);
        m_ctl->play();
        m_clock->advance(1500);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->currentTime(), 10.0);
        QCOMPARE(m_passes.size(), 0);
    }

    // A clip ending past the media's end gets the media length (10.0) as its player boundary,
    // while the selected clip keeps its own end.
    void aClipPastTheMediaEndEndsThere()
    {
        m_ctl->configure(m_media, settings());
        m_ctl->selectClip(test::timedClip(9.0, 11.0, clipA), true);
        QCOMPARE(fake()->endBoundary(), std::optional<double>(10.0));
        // About one second from 9.0 reaches 10.0, which ends the pass.
        m_clock->advance(1100);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        QCOMPARE(m_ctl->currentTime(), 10.0);
        QCOMPARE(m_ctl->selectedClip()->endTime, 11.0); // the clip itself is unchanged
        // The one-second pause then restarts the clip at 9.0.
        m_clock->advance(1001);
        QVERIFY(m_ctl->isPlaying());
        QCOMPARE(fake()->seeks().back(), 9.0);
        // Without auto-repeat, play from the media's end starts the clip over.
        m_ctl->updateSettings(settings(1.0, false));
        playToEnd();
        m_ctl->play();
        QCOMPARE(fake()->seeks().back(), 9.0);
    }

    // The first report after a seek is its landing; stopped, a landing off the target leaves the
    // position on the target (a video lands on the frame before a clip's end).
    void aLandingOffTheTargetIsNotTrusted_data()
    {
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<double>("landing");
        QTest::newRow("in the pause, a frame before the end") << true << 1.96;
        QTest::newRow("at rest, a frame before the end") << false << 1.96;
        QTest::newRow("at rest, past the end") << false << 2.02;
    }
    // The first report after a seek while stopped, if off the target, keeps the target as the
    // time: 1.96 and 2.02 both leave it on 2.0.
    void aLandingOffTheTargetIsNotTrusted()
    {
        QFETCH(bool, autoRepeat);
        QFETCH(double, landing);
        startWithClipA(autoRepeat, true);
        playToEnd();
        fake()->reportTime(landing);
        QCOMPARE(m_ctl->currentTime(), 2.0);
        // Play starts the clip over, and the next pass is a whole clip later.
        m_ctl->play();
        QCOMPARE(fake()->seeks().back(), 1.0);
        // 990 ms is short of the 1000 ms clip, so the count is still 1; a trusted 1.96 landing
        // would not have changed this, because play seeks to the start.
        m_clock->advance(990);
        QCOMPARE(m_ctl->completedLoopsForSelection(), 1);
        playToEnd();
        QCOMPARE(m_ctl->completedLoopsForSelection(), 2);

        // Only the landing: a report after it, or one while playing, is taken as it is.
        m_ctl->pause();
        m_ctl->seek(1.5);
        // The landing at 1.46 is kept off; the following report at 1.47 is no longer a landing and
        // is taken as it is.
        fake()->reportTime(1.46);
        fake()->reportTime(1.47);
        QCOMPARE(m_ctl->currentTime(), 1.47);
        m_ctl->seek(1.2);
        m_ctl->play();
        // While playing even the landing report is taken as it is.
        fake()->reportTime(1.18);
        QCOMPARE(m_ctl->currentTime(), 1.18);
    }

    // A clip that starts at or after the media's end has nothing to play: it rests on the
    // media's end and counts nothing, also when the length becomes known only after play.
    void aClipPastTheMediaEndHasNothingToPlay_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("lengthKnownLater");
        QTest::newRow("starts at the end") << 10.0 << false;
        QTest::newRow("starts after the end") << 10.5 << false;
        QTest::newRow("length known later") << 10.5 << true;
    }
    // A clip starting at or after the media end rests on 10.0, plays nothing, counts nothing and
    // leaves no task on the clock, even after play.
    void aClipPastTheMediaEndHasNothingToPlay()
    {
        QFETCH(double, start);
        QFETCH(bool, lengthKnownLater);
        m_ctl->configure(m_media, settings());
        if (lengthKnownLater)
            fake()->setDuration(std::nan(""));
        m_ctl->selectClip(test::timedClip(start, start + 1, clipA), true);
        if (lengthKnownLater) {
            QVERIFY(m_ctl->isPlaying());
            fake()->setDuration(10.0);
        }
        QVERIFY(!m_ctl->isPlaying());
        QVERIFY(!fake()->isPlaying());
        QCOMPARE(m_ctl->currentTime(), 10.0);
        m_clock->advance(3000);
        m_ctl->play();
        m_clock->advance(3000);
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(m_ctl->completedLoopsForSelection(), 0);
        QVERIFY(m_passes.isEmpty());
        QCOMPARE(m_clock->pendingTaskCount(), 0);
    }

    // The pass is reported first; what its observer does is not undone a second later.
    void theObserverOfAPassHasTheLastWord_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("restartScheduled");
        QTest::newRow("pause") << "pause" << false << false;
        QTest::newRow("another clip") << "otherClip" << false << false;
        QTest::newRow("full version") << "fullVersion" << false << false;
        QTest::newRow("play") << "play" << true << false;
        QTest::newRow("replay") << "replay" << true << false;
        // What the playback session does when the store has recorded the pass.
        QTest::newRow("same clip again") << "sameClip" << false << true;
    }
    // The observer is called before the controller's own follow-up, and whatever it does stays in
    // force; only reselecting the same clip keeps the pending restart.
    void theObserverOfAPassHasTheLastWord()
    {
        QFETCH(QString, action);
        QFETCH(bool, playing);
        QFETCH(bool, restartScheduled);
        startWithClipA(true, true);
        m_ctl->setOnCompletedLoop([&](const QUuid&) {
            // The guard makes the observer act only on the first pass, so later passes in the play
            // row do not repeat the action.
            if (m_passes.size() > 0)
                return;
            m_passes << clipA;
            if (action == QLatin1String("pause"))
                m_ctl->pause();
            else if (action == QLatin1String("otherClip"))
                m_ctl->selectClip(test::timedClip(4, 5, clipB), false);
            else if (action == QLatin1String("fullVersion"))
                m_ctl->selectFullVersion(false);
            else if (action == QLatin1String("play"))
                m_ctl->play();
            else if (action == QLatin1String("replay"))
                m_ctl->playSelectedClipOnce();
            else
                m_ctl->selectClip(test::timedClip(1.0, 2.0, clipA), false);
        });
        // From the clip's start at 1.0, 1000 ms reaches its end at 2.0 and ends the first pass.
        m_clock->advance(1000);
        QCOMPARE(m_passes.size(), 1);
        QCOMPARE(m_ctl->isPlaying(), playing);
        // Runs the tasks that are already due, so a wait kept by the observer has begun.
        m_clock->advance(0);
        QCOMPARE(m_ctl->isWaitingBetweenLoops(), restartScheduled);
        if (action == QLatin1String("replay"))
            QVERIFY(m_ctl->isPlayOnceMode());
        // A second later: playing from the clip's start only if the observer said so.
        m_clock->advance(1000);
        // Play from the end starts a second pass that ends 1000 ms later, giving 2; a replay
        // resets the count, so its single pass gives 1.
        if (playing)
            QCOMPARE(m_ctl->completedLoopsForSelection(), action == QLatin1String("replay") ? 1 : 2);
        // 1500 ms after the pass only the kept restart is playing, 500 ms into its clip.
        m_clock->advance(500);
        QCOMPARE(m_ctl->isPlaying(), restartScheduled);
        // The play row is left out because its second pass, under auto-repeat, leaves a restart
        // pending.
        if (!restartScheduled && action != QLatin1String("play"))
            QCOMPARE(m_clock->pendingTaskCount(), 0);
    }

    // Negative and NaN targets become 0, and the player receives the same clamped time.
    void seekClampsNegativeTimes_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("expected");
        QTest::newRow("-3") << -3.0 << 0.0;
        QTest::newRow("nan") << std::nan("") << 0.0;
        QTest::newRow("4.25") << 4.25 << 4.25;
    }
    void seekClampsNegativeTimes()
    {
        QFETCH(double, target);
        QFETCH(double, expected);
        m_ctl->configure(m_media, settings());
        m_ctl->seek(target);
        QCOMPARE(m_ctl->currentTime(), expected);
        QCOMPARE(fake()->seeks().back(), expected);
    }

    // Volume above 1 is stored and passed to the player as it is; configure sends it to the new
    // player without a second volumeChanged, so only the two setVolume calls emit.
    void volumeIsPassedOnUnclamped()
    {
        QSignalSpy volume(m_ctl.get(), &PlaybackLoopController::volumeChanged);
        m_ctl->setVolume(1.7);
        QCOMPARE(m_ctl->volume(), 1.7);
        m_ctl->configure(m_media, settings());
        QCOMPARE(fake()->volume(), 1.7f);
        m_ctl->setVolume(0.25);
        QCOMPARE(fake()->volume(), 0.25f);
        QCOMPARE(volume.size(), 2);
    }

    // Pause with no player only clears the playing state; with a player it also stops the player.
    void pauseWithoutPlayerOnlyClearsFlags()
    {
        m_ctl->pause();
        QVERIFY(!m_ctl->isPlaying());
        startWithClipA(true, true);
        m_ctl->pause();
        QVERIFY(!fake()->isPlaying());
        QVERIFY(!m_ctl->isPlaying());
    }

    void aFileThatCannotLoadStopsEverything_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("on opening") << "opening";
        QTest::newRow("while playing") << "playing";
        QTest::newRow("between loops") << "waiting";
        QTest::newRow("during a replay") << "replay";
    }
    // Only the playing and waiting rows autoplay; the replay row starts from a stopped clip.
    void aFileThatCannotLoadStopsEverything()
    {
        QFETCH(QString, when);
        startWithClipA(true, when == QLatin1String("playing") || when == QLatin1String("waiting"));
        if (when == QLatin1String("waiting")) {
            playToEnd();
            m_clock->advance(300);
            QVERIFY(m_ctl->isWaitingBetweenLoops());
            m_passes.clear();
        } else if (when == QLatin1String("replay")) {
            m_ctl->playSelectedClipOnce();
        }
        const qint64 loops = m_ctl->completedLoopsForSelection();
        QSignalSpy failures(m_ctl.get(), &PlaybackLoopController::mediaLoadFailedChanged);

        // A load failure emits one change to true and stops playing, the wait and play-once mode
        // with no task left, while keeping the count earned before.
        fake()->failLoad();
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.last().at(0).toBool(), true);
        QVERIFY(m_ctl->hasMediaLoadFailed());
        QVERIFY(!m_ctl->isPlaying());
        QVERIFY(!m_ctl->isWaitingBetweenLoops());
        QVERIFY(!m_ctl->isPlayOnceMode());
        QCOMPARE(m_clock->pendingTaskCount(), 0);
        m_clock->advance(3000);
        QVERIFY(!m_ctl->isPlaying());
        QVERIFY(m_passes.isEmpty());
        QCOMPARE(m_ctl->completedLoopsForSelection(), loops);

        // Play tries the file again: loaded anew, at the clip, and it fails the same way.
        const int loads = fake()->loadCount();
        // Play retries the load: the failure flag clears, playing resumes at or after the clip's
        // start, and the second failure gives a third change (true, false, true).
        m_ctl->play();
        QCOMPARE(fake()->loadCount(), loads + 1);
        QVERIFY(!m_ctl->hasMediaLoadFailed());
        QVERIFY(m_ctl->isPlaying());
        QVERIFY(fake()->seeks().back() >= 1.0);
        fake()->failLoad();
        QVERIFY(m_ctl->hasMediaLoadFailed());
        QVERIFY(!m_ctl->isPlaying());
        QCOMPARE(failures.count(), 3); // cleared by the retry, then failed again
        QCOMPARE(m_clock->pendingTaskCount(), 0);
        m_clock->advance(3000);
        QVERIFY(m_passes.isEmpty());

        // Another file starts without the failure.
        m_ctl->configure(m_otherMedia, settings());
        QVERIFY(!m_ctl->hasMediaLoadFailed());
        QCOMPARE(failures.last().at(0).toBool(), false);
    }

    // Destroying the controller while a restart is pending leaves no task on the clock, so later
    // advances never reach it.
    void aGoneControllerIgnoresItsPendingRestart()
    {
        startWithClipA(true, true);
        playToEnd();
        m_ctl.reset();
        m_clock->advance(2000);
        QCOMPARE(m_clock->pendingTaskCount(), 0);
    }
};

// Uses a QCoreApplication rather than a GUI application, which is enough because the tests need no
// widgets or windows.
QTEST_GUILESS_MAIN(TestPlaybackLoopController)
#include "tst_playback_loop_controller.moc"
