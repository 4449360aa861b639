// Real changes of projects whose caption clips are cut by clips made by hand, and editor saves that
// move lines at real (millisecond, odd-hundredth) times: each is a record of the journal, the start
// takes it, and what it loads is the list in memory and the fold at quit, bit for bit.
#include "StoreTestKit.h"

#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionParser.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "support/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace lumaro;
using storetest::Fixture;

namespace {

using Segments = QList<CaptionDraftSegment>;

QString srtTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QChar(u'0'))
        .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

// `lines` lines 2.5 s apart and 1.2 s long, at times off any grid: to the millisecond, or in
// hundredths that are not a tenth.
QByteArray srt(int lines, bool milliseconds)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        const qint64 start
            = qint64(i) * 2500 + 500 + (milliseconds ? (i * 37) % 1000 : ((i * 7) % 90 + 1) * 10 + 10 * (i % 3 == 0));
        text += QStringLiteral("%1\n%2 --> %3\nLine %4 of the evening news\n\n")
                    .arg(i + 1)
                    .arg(srtTime(start), srtTime(start + 1200))
                    .arg(i)
                    .toUtf8();
    }
    return text;
}

struct MixedProject {
    Fixture f;
    QUuid id;

    // A project of `lines` caption lines with a clip made by hand after every `handEvery`th (none for
    // 0), each with a note, as a learner makes them.
    MixedProject(int lines, int handEvery, bool milliseconds = true)
    {
        ProjectStore& store = f.open();
        id = store.createProject(QStringLiteral("Mixed"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("talk.srt"), srt(lines, milliseconds)), id);
        store.waitForImports();
        const ClipProject p = f.settled(id);
        QCOMPARE_EQ(p.clips.size(), lines);
        if (handEvery > 0) {
            store.waitForPendingSaves();
            f.store.reset();
            // Written straight into the list: a store adding them one by one takes a while.
            ProjectStorage storage(f.home.root());
            QList<ClipProject> projects = storage.loadProjects();
            ClipProject& project = projects[0];
            QList<ClipEntry> clips;
            for (qsizetype c = 0; c < project.clips.size(); ++c) {
                clips.append(project.clips.at(c));
                if (c % handEvery != handEvery - 1)
                    continue;
                ClipEntry hand = project.clips.at(c);
                hand.id = QUuid::createUuid();
                hand.captionType.reset();
                hand.text = QStringLiteral("By hand %1").arg(c);
                hand.note = QStringLiteral("mine");
                hand.startTime = std::round(project.clips.at(c).startTime * 100 + 37) / 100;
                hand.endTime = hand.startTime + 0.8;
                clips.append(hand);
            }
            for (qsizetype c = 0; c < clips.size(); ++c)
                clips[c].index = c + 1;
            project.clips = ClipList(std::move(clips));
            storage.saveProjects(projects);
            f.open();
            f.settled(id);
        }
    }

    ProjectStore& store() { return *f.store; }
    const ClipProject project() { return *f.store->project(id); }
    QString projectsFile() const { return f.home.root() + QStringLiteral("/projects.json"); }
    QString journal() const { return f.home.root() + u'/' + projectsjournal::kFileName; }

    // The draft the editor opens on the project's caption file.
    Segments draft()
    {
        const ClipProject p = project();
        return ClipRebuild::takingClipsOfLines(
            CaptionDraftFactory::segmentsFromCaptionContent(
                QString::fromUtf8(TempStorageRoot::readFile(*p.captionFilePath)), *p.captionFileType),
            p.clips);
    }

    // The caption editor's save of `segments`, a draft of the project's lines.
    void save(const Segments& segments, const QList<QUuid>& draftClips)
    {
        ClipDraftLines record { draftClips, {} };
        for (const CaptionDraftSegment& s : segments)
            record.lines.append({ s.clips, *s.startTime, s.endTime });
        store().replaceCaptionContent(
            CaptionSerializer::serializeLRC(segments, false), CaptionFileType::lrc, id, record);
        store().waitForPendingSaves();
    }

    // A line put in after the first and every later one moved by `move` hundredths, or (`move`
    // below 0) the second line deleted and every later one moved.
    void saveMoving(qint64 move)
    {
        Segments segments = draft();
        QList<QUuid> draftClips;
        for (const CaptionDraftSegment& s : std::as_const(segments))
            draftClips.append(s.clips);
        if (move > 0) {
            const double at = *segments[0].endTime + 0.05;
            segments.insert(1, { QUuid::createUuid(), 2, QStringLiteral("Put in"), at, at + 0.1 });
        } else {
            segments.removeAt(1);
        }
        for (qsizetype i = move > 0 ? 2 : 1; i < segments.size(); ++i) {
            segments[i].startTime = *segments[i].startTime + double(move) / 100;
            if (segments[i].endTime)
                segments[i].endTime = *segments[i].endTime + double(move) / 100;
        }
        for (qsizetype i = 0; i < segments.size(); ++i)
            segments[i].index = i + 1;
        save(segments, draftClips);
    }

    // What a start after a kill now loads is the list in memory, and it says nothing is lost.
    void startTakesEveryRecord(const char* what)
    {
        store().waitForPendingSaves();
        bool lost = false;
        const QList<ClipProject> loaded = ProjectStorage(f.home.root()).loadProjects(nullptr, &lost);
        QVERIFY2(!lost, what);
        QVERIFY2(asStored(loaded) == asStored(store().projects()), what);
    }

    // The text of projects.json for `projects`: the store keeps its dates to the millisecond, the
    // file to the second.
    QByteArray asStored(const QList<ClipProject>& projects) const
    {
        const ProjectStorage storage(f.home.root());
        QList<ClipProject> stored;
        for (const ClipProject& p : projects)
            stored.append(storage.storedProject(p));
        return ProjectStorage::encodeStoredProjects(stored);
    }
};

} // namespace

class TestJournalRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Every library is large enough for records here.
        ProjectsFileWriter::setLeastJournalledFileBytes(0);
    }
    void cleanup() { ProjectsFileWriter::setLeastJournalledFileBytes(qint64(8) << 20); }

    // A change of a project whose clips made by hand cut its caption clips into short runs is one
    // record the start takes, of a size that follows the change.
    void changesOfMixedProjectsAreRecordsTheStartTakes_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("handEvery");
        QTest::addColumn<QString>("change");
        const QStringList changes { QStringLiteral("remove subtitles"), QStringLiteral("remove media"),
            QStringLiteral("moved save"), QStringLiteral("merge"), QStringLiteral("split"), QStringLiteral("delete") };
        for (const auto& [lines, handEvery] : { std::pair { 3000, 2 }, { 3000, 5 }, { 3000, 20 }, { 20000, 20 } })
            for (const QString& change : changes)
                QTest::addRow("%d lines, 1 in %d by hand: %s", lines, handEvery, qPrintable(change))
                    << lines << handEvery << change;
    }
    void changesOfMixedProjectsAreRecordsTheStartTakes()
    {
        QFETCH(int, lines);
        QFETCH(int, handEvery);
        QFETCH(QString, change);
        MixedProject m(lines, handEvery);
        ProjectStore& store = m.store();
        if (change == u"moved save") {
            // The first save makes hundredths of every time: the file takes it whole.
            m.save(m.draft(), {});
        }
        store.waitForPendingSaves();
        const QByteArray file = TempStorageRoot::readFile(m.projectsFile());
        const qint64 journalBefore = QFileInfo(m.journal()).size();
        const ClipProject before = m.project();
        const qsizetype middle = before.clips.size() / 2;
        const QUuid middleClip = before.clips.at(middle).id;
        if (change == u"remove subtitles") {
            store.removeCaption(m.id);
            QCOMPARE(m.project().clips.size(), before.clips.size() / (handEvery + 1));
        } else if (change == u"remove media") {
            store.removeMedia(m.id);
        } else if (change == u"moved save") {
            m.saveMoving(37);
        } else if (change == u"merge") {
            store.mergeClipWithNext(middleClip, m.id);
        } else if (change == u"split") {
            store.splitClip(middleClip, m.id);
        } else {
            store.deleteClip(middleClip, m.id);
        }
        store.waitForPendingSaves();
        QVERIFY(!store.lastError());
        QVERIFY(!(m.project() == before));
        // A record, not a whole write; its size follows what changed.
        QCOMPARE(TempStorageRoot::readFile(m.projectsFile()), file);
        const qint64 record = QFileInfo(m.journal()).size() - std::max<qint64>(0, journalBefore);
        QVERIFY2(record > 0 && record < 40 * (before.clips.size() / (handEvery + 1)) + 4096,
            qPrintable(QString::number(record)));
        m.startTakesEveryRecord("after the change");

        // Passes after it find their clips.
        const ClipProject after = m.project();
        for (const qsizetype c : { qsizetype(0), after.clips.size() / 3, after.clips.size() - 1 })
            store.recordLumaro(after.clips.at(c).id, m.id);
        m.startTakesEveryRecord("after passes");

        // The fold at quit writes what the start loaded.
        const QList<ClipProject> memory = store.projects();
        m.f.store.reset();
        QVERIFY(!QFileInfo::exists(m.journal()));
        QVERIFY(m.asStored(ProjectStorage(m.f.home.root()).loadProjects()) == m.asStored(memory));
    }

    // Random edits of a project of 20,000 lines timed to the millisecond, with a clip made by hand after
    // every 20th: after each, a start after a kill loads the list in memory.
    void randomEditsOfAMixedProjectEachReplay()
    {
        MixedProject m(20000, 20);
        ProjectStore& store = m.store();
        m.save(m.draft(), {});
        QRandomGenerator random(78);
        for (int edit = 0; edit < 24; ++edit) {
            m.f.clock.advance(1000);
            const ClipProject p = m.project();
            const ClipEntry& clip = p.clips.at(random.bounded(int(p.clips.size() - 2)));
            const char* kinds[] = { "merge", "split", "delete", "note", "pass", "moved save", "deleted line", "add" };
            const char* kind = kinds[random.bounded(8)];
            if (qstrcmp(kind, "merge") == 0)
                store.mergeClipWithNext(clip.id, m.id);
            else if (qstrcmp(kind, "split") == 0)
                store.splitClip(clip.id, m.id);
            else if (qstrcmp(kind, "delete") == 0)
                store.deleteClip(clip.id, m.id);
            else if (qstrcmp(kind, "note") == 0)
                store.updateClip(clip.id, m.id, clip.startTime, clip.endTime, clip.text, clip.translation,
                    QStringLiteral("note %1").arg(edit), clip.status);
            else if (qstrcmp(kind, "pass") == 0)
                store.recordLumaro(clip.id, m.id);
            else if (qstrcmp(kind, "add") == 0)
                store.addManualClip(m.id, clip.startTime + 0.13, clip.startTime + 0.71, QStringLiteral("added"), {}, {},
                    ClipStatus::new_);
            else
                m.saveMoving(qstrcmp(kind, "moved save") == 0 ? 1 + random.bounded(200) : -1 - random.bounded(200));
            store.waitForPendingSaves();
            QVERIFY2(!store.lastError(), kind);
            m.startTakesEveryRecord(kind);
        }
        m.f.clock.advance(1000);
        store.removeCaption(m.id);
        m.startTakesEveryRecord("remove subtitles");
    }

    // Editor saves that put a line in or delete one move every later line by the same hundredths;
    // whatever the times, each such save after the first is a small record, and the start gives the
    // times the save gave, bit for bit.
    void movesAtRealTimesReplayExactly_data()
    {
        QTest::addColumn<bool>("milliseconds");
        QTest::addColumn<qint64>("move");
        for (const bool ms : { true, false })
            for (const qint64 move : { 1, 7, 10, 12, 33, 137, 200 })
                QTest::addRow("%s, %lld hundredths", ms ? "milliseconds" : "odd hundredths", qlonglong(move))
                    << ms << move;
    }
    void movesAtRealTimesReplayExactly()
    {
        QFETCH(bool, milliseconds);
        QFETCH(qint64, move);
        MixedProject m(3000, 20, milliseconds);
        m.save(m.draft(), {});
        for (const qint64 step : { move, -move, move }) {
            const QByteArray file = TempStorageRoot::readFile(m.projectsFile());
            const qint64 journalBefore = QFileInfo(m.journal()).size();
            m.saveMoving(step);
            QVERIFY(!m.store().lastError());
            QCOMPARE(TempStorageRoot::readFile(m.projectsFile()), file);
            QVERIFY2(QFileInfo(m.journal()).size() - std::max<qint64>(0, journalBefore) < 16 * 1024,
                qPrintable(QString::number(QFileInfo(m.journal()).size())));
            m.startTakesEveryRecord("after a moving save");
        }
        const QList<ClipProject> memory = m.store().projects();
        m.f.store.reset();
        QVERIFY(m.asStored(ProjectStorage(m.f.home.root()).loadProjects()) == m.asStored(memory));
    }

    // A record the start can't take ends what it applies, and the learner is told that changes
    // after the last one it took are lost.
    void aStartThatDropsARecordSaysSo()
    {
        MixedProject m(40, 0);
        // Nothing of the import's is left to write.
        QTRY_VERIFY(!QFileInfo::exists(m.journal()) || !TempStorageRoot::readFile(m.journal()).contains("intent"));
        m.store().waitForPendingSaves();
        const ClipProject p = m.project();
        for (int i = 0; i < 3; ++i) {
            m.f.clock.advance(1000);
            m.store().recordLumaro(p.clips.at(i).id, m.id);
        }
        m.store().waitForPendingSaves();
        QCOMPARE(TempStorageRoot::readFile(m.journal()).count("\"clip\""), 3);
        const QByteArray text = "{\"clipsAt\":[{\"project\":\"" + uuidText(m.id).toLatin1()
            + "\",\"runs\":[\"0+41\"],\"size\":40}],\"projects\":[]}";
        {
            QFile journal(m.journal());
            QVERIFY(journal.open(QIODevice::Append));
            journal.write(
                QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(8).toHex() + ' ' + text + '\n');
        }
        const QByteArray file = TempStorageRoot::readFile(m.projectsFile());
        const QByteArray journal = TempStorageRoot::readFile(m.journal());
        // An end as a signal's: the journal is left for the next start.
        m.store().endPromptly();
        m.f.store.reset();
        QCOMPARE(TempStorageRoot::readFile(m.projectsFile()), file);
        QCOMPARE(TempStorageRoot::readFile(m.journal()), journal);
        bool lost = false;
        const QList<ClipProject> taken = ProjectStorage(m.f.home.root()).loadProjects(nullptr, &lost);
        QVERIFY2(lost, TempStorageRoot::readFile(m.journal()).right(600).constData());
        ProjectStore& store = m.f.open();
        // Dated by the newest change taken, kept apart for the screens to say in the learner's language.
        QVERIFY(store.lostChanges());
        QCOMPARE(store.lostChanges()->newest, std::optional(taken.at(0).updatedAt));
        QCOMPARE(store.lastError(),
            QStringLiteral("Changes made after ")
                + taken.at(0).updatedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                + QStringLiteral(" couldn’t be recovered when Lumaro started: the change journal is damaged."));
        QCOMPARE(store.project(m.id)->clips.at(2).loopCount, 1);
        // Any other word replaces it.
        store.setLastError(QStringLiteral("This image format is not supported."));
        QVERIFY(!store.lostChanges());
    }

    // An editor save that puts a line in and changes one ends a run by a signal; then each line it left
    // in the journal is damaged in turn (a byte of an intent or of a later record; a kept run of its
    // record made to overlap the one before, its checksum right again), or the run is killed at each
    // step between them. Whatever the start takes, the project names a caption file that is there,
    // its caption clips are that file's lines, none twice, and every note, mark and pass stays; the
    // start says it lost changes exactly when it refused a record.
    void aStartAfterADamagedOrKilledSaveKeepsTheCaptionFile_data()
    {
        QTest::addColumn<int>("lines"); // of the journal kept, from the save's first on; -1: all; -2: not the last
        QTest::addColumn<int>("damaged"); // the line damaged; -1: none; -2: the last
        QTest::addColumn<bool>("written"); // the new file is there
        QTest::addColumn<bool>("dropped"); // the old file is gone
        QTest::addColumn<bool>("saved"); // the start shows the save
        // The save's lines: its write intent, its drop intent, its record; then the run of the new file
        // (one record or two, as the writer finds them) and a pass (in the run's last record, when the writer
        // finds them together).
        const char* names[] = { "write intent", "drop intent", "projects record", "the run's first record" };
        for (int line = 0; line < 4; ++line)
            QTest::addRow("damaged: %s", names[line]) << -1 << line << true << true << true;
        QTest::newRow("damaged: the pass") << -1 << -2 << true << true << true;
        QTest::newRow("killed before the new file is written") << 1 << -1 << false << false << false;
        QTest::newRow("killed once the new file is written") << 1 << -1 << true << false << false;
        QTest::newRow("killed once the drop is recorded") << 2 << -1 << true << false << false;
        QTest::newRow("killed once the record is on disk") << 3 << -1 << true << false << true;
        QTest::newRow("killed once the old file is gone") << 3 << -1 << true << true << true;
        QTest::newRow("killed once the run started") << 4 << -1 << true << true << true;
        QTest::newRow("killed before the pass") << -2 << -1 << true << true << true;
        QTest::newRow("ended as it was") << -1 << -1 << true << true << true;
    }
    void aStartAfterADamagedOrKilledSaveKeepsTheCaptionFile()
    {
        QFETCH(int, lines);
        QFETCH(int, damaged);
        QFETCH(bool, written);
        QFETCH(bool, dropped);
        QFETCH(bool, saved);
        MixedProject m(400, 20);
        ProjectStore& store = m.store();
        m.save(m.draft(), {});
        m.f.settled(m.id);
        // The learner's work, on the line the save changes too.
        Segments segments = m.draft();
        QList<QUuid> draftClips;
        for (const CaptionDraftSegment& s : std::as_const(segments))
            draftClips.append(s.clips);
        const ClipEntry noted = *std::find_if(m.project().clips.begin(), m.project().clips.end(),
            [&](const ClipEntry& clip) { return clip.id == segments[3].clips[0]; });
        store.updateClip(noted.id, m.id, noted.startTime, noted.endTime, noted.text, noted.translation,
            QStringLiteral("on the changed line"), noted.status);
        store.markClip(segments[10].clips[0], m.id, ClipStatus::difficult);
        store.recordLumaro(segments[20].clips[0], m.id);
        store.waitForPendingSaves();
        struct Work {
            QString note;
            ClipStatus status;
            qint64 passes;
            bool operator==(const Work&) const = default;
        };
        QHash<QUuid, Work> work;
        for (const ClipEntry& clip : m.project().clips)
            if (!clip.note.isEmpty() || clip.status != ClipStatus::new_ || clip.loopCount > 0)
                work.insert(clip.id, { clip.note, clip.status, clip.loopCount });
        QCOMPARE(work.size(), 400 / 20 + 3);
        const QString oldFile = *m.project().captionFilePath;
        const QByteArray oldText = TempStorageRoot::readFile(oldFile);
        const QByteArray before = TempStorageRoot::readFile(m.journal());

        const double at = *segments[0].endTime + 0.05;
        segments.insert(1, { QUuid::createUuid(), 2, QStringLiteral("Put in"), at, at + 0.1 });
        segments[4].text = QStringLiteral("Changed");
        for (qsizetype i = 0; i < segments.size(); ++i)
            segments[i].index = i + 1;
        m.save(segments, draftClips);
        const QString newFile = *m.project().captionFilePath;
        const QByteArray newText = TempStorageRoot::readFile(newFile);
        QVERIFY(newFile != oldFile);
        m.f.settled(m.id);
        store.recordLumaro(m.project().clips.at(7).id, m.id);
        store.waitForPendingSaves();
        const QByteArray memory = m.asStored(store.projects());
        // An end by a signal: the journal stays for the next start.
        store.endPromptly();
        m.f.store.reset();
        QVERIFY(!QFileInfo::exists(oldFile));

        QByteArray journal = TempStorageRoot::readFile(m.journal());
        QVERIFY(journal.startsWith(before));
        QList<QByteArray> saveLines = journal.mid(before.size()).split('\n');
        QCOMPARE(saveLines.takeLast(), QByteArray());
        // (On a busy machine the writer may find the run and the pass in one list: one line for both.)
        QVERIFY2(saveLines.size() >= 4 && saveLines.size() <= 6, qPrintable(QString::number(saveLines.size())));
        QVERIFY(saveLines.last().contains("\"loopCount\":1"));
        QVERIFY(saveLines[0].contains("\"write\"") && saveLines[0].contains(QFileInfo(newFile).fileName().toUtf8()));
        QVERIFY(saveLines[1].contains("\"drop\"") && saveLines[1].contains(QFileInfo(oldFile).fileName().toUtf8()));
        if (damaged == 2) {
            // A kept run that overlaps the one before, as no writer writes it: the checksum checks.
            static const QRegularExpression run(QStringLiteral("\"(\\d+)\\+(\\d+)"));
            const QString text = QString::fromUtf8(saveLines[2].mid(17));
            auto found = run.globalMatch(text);
            QVERIFY(found.hasNext());
            const auto first = found.next();
            QVERIFY(found.hasNext());
            const auto second = found.next();
            const QString changed
                = text.left(second.capturedStart(1)) + first.captured(1) + text.mid(second.capturedEnd(1));
            const QByteArray json = changed.toUtf8();
            saveLines[2] = QCryptographicHash::hash(json, QCryptographicHash::Sha256).left(8).toHex() + ' ' + json;
        } else if (damaged != -1) {
            QByteArray& line = saveLines[damaged == -2 ? saveLines.size() - 1 : damaged];
            line[line.size() / 2] = line[line.size() / 2] == 'x' ? 'y' : 'x';
        }
        if (lines != -1)
            saveLines.resize(lines == -2 ? saveLines.size() - 1 : lines);
        journal = before + (saveLines.isEmpty() ? QByteArray() : saveLines.join('\n') + '\n');
        {
            QFile file(m.journal());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(journal), journal.size());
        }
        if (!written)
            QVERIFY(QFile::remove(newFile));
        if (!dropped)
            TempStorageRoot::writeFile(oldFile, oldText);

        bool lost = false;
        const QList<ClipProject> loaded = ProjectStorage(m.f.home.root()).loadProjects(nullptr, &lost);
        QCOMPARE(lost, damaged != -1);
        // Undamaged and whole, the journal replays every change.
        if (lines == -1 && damaged == -1)
            QVERIFY(m.asStored(loaded) == memory);

        ProjectStore& started = m.f.open();
        const ClipProject p = m.f.settled(m.id);
        QCOMPARE(started.lostChanges().has_value(), damaged != -1);
        if (damaged != -1)
            QCOMPARE(started.lastError(), started.lostChanges()->message());
        else
            QCOMPARE(started.lastError(), std::nullopt);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QVERIFY(p.captionFilePath && QFileInfo(*p.captionFilePath).isFile());
        QCOMPARE(TempStorageRoot::readFile(*p.captionFilePath), saved ? newText : oldText);
        QCOMPARE(QDir(QFileInfo(*p.captionFilePath).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QFileInfo(*p.captionFilePath).fileName() });

        // The caption clips are the file's lines, each once; the clips made by hand stay, once each.
        const QList<ClipLine> cut = ClipRebuild::cutLines(ClipRebuild::withoutHandMadeLines(p.clips,
            CaptionParser::parse(
                QString::fromUtf8(TempStorageRoot::readFile(*p.captionFilePath)), CaptionFileType::lrc)));
        QList<const ClipEntry*> captionClips;
        QSet<QUuid> ids;
        qsizetype handMade = 0;
        for (const ClipEntry& clip : p.clips) {
            ids.insert(clip.id);
            if (clip.captionType)
                captionClips.append(&clip);
            else
                ++handMade;
        }
        QCOMPARE(ids.size(), p.clips.size());
        QCOMPARE(handMade, 400 / 20);
        QCOMPARE(captionClips.size(), cut.size());
        for (qsizetype i = 0; i < cut.size(); ++i) {
            const QByteArray where = QByteArray::number(i) + ": " + captionClips[i]->text.toUtf8();
            QVERIFY2(captionClips[i]->text == cut[i].text, where.constData());
            QVERIFY2(qFuzzyCompare(captionClips[i]->startTime, cut[i].startTime), where.constData());
            QVERIFY2(qFuzzyCompare(captionClips[i]->endTime, cut[i].endTime), where.constData());
        }
        QCOMPARE(storetest::texts(p).contains(QStringLiteral("Changed")), saved);
        QCOMPARE(storetest::texts(p).contains(QStringLiteral("Put in")), saved);
        // Every note, mark and pass.
        QHash<QUuid, const ClipEntry*> byID;
        for (const ClipEntry& clip : p.clips)
            byID.insert(clip.id, &clip);
        for (auto it = work.cbegin(); it != work.cend(); ++it) {
            const ClipEntry* clip = byID.value(it.key());
            QVERIFY2(clip, qPrintable(it->note));
            QVERIFY2((Work { clip->note, clip->status, clip->loopCount } == *it), qPrintable(clip->text));
        }
    }

    // Remove Subtitles after editor saves, its record damaged: no file a record dropped on purpose is
    // named again (not even one an earlier save wrote and a later one dropped, should it still be
    // there); the project has no caption file and keeps every clip with its work, and the start says
    // it lost changes.
    void aStartThatLosesARemovalNamesNoDroppedFile()
    {
        MixedProject m(400, 20);
        ProjectStore& store = m.store();
        m.save(m.draft(), {});
        m.f.settled(m.id);
        store.markClip(m.project().clips.at(3).id, m.id, ClipStatus::difficult);
        // The first save is a whole write; the second and third are records, with their intents.
        m.save(m.draft(), {});
        m.f.settled(m.id);
        const QString first = *m.project().captionFilePath;
        const QByteArray firstText = TempStorageRoot::readFile(first);
        m.save(m.draft(), {});
        m.f.settled(m.id);
        store.waitForPendingSaves();
        const ClipProject kept = m.project();
        QVERIFY(!QFileInfo::exists(first));
        const QString file = *kept.captionFilePath;
        const QByteArray before = TempStorageRoot::readFile(m.journal());
        QVERIFY(before.contains("\"write\""));
        store.removeCaption(m.id);
        store.waitForPendingSaves();
        QVERIFY(!QFileInfo::exists(file));
        store.endPromptly();
        m.f.store.reset();
        QByteArray journal = TempStorageRoot::readFile(m.journal());
        QVERIFY(journal.startsWith(before));
        QList<QByteArray> lines = journal.mid(before.size()).split('\n');
        QVERIFY2(lines.size() == 3 && lines[0].contains("\"drop\""), journal.mid(before.size()).constData());
        lines[1][lines[1].size() / 2] = lines[1][lines[1].size() / 2] == 'x' ? 'y' : 'x';
        TempStorageRoot::writeFile(m.journal(), before + lines.join('\n'));
        // The second save's file, dropped by the third, as if its deletion never came.
        TempStorageRoot::writeFile(first, firstText);

        ProjectStore& started = m.f.open();
        const ClipProject p = m.f.settled(m.id);
        QVERIFY(started.lostChanges());
        // No caption file, said plainly: the clips play with the media, as after Add Clip.
        QCOMPARE(p.captionFilePath, std::nullopt);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(p.clips.size(), kept.clips.size());
        for (qsizetype i = 0; i < kept.clips.size(); ++i) {
            QCOMPARE(p.clips.at(i).id, kept.clips.at(i).id);
            QCOMPARE(p.clips.at(i).status, kept.clips.at(i).status);
            QCOMPARE(p.clips.at(i).note, kept.clips.at(i).note);
        }
    }

    // An end that leaves the journal for the next start starts no fold, however the journal grows:
    // projects.json stays as it was, no temporary is left, and the next start loads every change.
    void anEndLeavesTheJournalUnfolded_data()
    {
        QTest::addColumn<bool>("ending");
        QTest::newRow("running: the journal is folded as it grows") << false;
        QTest::newRow("ending: it is left") << true;
    }
    void anEndLeavesTheJournalUnfolded()
    {
        QFETCH(bool, ending);
        MixedProject m(40, 0);
        ProjectStore& store = m.store();
        ProjectsFileWriter::setMinimumFoldBytes(1);
        const auto restore = qScopeGuard([] { ProjectsFileWriter::setMinimumFoldBytes(qint64(1) << 20); });
        store.waitForPendingSaves();
        const QByteArray file = TempStorageRoot::readFile(m.projectsFile());
        if (ending)
            store.endPromptly();
        const ClipProject p = m.project();
        for (int i = 0; i < 40; ++i) {
            m.f.clock.advance(1000);
            store.recordLumaro(p.clips.at(i).id, m.id);
            store.waitForPendingSaves();
        }
        QCOMPARE(TempStorageRoot::readFile(m.projectsFile()) == file, ending);
        for (const QString& name : QDir(m.f.home.root()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.startsWith(QStringLiteral("projects.json.")), qPrintable(name));
        m.startTakesEveryRecord("at the end");
        const QList<ClipProject> memory = store.projects();
        m.f.store.reset();
        QCOMPARE(QFileInfo::exists(m.journal()), ending);
        QVERIFY(m.asStored(ProjectStorage(m.f.home.root()).loadProjects()) == m.asStored(memory));
    }
};

QTEST_GUILESS_MAIN(TestJournalRecords)
#include "tst_journalRecords.moc"
