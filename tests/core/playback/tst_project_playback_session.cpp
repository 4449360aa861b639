/*
 * Tests how ProjectPlaybackSession selects, plays, moves between, saves and restores a project's
 * clip or full version. It drives a PlaybackLoopController over fake media players and a manual
 * clock, and keeps its selection in an in-memory key-value store. init() builds a fresh clock,
 * factory, store and session for each test, and the completed-pass hook appends (project id, clip
 * id) pairs to m_passes. Time moves only when a test calls advance(), so pass ends and waits
 * between passes fall on exact millisecond counts. Every session refers to its store, factory and
 * clock, so those must outlive it.
 */
#include "support/FakeMediaPlayer.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/Uuid.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

namespace {
using Selection = ProjectPlaybackSelectionState;

// The id's last group is n as two decimal digits, so clipAt(2, 3, 4) gets the id ending in
// 000000000002 that signatures() spells out in full.
ClipEntry clipAt(int n, double start, double end)
{
    ClipEntry clip;
    clip.id
        = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(n, 2, 10, QLatin1Char('0')));
    clip.index = n;
    clip.startTime = start;
    clip.endTime = end;
    return clip;
}
} // namespace

class TestProjectPlaybackSession : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<ManualPlaybackClock> m_clock;
    std::unique_ptr<FakeMediaPlayerFactory> m_factory;
    std::unique_ptr<MemoryKeyValueStore> m_defaults;
    std::unique_ptr<ProjectPlaybackSession> m_session;
    QList<QPair<QUuid, QUuid>> m_passes;
    ClipProject m_project; // three clips: 1-2, 3-4, 5-6 s
    // A project with the same media file, no clips and a random id. Tests use it both as "another
    // project" and as a fallback that has nothing to cut.
    ClipProject m_noClips;

    // The static_cast holds only because every player the session's controller owns comes from
    // m_factory, a FakeMediaPlayerFactory.
    FakeMediaPlayer* fake() const { return static_cast<FakeMediaPlayer*>(m_session->playback().player()); }
    PlaybackLoopController& playback() const { return m_session->playback(); }
    std::optional<SavedPlaybackSession> saved() const
    {
        // A missing key gives nullopt before decode is ever tried.
        const auto bytes = m_defaults->bytes(DefaultsKey::lastPlaybackSession);
        return bytes ? SavedPlaybackSession::decode(*bytes) : std::nullopt;
    }
    // When the first pass of the first clip (1-2 s), played from the start of a clock, ends.
    qint64 firstPassEnd() const
    {
        // Uses its own clock, factory, store and session, so measuring the pass end neither moves
        // m_clock nor writes m_defaults. Both clocks start fresh, so the same activation ends its
        // first pass at the same instant in the test.
        ManualPlaybackClock clock;
        FakeMediaPlayerFactory factory(&clock);
        MemoryKeyValueStore defaults;
        ProjectPlaybackSession session(defaults, factory, clock);
        session.activateClip(m_project.clips[0], m_project, true);
        // Steps 1 ms at a time up to a 5000 ms cap, so a pass that never ends returns 5000 instead
        // of hanging.
        while (session.playback().completedLoopsForSelection() == 0 && clock.nowMs() < 5000)
            clock.advance(1);
        return clock.nowMs();
    }
    void playToPassEnd()
    {
        // Waits for the count to change, not for a fixed value. It gives up after 5000 steps, so a
        // stalled controller fails the next check instead of looping forever.
        const qint64 before = playback().completedLoopsForSelection();
        for (int i = 0; i < 5000 && playback().completedLoopsForSelection() == before; ++i)
            m_clock->advance(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The bytes are not audio. The session only needs the path to exist;
        // aProjectWithoutItsMediaIsNeverActivated shows that a missing path is refused.
        QFile file(m_dir.filePath(QStringLiteral("media.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("media");
        m_media = file.fileName();

        // A fixed id, so stateSignature can be compared as a literal. The signature prints it in
        // upper case.
        m_project.id = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
        m_project.mediaFilePath = m_media;
        m_project.clips = { clipAt(1, 1, 2), clipAt(2, 3, 4), clipAt(3, 5, 6) };
        m_noClips.id = QUuid::createUuid();
        m_noClips.mediaFilePath = m_media;
    }

    void init()
    {
        m_clock = std::make_unique<ManualPlaybackClock>();
        m_factory = std::make_unique<FakeMediaPlayerFactory>(m_clock.get());
        m_defaults = std::make_unique<MemoryKeyValueStore>();
        // Built last, because the session takes references to the store, factory and clock made
        // just above.
        m_session = std::make_unique<ProjectPlaybackSession>(*m_defaults, *m_factory, *m_clock);
        m_passes.clear();
        m_session->setOnCompletedLoop([this](const QUuid& p, const QUuid& c) { m_passes.append({ p, c }); });
    }

    void cleanup()
    {
        // Destroyed before the factory and clock it refers to. m_defaults stays alive until the
        // next init() replaces it.
        m_session.reset();
        m_factory.reset();
        m_clock.reset();
    }

    void signatures()
    {
        // The fields are project id, selection, and two flags. The last flag stays true after
        // clear(), because the controller keeps its player.
        QCOMPARE(m_session->stateSignature(), QStringLiteral("|none|false|false"));
        QVERIFY(!m_session->hasActiveSession());
        m_session->activateClip(m_project.clips[1], m_project, false);
        QCOMPARE(m_session->stateSignature(),
            QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF|clip:00000000-0000-0000-0000-000000000002|true|true"));
        QVERIFY(m_session->hasActiveSession());
        m_session->activateFullVersion(m_project, false);
        QCOMPARE(m_session->stateSignature(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF|full|true|true"));
        m_session->clear();
        // The controller keeps its player; only the session forgets.
        QCOMPARE(m_session->stateSignature(), QStringLiteral("|none|false|true"));
        // Clearing also deletes the saved record, not just the in-memory selection.
        QVERIFY(!m_defaults->contains(DefaultsKey::lastPlaybackSession));
    }

    void activationSavesTheSelection()
    {
        m_session->activateClip(m_project.clips[0], m_project, true);
        QVERIFY(playback().isPlaying());
        QCOMPARE(m_session->selection(), Selection::clip(m_project.clips[0].id));
        QVERIFY(m_session->isVisible());
        const QByteArray bytes = *m_defaults->bytes(DefaultsKey::lastPlaybackSession);
        const QJsonObject record = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(record.value(QStringLiteral("projectID")).toString(), uuidText(m_project.id));
        // The selection is stored as an object keyed by its case. A clip carries its id under
        // "_0"; the full version carries an empty object.
        QCOMPARE(record.value(QStringLiteral("selection")).toObject(),
            (QJsonObject { { QStringLiteral("clip"),
                QJsonObject { { QStringLiteral("_0"), uuidText(m_project.clips[0].id) } } } }));

        m_session->activateFullVersion(m_project, false);
        const QJsonObject full = QJsonDocument::fromJson(*m_defaults->bytes(DefaultsKey::lastPlaybackSession)).object();
        QCOMPARE(full.value(QStringLiteral("selection")).toObject(),
            (QJsonObject { { QStringLiteral("fullVersion"), QJsonObject {} } }));
    }

    void aProjectWithoutItsMediaIsNeverActivated()
    {
        m_session->activateClip(m_project.clips[0], m_project, false);
        ClipProject gone = m_project;
        gone.mediaFilePath = m_dir.filePath(QStringLiteral("missing.mp3"));
        // A refused activation also drops the session that was already active and its saved
        // record, not just the new request.
        m_session->activateClip(gone.clips[1], gone, true);
        QVERIFY(!m_session->activeProjectID());
        QCOMPARE(m_session->selection(), Selection::none());
        QVERIFY(!m_session->isVisible());
        QVERIFY(!m_defaults->contains(DefaultsKey::lastPlaybackSession));
        QVERIFY(!playback().isPlaying());
    }

    void moves_data()
    {
        QTest::addColumn<int>("from"); // -1 full version, else clip index
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("to"); // -1 full version, else clip index
        // Order runs full version, then clips 0..2. So "previous" from the first clip lands on the
        // full version, and moving past either end is refused.
        QTest::newRow("next from full version") << -1 << true << true << 0;
        QTest::newRow("next from first") << 0 << true << true << 1;
        QTest::newRow("next at last") << 2 << true << false << 2;
        QTest::newRow("previous from second") << 1 << false << true << 0;
        QTest::newRow("previous from first") << 0 << false << true << -1;
        QTest::newRow("previous from full version") << -1 << false << false << -1;
    }
    void moves()
    {
        QFETCH(int, from);
        QFETCH(bool, next);
        QFETCH(bool, moved);
        QFETCH(int, to);
        if (from < 0)
            m_session->activateFullVersion(m_project, false);
        else
            m_session->activateClip(m_project.clips[from], m_project, false);
        // The can* query must agree with what the matching move* does.
        QCOMPARE(next ? m_session->canMoveNext(m_project) : m_session->canMovePrevious(m_project), moved);
        QCOMPARE(next ? m_session->moveNext(m_project) : m_session->movePrevious(m_project), moved);
        QCOMPARE(m_session->selection(), to < 0 ? Selection::fullVersion() : Selection::clip(m_project.clips[to].id));
        // A move plays what it lands on; a refused move changes nothing.
        QCOMPARE(playback().isPlaying(), moved);
        if (moved && to >= 0)
            QCOMPARE(fake()->seeks().back(), m_project.clips[to].startTime);
    }

    void movesWithAVanishedClipOrAnotherProject()
    {
        m_session->activateClip(m_project.clips[0], m_project, false);
        // The project passed in is not the active one, so the move is refused and the session
        // stays.
        QVERIFY(!m_session->moveNext(m_noClips));
        QVERIFY(!m_session->canMovePrevious(m_noClips));
        QVERIFY(m_session->activeProjectID());

        ClipProject changed = m_project;
        changed.clips.removeFirst();
        // The active clip is missing from this project's list. Asking only answers false, but
        // moveNext below clears the session.
        QVERIFY(!m_session->canMoveNext(changed));
        QVERIFY(m_session->activeProjectID()); // asking changes nothing
        QVERIFY(!m_session->moveNext(changed));
        QVERIFY(!m_session->activeProjectID());

        // Previous from the first clip without the media file stays put.
        m_session->activateClip(m_project.clips[0], m_project, false);
        ClipProject noMedia = m_project;
        noMedia.mediaFilePath.reset();
        // Previous from the first clip would land on the full version, which needs the media path,
        // so it is refused.
        QVERIFY(!m_session->canMovePrevious(noMedia));
        QVERIFY(!m_session->movePrevious(noMedia));
        QCOMPARE(m_session->selection(), Selection::clip(m_project.clips[0].id));
    }

    void playPause()
    {
        // No session, no fallback: nothing.
        m_session->togglePlayPause(std::nullopt);
        QVERIFY(!m_session->activeProjectID());

        // No session: the fallback's first clip, playing.
        m_session->togglePlayPause(m_project);
        QCOMPARE(m_session->selection(), Selection::clip(m_project.clips[0].id));
        QVERIFY(playback().isPlaying());
        // With a session active, the argument is not used to pick anything. The toggle pauses
        // m_project's clip even though m_noClips is passed.
        m_session->togglePlayPause(m_noClips);
        QVERIFY(!playback().isPlaying());
        m_session->togglePlayPause(std::nullopt);
        QVERIFY(playback().isPlaying());
        QCOMPARE(m_session->activeProjectID(), std::optional<QUuid>(m_project.id));

        // A fallback without clips plays its full version.
        m_session->clear();
        // With no session, a fallback without clips selects its full version and plays it.
        m_session->togglePlayPause(m_noClips);
        QCOMPARE(m_session->selection(), Selection::fullVersion());
        QCOMPARE(m_session->activeProjectID(), std::optional<QUuid>(m_noClips.id));
        QVERIFY(playback().isPlaying());
    }

    // Space around a pass's end, through the session's toggle, while the pass's record holds the
    // thread a while (as it does in a large library): a key pressed meanwhile waits its turn behind
    // that work, and comes before what the pass's end queued. Before the end the toggle pauses and
    // nothing plays again; at or after it (the bar shows Play there) it plays one whole pass, which
    // no restart queued at the end cuts into.
    void toggleAroundAPassEnd_data()
    {
        QTest::addColumn<int>("offsetMs");
        // 41 rows, from 200 ms before the pass end to 200 ms after it in 10 ms steps.
        for (int offset = -200; offset <= 200; offset += 10)
            QTest::addRow("%+d ms", offset) << offset;
    }
    void toggleAroundAPassEnd()
    {
        QFETCH(int, offsetMs);
        constexpr qint64 recordMs = 100;
        const qint64 end = firstPassEnd();
        // Replaces the recording hook, so the pass's end holds the clock busy for recordMs instead
        // of appending to m_passes.
        m_session->setOnCompletedLoop([this](const QUuid&, const QUuid&) { m_clock->busy(recordMs); });
        const ClipEntry& clip = m_project.clips[0];
        m_session->activateClip(clip, m_project, true);
        std::optional<qint64> pressedAt;
        bool played = false;
        // The press runs as a clock task at end + offset, so it is ordered against whatever the
        // pass end queued on the same clock.
        const auto press = m_clock->schedule(std::chrono::milliseconds(end + offsetMs), [&] {
            pressedAt = m_clock->nowMs();
            m_session->togglePlayPause(m_project);
            played = playback().isPlaying();
        });
        // Advances up to 1000 ms past the end; QVERIFY(pressedAt) then fails if the task never
        // ran.
        while (!pressedAt && m_clock->nowMs() < end + 1000)
            m_clock->advance(1);
        QVERIFY(pressedAt);
        // A press before the end pauses a pass that never completes. A press at or after it sees
        // one completed pass and starts another.
        QCOMPARE(played, offsetMs >= 0);
        QCOMPARE(playback().completedLoopsForSelection(), offsetMs >= 0 ? 1 : 0);

        if (!played) {
            // Nothing plays for the next 3 s, and the controls say so.
            for (int ms = 0; ms < 3000; ++ms) {
                m_clock->advance(1);
                QVERIFY2(!fake()->isPlaying(), qPrintable(QStringLiteral("playing %1 ms after").arg(ms + 1)));
                QVERIFY(!playback().isPlaying());
                QVERIFY(!playback().isWaitingBetweenLoops());
            }
            QCOMPARE(playback().completedLoopsForSelection(), 0);
            // No task is left queued, so nothing can resume playback after the 3 s checked above.
            QCOMPARE(m_clock->pendingTaskCount(), 0);
            return;
        }
        // One whole pass from the clip's start: playing all along, never back to the start.
        QCOMPARE(fake()->position(), clip.startTime);
        double last = fake()->position();
        while (playback().completedLoopsForSelection() == 1 && m_clock->nowMs() < *pressedAt + 3000) {
            QVERIFY(playback().isPlaying());
            QVERIFY(!playback().isWaitingBetweenLoops());
            m_clock->advance(1);
            // Position must never decrease during the pass; any jump back means a restart queued
            // at the pass end cut in.
            QVERIFY2(fake()->position() >= last,
                qPrintable(QStringLiteral("restarted %1 ms into the pass").arg(m_clock->nowMs() - *pressedAt)));
            last = fake()->position();
        }
        QCOMPARE(playback().completedLoopsForSelection(), 2);
        // The second pass ends as far after the press as the first pass took from time zero, plus
        // the 100 ms the hook held at the first pass end.
        QCOMPARE(m_clock->nowMs() - *pressedAt, end + recordMs);
    }

    void replay()
    {
        m_session->activateFullVersion(m_project, false);
        // Moves away from the start, so the seek to 0.0 checked below must come from the replay.
        m_session->playback().seek(7);
        m_session->replayActiveSelection(m_project);
        QCOMPARE(fake()->seeks().back(), 0.0);
        QVERIFY(playback().isPlaying());

        m_session->activateClip(m_project.clips[1], m_project, true);
        playToPassEnd();
        // 1000 ms between the passes lets the controller's wait end and the second pass run.
        m_clock->advance(1000);
        playToPassEnd();
        QCOMPARE(playback().completedLoopsForSelection(), 2);
        const QByteArray before = *m_defaults->bytes(DefaultsKey::lastPlaybackSession);
        m_session->replayActiveSelection(m_project);
        // Replay resets the completed count to 0 but does not rewrite the saved record, as the
        // comparison with `before` shows.
        QCOMPARE(playback().completedLoopsForSelection(), 0);
        playToPassEnd();
        QCOMPARE(playback().completedLoopsForSelection(), 1);
        m_clock->advance(2000);
        // 2000 ms after the replayed pass, playback is no longer running.
        QVERIFY(!playback().isPlaying());
        QCOMPARE(*m_defaults->bytes(DefaultsKey::lastPlaybackSession), before);

        // Another project, or nothing selected: nothing happens.
        m_session->replayActiveSelection(m_noClips);
        QVERIFY(!playback().isPlaying());
    }

    void passesAreReportedWithTheProject()
    {
        m_session->activateClip(m_project.clips[2], m_project, true);
        playToPassEnd();
        QCOMPARE(m_passes.size(), 1);
        QCOMPARE(m_passes.first().first, m_project.id);
        QCOMPARE(m_passes.first().second, m_project.clips[2].id);

        // Cleared in between: the controller's pass reports nothing.
        m_session->clear();
        // The controller still plays and counts passes after clear(); only the session's report to
        // the hook stops, so m_passes stays at 1.
        playback().play();
        playToPassEnd();
        QCOMPARE(playback().completedLoopsForSelection(), 2);
        QCOMPARE(m_passes.size(), 1);
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("keyKept");
        const QString project = uuidText(m_project.id);
        // Written lower case and without braces, unlike uuidText, to show the reader accepts both
        // forms.
        const QString clip = m_project.clips[1].id.toString(QUuid::WithoutBraces); // lower case is read too
        QTest::newRow("clip")
            << QStringLiteral(R"({"selection":{"clip":{"_0":"%1"}},"projectID":"%2"})").arg(clip, project).toUtf8()
            << true << true;
        QTest::newRow("full version")
            << QStringLiteral(R"({ "projectID" : "%1", "selection" : { "fullVersion" : {} } })").arg(project).toUtf8()
            << true << true;
        QTest::newRow("deleted project") << QStringLiteral(R"({"projectID":"%1","selection":{"fullVersion":{}}})")
                                                .arg(uuidText(QUuid::createUuid()))
                                                .toUtf8()
                                         << false << false;
        QTest::newRow("deleted clip") << QStringLiteral(R"({"projectID":"%1","selection":{"clip":{"_0":"%2"}}})")
                                             .arg(project, uuidText(QUuid::createUuid()))
                                             .toUtf8()
                                      << false << false;
        // This row and each one after it is rejected, and the stored key is deleted rather than
        // left to fail again.
        QTest::newRow("not JSON") << QByteArray("{\"projectID\":") << false << false;
        QTest::newRow("two cases") << QStringLiteral(
            R"({"projectID":"%1","selection":{"fullVersion":{},"clip":{"_0":"%2"}}})")
                                          .arg(project, clip)
                                          .toUtf8()
                                   << false << false;
        QTest::newRow("clip without id")
            << QStringLiteral(R"({"projectID":"%1","selection":{"clip":{}}})").arg(project).toUtf8() << false << false;
        QTest::newRow("unknown case")
            << QStringLiteral(R"({"projectID":"%1","selection":{"none":{}}})").arg(project).toUtf8() << false << false;
        QTest::newRow("bad project id") << QByteArray(R"({"projectID":"nope","selection":{"fullVersion":{}}})") << false
                                        << false;
    }
    void restore()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, active);
        QFETCH(bool, keyKept);
        m_defaults->setValue(DefaultsKey::lastPlaybackSession, stored);
        // m_noClips comes first, so the record's projectID has to pick m_project out of the list.
        m_session->restoreLastPlayback({ m_noClips, m_project });
        QCOMPARE(m_session->hasActiveSession(), active);
        QCOMPARE(m_defaults->contains(DefaultsKey::lastPlaybackSession), keyKept);
        QVERIFY(!playback().isPlaying()); // restoring never plays
        if (keyKept) // and does not write the record again
            QCOMPARE(*m_defaults->bytes(DefaultsKey::lastPlaybackSession), stored);
        if (m_session->selection().kind == Selection::Kind::clip) {
            QCOMPARE(m_session->selection(), Selection::clip(m_project.clips[1].id));
            // A restored clip is positioned at its start: clip 2 runs 3-4 s, so 3.0.
            QCOMPARE(playback().currentTime(), 3.0);
        }
    }

    void restoreLeavesOthersAlone()
    {
        // Text instead of data: nothing to restore, the value stays.
        m_defaults->setValue(DefaultsKey::lastPlaybackSession, QStringLiteral("{}"));
        m_session->restoreLastPlayback({ m_project });
        QVERIFY(!m_session->activeProjectID());
        QVERIFY(m_defaults->contains(DefaultsKey::lastPlaybackSession));

        // An active session is not replaced.
        m_session->activateClip(m_project.clips[2], m_project, true);
        m_defaults->setValue(DefaultsKey::lastPlaybackSession,
            SavedPlaybackSession { m_project.id, { SavedPlaybackSelection::Kind::fullVersion, {} } }.encode());
        // The stored record names the full version, but the active clip and its playback win.
        m_session->restoreLastPlayback({ m_project });
        QCOMPARE(m_session->selection(), Selection::clip(m_project.clips[2].id));
        QVERIFY(playback().isPlaying());
    }

    void reapplyingAChangedProject()
    {
        m_session->activateClip(m_project.clips[1], m_project, true);
        // Only the speed changed: applied at once while playing.
        ClipProject faster = m_project;
        faster.settings.playbackRate = 1.25;
        // Only the rate differs here, and the new rate reaches the fake player while playing
        // continues.
        m_session->configureIfActive(faster);
        QCOMPARE(fake()->rate(), 1.25);
        QVERIFY(playback().isPlaying());

        // Waiting between passes, the store records the pass (count changes, times do not).
        playToPassEnd();
        // 200 ms after the pass end the controller is in its wait between passes.
        m_clock->advance(200);
        QVERIFY(playback().isWaitingBetweenLoops());
        ClipProject counted = faster;
        counted.clips[1].loopCount += 1;
        m_session->configureIfActive(counted);
        QVERIFY(playback().isWaitingBetweenLoops());
        // While waiting, the position stays at the clip's end, 4.0 s, and the new loopCount does
        // not restart or reset anything.
        QCOMPARE(playback().currentTime(), 4.0);
        QCOMPARE(playback().completedLoopsForSelection(), 1);
        // 200 + 800 ms after the pass end, the wait is over and playing resumes.
        m_clock->advance(800);
        QVERIFY(playback().isPlaying());

        // Changed clip times reach the controller.
        ClipProject retimed = counted;
        retimed.clips[1].endTime = 4.5;
        m_session->configureIfActive(retimed);
        // The controller's selected clip takes the new end time, 4.5 s instead of 4.0.
        QCOMPARE(playback().selectedClip()->endTime, 4.5);

        // Another project: nothing. The clip deleted: cleared. No project: cleared.
        m_session->configureIfActive(m_noClips);
        QVERIFY(m_session->activeProjectID());
        ClipProject deleted = retimed;
        deleted.clips.removeAt(1);
        // The active clip is gone from the list, so the session is cleared and playback stops.
        m_session->configureIfActive(deleted);
        QVERIFY(!m_session->activeProjectID());
        QVERIFY(!playback().isPlaying());

        m_session->activateFullVersion(m_project, false);
        // nullopt clears the session and also deletes the saved record.
        m_session->configureIfActive(std::nullopt);
        QVERIFY(!m_session->activeProjectID());
        QVERIFY(!m_defaults->contains(DefaultsKey::lastPlaybackSession));
    }

    void selectionQueries()
    {
        // Each query is scoped by project id, so a selection in m_project answers nothing for
        // m_noClips.
        QVERIFY(!m_session->selectedClipID(m_project.id));
        m_session->activateClip(m_project.clips[0], m_project, false);
        QCOMPARE(m_session->selectedClipID(m_project.id), std::optional<QUuid>(m_project.clips[0].id));
        QVERIFY(!m_session->selectedClipID(m_noClips.id));
        QVERIFY(!m_session->isFullVersionSelected(m_project.id));
        m_session->activateFullVersion(m_project, false);
        QVERIFY(m_session->isFullVersionSelected(m_project.id));
        QVERIFY(!m_session->isFullVersionSelected(m_noClips.id));
        QVERIFY(!m_session->selectedClipID(m_project.id));
    }

    void theSelectionSurvivesARestart()
    {
        const QString ini = m_dir.filePath(QStringLiteral("defaults.ini"));
        {
            // A file-backed store. The inner scope destroys this store and session before the
            // second store reads the same file.
            auto defaults = SettingsKeyValueStore::atPath(ini);
            ProjectPlaybackSession session(*defaults, *m_factory, *m_clock);
            session.activateClip(m_project.clips[2], m_project, true);
        }
        auto defaults = SettingsKeyValueStore::atPath(ini);
        ProjectPlaybackSession session(*defaults, *m_factory, *m_clock);
        session.restoreLastPlayback({ m_project });
        QCOMPARE(session.selection(), Selection::clip(m_project.clips[2].id));
        QVERIFY(session.isVisible());
        QVERIFY(!session.playback().isPlaying());
        // Restored without playing, positioned at the third clip's start, 5.0 s.
        QCOMPARE(session.playback().currentTime(), 5.0);
    }
};

// No GUI is needed: the media player and clock are fakes.
QTEST_GUILESS_MAIN(TestProjectPlaybackSession)
#include "tst_project_playback_session.moc"
