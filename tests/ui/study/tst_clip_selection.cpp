/*
 * Checks ClipSelection, which keeps the chosen clip as a string, against a ProjectPlaybackSession
 * on null-output mpv players. The string can be a clip UUID, fullVersionID or anything else.
 * initTestCase writes an eight-second tone and a project with three one-second clips at 1, 3 and 5
 * s. init gives each test a fresh session, and cleanup drops it. The tests cover how the record is
 * read, how moving the selection starts playback, how syncPlayback copies the session's choice
 * back, how requests apply, and what the playback signature holds.
 */
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "support/KeyValueStore.h"
#include "support/Uuid.h"
#include "support/WavGenerator.h"
#include "ui/study/ClipSelection.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

namespace {

// Each call makes a new random id, so equal indices never make equal clips; the text is "line n".
ClipEntry clip(int n, double start, double end)
{
    ClipEntry c;
    c.id = QUuid::createUuid();
    c.index = n;
    c.startTime = start;
    c.endTime = end;
    c.text = QStringLiteral("line %1").arg(n);
    return c;
}

} // namespace

// The study screen's selection record and its rules, against a real session on libmpv.
class TestClipSelection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav;
    ClipProject m_project; // three clips, media present
    std::unique_ptr<MemoryKeyValueStore> m_defaults;
    std::unique_ptr<MpvMediaPlayerFactory> m_players;
    // Declared last, so it goes before the defaults and factory it refers to; init replaces those
    // only after cleanup has dropped the session.
    std::unique_ptr<ProjectPlaybackSession> m_session;

    // A copy whose media path names a file never written to the temporary directory, so the
    // project has no playable media.
    ClipProject withoutMedia() const
    {
        ClipProject p = m_project;
        p.mediaFilePath = m_dir.filePath(QStringLiteral("missing.wav"));
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Eight seconds covers the last clip, which ends at 6 s.
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("media.wav"), 8.0);
        QVERIFY(!m_wav.isEmpty());
        m_project.id = QUuid::createUuid();
        m_project.mediaFilePath = m_wav;
        m_project.clips = { clip(1, 1, 2), clip(2, 3, 4), clip(3, 5, 6) };
    }

    void init()
    {
        m_defaults = std::make_unique<MemoryKeyValueStore>();
        m_players = std::make_unique<MpvMediaPlayerFactory>(
            MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
        m_session = std::make_unique<ProjectPlaybackSession>(*m_defaults, *m_players, DelayScheduler::system());
    }

    void cleanup() { m_session.reset(); }

    void readersOfTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("hasMedia");
        // A record of "#n" means the id of clip n. Position 0 is the full version, and positions
        // 1–3 are the clips.
        QTest::addColumn<int>("selectedIndex"); // -1: none
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("canPrevious");
        QTest::addColumn<bool>("canNext");
        // An empty record reads as the first clip; with media, previous is allowed because it
        // leads to the full version.
        QTest::newRow("empty record: first clip") << QString() << true << 0 << 1 << true << true;
        // Without media there is no full version before the first clip, so previous is refused.
        QTest::newRow("first clip without media") << QStringLiteral("#0") << false << 0 << 1 << false << true;
        QTest::newRow("middle clip") << QStringLiteral("#1") << true << 1 << 2 << true << true;
        QTest::newRow("last clip") << QStringLiteral("#2") << true << 2 << 3 << true << false;
        QTest::newRow("full version") << ClipSelection::fullVersionID << true << -1 << 0 << false << true;
        // An unknown UUID and a non-UUID string both fall back to the first clip.
        QTest::newRow("removed clip reads as first") << uuidText(QUuid::createUuid()) << true << 0 << 1 << true << true;
        QTest::newRow("not a uuid") << QStringLiteral("garbage") << true << 0 << 1 << true << true;
    }

    void readersOfTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(bool, hasMedia);
        QFETCH(int, selectedIndex);
        QFETCH(int, position);
        QFETCH(bool, canPrevious);
        QFETCH(bool, canNext);
        const ClipProject project = hasMedia ? m_project : withoutMedia();
        ClipSelection selection;
        selection.selectedClipIDString
            = record.startsWith(QLatin1Char('#')) ? uuidText(project.clips[record.mid(1).toInt()].id) : record;
        const auto selected = selection.selectedClip(project);
        // Maps the chosen entry back to its index by equality, or to -1 when nothing is chosen.
        QCOMPARE(selected ? int(project.clips.indexOf(*selected)) : -1, selectedIndex);
        QCOMPARE(selection.selectedClipPosition(project), position);
        QCOMPARE(selection.canMovePrevious(project), canPrevious);
        QCOMPARE(selection.canMoveNext(project), canNext);
    }

    // Even the full version cannot step to a first clip that does not exist; the failed move
    // leaves the session hidden.
    void aProjectWithoutClipsHasNothingToSelect()
    {
        ClipProject empty = m_project;
        empty.clips.clear();
        ClipSelection selection;
        QVERIFY(!selection.selectedClip(empty));
        QVERIFY(!selection.canMoveNext(empty));
        selection.selectedClipIDString = ClipSelection::fullVersionID;
        QVERIFY(!selection.canMoveNext(empty));
        QVERIFY(!selection.moveSelection(ClipNavigationDirection::next, empty, *m_session));
        QVERIFY(!m_session->isVisible());
    }

    void movingPlaysTheNewChoice()
    {
        ClipSelection selection;
        selection.selectedClipIDString = uuidText(m_project.clips[0].id);
        // Previous from the first clip with media plays the full version.
        QVERIFY(selection.moveSelection(ClipNavigationDirection::previous, m_project, *m_session));
        QVERIFY(selection.isFullVersionSelected());
        QVERIFY(m_session->isFullVersionSelected(m_project.id));
        QVERIFY(m_session->playback().isPlaying());
        QVERIFY(!selection.moveSelection(ClipNavigationDirection::previous, m_project, *m_session));
        // Next from the full version plays the first clip from its start.
        QVERIFY(selection.moveSelection(ClipNavigationDirection::next, m_project, *m_session));
        QCOMPARE(m_session->selectedClipID(m_project.id), m_project.clips[0].id);
        // Exact comparison: moving seeks to the clip's startTime, which is 1.0 for clip 0.
        QCOMPARE(m_session->playback().currentTime(), 1.0);
        QVERIFY(selection.moveSelection(ClipNavigationDirection::next, m_project, *m_session));
        QVERIFY(selection.moveSelection(ClipNavigationDirection::next, m_project, *m_session));
        QCOMPARE(selection.selectedClipIDString, uuidText(m_project.clips[2].id));
        // Past the last clip: nothing changes.
        const QString signature = m_session->stateSignature();
        QVERIFY(!selection.moveSelection(ClipNavigationDirection::next, m_project, *m_session));
        QCOMPARE(selection.selectedClipIDString, uuidText(m_project.clips[2].id));
        QCOMPARE(m_session->stateSignature(), signature);
        // With no project at all, nothing can move.
        QVERIFY(!selection.moveSelection(ClipNavigationDirection::next, std::nullopt, *m_session));
    }

    void withoutMediaPreviousStopsAndNextClearsTheSession()
    {
        const ClipProject project = withoutMedia();
        ClipSelection selection;
        selection.selectedClipIDString = uuidText(project.clips[0].id);
        // Without media, previous from the first clip is refused. Next still moves the record to
        // clip 1, but the session is left not visible.
        QVERIFY(!selection.moveSelection(ClipNavigationDirection::previous, project, *m_session));
        QVERIFY(selection.moveSelection(ClipNavigationDirection::next, project, *m_session));
        QCOMPARE(selection.selectedClipIDString, uuidText(project.clips[1].id));
        QVERIFY(!m_session->isVisible());
    }

    void syncCopiesOnlyWhatTheSessionPlaysHere()
    {
        ClipProject other = m_project;
        other.id = QUuid::createUuid();
        // other shares m_project's clip ids but has a new project id, so only the project id
        // separates the two.
        m_session->activateClip(other.clips[1], other, true);

        // Another project plays: the first clip is marked, nothing starts.
        ClipSelection selection;
        selection.syncPlayback(m_project, *m_session);
        // With another project playing, the record falls to this project's first clip and the
        // session keeps playing other.
        QCOMPARE(selection.selectedClipIDString, uuidText(m_project.clips[0].id));
        QCOMPARE(m_session->activeProjectID(), other.id);

        // This project plays clip 3: the record follows.
        m_session->activateClip(m_project.clips[2], m_project, false);
        selection.syncPlayback(m_project, *m_session);
        QCOMPARE(selection.selectedClipIDString, uuidText(m_project.clips[2].id));
        m_session->activateFullVersion(m_project, false);
        selection.syncPlayback(m_project, *m_session);
        QVERIFY(selection.isFullVersionSelected());

        // A cleared session leaves the record as it was.
        m_session->clear();
        selection.syncPlayback(m_project, *m_session);
        QVERIFY(selection.isFullVersionSelected());
    }

    void aClipRequestActivatesUnlessAlreadyPlaying()
    {
        ClipSelection selection;
        // A request for another project or a clip that is gone does nothing.
        selection.applyClipSelectionRequest(
            ProjectClipSelectionRequest(QUuid::createUuid(), m_project.clips[1].id), m_project, *m_session);
        selection.applyClipSelectionRequest(
            ProjectClipSelectionRequest(m_project.id, QUuid::createUuid()), m_project, *m_session);
        // Neither request changed the record or showed the session.
        QVERIFY(selection.selectedClipIDString.isEmpty());
        QVERIFY(!m_session->isVisible());

        selection.applyClipSelectionRequest(
            ProjectClipSelectionRequest(m_project.id, m_project.clips[1].id), m_project, *m_session);
        QCOMPARE(selection.selectedClipIDString, uuidText(m_project.clips[1].id));
        QVERIFY(m_session->playback().isPlaying());

        // The same clip again: the session is left alone (no seek back to the start).
        m_session->playback().seek(3.5);
        selection.applyClipSelectionRequest(
            ProjectClipSelectionRequest(m_project.id, m_project.clips[1].id), m_project, *m_session);
        QCOMPARE(m_session->playback().currentTime(), 3.5);
    }

    void playbackSignatureFollowsWhatTheSessionNeeds()
    {
        ClipSelection selection;
        selection.selectedClipIDString = uuidText(m_project.clips[0].id);
        const QString id = uuidText(m_project.clips[0].id);
        // Fields joined by '|': media path, playback rate, a flag, the record, the chosen clip's
        // id, its start and its end. For clip 0 this gives wav|1.0|true|id|id|1.0|2.0.
        QCOMPARE(selection.playbackSignature(m_project),
            m_wav + QStringLiteral("|1.0|true|") + id + QLatin1Char('|') + id + QStringLiteral("|1.0|2.0"));
        ClipProject changed = m_project;
        changed.settings.playbackRate = 0.75;
        changed.settings.loopDifficultOnly = true;
        // With rate 0.75 and loopDifficultOnly on, the middle reads |0.75|true|.
        QVERIFY(selection.playbackSignature(changed).contains(QStringLiteral("|0.75|true|")));
        selection.selectedClipIDString = ClipSelection::fullVersionID;
        // With the full version chosen, the clip id field is empty and both times are 0.0.
        QVERIFY(selection.playbackSignature(m_project).endsWith(QStringLiteral("|__full_version__||0.0|0.0")));
    }
};

// No widgets are created, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestClipSelection)
#include "tst_clip_selection.moc"
