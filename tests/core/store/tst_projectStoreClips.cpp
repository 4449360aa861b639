/*
 * Tests the clip-editing operations of ProjectStore against a fixture-backed store: manual clip
 * insertion, edits, study passes, status marks, merging, splitting and deletion. Each test opens a
 * fresh Fixture, creates a project through the store, changes it, and reads it back with
 * project(), which returns an optional copy. The numbered helper checks the invariant every edit
 * must keep: clips ordered, indexed from 1 and owned by their project. The fixture's clock and
 * savedProjects() let tests check timestamps and what reached the saved file.
 */
#include "StoreTestKit.h"

#include "support/Json.h"

#include <QJsonArray>

using namespace lumaro;
using storetest::Fixture;
using storetest::texts;

namespace {

// True when the clips are numbered 1, 2, 3… in list order and each names p as its project; an
// empty clip list passes.
bool numbered(const ClipProject& p)
{
    for (qsizetype i = 0; i < p.clips.size(); ++i)
        if (p.clips[i].index != i + 1 || p.clips[i].projectId != p.id)
            return false;
    return true;
}

} // namespace

class TestProjectStoreClips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualClips()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Manual"));
        // Surrounding spaces and newlines are expected to be trimmed, so " t " is stored as "t"
        // and "\nn" as "n".
        const QUuid a = *store.addManualClip(
            id, 5, 8, QStringLiteral(" First "), QStringLiteral(" t "), QStringLiteral("\nn"), ClipStatus::difficult);
        // A negative range and blank text: start -3 is expected to clamp to 0, end to 0.05, and
        // the text to become "Manual clip", which sorts this clip first.
        const QUuid b = *store.addManualClip(id, -3, -1, QStringLiteral("   "), {}, {}, ClipStatus::new_);
        // NaN end with start 5 gives end 5.05. The clip ties with "First" at 5 and is expected
        // after it, in insertion order.
        const QUuid c = *store.addManualClip(id, 5, qQNaN(), QStringLiteral("Same start"), {}, {}, ClipStatus::new_);
        ClipProject p = *store.project(id);
        // Adding a manual clip to a fresh project is expected to mark it completed.
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(texts(p), (QStringList { "Manual clip", "First", "Same start" }));
        QVERIFY(numbered(p));
        QCOMPARE(p.clips[0].id, b);
        QCOMPARE(p.clips[0].startTime, 0.0);
        QCOMPARE(p.clips[0].endTime, 0.05);
        QCOMPARE(p.clips[1].translation, QStringLiteral("t"));
        QCOMPARE(p.clips[1].note, QStringLiteral("n"));
        QCOMPARE(p.clips[2].id, c);
        QCOMPARE(p.clips[2].endTime, 5.05);
        // An unknown project id gives an empty optional instead of a clip id.
        QVERIFY(!store.addManualClip(QUuid::createUuid(), 0, 1, QStringLiteral("x"), {}, {}, ClipStatus::new_));

        // Editing: an empty text is "Untitled clip"; a start before its predecessor reorders.
        store.updateClip(c, id, 0.01, 2, QString(), {}, {}, ClipStatus::learned);
        // c moves from 5 to 0.01, between b at 0 and "First" at 5, so it becomes second.
        p = *store.project(id);
        QCOMPARE(texts(p), (QStringList { "Manual clip", "Untitled clip", "First" }));
        QVERIFY(numbered(p));
        Q_UNUSED(a);
    }

    void marksAndPassesStampAndSave()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Passes"));
        const QUuid clip = *store.addManualClip(id, 1, 2, QStringLiteral("line"), {}, {}, ClipStatus::new_);
        // Moving the clock makes the study stamps differ from the creation time.
        f.clock.advance(60000);
        store.recordLumaro(clip, id);
        store.recordLumaro(clip, id);
        ClipProject p = *store.project(id);
        QCOMPARE(p.clips[0].loopCount, 2);
        QCOMPARE(p.clips[0].lastStudiedAt, f.clock.now());
        QCOMPARE(p.lastStudiedAt, f.clock.now());
        // The saved copy already has both passes, so each pass is written out.
        QCOMPARE(f.savedProjects().at(0).clips.at(0).loopCount, 2);

        store.markClip(clip, id, ClipStatus::learned);
        QCOMPARE(store.project(id)->clips[0].status, ClipStatus::learned);

        // An unknown clip changes no clip, but the project is stamped and saved.
        f.clock.advance(60000);
        // The clock moved before this capture, so the unknown-clip pass must produce a strictly
        // later save.
        const QDateTime before = f.savedProjects().at(0).updatedAt;
        store.recordLumaro(QUuid::createUuid(), id);
        p = *store.project(id);
        QCOMPARE(p.clips[0].loopCount, 2);
        QCOMPARE(p.updatedAt, f.clock.now());
        QVERIFY(f.savedProjects().at(0).updatedAt > before);
    }

    void mergeAndSplit()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Edit"));
        const QUuid hello
            = *store.addManualClip(id, 0, 2, QStringLiteral("Hello"), QStringLiteral("hi"), {}, ClipStatus::new_);
        const QUuid world = *store.addManualClip(
            id, 2, 5, QStringLiteral("world"), QStringLiteral(" "), QStringLiteral("n"), ClipStatus::learned);
        // hello gets 2 passes and world 3, so the merged clip should total 5.
        for (int i = 0; i < 2; ++i)
            store.recordLumaro(hello, id);
        for (int i = 0; i < 3; ++i)
            store.recordLumaro(world, id);
        store.mergeClipWithNext(world, id); // the last clip: nothing
        QCOMPARE(store.project(id)->clips.size(), 2);
        // Expected merge of hello (0–2, new, "hi") with world (2–5, learned, " ", "n"): texts
        // joined with a space, end taken from world, passes summed, status new, translation "hi",
        // note "n".
        store.mergeClipWithNext(hello, id);
        ClipProject p = *store.project(id);
        QCOMPARE(p.clips.size(), 1);
        QCOMPARE(p.clips[0].text, QStringLiteral("Hello world"));
        QCOMPARE(p.clips[0].status, ClipStatus::new_);
        QCOMPARE(p.clips[0].loopCount, 5);
        QCOMPARE(p.clips[0].endTime, 5.0);
        QCOMPARE(p.clips[0].translation, QStringLiteral("hi"));
        QCOMPARE(p.clips[0].note, QStringLiteral("n"));

        const QUuid three
            = *store.addManualClip(id, 10, 14, QStringLiteral("one two three"), {}, {}, ClipStatus::difficult);
        // "one two three" over 10–14 is expected to split at 12 into "one" and "two three". The
        // second part keeps the status "difficult" and starts again at 0 passes.
        store.splitClip(three, id);
        p = *store.project(id);
        QCOMPARE(texts(p), (QStringList { "Hello world", "one", "two three" }));
        QCOMPARE(p.clips[1].endTime, 12.0);
        QCOMPARE(p.clips[2].startTime, 12.0);
        QCOMPARE(p.clips[2].endTime, 14.0);
        QCOMPARE(p.clips[2].status, ClipStatus::difficult);
        QCOMPARE(p.clips[2].loopCount, 0);
        QVERIFY(numbered(p));

        const QUuid tiny = *store.addManualClip(id, 20, 20.05, QStringLiteral("tiny"), {}, {}, ClipStatus::new_);
        // A 0.05-long clip is expected not to split, so the count stays at 4.
        store.splitClip(tiny, id);
        QCOMPARE(store.project(id)->clips.size(), 4);
        const QUuid shortOne = *store.addManualClip(id, 30, 30.08, QStringLiteral("word"), {}, {}, ClipStatus::new_);
        // An 0.08-long single-word clip does split. Its first part ends at 30.05, not the midpoint
        // 30.04, and both halves keep "word".
        store.splitClip(shortOne, id);
        p = *store.project(id);
        QCOMPARE(p.clips.size(), 6);
        QCOMPARE(p.clips[4].endTime, 30.05);
        QCOMPARE(p.clips[4].text, QStringLiteral("word"));
        QCOMPARE(p.clips[5].text, QStringLiteral("word"));
    }

    void deletingTheLastClip()
    {
        Fixture f;
        ProjectStore& store = f.open();
        // A project with media on disk and no captions returns to notReady.
        const QUuid manual = store.createProject(QStringLiteral("Manual"));
        // waitForImports lets the media import finish before the clip is added.
        store.importMedia(f.source(QStringLiteral("a.mp3")), manual);
        store.waitForImports();
        const QUuid clip = *store.addManualClip(manual, 0, 1, QStringLiteral("x"), {}, {}, ClipStatus::new_);
        store.deleteClip(clip, manual);
        QCOMPARE(store.project(manual)->processStatus, ProcessStatus::notReady);

        // With a caption file the project stays completed.
        const QUuid captioned = store.createProject(QStringLiteral("Captioned"));
        store.importMedia(f.source(QStringLiteral("b.mp3")), captioned);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("b.srt"), storetest::kSrt), captioned);
        // settled waits until processing of the imported caption is done.
        ClipProject p = f.settled(captioned);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        // The caption written from kSrt yields two clips.
        QCOMPARE(p.clips.size(), 2);
        store.deleteClip(p.clips[0].id, captioned);
        store.deleteClip(p.clips[1].id, captioned);
        QCOMPARE(store.project(captioned)->processStatus, ProcessStatus::completed);
        QVERIFY(store.project(captioned)->clips.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProjectStoreClips)
#include "tst_projectStoreClips.moc"
