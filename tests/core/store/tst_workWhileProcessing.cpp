// What the learner does while a caption file is processed (a mark, a pass, a note, a clip made,
// deleted or split) goes onto the worker's result by clip id, and the GUI thread never rebuilds the
// list; the project's status says what is true meanwhile and after; a store that ends promptly stops
// its processing and leaves the journal for the next start.
#include "StoreTestKit.h"

#include "captions/CaptionParser.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "support/LumaroError.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

using namespace lumaro;
using storetest::Fixture;
using storetest::texts;
using storetest::lrc;

namespace {

const ClipEntry* clipWithText(const ClipProject& p, const QString& text)
{
    for (const ClipEntry& clip : p.clips)
        if (clip.text == text)
            return &clip;
    return nullptr;
}

// SubRip lines of 3 s, one every 4 s from 0:02: a line added at the end changes no other.
QByteArray fourSeconds(const QStringList& lines)
{
    QByteArray text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\n%4\n\n")
                    .arg(i + 1)
                    .arg(i * 4 + 2, 2, 10, QChar(u'0'))
                    .arg(i * 4 + 5, 2, 10, QChar(u'0'))
                    .arg(lines[i])
                    .toUtf8();
    return text;
}

// A store whose caption reads can be held while the learner works.
struct HeldReads {
    std::atomic<bool> holding = false;
    QSemaphore entered, release;

    ProjectStore::Services services(ManualClock& clock)
    {
        ProjectStore::Services s;
        s.clock = &clock;
        s.captionReader = [this](const QString& path, CaptionFileType type) {
            if (holding.exchange(false)) {
                entered.release();
                release.acquire();
            }
            return CaptionParser::parseFile(path, type);
        };
        return s;
    }
};

// A store on such reads. The reads are made first and go last: a run still reading when the test
// ends is let go, and the store is gone before its reader is.
struct HeldFixture {
    HeldReads reads;
    Fixture f;

    HeldFixture() { f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), reads.services(f.clock)); }
    ~HeldFixture()
    {
        reads.release.release();
        f.store.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};

// The join of the clips made while a file is parsed, held until the learner has acted: the pool
// gets one thread, taken by a task that waits to be let go. Made before the store's fixture and let
// go on every path before that ends (the fixture waits for the pool).
struct HeldJoin {
    QSemaphore started, released;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();

    ~HeldJoin() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
    void hold()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            started.release();
            released.acquire();
        });
    }
    // Once the parse has ended, its result reaches the store, which hands the join to the held pool.
    bool waitForTheParse()
    {
        if (!test::waitFor([&] { return started.available() > 0; }, "the parse to end"))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    void letGo() { released.release(); }
};

// A project "Lesson" with its media imported, no captions yet.
QUuid lessonWithMedia(Fixture& f)
{
    const QUuid id = f.store->createProject(QStringLiteral("Lesson"));
    f.store->importMedia(f.source(QStringLiteral("talk.mp3")), id);
    f.store->waitForImports();
    return id;
}

// Media, the captions "one" to "three" cut into clips (from 1, 5 and 9 s), and a clip made by hand at
// 0.5 s with a note.
QUuid lesson(Fixture& f)
{
    ProjectStore& store = *f.store;
    const QUuid id = lessonWithMedia(f);
    store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc({ "one", "two", "three" })), id);
    if (f.settled(id).clips.size() != 3)
        return {};
    store.addManualClip(id, 0.5, 2.0, QStringLiteral("own"), QStringLiteral("tr own"), QStringLiteral("keep me"),
        ClipStatus::difficult);
    store.waitForPendingSaves();
    return id;
}

} // namespace

class TestWorkWhileProcessing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The new file adds "four" (from 13 s); the learner's change comes while it is parsed.
    void changesWhileParsingGoOntoTheResult_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        const QStringList all { "own", "one", "two", "three", "four" };
        QTest::newRow("a mark") << "mark" << all;
        QTest::newRow("passes") << "passes" << all;
        QTest::newRow("a note and a translation") << "note" << all;
        QTest::newRow("an analysis") << "analysis" << all;
        QTest::newRow("a clip made by hand")
            << "made" << QStringList { "own", "one", "two", "made meanwhile", "three", "four" };
        QTest::newRow("a clip made by hand, deleted") << "delete own" << QStringList { "one", "two", "three", "four" };
        QTest::newRow("a caption clip deleted") << "delete two" << QStringList { "own", "one", "three", "four" };
        QTest::newRow("a clip made by hand, moved")
            << "move own" << QStringList { "one", "two", "three", "own", "four" };
        QTest::newRow("everything at once")
            << "all" << QStringList { "one", "made meanwhile", "three", "four" };
    }
    void changesWhileParsingGoOntoTheResult()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        HeldFixture held;
        Fixture& f = held.f;
        HeldReads& reads = held.reads;
        ProjectStore& store = *f.store;
        const QUuid id = lesson(f);
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        const QUuid own = clipWithText(before, QStringLiteral("own"))->id;
        const QUuid one = clipWithText(before, QStringLiteral("one"))->id;
        const QUuid two = clipWithText(before, QStringLiteral("two"))->id;
        const QUuid three = clipWithText(before, QStringLiteral("three"))->id;

        reads.holding = true;
        store.importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three", "four" })), id);
        QVERIFY(test::waitFor([&] { return reads.entered.available() > 0; }, "the run to read the captions"));
        const quint64 rebuildsBefore = ClipRebuild::rebuildsOnThisThread();
        f.clock.advance(60000);
        const bool all = change == u"all";
        if (change == u"mark" || all)
            store.markClip(one, id, ClipStatus::learned);
        if (change == u"passes" || all) {
            store.recordLumaro(three, id);
            store.recordLumaro(three, id);
        }
        if (change == u"note" || all)
            store.updateClip(three, id, 9, 13, QStringLiteral("three"), QStringLiteral("tr three"),
                QStringLiteral("new note"), ClipStatus::new_);
        ClipLearningAnalysis analysis;
        analysis.id = QUuid::createUuid();
        analysis.clipID = one;
        analysis.sourceTextHash = clipLearningSourceHash(QStringLiteral("one"));
        analysis.providerID = QUuid::createUuid();
        analysis.model = QStringLiteral("m");
        analysis.generatedAt = analysis.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        if (change == u"analysis" || all)
            store.saveAnalysis(analysis, one, id);
        std::optional<QUuid> made;
        if (change == u"made" || all)
            made = store.addManualClip(id, 7.0, 8.0, QStringLiteral("made meanwhile"), QStringLiteral("tr made"),
                QStringLiteral("made note"), ClipStatus::difficult);
        if (change == u"delete own" || all)
            store.deleteClip(own, id);
        if (change == u"delete two" || all)
            store.deleteClip(two, id);
        if (change == u"move own")
            store.updateClip(own, id, 11.0, 12.0, QStringLiteral("own"), QStringLiteral("tr own"),
                QStringLiteral("keep me"), ClipStatus::difficult);
        const ClipProject meanwhile = *store.project(id);
        reads.release.release();
        // (A clip made by hand shows the project completed at once: the run's end is seen in its clips.)
        QVERIFY(test::waitFor(
            [&] { return store.project(id)->clipsCaptionHash != before.clipsCaptionHash; }, "the new clips"));
        test::waitForProcessing(store, id);
        const ClipProject after = *store.project(id);

        // Applied to the worker's list, not rebuilt here.
        QCOMPARE(ClipRebuild::rebuildsOnThisThread(), rebuildsBefore);
        QCOMPARE(after.processStatus, ProcessStatus::completed);
        QCOMPARE(texts(after), expected);
        for (qsizetype n = 0; n < after.clips.size(); ++n) {
            QCOMPARE(after.clips[n].index, n + 1);
            QCOMPARE(after.clips[n].projectId, id);
        }
        // Every clip the learner had meanwhile that is still there carries what it had then: its id and
        // its work (a caption clip takes its line and times from the new file).
        for (const ClipEntry& was : meanwhile.clips) {
            const auto is = std::find_if(after.clips.cbegin(), after.clips.cend(),
                [&](const ClipEntry& c) { return c.id == was.id; });
            QVERIFY2(is != after.clips.cend(), qPrintable(was.text));
            QCOMPARE(is->status, was.status);
            QCOMPARE(is->loopCount, was.loopCount);
            QCOMPARE(is->lastStudiedAt, was.lastStudiedAt);
            QCOMPARE(is->translation, was.translation);
            QCOMPARE(is->note, was.note);
            QCOMPARE(is->learningAnalyses, was.learningAnalyses);
            if (!was.captionType) {
                ClipEntry same = was;
                same.index = is->index;
                QCOMPARE(is->toJson(), same.toJson());
            }
        }
        const ClipEntry* first = clipWithText(after, QStringLiteral("one"));
        QCOMPARE(first->id, one);
        QCOMPARE(first->status, all || change == u"mark" ? ClipStatus::learned : ClipStatus::new_);
        QCOMPARE(first->learningAnalyses.size(), all || change == u"analysis" ? 1 : 0);
        const ClipEntry* third = clipWithText(after, QStringLiteral("three"));
        QCOMPARE(third->id, three);
        QCOMPARE(third->loopCount, all || change == u"passes" ? 2 : 0);
        QCOMPARE(third->note, all || change == u"note" ? QStringLiteral("new note") : QString());
        if (made) {
            const ClipEntry* m = clipWithText(after, QStringLiteral("made meanwhile"));
            QCOMPARE(m->id, *made);
            QCOMPARE(m->note, QStringLiteral("made note"));
            QVERIFY(!m->captionType);
        }
        // Nothing came back that the learner deleted, and nothing went to another clip.
        QCOMPARE(clipWithText(after, QStringLiteral("four"))->status, ClipStatus::new_);
        QCOMPARE(clipWithText(after, QStringLiteral("four"))->note, QString());
        // And a start loads the same.
        const auto saved = f.savedProjects();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(texts(saved[0]), expected);
        for (qsizetype n = 0; n < saved[0].clips.size(); ++n)
            QCOMPARE(saved[0].clips[n].id, after.clips[n].id);
    }

    // A caption clip deleted or split while a new caption file is taken in stays as the learner left
    // it at every step of the run: while the file is checked and copied (or a new media file copied),
    // while it is parsed, and while the clips made meanwhile are joined into the result; with other
    // work beside it or not. The new file holds the old lines and one more.
    void deletionsAndSplitsStayAtEveryStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("beside");
        const std::pair<const char*, const char*> steps[] { { "copy", "while the file is checked and copied" },
            { "media", "while a new media file is copied" }, { "parse", "while the file is parsed" },
            { "join", "while the clips made meanwhile are joined" } };
        const std::pair<const char*, const char*> changes[] { { "delete", "a deletion" }, { "split", "a split" } };
        const std::pair<const char*, const char*> besides[] { { "nothing", "alone" }, { "add", "with Add Clip" },
            { "mark", "with a mark" } };
        for (const auto& [step, stepName] : steps)
            for (const auto& [change, changeName] : changes)
                for (const auto& [beside, besideName] : besides) {
                    // (A deletion while parsing, alone or with a mark: changesWhileParsingGoOntoTheResult.)
                    if (QByteArray(step) == "parse" && QByteArray(change) == "delete" && QByteArray(beside) != "add")
                        continue;
                    QTest::addRow("%s %s, %s", changeName, stepName, besideName) << step << change << beside;
                }
    }
    void deletionsAndSplitsStayAtEveryStep()
    {
        QFETCH(QString, step);
        QFETCH(QString, change);
        QFETCH(QString, beside);
        HeldJoin join;
        HeldFixture held;
        Fixture& f = held.f;
        ProjectStore& store = *f.store;
        const QUuid id = lessonWithMedia(f);
        store.importCaption(
            f.source(QStringLiteral("talk.srt"), fourSeconds({ "first line", "second line", "third line" })), id);
        const ClipProject before = f.settled(id);
        QCOMPARE(before.clips.size(), 3);
        const QUuid first = before.clips[0].id;
        const QUuid second = before.clips[1].id;
        const QUuid third = before.clips[2].id;

        const auto act = [&](const QString& what) {
            f.clock.advance(1000);
            if (what == u"delete")
                store.deleteClip(second, id);
            else if (what == u"split")
                store.splitClip(third, id);
            else if (what == u"add")
                store.addManualClip(id, 7.0, 8.0, QStringLiteral("made meanwhile"), {}, QStringLiteral("a note"),
                    ClipStatus::difficult);
            else if (what == u"mark")
                store.markClip(first, id, ClipStatus::learned);
        };
        const QByteArray next = fourSeconds({ "first line", "second line", "third line", "fourth line" });
        const auto letJoinGo = qScopeGuard([&] { join.letGo(); });
        if (step == u"media") {
            // The copy's result can't arrive before the event loop runs again.
            store.importMedia(f.source(QStringLiteral("other.mp3")), id);
            QVERIFY(store.isImportingMedia(id));
            act(change);
            act(beside);
        } else if (step == u"copy") {
            store.importCaption(f.source(QStringLiteral("next.srt"), next), id);
            QVERIFY(store.isImportingCaption(id));
            act(change);
            act(beside);
        } else {
            held.reads.holding = true;
            store.importCaption(f.source(QStringLiteral("next.srt"), next), id);
            QVERIFY(test::waitFor([&] { return held.reads.entered.available() > 0; }, "the run to read the captions"));
            if (step == u"parse") {
                act(change);
                act(beside);
            } else {
                // A clip made while parsing is joined into the result on a worker.
                store.addManualClip(id, 0.2, 0.4, QStringLiteral("made while parsing"), {}, {}, ClipStatus::new_);
                join.hold();
            }
            held.reads.release.release();
            if (step == u"join") {
                QVERIFY(join.waitForTheParse());
                act(change);
                act(beside);
                join.letGo();
            }
        }
        const ClipProject meanwhile = *store.project(id);
        // What the learner added does not make the project look done while its run is under way.
        if (step != u"copy")
            QCOMPARE(meanwhile.processStatus, ProcessStatus::processing);
        QVERIFY(test::waitFor(
            [&] {
                const ClipProject p = *store.project(id);
                const bool newFile = step == u"media" ? p.mediaFilePath != before.mediaFilePath
                                                      : p.clipsCaptionHash != before.clipsCaptionHash;
                return newFile && !store.isImportingCaption(id) && !store.isImportingMedia(id)
                    && p.processStatus == ProcessStatus::completed;
            },
            "the run to land"));
        const ClipProject after = *store.project(id);

        // Every clip the learner had is there as they left it; the new file adds its new line only.
        QStringList expected = texts(meanwhile);
        if (step != u"media")
            expected.append(QStringLiteral("fourth line"));
        QCOMPARE(texts(after), expected);
        for (qsizetype n = 0; n < meanwhile.clips.size(); ++n) {
            ClipEntry was = meanwhile.clips[n];
            was.index = after.clips[n].index;
            QCOMPARE(after.clips[n].toJson(), was.toJson());
        }
        QCOMPARE(after.clips.indexOfId(second) < 0, change == u"delete");
        QCOMPARE(store.project(id)->clips.size(), after.clips.size());
        // And a start loads the same.
        const auto saved = f.savedProjects();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].clips.size(), after.clips.size());
        for (qsizetype n = 0; n < after.clips.size(); ++n)
            QCOMPARE(saved[0].clips[n].toJson(), after.clips[n].toJson());
    }

    // The new file joins "one" and "two" into one line: the clip that line keeps takes the work on
    // both, as they are when the run lands, whichever of them the learner worked on meanwhile, while
    // the file is parsed or while the clips made meanwhile are joined.
    void workMeanwhileOnMergedLinesIsKept_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        const int difficult = int(ClipStatus::difficult);
        const int fresh = int(ClipStatus::new_);
        QTest::newRow("nothing") << "parse"
                                 << "one"
                                 << "nothing" << 5 << fresh << "note one\nnote two";
        for (const char* step : { "parse", "join" })
            for (const char* on : { "one", "two" }) {
                const bool first = QByteArray(on) == "one";
                QTest::addRow("%s: %s: passes", step, on)
                    << step << on << "passes" << 7 << fresh << "note one\nnote two";
                QTest::addRow("%s: %s: a mark", step, on)
                    << step << on << "mark" << 5 << difficult << "note one\nnote two";
                QTest::addRow("%s: %s: a note", step, on)
                    << step << on << "note" << 5 << fresh << (first ? "new one\nnote two" : "note one\nnew two");
                QTest::addRow("%s: %s deleted", step, on)
                    << step << on << "delete" << (first ? 3 : 2) << fresh << (first ? "note two" : "note one");
            }
    }
    void workMeanwhileOnMergedLinesIsKept()
    {
        QFETCH(QString, step);
        QFETCH(QString, on);
        QFETCH(QString, change);
        QFETCH(int, passes);
        QFETCH(int, status);
        QFETCH(QString, note);
        HeldJoin join;
        HeldFixture held;
        Fixture& f = held.f;
        ProjectStore& store = *f.store;
        const QUuid id = lessonWithMedia(f);
        store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc({ "one", "two", "three" })), id);
        const ClipProject before = f.settled(id);
        QCOMPARE(before.clips.size(), 3);
        const ClipEntry one = before.clips[0];
        const ClipEntry two = before.clips[1];
        for (const auto& [clip, count] : { std::pair { one, 2 }, std::pair { two, 3 } }) {
            for (int n = 0; n < count; ++n)
                store.recordLumaro(clip.id, id);
            store.updateClip(clip.id, id, clip.startTime, clip.endTime, clip.text, {},
                QStringLiteral("note ") + clip.text, ClipStatus::new_);
        }
        store.waitForPendingSaves();

        const ClipEntry& target = on == u"one" ? one : two;
        const auto act = [&] {
            f.clock.advance(60000);
            if (change == u"passes") {
                store.recordLumaro(target.id, id);
                store.recordLumaro(target.id, id);
            } else if (change == u"mark") {
                store.markClip(target.id, id, ClipStatus::difficult);
            } else if (change == u"note") {
                store.updateClip(target.id, id, target.startTime, target.endTime, target.text, {},
                    QStringLiteral("new ") + target.text, ClipStatus::new_);
            } else if (change == u"delete") {
                store.deleteClip(target.id, id);
            }
        };
        const auto letJoinGo = qScopeGuard([&] { join.letGo(); });
        held.reads.holding = true;
        store.importCaption(
            f.source(QStringLiteral("new.lrc"), QByteArrayLiteral("[00:02.00]one two\n[00:10.00]three\n")), id);
        QVERIFY(test::waitFor([&] { return held.reads.entered.available() > 0; }, "the run to read the captions"));
        if (step == u"parse") {
            act();
            held.reads.release.release();
        } else {
            store.addManualClip(id, 0.2, 0.4, QStringLiteral("made while parsing"), {}, {}, ClipStatus::new_);
            join.hold();
            held.reads.release.release();
            QVERIFY(join.waitForTheParse());
            act();
            join.letGo();
        }
        QVERIFY(test::waitFor(
            [&] { return store.project(id)->clipsCaptionHash != before.clipsCaptionHash; }, "the new clips"));
        const ClipProject after = f.settled(id);

        const ClipEntry* merged = clipWithText(after, QStringLiteral("one two"));
        QVERIFY(merged);
        QVERIFY(clipWithText(after, QStringLiteral("three")));
        QCOMPARE(after.clips.size(), step == u"join" ? 3 : 2);
        QVERIFY(merged->id == one.id || merged->id == two.id);
        QCOMPARE(merged->loopCount, passes);
        QCOMPARE(int(merged->status), status);
        QCOMPARE(merged->note, note);
        QCOMPARE(f.savedProjects().value(0).clips.value(merged->index - 1).toJson(), merged->toJson());
    }

    // A project with media and clips and no caption file is completed after every path that leads
    // there, and one whose captions are processed shows so until the run lands, whatever the learner
    // adds meanwhile; a start processes a project left not ready with its files there.
    void theStatusSaysWhatIsTrue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("meanwhile"); // the status while a run is under way; -1: none
        QTest::newRow("Remove Media then Import Media, clips made by hand") << "remove and import media" << -1;
        QTest::newRow("a media replacement, clips made by hand") << "replace media" << -1;
        QTest::newRow("Remove Subtitles keeping clips made by hand") << "remove subtitles" << -1;
        QTest::newRow("Add Clip while the captions are parsed")
            << "add while parsing" << int(ProcessStatus::processing);
        QTest::newRow("Add Clip as the run is about to start")
            << "add before the run" << int(ProcessStatus::readyToProcess);
        QTest::newRow("Add Clip while new media is copied") << "add while copying" << int(ProcessStatus::processing);
        QTest::newRow("Add Clip while new captions are checked") << "add while checking" << int(ProcessStatus::processing);
        QTest::newRow("a start with the files there, left not ready") << "start" << -1;
    }
    void theStatusSaysWhatIsTrue()
    {
        QFETCH(QString, path);
        QFETCH(int, meanwhile);
        HeldFixture held;
        Fixture& f = held.f;
        ProjectStore& store = *f.store;
        const QUuid id = lessonWithMedia(f);
        const bool handMadeOnly = path.contains(u"media");
        if (!handMadeOnly) {
            store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc({ "one", "two" })), id);
            QCOMPARE(f.settled(id).clips.size(), 2);
        }
        store.addManualClip(id, 20, 21, QStringLiteral("Hand"), {}, QStringLiteral("mine"), ClipStatus::difficult);
        QCOMPARE(f.settled(id).processStatus, ProcessStatus::completed);

        std::optional<ProcessStatus> shown;
        const auto addClip = [&] {
            store.addManualClip(id, 30, 31, QStringLiteral("Meanwhile"), {}, {}, ClipStatus::new_);
            shown = store.project(id)->processStatus;
        };
        if (path == u"remove and import media") {
            store.removeMedia(id);
            QCOMPARE(store.project(id)->processStatus, ProcessStatus::notReady);
            store.importMedia(f.source(QStringLiteral("again.mp3")), id);
            store.waitForImports();
        } else if (path == u"replace media") {
            store.importMedia(f.source(QStringLiteral("other.mp3")), id);
            store.waitForImports();
        } else if (path == u"remove subtitles") {
            store.removeCaption(id);
        } else if (path == u"add while parsing") {
            held.reads.holding = true;
            store.importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three" })), id);
            QVERIFY(test::waitFor([&] { return held.reads.entered.available() > 0; }, "the run to read the captions"));
            addClip();
            held.reads.release.release();
        } else if (path == u"add before the run") {
            store.importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three" })), id);
            store.waitForImports();
            addClip();
        } else if (path == u"add while checking") {
            // The file is checked and copied on a worker: the clip comes before its result.
            store.importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three" })), id);
            QVERIFY(store.isImportingCaption(id));
            addClip();
        } else if (path == u"add while copying") {
            store.importMedia(f.source(QStringLiteral("other.mp3")), id);
            addClip();
        } else if (path == u"start") {
            f.store.reset();
            QList<ClipProject> saved = ProjectStorage(f.home.root()).loadProjects();
            saved[0].processStatus = ProcessStatus::notReady;
            ProjectStorage(f.home.root()).saveProjects(saved);
            f.open();
        }
        if (meanwhile >= 0)
            QCOMPARE(shown, ProcessStatus(meanwhile));
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QVERIFY(p.hasExistingMediaFile());
        QVERIFY(!p.clips.isEmpty());
        QCOMPARE(f.savedProjects().value(0).processStatus, ProcessStatus::completed);
    }

    // A parse stops soon after it is cancelled; a short file has no time to.
    void aCancelledParseStops()
    {
        QString text;
        for (int n = 0; n < 10000; ++n)
            text += QStringLiteral("[%1:%2.00]line %3\n").arg(n / 60).arg(n % 60, 2, 10, QChar(u'0')).arg(n);
        std::atomic<bool> cancel = false;
        QCOMPARE(CaptionParser::parse(text, CaptionFileType::lrc, &cancel).size(), 10000);
        cancel = true;
        QVERIFY_THROWS_EXCEPTION(LumaroError, CaptionParser::parse(text, CaptionFileType::lrc, &cancel));
        QCOMPARE(CaptionParser::parse(QString::fromUtf8(lrc({ "one" })), CaptionFileType::lrc, &cancel).size(), 1);
    }

    // An end on a termination signal: the run under way stops and the journal of marks and passes is
    // not folded; the next start applies it and processes the captions again.
    void aPromptEndLeavesTheRestToTheNextStart()
    {
        HeldFixture held;
        Fixture& f = held.f;
        HeldReads& reads = held.reads;
        const QUuid id = lesson(f);
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        const QString projectsFile = f.home.root() + QStringLiteral("/projects.json");
        const QString journal = f.home.root() + QStringLiteral("/.projects.journal");

        reads.holding = true;
        f.store->importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three", "four" })), id);
        QVERIFY(test::waitFor([&] { return reads.entered.available() > 0; }, "the run to read the captions"));
        // The project shown processing is on disk whole; the marks and passes after it go to the journal.
        f.store->waitForPendingSaves();
        for (const ClipEntry& clip : before.clips) {
            f.store->markClip(clip.id, id, ClipStatus::learned);
            f.store->recordLumaro(clip.id, id);
        }
        f.store->waitForPendingSaves();
        const QByteArray journalAtEnd = TempStorageRoot::readFile(journal);
        QVERIFY(journalAtEnd.count('\n') > before.clips.size());
        const QByteArray fileAtEnd = TempStorageRoot::readFile(projectsFile);
        f.store->endPromptly();
        reads.release.release();
        f.store.reset();
        // Not folded: projects.json and the journal are as the last change left them.
        QCOMPARE(TempStorageRoot::readFile(projectsFile), fileAtEnd);
        QCOMPARE(TempStorageRoot::readFile(journal), journalAtEnd);

        // The next start shows every mark and pass, and cuts the new captions.
        f.open();
        test::waitForProcessing(*f.store, id);
        const ClipProject after = *f.store->project(id);
        QCOMPARE(after.processStatus, ProcessStatus::completed);
        QCOMPARE(texts(after), (QStringList { "own", "one", "two", "three", "four" }));
        for (const ClipEntry& was : before.clips) {
            const ClipEntry* is = clipWithText(after, was.text);
            QVERIFY(is);
            QCOMPARE(is->id, was.id);
            QCOMPARE(is->status, ClipStatus::learned);
            QCOMPARE(is->loopCount, was.loopCount + 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestWorkWhileProcessing)
#include "tst_workWhileProcessing.moc"
