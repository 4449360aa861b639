// An output that holds more sound than a sound card (Bluetooth and network sinks hold a second or
// more): a pass ends once the output has played the clip's end, however much it held.
#include "media/MpvMediaPlayer.h"
#include "support/StarvedMachine.h"
#include "support/WavGenerator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <mpv/client.h>
#include <cmath>

using namespace lumaro;

namespace {

// The null output paced like a device that holds this much: it plays silence until the pass
// begins, so the clip is heard that much after play, and ends that much after mpv has let go of
// its end.
bool holdOnTheOutput(MpvMediaPlayer& player, double seconds)
{
    const QByteArray held = QByteArray::number(seconds, 'f', 3);
    return player.isValid() && mpv_set_property_string(player.handle(), "ao-null-buffer", held.constData()) >= 0;
}

// mpv's audio position trails a landing by the silence queued ahead of it. A busy machine may
// not have queued it yet when the landing is reported; a change of speed throws it away.
double queuedAhead(MpvMediaPlayer& player, double landing)
{
    double heard = 0;
    return mpv_get_property(player.handle(), "audio-pts", MPV_FORMAT_DOUBLE, &heard) >= 0 ? landing - heard : 0.0;
}

// Resting, mpv tops the null output up with silence a quarter of its depth at a time, so what it
// holds runs down and jumps back to full; a starved machine tops it up late. Read every
// millisecond for a while: true once it holds all but 20 ms of `heldSeconds` (of playing at
// `rate`), with `sinceRead` started at that read; false when no top-up came that near in time.
bool waitForAFullOutput(
    MpvMediaPlayer& player, double landing, double rate, double heldSeconds, QElapsedTimer& sinceRead)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sinceRead.start();
        if (queuedAhead(player, landing) / rate > heldSeconds - 0.02)
            return true;
        if (waited.elapsed() > test::mustHappenWithin())
            return false;
        QTest::qWait(1);
    }
}

// Plays at `rate` the moment the output is full again (see waitForAFullOutput), so that no top-up
// adds to what it held, with `sincePlay` started at play. False, with `starved` saying why, when a
// starved machine never filled it or played too long after the read.
bool playOnAFullOutput(MpvMediaPlayer& player, double landing, double rate, double heldSeconds,
    QElapsedTimer& sincePlay, QString& starved)
{
    QElapsedTimer sinceRead;
    if (!waitForAFullOutput(player, landing, rate, heldSeconds, sinceRead)) {
        starved = QStringLiteral("the output was never full");
        return false;
    }
    sincePlay.start();
    player.play(rate);
    if (sinceRead.elapsed() > test::heldUpMs) {
        starved = QStringLiteral("played %1 ms after the output was read").arg(sinceRead.elapsed());
        return false;
    }
    return true;
}

} // namespace

class TestEndOnADeepOutput : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("tone.wav"), 3.0);
        QVERIFY(!m_wav.isEmpty());
    }

    // A busy machine can also hold the GUI thread up from play until mpv has let go of the clip's
    // end, so no position is read while the clip plays: the end still waits for what the output
    // holds, and is not taken from one read before playing began.
    void aPassEndsOnceTheOutputHasPlayedIt_data()
    {
        QTest::addColumn<double>("heldSeconds");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("threadHeldUp");
        QTest::newRow("2.5 s held") << 2.5 << 1.0 << false;
        QTest::newRow("2.5 s held, at 1.5x") << 2.5 << 1.5 << false;
        QTest::newRow("2.5 s held, thread held up") << 2.5 << 1.0 << true;
        QTest::newRow("2.5 s held, at 1.5x, thread held up") << 2.5 << 1.5 << true;
    }
    void aPassEndsOnceTheOutputHasPlayedIt()
    {
        QFETCH(double, heldSeconds);
        QFETCH(double, rate);
        QFETCH(bool, threadHeldUp);
        test::untilNotStarved([&](QString& starved) { endAPass(heldSeconds, rate, threadHeldUp, starved); });
    }

    // The next pass starts early by what the output holds, so the silence heard between passes is
    // the loop's second: a pass learns it from when its sound is first heard, and a pass shorter
    // than that, which ends before any of its sound is heard, from what the output still holds.
    void aPassLearnsTheOutputsDelay_data()
    {
        QTest::addColumn<double>("heldSeconds");
        QTest::addColumn<double>("clipSeconds");
        QTest::addColumn<double>("rate");
        QTest::newRow("0.45 s held, 1.3 s clip") << 0.45 << 1.3 << 1.0;
        QTest::newRow("0.45 s held, 1.3 s clip at 0.5x") << 0.45 << 1.3 << 0.5;
        QTest::newRow("0.45 s held, 0.3 s clip") << 0.45 << 0.3 << 1.0;
        QTest::newRow("0.45 s held, 0.3 s clip at 1.5x") << 0.45 << 0.3 << 1.5;
        QTest::newRow("1.2 s held, 0.3 s clip at 0.5x") << 1.2 << 0.3 << 0.5;
    }
    void aPassLearnsTheOutputsDelay()
    {
        QFETCH(double, heldSeconds);
        QFETCH(double, clipSeconds);
        QFETCH(double, rate);
        test::untilNotStarved([&](QString& starved) { learnTheOutputsDelay(heldSeconds, clipSeconds, rate, starved); });
    }

    // Resting on the next pass's start, the player says how late a start now would be heard: what
    // the output holds at that moment, which is less than the last start found when the output
    // ran down in the pause (the null output does) or was just opened.
    void aRestingStartSaysHowLateItWouldBeHeard()
    {
        test::untilNotStarved([&](QString& starved) { restOnTheNextStart(starved); });
    }

private:
    // One pass on an output that holds `heldSeconds`, ended once the output has played it. Played the
    // moment the output is full, unless the thread is held up (then what it holds is read at rest):
    // a starved machine may not have filled it yet. `starved` says why it could not be measured.
    void endAPass(double heldSeconds, double rate, bool threadHeldUp, QString& starved)
    {
        MpvMediaPlayer player({ QStringLiteral("null"), QStringLiteral("null") });
        QVERIFY(holdOnTheOutput(player, heldSeconds));
        if (!threadHeldUp) {
            // A change of speed at play would throw away what the output holds.
            const QByteArray speed = QByteArray::number(rate, 'f', 2);
            QVERIFY(mpv_set_property_string(player.handle(), "speed", speed.constData()) >= 0);
        }
        QSignalSpy reports(&player, &MediaPlayer::timeReported);
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        QTRY_VERIFY(player.isLoaded());
        const double start = 0.4;
        const double end = 1.3;
        player.setEndBoundary(end);
        player.seek(start);
        double lead = heldSeconds;
        QElapsedTimer sincePlay;
        if (threadHeldUp) {
            QTRY_VERIFY(!reports.isEmpty()); // landed, resting there
            QTest::qWait(1000); // as a learner would, before playing
            // Resting, the null output runs down some of what it held: what is left is what mpv says.
            lead = queuedAhead(player, start);
            QVERIFY2(lead > 0.5 && lead <= heldSeconds + 0.05, qPrintable(QString::number(lead)));
            sincePlay.start();
            player.play(rate);
            // Held up past the moment mpv has handed on the clip's end ((end - start) / rate after play).
            QThread::msleep(std::lround((end - start) / rate * 1000.0) + 400);
        } else {
            QTRY_VERIFY(!reports.isEmpty()); // landed
            if (!playOnAFullOutput(player, start, rate, heldSeconds, sincePlay, starved))
                return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, test::mustHappenWithin(30000));
        // Heard from `lead` after play for (end - start) / rate; a busy machine only ends it later.
        const double heardEnd = lead + (end - start) / rate;
        const double endedAt = double(sincePlay.elapsed()) / 1000.0;
        QVERIFY2(endedAt > heardEnd - 0.3,
            qPrintable(QStringLiteral("the pass ended %1 s after play; its end is heard at %2 s")
                           .arg(endedAt, 0, 'f', 3)
                           .arg(heardEnd, 0, 'f', 3)));
        QCOMPARE(ends.first().at(0).toDouble(), end);
        QVERIFY(!player.isPlaying());
    }

    // One pass, played the moment the output is full so that no top-up adds to what it held.
    // `starved` says why it could not be measured.
    void learnTheOutputsDelay(double heldSeconds, double clipSeconds, double rate, QString& starved)
    {
        MpvMediaPlayer player({ QStringLiteral("null"), QStringLiteral("null") });
        QVERIFY(holdOnTheOutput(player, heldSeconds));
        const QByteArray speed = QByteArray::number(rate, 'f', 2);
        QVERIFY(mpv_set_property_string(player.handle(), "speed", speed.constData()) >= 0);
        QSignalSpy reports(&player, &MediaPlayer::timeReported);
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        QTRY_VERIFY(player.isLoaded());
        player.setEndBoundary(0.7 + clipSeconds);
        player.seek(0.7);
        QTRY_VERIFY(!reports.isEmpty()); // landed
        QElapsedTimer sincePlay;
        if (!playOnAFullOutput(player, 0.7, rate, heldSeconds, sincePlay, starved))
            return;
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, test::mustHappenWithin(30000));
        // Within a few ms on a quiet machine; on a busy one mpv unpauses late, which only adds.
        QVERIFY2(player.outputDelay() > heldSeconds - 0.05 && player.outputDelay() < heldSeconds + 0.3,
            qPrintable(QStringLiteral("output delay %1 s, %2 s held").arg(player.outputDelay()).arg(heldSeconds)));
    }

    // A pass from a full output, then a rest on the next start.
    void restOnTheNextStart(QString& starved)
    {
        const double heldSeconds = 0.6;
        MpvMediaPlayer player({ QStringLiteral("null"), QStringLiteral("null") });
        QVERIFY(holdOnTheOutput(player, heldSeconds));
        QSignalSpy reports(&player, &MediaPlayer::timeReported);
        QSignalSpy ends(&player, &MediaPlayer::endReached);
        player.load(m_wav);
        QTRY_VERIFY(player.isLoaded());
        player.setEndBoundary(1.5);
        player.seek(0.7);
        QTRY_VERIFY(!reports.isEmpty());
        QElapsedTimer sincePlay;
        if (!playOnAFullOutput(player, 0.7, 1.0, heldSeconds, sincePlay, starved))
            return;
        QTRY_COMPARE(ends.size(), 1);
        const double learnt = player.outputDelay();

        // The loop's pause: the start is prepared and landed, then the output runs down a while.
        player.prepareStart(0.7);
        QTRY_VERIFY(queuedAhead(player, 0.7) > 0.0005 && queuedAhead(player, 0.7) < 1.0);
        QTest::qWait(500);
        // Read where the output has run down well below what was learnt, and was not topped up
        // between the reads around the player's (it tops up a quarter of its depth at once). Rested
        // too long on a starved machine, the player has closed the output and holds nothing.
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer sinceRead;
        double before = 0;
        double predicted = 0;
        double after = 0;
        for (;;) {
            sinceRead.start();
            before = queuedAhead(player, 0.7);
            predicted = player.outputDelay();
            after = queuedAhead(player, 0.7);
            if (before < learnt - 0.08 && after > 0.0005 && after <= before && sinceRead.elapsed() <= test::heldUpMs)
                break;
            if (waited.elapsed() > test::mustHappenWithin()) {
                starved = QStringLiteral("the output was never read run down");
                return;
            }
            QTest::qWait(1);
        }
        QVERIFY2(predicted >= after - 0.001 && predicted <= before + 0.001,
            qPrintable(
                QStringLiteral("%1 s said resting; the output held %2-%3 s").arg(predicted).arg(after).arg(before)));
        QVERIFY2(predicted < learnt - 0.05,
            qPrintable(QStringLiteral("%1 s said resting, %2 s learnt").arg(predicted).arg(learnt)));

        // That start's own figure, once its sound is heard: what was said, and the time to unpause.
        // Said on a full output, so that no top-up comes between the saying and the start.
        if (!waitForAFullOutput(player, 0.7, 1.0, heldSeconds, sinceRead)) {
            starved = QStringLiteral("the output was never full before the second pass");
            return;
        }
        const double said = player.outputDelay();
        player.seek(0.7);
        player.play(1.0);
        if (sinceRead.elapsed() > test::heldUpMs) {
            starved = QStringLiteral("the second pass played %1 ms after the output was read").arg(sinceRead.elapsed());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, test::mustHappenWithin(30000));
        QVERIFY2(player.outputDelay() > said - 0.02 && player.outputDelay() < said + 0.15,
            qPrintable(QStringLiteral("heard %1 s after play, %2 s said").arg(player.outputDelay()).arg(said)));
    }
};

QTEST_GUILESS_MAIN(TestEndOnADeepOutput)
#include "tst_end_on_a_deep_output.moc"
