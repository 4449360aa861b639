// Caption rebuilds and file replacements keep the learner's work: clips matched to the new lines,
// old files deleted only after the record naming the new one is on disk, missing files that never
// erase clips, and clips that always match the caption file on disk.
#include "StoreTestKit.h"

#include "captions/CaptionParser.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumaro;
using storetest::Fixture;
using storetest::lrc;

namespace {

QList<ClipLine> lines(const QList<std::tuple<QString, double, double>>& cues)
{
    QList<ClipLine> result;
    for (const auto& [text, start, end] : cues)
        result.append({ text, start, end });
    return result;
}

// Copies the storage root as a kill at this instant would leave it (with the files' times).
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            const timespec times[2] = { st.st_atim, st.st_mtim };
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
    }
}

// A project with media, the captions cut into clips, and the learner's work on every clip; a null
// id (and the test failed) when the clips were not cut, so that the caller stops there.
QUuid studiedProject(Fixture& f, const QStringList& captionLines)
{
    ProjectStore& store = *f.store;
    const QUuid id = store.createProject(QStringLiteral("Studied"));
    store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
    store.waitForImports();
    store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc(captionLines)), id);
    const ClipProject p = f.settled(id);
    if (p.clips.size() != captionLines.size()) {
        QTest::qFail(
            qPrintable(QStringLiteral("%1 clips cut of %2 lines").arg(p.clips.size()).arg(captionLines.size())),
            __FILE__, __LINE__);
        return {};
    }
    for (const ClipEntry& clip : p.clips) {
        store.markClip(clip.id, id, ClipStatus::difficult);
        store.recordLumaro(clip.id, id);
        store.updateClip(clip.id, id, clip.startTime, clip.endTime, clip.text, QStringLiteral("tr ") + clip.text,
            QStringLiteral("note"), ClipStatus::difficult);
        storetest::saveAnalysisOf(store, id, clip.id, clip.text, QTime(9, 0));
    }
    store.waitForPendingSaves();
    return id;
}

// A clip the learner made by hand, with work on it: a note, a mark, passes and an analysis.
QUuid handMadeClip(ProjectStore& store, const QUuid& id, double start, const QString& text)
{
    const QUuid clip = *store.addManualClip(
        id, start, start + 1.5, text, QStringLiteral("tr ") + text, QStringLiteral("keep me"), ClipStatus::new_);
    store.markClip(clip, id, ClipStatus::difficult);
    store.recordLumaro(clip, id);
    store.recordLumaro(clip, id);
    storetest::saveAnalysisOf(store, id, clip, text);
    return clip;
}

} // namespace

class TestCaptionRebuild : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Old clips are matched to new lines by identical text in order, then by greatest overlap.
    void matching_data()
    {
        QTest::addColumn<QList<ClipLine>>("before");
        QTest::addColumn<QList<ClipLine>>("after");
        QTest::addColumn<QList<qsizetype>>("expected");
        const auto abc = lines({ { "a", 0, 3 }, { "b", 3, 6 }, { "c", 6, 9 } });
        QTest::newRow("unchanged") << abc << abc << QList<qsizetype> { 0, 1, 2 };
        QTest::newRow("typo fixed by overlap")
            << abc << lines({ { "a", 0, 3 }, { "B!", 3, 6 }, { "c", 6, 9 } }) << QList<qsizetype> { 0, 1, 2 };
        QTest::newRow("line inserted") << abc << lines({ { "a", 0, 3 }, { "new", 3, 4 }, { "b", 4, 6 }, { "c", 6, 9 } })
                                       << QList<qsizetype> { 0, -1, 1, 2 };
        QTest::newRow("line deleted") << abc << lines({ { "a", 0, 3 }, { "c", 6, 9 } }) << QList<qsizetype> { 0, 2 };
        QTest::newRow("all shifted in time")
            << abc << lines({ { "a", 10, 13 }, { "b", 13, 16 }, { "c", 16, 19 } }) << QList<qsizetype> { 0, 1, 2 };
        // A repeated line keeps its own work: the pairing runs in order.
        QTest::newRow("repeated lines") << lines({ { "yes", 0, 1 }, { "no", 1, 2 }, { "yes", 2, 3 } })
                                        << lines({ { "no", 1, 2 }, { "yes", 2, 3 } }) << QList<qsizetype> { 1, 2 };
        QTest::newRow("no overlap, no match")
            << lines({ { "a", 0, 1 } }) << lines({ { "z", 5, 6 } }) << QList<qsizetype> { -1 };
        QTest::newRow("greatest overlap wins")
            << lines({ { "x", 0, 2 }, { "y", 2, 6 } }) << lines({ { "z", 1, 5 } }) << QList<qsizetype> { 1 };
    }
    void matching()
    {
        QFETCH(QList<ClipLine>, before);
        QFETCH(QList<ClipLine>, after);
        QFETCH(QList<qsizetype>, expected);
        QCOMPARE(ClipRebuild::match(before, after), expected);
    }

    // A long list with a few edits pairs every unchanged line, also past the diff's limit.
    void matchingLargeLists()
    {
        QList<ClipLine> before, after;
        for (int i = 0; i < 40000; ++i)
            before.append({ QStringLiteral("line %1").arg(i), double(i), double(i) + 1 });
        after = before;
        after[100].text = QStringLiteral("edited");
        after.removeAt(20000);
        auto m = ClipRebuild::match(before, after);
        QCOMPARE(m[100], 100);
        QCOMPARE(m[19999], 19999);
        QCOMPARE(m[20000], 20001);
        // Every other line differs: more differences than the exact diff takes on.
        for (int i = 0; i < before.size(); i += 2)
            after[i / 2 * 2 > 39000 ? 0 : i / 2 * 2].text = QStringLiteral("changed %1").arg(i);
        m = ClipRebuild::match(before, after);
        QCOMPARE(m.size(), after.size());
        QCOMPARE(m[1], 1);
    }

    // Lines brought into an editor's draft without clips find them as a run would: a clip made by hand
    // by its tie first; a caption clip by text, then overlap; a clip made by hand no line is tied to by
    // a line left over; a clip no line took goes into a line that takes in its span, unless that line's
    // own clip covers it already; a line left without a clip inside the span of a clip made by hand
    // that a line took is a half of it. Clips: "c"aption or "h"and-made, text, times; each line's
    // clips by their numbers.
    void importedLinesFindTheirClips_data()
    {
        using Cues = QList<std::tuple<QString, double, double>>;
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<Cues>("clips");
        QTest::addColumn<Cues>("lines");
        QTest::addColumn<QList<QList<int>>>("expected");
        QTest::newRow("a tie wins over a caption clip's text")
            << "ch" << Cues { { "alpha", 0, 4 }, { "alpha", 1, 3 } } << Cues { { "alpha", 1, 3 } }
            << QList<QList<int>> { { 1 } };
        QTest::newRow("a changed line keeps its clip made by hand")
            << "hh" << Cues { { "alpha", 1, 3 }, { "bravo", 5, 7 } } << Cues { { "alpha", 1, 3 }, { "bravo!", 5, 7 } }
            << QList<QList<int>> { { 0 }, { 1 } };
        QTest::newRow("two lines as one") << "cc" << Cues { { "alpha", 0, 4 }, { "bravo", 4, 8 } }
                                          << Cues { { "alpha bravo", 1, 7 } } << QList<QList<int>> { { 0, 1 } };
        QTest::newRow("inside the span of the line's own clip")
            << "cc" << Cues { { "whole", 0, 10 }, { "part", 2, 4 } } << Cues { { "whole", 1, 9 } }
            << QList<QList<int>> { { 0 } };
        QTest::newRow("a clip made by hand no line reaches")
            << "hc" << Cues { { "far", 20, 21 }, { "near", 0, 3 } } << Cues { { "new", 10, 12 }, { "near", 1, 2 } }
            << QList<QList<int>> { {}, { 1 } };
        // The clip made by hand takes the first line's times: the other line inside its span is a half
        // of it. A clip shown as it is on a line it is tied to is split by none; a caption clip's other
        // line is a new line, as a run cuts it.
        QTest::newRow("a line split from a clip made by hand")
            << "hh" << Cues { { "alpha one", 1, 3 }, { "bravo", 5, 7 } }
            << Cues { { "alpha", 1, 2 }, { "one", 2, 3 }, { "bravo", 5, 7 } }
            << QList<QList<int>> { { 0 }, { 0 }, { 1 } };
        QTest::newRow("a line inside a clip made by hand on its own line")
            << "h" << Cues { { "alpha bravo", 1, 7 } } << Cues { { "alpha bravo", 1, 7 }, { "bravo", 5, 7 } }
            << QList<QList<int>> { { 0 }, {} };
        QTest::newRow("a line split from a caption clip")
            << "c" << Cues { { "alpha one", 0, 4 } } << Cues { { "alpha", 1, 2 }, { "one", 2, 3 } }
            << QList<QList<int>> { { 0 }, {} };
        // The draft stands for none but the first: the other clips are no line's to take.
        QTest::newRow("clips the draft does not stand for")
            << "chh!" << Cues { { "alpha", 0, 4 }, { "note", 5, 7 }, { "bravo", 6, 7 } }
            << Cues { { "alpha", 1, 3 }, { "new", 5, 7 } } << QList<QList<int>> { { 0 }, {} };
    }
    void importedLinesFindTheirClips()
    {
        using Cues = QList<std::tuple<QString, double, double>>;
        QFETCH(QString, kinds);
        QFETCH(Cues, clips);
        QFETCH(Cues, lines);
        QFETCH(QList<QList<int>>, expected);
        // A "!" after the kinds: the draft stands for the first clip only.
        const bool firstOnly = kinds.endsWith(u'!');
        QList<ClipEntry> entries;
        QSet<QUuid> drafted;
        for (qsizetype n = 0; n < clips.size(); ++n) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            std::tie(clip.text, clip.startTime, clip.endTime) = clips[n];
            if (kinds[n] == u'c')
                clip.captionType = CaptionFileType::srt;
            if (!firstOnly || n == 0)
                drafted.insert(clip.id);
            entries.append(clip);
        }
        QList<ParsedCaption> parsed;
        for (const auto& [text, start, end] : lines)
            parsed.append({ start, end, text });
        const QList<QList<QUuid>> found = ClipRebuild::clipsOfImportedLines(ClipList(entries), parsed, drafted);
        QList<QList<int>> numbers;
        for (const QList<QUuid>& ids : found) {
            QList<int> line;
            for (const QUuid& id : ids)
                for (qsizetype n = 0; n < entries.size(); ++n)
                    if (entries[n].id == id)
                        line.append(int(n));
            numbers.append(line);
        }
        QCOMPARE(numbers, expected);
    }

    // Caption lines out of order become clips in start order; equal starts keep file order.
    void linesAreSortedByStart()
    {
        const auto clips = ClipRebuild::cutLines({ { 9, 10, QStringLiteral("late") }, { 2, 3, QStringLiteral("early") },
            { 9, 9.5, QStringLiteral("late 2") } });
        QCOMPARE(clips[0].text, QStringLiteral("early"));
        QCOMPARE(clips[1].text, QStringLiteral("late"));
        QCOMPARE(clips[2].text, QStringLiteral("late 2"));
    }

    // An editor save (or a caption import) keeps the work on the lines that survive.
    void rebuildKeepsTheLearnersWork_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::newRow("caption editor save") << true;
        QTest::newRow("caption import") << false;
    }
    void rebuildKeepsTheLearnersWork()
    {
        QFETCH(bool, editor);
        Fixture f;
        f.open();
        const QUuid id = studiedProject(f, { "one", "two", "three" });
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        const QByteArray changed = lrc({ "one", "two fixed", "three", "four" });
        if (editor)
            f.store->replaceCaptionContent(QString::fromUtf8(changed), CaptionFileType::lrc, id);
        else
            f.store->importCaption(f.source(QStringLiteral("new.lrc"), changed), id);
        const ClipProject after = f.settled(id);
        QCOMPARE(after.processStatus, ProcessStatus::completed);
        QCOMPARE(after.clips.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const ClipEntry& was = before.clips[i];
            const ClipEntry& is = after.clips[i];
            QCOMPARE(is.id, was.id);
            QCOMPARE(is.status, ClipStatus::difficult);
            QCOMPARE(is.loopCount, 1);
            QCOMPARE(is.lastStudiedAt, was.lastStudiedAt);
            QCOMPARE(is.translation, was.translation);
            QCOMPARE(is.note, QStringLiteral("note"));
            QCOMPARE(is.learningAnalyses, was.learningAnalyses);
            // The analysis of a changed line no longer counts as current.
            QCOMPARE(is.learningAnalyses.first().sourceTextHash == clipLearningSourceHash(is.text), i != 1);
        }
        QCOMPARE(after.clips[3].status, ClipStatus::new_);
        QCOMPARE(after.clips[3].loopCount, 0);
        QVERIFY(after.clipsCaptionHash);
    }

    // Clips made by hand are no caption lines: every processing run keeps them whole, in start
    // order among the clips cut again, also when the run was cut short by a kill.
    void handMadeClipsSurviveEveryRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("caption import") << "caption import";
        QTest::newRow("caption editor save") << "editor save";
        QTest::newRow("media replacement") << "media";
        QTest::newRow("editor save, killed before the clips are cut") << "killed";
        QTest::newRow("editor save, a clip made by hand while the captions are read") << "made meanwhile";
    }
    void handMadeClipsSurviveEveryRun()
    {
        QFETCH(QString, run);
        // The captions are read as always; the run can be held while they are. (Before the fixture: a
        // run on the store's worker may still read them while the store goes.)
        std::atomic<bool> holding = false;
        QSemaphore entered, release;
        Fixture f;
        ProjectStore::Services services;
        services.clock = &f.clock;
        services.captionReader = [&](const QString& path, CaptionFileType type) {
            if (holding.exchange(false)) {
                entered.release();
                release.acquire();
            }
            return CaptionParser::parseFile(path, type);
        };
        f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
        ProjectStore& store = *f.store;
        const auto resume = qScopeGuard([&] { release.release(); });
        // Caption clips start at 1, 5 and 9 s; the hand-made ones at 0.5 and 5.5 s.
        const QUuid id = studiedProject(f, { "one", "two", "three" });
        const QUuid first = handMadeClip(store, id, 0.5, QStringLiteral("First own clip"));
        QUuid second;
        if (run != u"made meanwhile")
            second = handMadeClip(store, id, 5.5, QStringLiteral("Second own clip"));
        store.waitForPendingSaves();
        ClipProject before = *store.project(id);
        QCOMPARE(before.clips.size(), run == u"made meanwhile" ? 4 : 5);

        const QByteArray changed = lrc({ "one", "two fixed", "three", "four" });
        const bool media = run == u"media";
        if (run == u"caption import") {
            store.importCaption(f.source(QStringLiteral("new.lrc"), changed), id);
            store.waitForImports();
        } else if (media) {
            store.importMedia(f.source(QStringLiteral("other.mp3"), "other"), id);
            store.waitForImports();
        } else {
            holding = run == u"made meanwhile";
            store.replaceCaptionContent(QString::fromUtf8(changed), CaptionFileType::lrc, id);
        }
        if (run == u"made meanwhile") {
            QVERIFY(test::waitFor([&] { return entered.available() > 0; }, "the run to read the captions"));
            second = handMadeClip(store, id, 5.5, QStringLiteral("Second own clip"));
            before = *store.project(id);
            release.release();
            // (Adding a clip shows the project completed at once: the run's end is seen in its clips.)
            QVERIFY(test::waitFor([&] { return store.project(id)->clipsCaptionHash != before.clipsCaptionHash; },
                "the clips cut from the editor's captions"));
        }
        ClipProject after;
        if (run == u"killed") {
            // The record naming the new captions is on disk; the clips are not cut yet.
            const QString killed = f.home.scratch() + QStringLiteral("/killed");
            store.waitForPendingSaves();
            copyTree(f.home.root(), killed);
            ProjectStore next { ProjectStorage(killed) };
            test::waitForProcessing(next, id);
            QVERIFY(test::waitFor(
                [&] { return next.project(id)->processStatus == ProcessStatus::completed; }, "the clips cut again"));
            after = *next.project(id);
            // The run this store started goes on after the "kill": let it end before the row does.
            test::waitForProcessing(store, id);
        } else {
            after = f.settled(id);
        }

        QCOMPARE(after.processStatus, ProcessStatus::completed);
        const QStringList texts = media
            ? QStringList { "First own clip", "one", "two", "Second own clip", "three" }
            : QStringList { "First own clip", "one", "two fixed", "Second own clip", "three", "four" };
        QStringList got;
        for (qsizetype i = 0; i < after.clips.size(); ++i) {
            got.append(after.clips[i].text);
            QCOMPARE(after.clips[i].index, i + 1);
            QCOMPARE(after.clips[i].projectId, id);
        }
        QCOMPARE(got, texts);
        for (const auto& [clipID, at] : { std::pair { first, 0 }, std::pair { second, 3 } }) {
            const auto was = std::find_if(
                before.clips.cbegin(), before.clips.cend(), [&](const ClipEntry& c) { return c.id == clipID; });
            QVERIFY(was != before.clips.cend());
            ClipEntry expected = *was;
            expected.index = at + 1;
            const ClipEntry& is = after.clips[at];
            QCOMPARE(is.id, clipID);
            QVERIFY(!is.captionType);
            QCOMPARE(is.note, QStringLiteral("keep me"));
            QCOMPARE(is.status, ClipStatus::difficult);
            QCOMPARE(is.loopCount, 2);
            QCOMPARE(is.learningAnalyses.size(), 1);
            // Everything else on it too, dates included (as stored: whole seconds).
            QCOMPARE(is.toJson(), expected.toJson());
        }
        // The caption clips still keep their own work.
        QCOMPARE(after.clips[1].id, before.clips[1].id);
        QCOMPARE(after.clips[1].note, QStringLiteral("note"));
        // And the list on disk says the same.
        if (run != u"killed") {
            const auto saved = f.savedProjects();
            QCOMPARE(saved.size(), 1);
            QCOMPARE(saved[0].clips.size(), texts.size());
            QCOMPARE(saved[0].clips[3].id, second);
            QCOMPARE(saved[0].clips[3].loopCount, 2);
        }
    }

    // A mark or a pass made while the new file is parsed goes to the rebuilt clips: the list the
    // worker rebuilt from the clips as they were is not taken then.
    void workWhileParsingIsKept()
    {
        Fixture f;
        QSemaphore gate;
        std::atomic<bool> hold = false;
        std::atomic<bool> waiting = false;
        ProjectStore::Services services;
        services.clock = &f.clock;
        services.captionReader = [&](const QString& path, CaptionFileType type) {
            if (hold) {
                waiting = true;
                gate.acquire();
            }
            return CaptionParser::parse(*CaptionParser::decodeText(CaptionParser::readFile(path)), type);
        };
        f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
        const auto release = qScopeGuard([&] { gate.release(); });
        const QUuid id = studiedProject(f, { "one", "two", "three" });
        const ClipProject before = *f.store->project(id);
        hold = true;
        f.store->importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "one", "two", "three", "four" })), id);
        QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), test::mustHappenWithin(30000));
        f.store->markClip(before.clips[0].id, id, ClipStatus::learned);
        f.store->recordLumaro(before.clips[1].id, id);
        gate.release();
        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), 4);
        QCOMPARE(after.clips[0].id, before.clips[0].id);
        QCOMPARE(after.clips[0].status, ClipStatus::learned);
        QCOMPARE(after.clips[1].loopCount, before.clips[1].loopCount + 1);
        QCOMPARE(after.clips[2].status, ClipStatus::difficult);
        QCOMPARE(after.clips[3].status, ClipStatus::new_);
    }

    // A kill at each step of a replacement: the files as the disk holds them while the writer is
    // held, opened by a new store, name files that exist and keep every clip with its work.
    void killAtEveryStepOfAReplacement_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recordLanded");
        for (const char* kind : { "media", "caption", "cover", "editor first save", "editor second save",
                 "caption after an editor save" }) {
            QTest::addRow("%s, before the record", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, before the old file goes", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void killAtEveryStepOfAReplacement()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recordLanded);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = studiedProject(f, { "one", "two", "three" });
        QVERIFY(!id.isNull());
        store.setProjectPhoto(f.source(QStringLiteral("cover.png")), id);
        if (kind == u"editor second save" || kind == u"caption after an editor save") {
            store.replaceCaptionContent(QString::fromUtf8(lrc({ "one", "two", "three" })), CaptionFileType::lrc, id);
            f.settled(id);
        }
        store.waitForPendingSaves();
        const ClipProject before = *store.project(id);
        const QByteArray captionsBefore = TempStorageRoot::readFile(*before.captionFilePath);

        QSemaphore entered, release;
        std::atomic<bool> holding = !recordLanded;
        store.storage().setBeforeProjectsWrite([&] {
            if (!holding)
                return;
            entered.release();
            release.acquire();
        });
        const auto resumeWriter = [&] {
            holding = false;
            release.release(16);
            store.storage().setBeforeProjectsWrite({});
        };
        const auto resume = qScopeGuard(resumeWriter);
        const QByteArray newCaptions = lrc({ "one", "two changed", "three" });
        if (kind == u"media") {
            store.importMedia(f.source(QStringLiteral("other.mp3"), "other"), id);
            store.waitForImports();
        } else if (kind == u"caption" || kind == u"caption after an editor save") {
            store.importCaption(f.source(QStringLiteral("other.lrc"), newCaptions), id);
            store.waitForImports();
        } else if (kind == u"cover") {
            store.setProjectPhoto(f.source(QStringLiteral("other.png")), id);
        } else {
            store.replaceCaptionContent(QString::fromUtf8(newCaptions), CaptionFileType::lrc, id);
        }
        if (recordLanded)
            store.storage().waitForPendingSaves(); // on disk, while the old file still waits to go
        else
            QVERIFY(entered.tryAcquire(1, 5000)); // the writer holds the list naming the new file

        const QString killed = f.home.scratch() + QStringLiteral("/killed");
        copyTree(f.home.root(), killed);
        resumeWriter();

        // The record on disk names files that are there, at any instant.
        for (const ClipProject& stored : ProjectStorage(killed).loadProjects())
            for (const auto& ref : { stored.photoPath, stored.mediaFilePath, stored.captionFilePath })
                QVERIFY(ref && QFileInfo::exists(*ref));
        ProjectStore next { ProjectStorage(killed) };
        QCOMPARE(next.projects().size(), 1);
        ClipProject p = next.projects()[0];
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            QVERIFY(ref && QFileInfo::exists(*ref));
        // No caption file is left that no record names: the editor's text is the project's captions
        // once the record naming it is on disk, and before that the captions stay as they were.
        const QString captions = next.storage().directory(ImportedFileCategory::captions, p.id);
        QCOMPARE(QDir(captions).entryList(QDir::Files | QDir::Hidden),
            QStringList { QFileInfo(*p.captionFilePath).fileName() });
        if (kind.startsWith(u"editor")) {
            QCOMPARE(TempStorageRoot::readFile(*p.captionFilePath), recordLanded ? newCaptions : captionsBefore);
            if (recordLanded)
                QCOMPARE(p.captionFileName, QFileInfo(*p.captionFilePath).fileName());
            else
                QCOMPARE(p.captionFilePath,
                    next.storage().directory(ImportedFileCategory::captions, p.id) + u'/'
                        + QFileInfo(*before.captionFilePath).fileName());
        }
        // Clips in step with the caption file on disk, with the work on the unchanged lines.
        QFile caption(*p.captionFilePath);
        QVERIFY(caption.open(QIODevice::ReadOnly));
        const QByteArray bytes = caption.readAll();
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QVERIFY(test::waitFor(
            [&] {
                return next.projects()[0].processStatus == ProcessStatus::completed
                    && next.projects()[0].clipsCaptionHash == hash;
            },
            "the clips rebuilt from the caption file on disk"));
        p = next.projects()[0];
        const auto onDisk = CaptionParser::parse(QString::fromUtf8(bytes), CaptionFileType::lrc);
        QCOMPARE(p.clips.size(), onDisk.size());
        for (qsizetype i = 0; i < onDisk.size(); ++i) {
            QCOMPARE(p.clips[i].text, onDisk[i].text);
            QCOMPARE(p.clips[i].id, before.clips[i].id);
            QCOMPARE(p.clips[i].status, ClipStatus::difficult);
            QCOMPARE(p.clips[i].note, QStringLiteral("note"));
        }
    }

    // The editor's file, replaced, the editor saving again and the file replaced again: the removal
    // waiting for the first replacement's save never takes the file that the record on disk names by
    // then (the new save writes another file than the one waiting to go).
    void aFileNamedAgainIsNotRemovedByAnOlderSave()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = studiedProject(f, { "one", "two" });
        QVERIFY(!id.isNull());
        const QString editorText = QString::fromUtf8(lrc({ "one", "two" }));
        store.replaceCaptionContent(editorText, CaptionFileType::lrc, id);
        f.settled(id);
        store.waitForPendingSaves();
        const QString editorFile = *store.project(id)->captionFilePath;
        // On disk, but not yet reported back to the store.
        quint64 landed = 0;
        QObject listening;
        connect(&store, &ProjectStore::projectsSaveLanded, &listening,
            [&](quint64 generation) { landed = std::max(landed, generation); });
        store.importCaption(f.source(QStringLiteral("a.lrc"), lrc({ "one", "two" })), id);
        store.waitForImports();
        store.storage().waitForPendingSaves();
        store.replaceCaptionContent(editorText, CaptionFileType::lrc, id);
        const quint64 namedAgain = store.projectsSaveGeneration();
        const QString savedAgain = *store.project(id)->captionFilePath;
        QVERIFY(savedAgain != editorFile);
        store.storage().waitForPendingSaves();
        QSemaphore release;
        store.storage().setBeforeProjectsWrite([&] { release.acquire(); });
        const auto resume = qScopeGuard([&] {
            store.storage().setBeforeProjectsWrite({});
            release.release(16);
        });
        store.importCaption(f.source(QStringLiteral("b.lrc"), lrc({ "one", "two" })), id);
        store.waitForImports();
        // The reports of the first two saves arrive (the removal that waited for the first runs then).
        QVERIFY(test::waitFor([&] { return landed >= namedAgain; }, "the saves' reports"));
        for (const ClipProject& stored : ProjectStorage(f.home.root()).loadProjects())
            QCOMPARE(stored.captionFilePath, savedAgain);
        QVERIFY(QFileInfo::exists(savedAgain));
    }

    // A media or caption file that is gone never erases the clips; importing it again brings them back.
    void aMissingFileKeepsTheClips_data()
    {
        QTest::addColumn<bool>("media");
        QTest::newRow("media gone") << true;
        QTest::newRow("caption gone") << false;
    }
    void aMissingFileKeepsTheClips()
    {
        QFETCH(bool, media);
        Fixture f;
        f.open();
        const QUuid id = studiedProject(f, { "one", "two" });
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        const QString folder
            = f.store->storage().directory(media ? ImportedFileCategory::media : ImportedFileCategory::captions, id);
        QVERIFY(QDir(folder).removeRecursively());
        ProjectStore& store = f.open();
        ClipProject p = *store.project(id);
        // Clips with their media and no caption file play, as after Add Clip.
        QCOMPARE(p.processStatus, media ? ProcessStatus::notReady : ProcessStatus::completed);
        QVERIFY(!(media ? p.mediaFilePath : p.captionFilePath));
        QCOMPARE(p.clips.size(), before.clips.size());
        for (qsizetype i = 0; i < p.clips.size(); ++i) {
            QCOMPARE(p.clips[i].id, before.clips[i].id);
            QCOMPARE(p.clips[i].learningAnalyses.size(), 1);
        }
        if (media) {
            store.importMedia(f.source(QStringLiteral("again.mp3")), id);
            store.waitForImports();
        } else {
            store.importCaption(f.source(QStringLiteral("again.lrc"), lrc({ "one", "two" })), id);
        }
        p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 2);
        QCOMPARE(p.clips[0].id, before.clips[0].id);
        QCOMPARE(p.clips[1].note, QStringLiteral("note"));
    }

    // The sheet's removals take only what their confirmations name: Remove Media keeps every clip
    // with its work (not ready until the media is imported again), Remove Subtitles the clips made by
    // hand, which play on (completed). The file and its fields go either way.
    void removalsKeepTheLearnersWork_data()
    {
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("captionClips");
        QTest::newRow("media, caption and hand-made clips") << true << true;
        QTest::newRow("media, hand-made clips only") << true << false;
        QTest::newRow("subtitles, caption and hand-made clips") << false << true;
    }
    void removalsKeepTheLearnersWork()
    {
        QFETCH(bool, media);
        QFETCH(bool, captionClips);
        Fixture f;
        ProjectStore& store = f.open();
        QUuid id;
        if (captionClips) {
            id = studiedProject(f, { "one", "two", "three" });
            QVERIFY(!id.isNull());
        } else {
            id = store.createProject(QStringLiteral("Own clips"));
            store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
            store.waitForImports();
        }
        handMadeClip(store, id, 5.5, QStringLiteral("Own clip"));
        handMadeClip(store, id, 20, QStringLiteral("Another own clip"));
        store.waitForPendingSaves();
        const ClipProject before = *store.project(id);
        const QString file = *(media ? before.mediaFilePath : before.captionFilePath);
        f.clock.advance(5000);

        if (media)
            store.removeMedia(id);
        else
            store.removeCaption(id);
        store.waitForPendingSaves();
        ClipProject p = *store.project(id);
        QVERIFY(!QFileInfo::exists(file));
        if (media) {
            QVERIFY(!p.mediaFileName && !p.mediaFilePath && !p.mediaFileType);
            QCOMPARE(p.captionFilePath, before.captionFilePath);
        } else {
            QVERIFY(!p.captionFileName && !p.captionFilePath && !p.captionFileType);
            QCOMPARE(p.mediaFilePath, before.mediaFilePath);
        }
        QCOMPARE(p.processStatus, media ? ProcessStatus::notReady : ProcessStatus::completed);
        QVERIFY(!p.processError);
        QCOMPARE(p.updatedAt, f.clock.now().toUTC());
        QList<ClipEntry> kept;
        for (const ClipEntry& clip : before.clips)
            if (media || !clip.captionType)
                kept.append(clip);
        for (qsizetype i = 0; i < kept.size(); ++i)
            kept[i].index = i + 1;
        QCOMPARE(p.clips.size(), kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            QCOMPARE(p.clips[i].toJson(), kept[i].toJson());
        QCOMPARE(f.savedProjects().value(0).clips.size(), kept.size());
        if (!media)
            return;

        // The media imported again: the clips are in use again, each with its work.
        store.importMedia(f.source(QStringLiteral("again.mp3")), id);
        store.waitForImports();
        p = f.settled(id);
        QVERIFY(p.hasExistingMediaFile());
        if (captionClips)
            QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), kept.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            QCOMPARE(p.clips[i].id, kept[i].id);
            QCOMPARE(p.clips[i].note, kept[i].note);
            QCOMPARE(p.clips[i].status, ClipStatus::difficult);
            QCOMPARE(p.clips[i].loopCount, kept[i].loopCount);
            QCOMPARE(p.clips[i].learningAnalyses, kept[i].learningAnalyses);
        }
    }

    // A referenced file that is gone is replaced by the newest unreferenced one of its kind.
    void aMissingFileIsFoundAgainNewestFirst()
    {
        Fixture f;
        f.open();
        const QUuid id = studiedProject(f, { "one", "two" });
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        const QString folder = f.store->storage().directory(ImportedFileCategory::captions, id);
        QVERIFY(QFile::remove(*before.captionFilePath));
        const QString older = TempStorageRoot::writeFile(folder + QStringLiteral("/AAAAAAAA-old.lrc"), lrc({ "old" }));
        const QString newer
            = TempStorageRoot::writeFile(folder + QStringLiteral("/caption-editor.lrc"), lrc({ "one", "two!" }));
        const timespec when[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - 100, 0 } };
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(older).constData(), when, 0) == 0);
        ProjectStore& store = f.open();
        QCOMPARE(store.project(id)->captionFilePath, newer);
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 2);
        QCOMPARE(p.clips[1].text, QStringLiteral("two!"));
        QCOMPARE(p.clips[1].id, before.clips[1].id);
    }

    // Clips cut from another caption file than the one on disk are cut again at the next start.
    void clipsOutOfStepAreRebuiltAtLoad()
    {
        Fixture f;
        f.open();
        const QUuid id = studiedProject(f, { "one", "two" });
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        f.store.reset();
        TempStorageRoot::writeFile(*before.captionFilePath, lrc({ "one", "two", "three" }));
        ProjectStore& store = f.open();
        Q_UNUSED(store);
        QTRY_COMPARE(f.settled(id).clips.size(), 3);
        const ClipProject p = f.settled(id);
        QCOMPARE(p.clips[1].id, before.clips[1].id);
        QCOMPARE(p.clips[1].loopCount, 1);
        QVERIFY(p.clipsCaptionHash != before.clipsCaptionHash);
    }

    // A replacement that fails leaves the project as it was, with the message.
    void aFailedReplacementChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("media") << "media";
        QTest::newRow("caption") << "caption";
        QTest::newRow("media of another type") << "media type";
    }
    void aFailedReplacementChangesNothing()
    {
        QFETCH(QString, kind);
        Fixture f;
        f.open();
        const QUuid id = studiedProject(f, { "one" });
        QVERIFY(!id.isNull());
        const ClipProject before = *f.store->project(id);
        const QString missing = f.home.scratch() + QStringLiteral("/gone");
        if (kind == u"media") {
            f.store->importMedia(missing + QStringLiteral(".mp3"), id);
            f.store->waitForImports();
        } else if (kind == u"caption" || kind == u"caption after an editor save") {
            f.store->importCaption(missing + QStringLiteral(".srt"), id);
            f.store->waitForImports();
        } else {
            f.store->importMedia(f.source(QStringLiteral("notes.txt")), id);
        }
        QVERIFY(f.store->lastError());
        QCOMPARE(*f.store->project(id), before);
        ProjectStore& store = f.open();
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::completed);
    }

    // A library file too large to open is neither emptied nor replaced.
    void aTooLargeLibraryIsNeverSavedOver()
    {
        Fixture f;
        const QString path = f.home.root() + QStringLiteral("/projects.json");
        TempStorageRoot::writeFile(path, "[");
        QVERIFY(::truncate(QFile::encodeName(path).constData(), ProjectStorage::maxProjectsFileBytes + 1) == 0);
        QVERIFY(ProjectStorage::maxProjectsFileBytes >= qint64(2) * 1024 * 1024 * 1024);
        ProjectStore& store = f.open();
        QVERIFY(store.projects().isEmpty());
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t load projects. ")));
        store.createProject(QStringLiteral("New"));
        store.waitForPendingSaves();
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t save projects. ")));
        QCOMPARE(QFileInfo(path).size(), ProjectStorage::maxProjectsFileBytes + 1);
        QCOMPARE(QDir(f.home.root()).entryList({ QStringLiteral("projects.json*") }), QStringList { "projects.json" });
    }

    // The media is copied off the GUI thread with the project shown processing; a quit during the
    // copy ends it and leaves no partial file.
    void mediaCopyRunsAsideAndAQuitLeavesNothing()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Copy"));
        const QString big = f.home.scratch() + QStringLiteral("/big.mp4");
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'v');
        for (int i = 0; i < 16; ++i)
            file.write(block);
        file.close();
        store.importMedia(big, id);
        QVERIFY(store.isImportingMedia(id));
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::processing);
        f.store.reset();
        const QString media = ProjectStorage(f.home.root()).directory(ImportedFileCategory::media, id);
        QCOMPARE(QDir(media).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The state saved is the one from before the copy.
        QCOMPARE(f.open().project(id)->processStatus, ProcessStatus::notReady);
    }
};

QTEST_GUILESS_MAIN(TestCaptionRebuild)
#include "tst_captionRebuild.moc"
