// Caption-editor saves and merges keep what the learner made: clips made by hand stay made by hand
// at their own times through a save and every later processing run, and a merge in the clip list or
// in the editor keeps the work of every clip it takes in.
#include "StoreTestKit.h"

#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionEditorDraftRules.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QScopeGuard>

using namespace lumaro;
using storetest::Fixture;
using storetest::lrc;

namespace {

using Segments = QList<CaptionDraftSegment>;

struct Work {
    qint64 passes;
    ClipStatus status;
};

// The learner's work on a clip: passes, a mark, a note, a translation and an analysis of its line.
void giveWork(ProjectStore& store, const QUuid& projectID, const ClipEntry& clip, Work work)
{
    for (qint64 n = 0; n < work.passes; ++n)
        store.recordLumaro(clip.id, projectID);
    store.updateClip(clip.id, projectID, clip.startTime, clip.endTime, clip.text, QStringLiteral("tr ") + clip.text,
        QStringLiteral("note ") + clip.text, work.status);
    storetest::saveAnalysisOf(store, projectID, clip.id, clip.text);
}

// A project with media, no caption file and these clips made by hand, each with its work.
QUuid handMadeProject(Fixture& f, const QList<std::tuple<QString, double, double, Work>>& clips)
{
    ProjectStore& store = *f.store;
    const QUuid id = store.createProject(QStringLiteral("By hand"));
    store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
    store.waitForImports();
    for (const auto& [text, start, end, work] : clips) {
        const auto clip = store.addManualClip(id, start, end, text, {}, {}, ClipStatus::new_);
        const ClipProject p = *store.project(id);
        giveWork(store, id, p.clips.at(p.clips.indexOfId(*clip)), work);
    }
    store.waitForPendingSaves();
    return id;
}

// What the caption editor hands to the store at Save for a draft made from `draftClips`: each line
// with the clips it stands for.
void saveDraft(ProjectStore& store, const QUuid& id, const Segments& segments, const QList<QUuid>& draftClips)
{
    ClipDraftLines record { draftClips, {} };
    for (const CaptionDraftSegment& s : segments)
        record.lines.append({ s.clips, *s.startTime, s.endTime });
    store.replaceCaptionContent(CaptionSerializer::serializeLRC(segments, false), CaptionFileType::lrc, id, record);
}

// The same as the caption editor's own save does it, off the GUI thread; true once it has been taken.
bool saveDraftAsTheEditor(
    ProjectStore& store, const QUuid& id, const Segments& segments, const QList<QUuid>& draftClips)
{
    ClipDraftLines record { draftClips, {} };
    for (const CaptionDraftSegment& s : segments)
        record.lines.append({ s.clips, *s.startTime, s.endTime });
    std::optional<ProjectStore::EditorSaveOutcome> outcome;
    store.saveEditorDraft(
        id, segments, {}, record, [&outcome](const ProjectStore::EditorSaveOutcome& o) { outcome = o; });
    return test::waitFor([&] { return outcome.has_value(); }, "the editor's save to be taken") && !outcome->error;
}

// The draft the editor opens on a saved LRC file: its lines, each with the clips it stands for.
Segments nextDraft(const QString& savedFile, const ClipList& clips, CaptionFileType type = CaptionFileType::lrc)
{
    return ClipRebuild::takingClipsOfLines(
        CaptionDraftFactory::segmentsFromCaptionContent(QString::fromUtf8(TempStorageRoot::readFile(savedFile)), type),
        clips);
}

// The editor's merge of the lines first to last (the first line's id stays).
Segments merged(Segments segments, qsizetype first, qsizetype last)
{
    QSet<QUuid> selected;
    for (qsizetype i = first; i <= last; ++i)
        selected.insert(segments[i].id);
    const auto merge = CaptionEditorDraftRules::mergeSelection(segments, selected);
    CaptionDraftSegment line = segments[first];
    line.text = merge->mergedText;
    line.startTime = merge->startTime;
    line.endTime = merge->endTime;
    line.clips = merge->clips;
    segments.remove(first, last - first + 1);
    segments.insert(first, line);
    return CaptionEditorDraftRules::reindexedInCurrentOrder(segments);
}

const ClipEntry* clipWithID(const ClipProject& p, const QUuid& id)
{
    const qsizetype i = p.clips.indexOfId(id);
    return i < 0 ? nullptr : &p.clips.at(i);
}

const ClipEntry* clipWithText(const ClipProject& p, const QString& text)
{
    for (const ClipEntry& clip : p.clips)
        if (clip.text == text)
            return &clip;
    return nullptr;
}

// A clip as stored, without its place in the list or the line of the editor's file it is tied to.
QJsonObject withoutIndex(ClipEntry clip)
{
    clip.index = 0;
    clip.captionLines.clear();
    return clip.toJson();
}

// `count` lines of 2 s, one every 2.5 s from 0:02.50, as an LRC or an SRT file.
QByteArray manyLines(int count, CaptionFileType type = CaptionFileType::lrc)
{
    const auto digits = [](qint64 value, int width = 2) { return QByteArray::number(value).rightJustified(width, '0'); };
    const auto stamp = [&](qint64 cs) -> QByteArray {
        if (type == CaptionFileType::srt)
            return digits(cs / 360000) + ':' + digits(cs / 6000 % 60) + ':' + digits(cs / 100 % 60) + ','
                + digits(cs % 100 * 10, 3);
        return '[' + digits(cs / 6000) + ':' + digits(cs / 100 % 60) + '.' + digits(cs % 100) + ']';
    };
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const qint64 start = 250 + qint64(i) * 250;
        const QByteArray line = "Line " + QByteArray::number(i + 1) + " of a long recording\n";
        if (type == CaptionFileType::srt)
            text += QByteArray::number(i + 1) + '\n' + stamp(start) + " --> " + stamp(start + 200) + '\n' + line + '\n';
        else
            text += stamp(start) + line + stamp(start + 200) + '\n';
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Work)
Q_DECLARE_METATYPE(lumaro::ClipStatus)

class TestEditorSaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An editor save over clips made by hand keeps them made by hand at the line's times as the
    // editor shows them (an untouched line leaves its clip exactly as it was), with their work; a
    // line added is a caption line, a line deleted takes its clip. Remove Subtitles then keeps them,
    // and a later run of the saved file (a media replacement, the file imported again) finds each on
    // its line instead of cutting it again.
    void handMadeClipsStayHandMade_data()
    {
        QTest::addColumn<int>("clips");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("then");
        for (const int clips : { 1, 3 })
            for (const char* change : { "none", "edit", "delete", "add" })
                for (const char* then : { "remove subtitles", "replace media", "import the saved file" }) {
                    // (Deleting the one clip leaves none made by hand to look at.)
                    if (clips == 1 && change == QLatin1String("delete"))
                        continue;
                    QTest::addRow("%d by hand, %s, %s", clips, change, then)
                        << clips << QString::fromLatin1(change) << QString::fromLatin1(then);
                }
    }
    void handMadeClipsStayHandMade()
    {
        QFETCH(int, clips);
        QFETCH(QString, change);
        QFETCH(QString, then);
        Fixture f;
        ProjectStore& store = f.open();
        // The second clip's times lie between hundredths: the editor shows and writes them rounded.
        QList<std::tuple<QString, double, double, Work>> made { { "Hand A", 0.5, 3.0, { 2, ClipStatus::difficult } },
            { "Hand B", 4.123, 6.789, { 5, ClipStatus::new_ } }, { "Hand C", 7.5, 10.5, { 1, ClipStatus::learned } } };
        made = made.mid(0, clips);
        const QUuid id = handMadeProject(f, made);
        const ClipProject before = *store.project(id);
        QCOMPARE(before.clips.size(), clips);

        Segments segments = CaptionDraftFactory::segmentsFromClips(before.clips);
        QList<QUuid> draftClips;
        for (const CaptionDraftSegment& s : std::as_const(segments))
            draftClips.append(s.id);
        std::optional<QUuid> gone;
        if (change == u"edit") {
            segments[0].text = QStringLiteral("Hand A, fixed");
        } else if (change == u"delete") {
            gone = segments.last().id;
            segments.removeLast();
        }
        if (change == u"add")
            segments.append({ QUuid::createUuid(), segments.size() + 1, QStringLiteral("Added line"), 12.0, 14.0 });
        f.clock.advance(60000);
        saveDraft(store, id, segments, draftClips);
        ClipProject saved = f.settled(id);
        QCOMPARE(saved.processStatus, ProcessStatus::completed);

        // What each clip made by hand is now: the same clip, but for the edited line's text.
        QList<ClipEntry> expected;
        for (const ClipEntry& clip : before.clips) {
            if (gone && clip.id == *gone)
                continue;
            ClipEntry e = clip;
            if (change == u"edit" && clip.text == u"Hand A") {
                e.text = QStringLiteral("Hand A, fixed");
                e.updatedAt = f.clock.now().toUTC();
            }
            expected.append(e);
        }
        const bool added = change == u"add";
        const auto check = [&](const ClipProject& p, bool captionsRemoved, const char* when) {
            const qsizetype count = expected.size() + (added && !captionsRemoved ? 1 : 0);
            QVERIFY2(p.clips.size() == count, when);
            for (const ClipEntry& e : expected) {
                const ClipEntry* clip = clipWithID(p, e.id);
                QVERIFY2(clip, when);
                QVERIFY2(!clip->captionType, when);
                QCOMPARE(clip->startTime, e.startTime);
                QCOMPARE(clip->endTime, e.endTime);
                QCOMPARE(clip->loopCount, e.loopCount);
                QCOMPARE(clip->note, e.note);
                // Everything else on it too.
                QCOMPARE(withoutIndex(*clip), withoutIndex(e));
            }
            if (added && !captionsRemoved) {
                const ClipEntry* line = clipWithText(p, QStringLiteral("Added line"));
                QVERIFY2(line, when);
                QCOMPARE(line->captionType, CaptionFileType::lrc);
                QCOMPARE(line->startTime, 11.0);
                QCOMPARE(line->endTime, 15.0);
            }
        };
        check(saved, false, "saved");
        if (QTest::currentTestFailed())
            return;

        QVERIFY(f.runAfterSave(id, then, *saved.captionFilePath));
        const ClipProject after = f.settled(id);
        check(after, then == u"remove subtitles", "after the run");
        if (QTest::currentTestFailed())
            return;
        check(f.savedProjects().value(0), then == u"remove subtitles", "on disk");
    }

    // A merge keeps the work of every clip it takes in (passes summed, Difficult if either, Learned
    // only if both, notes and translations joined, analyses kept): the clip list's Merge with Next,
    // the editor's merge in a draft made from the clips, and in one made from the caption file, also
    // where that file holds lines of clips made by hand (`kinds`: c a caption line, h one made by hand).
    void aMergeKeepsTheWorkOfEveryClip_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<Work>>("work");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("passes");
        QTest::addColumn<ClipStatus>("status");
        QTest::addColumn<QStringList>("from");
        const Work fresh { 0, ClipStatus::new_ };
        const Work difficult { 5, ClipStatus::difficult };
        const Work learned { 2, ClipStatus::learned };
        QTest::newRow("clip list, merge with next")
            << "clip list" << QString() << 0 << 1 << QList<Work> { fresh, difficult, learned } << "one two" << qint64(5)
            << ClipStatus::difficult << QStringList { "one", "two" };
        QTest::newRow("draft from clips, lines 1 and 2")
            << "clips" << QString() << 0 << 1 << QList<Work> { fresh, difficult, learned } << "one two" << qint64(5)
            << ClipStatus::difficult << QStringList { "one", "two" };
        QTest::newRow("draft from clips, lines 2 and 3, both learned")
            << "clips" << QString() << 1 << 2 << QList<Work> { fresh, learned, learned } << "two three" << qint64(4)
            << ClipStatus::learned << QStringList { "two", "three" };
        QTest::newRow("draft from clips, all three")
            << "clips" << QString() << 0 << 2 << QList<Work> { learned, fresh, learned } << "one two three" << qint64(4)
            << ClipStatus::new_ << QStringList { "one", "two", "three" };
        QTest::newRow("draft from the caption file, lines 1 and 2")
            << "caption file" << QString() << 0 << 1 << QList<Work> { fresh, difficult, learned } << "one two"
            << qint64(5) << ClipStatus::difficult << QStringList { "one", "two" };
        QTest::newRow("draft from the caption file, all three")
            << "caption file" << QString() << 0 << 2 << QList<Work> { learned, learned, difficult }
            << "one two three" << qint64(9) << ClipStatus::difficult << QStringList { "one", "two", "three" };
        QTest::newRow("caption file with clips made by hand, a caption line takes in one made by hand")
            << "caption file" << QStringLiteral("chh") << 0 << 1 << QList<Work> { fresh, difficult, learned }
            << "one two" << qint64(5) << ClipStatus::difficult << QStringList { "one", "two" };
        QTest::newRow("caption file with clips made by hand, one made by hand takes in a caption line")
            << "caption file" << QStringLiteral("hch") << 0 << 1 << QList<Work> { learned, difficult, fresh }
            << "one two" << qint64(7) << ClipStatus::difficult << QStringList { "one", "two" };
        QTest::newRow("caption file with clips made by hand, one made by hand takes in another")
            << "caption file" << QStringLiteral("chh") << 1 << 2 << QList<Work> { fresh, difficult, learned }
            << "two three" << qint64(7) << ClipStatus::difficult << QStringList { "two", "three" };
        QTest::newRow("caption file with clips made by hand, all three")
            << "caption file" << QStringLiteral("hch") << 0 << 2 << QList<Work> { learned, learned, learned }
            << "one two three" << qint64(6) << ClipStatus::learned << QStringList { "one", "two", "three" };
    }
    void aMergeKeepsTheWorkOfEveryClip()
    {
        QFETCH(QString, where);
        QFETCH(QString, kinds);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<Work>, work);
        QFETCH(QString, text);
        QFETCH(qint64, passes);
        QFETCH(ClipStatus, status);
        QFETCH(QStringList, from);
        Fixture f;
        ProjectStore& store = f.open();
        QUuid id;
        if (!kinds.isEmpty()) {
            // A first session saves the clips made by hand as the file's lines; a line given a new id
            // there is a caption line from then on.
            const QStringList texts { "one", "two", "three" };
            QList<std::tuple<QString, double, double, Work>> made;
            for (int k = 0; k < 3; ++k)
                made.append({ texts[k], 3.0 * k + 1, 3.0 * k + 3, work[k] });
            id = handMadeProject(f, made);
            Segments segments = CaptionDraftFactory::segmentsFromClips(store.project(id)->clips);
            QList<QUuid> draftClips;
            for (qsizetype k = 0; k < segments.size(); ++k) {
                draftClips.append(segments[k].id);
                if (kinds[k] == u'c') {
                    segments[k].id = QUuid::createUuid();
                    segments[k].clips.clear();
                }
            }
            saveDraft(store, id, segments, draftClips);
            const ClipProject saved = f.settled(id);
            QCOMPARE(saved.clips.size(), 3);
            for (int k = 0; k < 3; ++k) {
                QCOMPARE(bool(saved.clips[k].captionType), kinds[k] == u'c');
                if (kinds[k] == u'c')
                    giveWork(store, id, saved.clips[k], work[k]);
            }
        } else if (where == u"caption file") {
            id = store.createProject(QStringLiteral("Captions"));
            store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
            store.waitForImports();
            store.importCaption(
                f.source(QStringLiteral("talk.lrc"), lrc({ "one", "two", "three" }) + "[00:14.00]\n"), id);
            const ClipProject cut = f.settled(id);
            QCOMPARE(cut.clips.size(), 3);
            for (int k = 0; k < 3; ++k)
                giveWork(store, id, cut.clips[k], work[k]);
        } else {
            id = handMadeProject(
                f, { { "one", 1.0, 3.0, work[0] }, { "two", 4.0, 6.0, work[1] }, { "three", 7.0, 9.0, work[2] } });
        }
        store.waitForPendingSaves();
        const ClipProject before = *store.project(id);
        QCOMPARE(before.clips.size(), 3);

        if (where == u"clip list") {
            store.mergeClipWithNext(before.clips[first].id, id);
        } else if (where == u"clips") {
            const Segments segments = CaptionDraftFactory::segmentsFromClips(before.clips);
            QList<QUuid> draftClips;
            for (const CaptionDraftSegment& s : segments)
                draftClips.append(s.id);
            saveDraft(store, id, merged(segments, first, last), draftClips);
        } else {
            // The lines carry their clips, as the editor gives them.
            const Segments segments = nextDraft(*before.captionFilePath, before.clips);
            QList<QUuid> draftClips;
            for (const CaptionDraftSegment& s : segments)
                draftClips.append(s.clips);
            QCOMPARE(draftClips.size(), 3);
            saveDraft(store, id, merged(segments, first, last), draftClips);
        }
        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), 3 - (last - first));
        const ClipEntry* clip = clipWithText(after, text);
        QVERIFY(clip);
        QCOMPARE(clip->id, before.clips[first].id);
        QCOMPARE(clip->captionType, before.clips[first].captionType);
        QCOMPARE(clip->loopCount, passes);
        QCOMPARE(clip->status, status);
        QStringList notes, translations;
        QSet<QString> analyses;
        for (const QString& line : from) {
            notes.append(QStringLiteral("note ") + line);
            translations.append(QStringLiteral("tr ") + line);
            for (const ClipEntry& was : before.clips)
                if (was.text == line)
                    analyses.unite(QSet<QString>(was.learningAnalyses.keyBegin(), was.learningAnalyses.keyEnd()));
        }
        QCOMPARE(clip->note, notes.join(u'\n'));
        QCOMPARE(clip->translation, translations.join(u'\n'));
        QCOMPARE(QSet<QString>(clip->learningAnalyses.keyBegin(), clip->learningAnalyses.keyEnd()), analyses);
        QCOMPARE(analyses.size(), from.size());
        // The clips outside the merge keep their own work.
        for (const ClipEntry& was : before.clips) {
            if (from.contains(was.text))
                continue;
            const ClipEntry* other = clipWithText(after, was.text);
            QVERIFY(other);
            QCOMPARE(other->loopCount, was.loopCount);
            QCOMPARE(other->note, was.note);
        }
    }

    // A line added in the session and then merged with lines of clips made by hand: the first of
    // those clips carries the merged line, made by hand, with the work of all of them.
    void aLineAddedThenMergedCarriesTheWork_data()
    {
        QTest::addColumn<int>("last"); // the last line merged into the added one
        QTest::addColumn<qint64>("passes");
        QTest::addColumn<ClipStatus>("status");
        QTest::addColumn<QStringList>("from");
        QTest::newRow("the added line and one") << 1 << qint64(2) << ClipStatus::learned << QStringList { "one" };
        QTest::newRow("the added line, one and two")
            << 2 << qint64(7) << ClipStatus::difficult << QStringList { "one", "two" };
    }
    void aLineAddedThenMergedCarriesTheWork()
    {
        QFETCH(int, last);
        QFETCH(qint64, passes);
        QFETCH(ClipStatus, status);
        QFETCH(QStringList, from);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = handMadeProject(f,
            { { "one", 1.0, 3.0, { 2, ClipStatus::learned } }, { "two", 4.0, 6.0, { 5, ClipStatus::difficult } },
                { "three", 7.0, 9.0, { 0, ClipStatus::new_ } } });
        const ClipProject before = *store.project(id);
        Segments segments = CaptionDraftFactory::segmentsFromClips(before.clips);
        QList<QUuid> draftClips;
        for (const CaptionDraftSegment& s : std::as_const(segments))
            draftClips.append(s.id);
        CaptionDraftSegment added;
        added.id = QUuid::createUuid();
        added.text = QStringLiteral("zero");
        added.startTime = 0.2;
        added.endTime = 0.8;
        segments.prepend(added);
        saveDraft(store, id, merged(segments, 0, last), draftClips);

        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), 3 - (last - 1));
        const ClipEntry& clip = after.clips[0];
        QCOMPARE(clip.text, (QStringList { "zero" } + from).join(u' '));
        QCOMPARE(clip.id, before.clips[0].id);
        QVERIFY(!clip.captionType);
        QCOMPARE(clip.startTime, 0.2);
        QCOMPARE(clip.loopCount, passes);
        QCOMPARE(clip.status, status);
        QStringList notes;
        for (const QString& line : from)
            notes.append(QStringLiteral("note ") + line);
        QCOMPARE(clip.note, notes.join(u'\n'));
        QCOMPARE(clip.learningAnalyses.size(), from.size());
        // A later run of the saved file finds the clip on its line.
        store.importMedia(f.source(QStringLiteral("other.mp3")), id);
        store.waitForImports();
        const ClipProject again = f.settled(id);
        QCOMPARE(again.clips.size(), after.clips.size());
        QCOMPARE(withoutIndex(again.clips[0]), withoutIndex(clip));
    }

    // A merge keeps the later of the two last-studied dates, in the clip list and in the editor.
    void aMergeKeepsTheLaterStudyDate_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("studiedLast"); // the clip studied last: 0 the one kept, 1 the one taken in
        for (const char* where : { "clip list", "editor" })
            for (const int last : { 0, 1 })
                QTest::addRow("%s, the clip %s studied last", where, last ? "taken in" : "kept")
                    << QString::fromLatin1(where) << last;
    }
    void aMergeKeepsTheLaterStudyDate()
    {
        QFETCH(QString, where);
        QFETCH(int, studiedLast);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = handMadeProject(
            f, { { "one", 1.0, 3.0, { 0, ClipStatus::new_ } }, { "two", 4.0, 6.0, { 0, ClipStatus::new_ } } });
        const ClipProject before = *store.project(id);
        store.recordLumaro(before.clips[1 - studiedLast].id, id);
        f.clock.advance(3600 * 1000);
        store.recordLumaro(before.clips[studiedLast].id, id);
        const QDateTime last = f.clock.now().toUTC();
        f.clock.advance(60000);
        if (where == u"clip list") {
            store.mergeClipWithNext(before.clips[0].id, id);
        } else {
            const Segments segments = CaptionDraftFactory::segmentsFromClips(store.project(id)->clips);
            saveDraft(store, id, merged(segments, 0, 1), { before.clips[0].id, before.clips[1].id });
        }
        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), 1);
        QCOMPARE(after.clips[0].id, before.clips[0].id);
        QCOMPARE(after.clips[0].loopCount, 2);
        QCOMPARE(after.clips[0].lastStudiedAt, std::optional(last));
    }

    // A clip made by hand saved by the editor stays tied to its line of the editor's file: changed
    // in the clip sheet afterwards, it is still found on that line by a later run of the file and
    // by the next editor session, and nothing is doubled.
    void aClipChangedAfterASaveIsFoundOnItsLine_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("then");
        for (const char* change : { "text", "times", "text and times" })
            for (const char* then : { "replace media", "import the saved file", "save the next draft" })
                QTest::addRow("%s, %s", change, then) << QString::fromLatin1(change) << QString::fromLatin1(then);
    }
    void aClipChangedAfterASaveIsFoundOnItsLine()
    {
        QFETCH(QString, change);
        QFETCH(QString, then);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = handMadeProject(
            f, { { "one", 1.0, 3.0, { 2, ClipStatus::difficult } }, { "two", 4.0, 6.0, { 1, ClipStatus::new_ } } });
        const ClipProject made = *store.project(id);
        const Segments segments = CaptionDraftFactory::segmentsFromClips(made.clips);
        saveDraft(store, id, segments, { made.clips[0].id, made.clips[1].id });
        const ClipProject saved = f.settled(id);
        const ClipEntry& first = saved.clips[0];
        const bool text = change.contains(u"text");
        const bool times = change.contains(u"times");
        store.updateClip(first.id, id, times ? 1.5 : first.startTime, times ? 3.75 : first.endTime,
            text ? QStringLiteral("one, changed") : first.text, first.translation, first.note, first.status);
        const ClipProject before = f.settled(id);

        if (!f.runAfterSave(id, then, *saved.captionFilePath)) {
            // The next session shows the clip as it is now and, left alone, leaves it so.
            const Segments next = nextDraft(*saved.captionFilePath, before.clips);
            QCOMPARE(next.size(), 2);
            QCOMPARE(next[0].id, first.id);
            QCOMPARE(next[0].text, before.clips[0].text);
            QCOMPARE(next[0].startTime, before.clips[0].startTime);
            saveDraft(store, id, next, { made.clips[0].id, made.clips[1].id });
        }
        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), 2);
        for (qsizetype k = 0; k < 2; ++k) {
            QVERIFY(!after.clips[k].captionType);
            QCOMPARE(withoutIndex(after.clips[k]), withoutIndex(before.clips[k]));
        }
    }

    // Two clips made by hand saved through the editor, then merged in the clip list: the merged clip
    // stands for both lines of the file, so a later run (or the next draft, left alone) finds it on
    // both and cuts neither again, and all its work stays. Split again, its first half stands for
    // them and the second for none, so nothing is cut again either.
    void aMergedClipIsFoundOnEveryLine_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("then");
        for (const char* then : { "remove subtitles", "replace media", "import the saved file", "save the next draft" })
            QTest::addRow("merged, %s", then) << false << QString::fromLatin1(then);
        for (const char* then : { "replace media", "import the saved file" })
            QTest::addRow("merged and split, %s", then) << true << QString::fromLatin1(then);
    }
    void aMergedClipIsFoundOnEveryLine()
    {
        QFETCH(bool, split);
        QFETCH(QString, then);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = handMadeProject(f,
            { { "one", 1.0, 3.0, { 2, ClipStatus::difficult } }, { "two", 4.0, 6.0, { 3, ClipStatus::new_ } },
                { "three", 7.0, 9.0, { 1, ClipStatus::learned } } });
        const ClipProject made = *store.project(id);
        QList<QUuid> draftClips;
        for (const ClipEntry& clip : made.clips)
            draftClips.append(clip.id);
        saveDraft(store, id, CaptionDraftFactory::segmentsFromClips(made.clips), draftClips);
        const ClipProject saved = f.settled(id);
        QCOMPARE(saved.clips.size(), 3);
        store.mergeClipWithNext(saved.clips[0].id, id);
        ClipProject before = f.settled(id);
        QCOMPARE(before.clips.size(), 2);
        QCOMPARE(before.clips[0].text, QStringLiteral("one two"));
        QCOMPARE(before.clips[0].loopCount, 5);
        if (split) {
            store.splitClip(before.clips[0].id, id);
            before = f.settled(id);
            QCOMPARE(before.clips.size(), 3);
        }

        if (!f.runAfterSave(id, then, *saved.captionFilePath)) {
            const Segments next = nextDraft(*saved.captionFilePath, before.clips);
            QCOMPARE(next.size(), 2);
            QCOMPARE(next[0].id, before.clips[0].id);
            QCOMPARE(next[0].text, QStringLiteral("one two"));
            saveDraft(store, id, next, draftClips);
        }
        const ClipProject after = f.settled(id);
        QCOMPARE(after.clips.size(), before.clips.size());
        for (qsizetype k = 0; k < after.clips.size(); ++k) {
            QVERIFY(!after.clips[k].captionType);
            QCOMPARE(withoutIndex(after.clips[k]), withoutIndex(before.clips[k]));
        }
    }

    // A save of a few lines of a large project, alone in its library, is a line of the journal:
    // projects.json stays as the start loaded it, and a start after a kill (the journal applied,
    // never folded) shows what the store holds; so does projects.json alone once the store is done.
    // The first save of a project made from an SRT file turns every caption clip into one of the
    // editor's LRC file: that too is a record, of the runs retyped.
    void aFewLinesOfALargeProjectAreARecord_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("born");
        for (const char* born : { "lrc", "srt" }) {
            const auto row = [&](const char* name, const char* change) {
                QTest::addRow("%s, %s", born, name) << QString::fromLatin1(change) << QString::fromLatin1(born);
            };
            row("two lines added at the end", "add at end");
            row("two lines added in the middle", "add in middle");
            row("two lines added at the start", "add at start");
            row("a line edited, another deleted", "edit and delete");
            row("two lines merged", "merge");
            // The editor moves every later line by the overlap: 1.37 s.
            row("a line put in that moves the later ones", "insert");
        }
    }
    void aFewLinesOfALargeProjectAreARecord()
    {
        QFETCH(QString, change);
        QFETCH(QString, born);
        // Every size of projects.json takes records, so that the project need not be tens of megabytes.
        ProjectsFileWriter::setLeastJournalledFileBytes(0);
        const auto restore = qScopeGuard([] { ProjectsFileWriter::setLeastJournalledFileBytes(qint64(8) << 20); });
        constexpr int kLines = 3000;
        Fixture f;
        QUuid id;
        {
            ProjectStore& store = f.open();
            id = store.createProject(QStringLiteral("Alone"));
            store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
            store.waitForImports();
            const CaptionFileType type = born == u"srt" ? CaptionFileType::srt : CaptionFileType::lrc;
            store.importCaption(f.source(QStringLiteral("long.") + born, manyLines(kLines, type)), id);
            store.waitForImports();
            QCOMPARE(f.settled(id).clips.size(), kLines);
        }
        // A start: projects.json holds the library whole, with no journal.
        ProjectStore& store = f.open();
        const QString root = f.home.root();
        const QString journal = root + u'/' + projectsjournal::kFileName;
        const QByteArray file = f.projectsFile();
        QVERIFY(!QFileInfo::exists(journal));
        const ClipProject before = *store.project(id);
        QCOMPARE(before.clips.size(), kLines);

        Segments segments = nextDraft(*before.captionFilePath, before.clips,
            born == u"srt" ? CaptionFileType::srt : CaptionFileType::lrc);
        QCOMPARE(segments.size(), kLines);
        QList<QUuid> draftClips;
        for (const CaptionDraftSegment& s : std::as_const(segments))
            draftClips.append(s.clips);
        const auto added = [](double start, const QString& text) {
            return CaptionDraftSegment { QUuid::createUuid(), 0, text, start, start + 0.15 };
        };
        if (change == u"add at end" || change == u"add in middle" || change == u"add at start") {
            const qsizetype after = change == u"add at end" ? segments.size() - 1
                : change == u"add in middle"                ? segments.size() / 2
                                                            : -1;
            const double from = after < 0 ? 0.5 : *segments[after].endTime + 0.05;
            segments.insert(after + 1, added(from, QStringLiteral("Added one")));
            segments.insert(after + 2, added(from + 0.2, QStringLiteral("Added two")));
        } else if (change == u"insert") {
            CaptionDraftSegment line = added(*segments[9].endTime, QStringLiteral("Put in"));
            line.endTime = *line.startTime + 1.87;
            segments = CaptionEditorDraftRules::insert(line, segments, segments[9].id);
            QCOMPARE(*segments[11].startTime, 27.5 + 1.37);
        } else if (change == u"edit and delete") {
            segments[100].text = QStringLiteral("Line 101, edited");
            segments.removeAt(200);
        } else {
            segments = merged(segments, 1000, 1001);
        }
        segments = CaptionEditorDraftRules::reindexedInCurrentOrder(segments);
        f.clock.advance(60000);
        QVERIFY(saveDraftAsTheEditor(store, id, segments, draftClips));
        QCOMPARE(f.settled(id).processStatus, ProcessStatus::completed);
        const qsizetype lines = change.startsWith(u"add") ? kLines + 2 : change == u"insert" ? kLines + 1 : kLines - 1;
        QCOMPARE(store.project(id)->clips.size(), lines);
        const ClipProject saved = *store.project(id);
        for (const ClipEntry& clip : saved.clips)
            QCOMPARE(clip.captionType, std::optional(CaptionFileType::lrc));

        // projects.json is as it was; what changed is in the journal, a small share of the file.
        QCOMPARE(f.projectsFile(), file);
        QVERIFY(QFileInfo(journal).size() < file.size() / 16);
        // A start after a kill applies the journal.
        const QJsonArray expected = projectsToJson(store.projects());
        QCOMPARE(projectsToJson(ProjectStorage(root).loadProjects()), expected);
        // At the end projects.json alone holds it.
        f.store.reset();
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(projectsToJson(ProjectStorage(root).loadProjects()), expected);
    }

    // The editor's save makes, writes and reads back its file off the GUI thread; the project takes it
    // once it is on disk, with what the learner did meanwhile, and whatever comes next about the
    // project's captions, or the store's end, comes after it: on the event loop, in the order asked
    // for, the GUI thread never waiting for the save but at the end. An end by a signal waits only
    // for the save under way.
    void anEditorSaveOffTheGuiThreadKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("meanwhile");
        for (const char* meanwhile : { "nothing", "a pass", "another save", "an import", "subtitles removed",
                 "another save, then subtitles removed", "the project deleted", "the store's end",
                 "another save, then a signal's end" })
            QTest::newRow(meanwhile) << QString::fromLatin1(meanwhile);
    }
    void anEditorSaveOffTheGuiThreadKeepsItsPlace()
    {
        QFETCH(QString, meanwhile);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Lesson"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc({ "one", "two", "three" })), id);
        store.waitForImports();
        const ClipProject before = f.settled(id);
        QCOMPARE(before.clips.size(), 3);
        const QString root = f.home.root();

        // A line added at the end, as the editor hands it over; `landed`: the lines of the saves taken, in order.
        QStringList landed;
        const auto save = [&](const QString& added, std::optional<ProjectStore::EditorSaveOutcome>& outcome) {
            Segments segments = nextDraft(*before.captionFilePath, before.clips);
            QList<QUuid> draftClips;
            for (const CaptionDraftSegment& s : std::as_const(segments))
                draftClips.append(s.clips);
            segments.append({ QUuid::createUuid(), 4, added, 20.0, 21.0 });
            ClipDraftLines record { draftClips, {} };
            for (const CaptionDraftSegment& s : std::as_const(segments))
                record.lines.append({ s.clips, *s.startTime, s.endTime });
            store.saveEditorDraft(
                id, segments, {}, record, [&outcome, &landed, added](const ProjectStore::EditorSaveOutcome& o) {
                    outcome = o;
                    landed.append(added);
                });
        };
        std::optional<ProjectStore::EditorSaveOutcome> saved, second;
        save(QStringLiteral("added"), saved);
        QVERIFY(store.isSavingEditorDraft(id));

        if (meanwhile == u"a pass") {
            // Before the save is taken: it goes onto the clips the learner has then.
            store.recordLumaro(before.clips[0].id, id);
        } else if (meanwhile.startsWith(u"another save")) {
            save(QStringLiteral("added again"), second);
            if (meanwhile.endsWith(u"subtitles removed"))
                store.removeCaption(id);
        } else if (meanwhile == u"an import") {
            store.importCaption(f.source(QStringLiteral("new.lrc"), lrc({ "alpha", "beta" })), id);
            QVERIFY(!store.isImportingCaption(id));
        } else if (meanwhile == u"subtitles removed") {
            store.removeCaption(id);
            QVERIFY(store.project(id)->captionFilePath);
        } else if (meanwhile == u"the project deleted") {
            store.deleteProject(id);
            QVERIFY(store.project(id));
        }
        if (meanwhile == u"the store's end") {
            // The end waits for the save under way.
            f.store.reset();
            QVERIFY(saved);
        } else if (meanwhile.endsWith(u"a signal's end")) {
            // As the application ends on SIGTERM: the save under way lands, the one after it is not made.
            store.endPromptly();
            store.endLeavingOnlyProcessingOwed();
            QVERIFY(saved);
            f.store.reset();
            QVERIFY(!second);
        } else {
            // What follows the save waits its turn on the event loop.
            QVERIFY(!saved);
            QTRY_VERIFY(saved);
            QCOMPARE(store.editorSaveWaits(), 0u);
        }
        QVERIFY(!saved->error);
        QCOMPARE(saved->lineClips.size(), 4);
        QVERIFY(saved->generation);

        if (!f.store) {
            // On disk before the end was over: the file, and the list that names it with the added clip.
            const ClipProject p = ProjectStorage(root).loadProjects().value(0);
            QCOMPARE(p.captionFileName.value_or(QString()), QStringLiteral("caption-editor.lrc"));
            QVERIFY(TempStorageRoot::readFile(*p.captionFilePath).contains("added"));
            QVERIFY(!QFileInfo::exists(
                QFileInfo(*p.captionFilePath).absolutePath() + QStringLiteral("/caption-editor.2.lrc")));
            QCOMPARE(p.clips.size(), 4);
            QCOMPARE(p.clips.at(3).id, saved->lineClips[3]);
            return;
        }
        if (meanwhile == u"the project deleted") {
            QVERIFY(!store.project(id));
            QVERIFY(f.savedProjects().isEmpty());
            return;
        }
        if (meanwhile.startsWith(u"another save")) {
            QTRY_VERIFY(second);
            // The first lands before the second is written.
            QCOMPARE(landed, QStringList({ "added", "added again" }));
        }
        const ClipProject p = f.settled(id);
        // What a start shows (dates are stored to the second).
        QCOMPARE(projectsToJson(f.savedProjects()), projectsToJson(store.projects()));
        if (meanwhile == u"an import") {
            // The newest change of the captions wins.
            QCOMPARE(storetest::texts(p), QStringList({ "alpha", "beta" }));
            return;
        }
        if (meanwhile.endsWith(u"subtitles removed")) {
            // The saved file went with the caption clips.
            QVERIFY(!p.captionFilePath);
            QVERIFY(p.clips.isEmpty());
            const QString folder = QFileInfo(*before.captionFilePath).absolutePath();
            QTRY_VERIFY(!QFileInfo::exists(folder + QStringLiteral("/caption-editor.lrc")));
            QTRY_VERIFY(!QFileInfo::exists(folder + QStringLiteral("/caption-editor.2.lrc")));
            return;
        }
        const QString file = *p.captionFilePath;
        if (meanwhile == u"another save") {
            QVERIFY(!second->error);
            // The second save's own file: the first's stays named until the second's list lands.
            QCOMPARE(p.captionFileName.value_or(QString()), QStringLiteral("caption-editor.2.lrc"));
            QVERIFY(TempStorageRoot::readFile(file).contains("added again"));
            QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath() + QStringLiteral("/caption-editor.lrc")));
            // The clip the first save added is no line of the second's file: its run took it out.
            QCOMPARE(storetest::texts(p), QStringList({ "one", "two", "three", "added again" }));
            return;
        }
        QCOMPARE(p.captionFileName.value_or(QString()), QStringLiteral("caption-editor.lrc"));
        QCOMPARE(storetest::texts(p), QStringList({ "one", "two", "three", "added" }));
        for (qsizetype n = 0; n < 4; ++n)
            QCOMPARE(p.clips.at(n).id, saved->lineClips[n]);
        QCOMPARE(p.clips.at(0).loopCount, meanwhile == u"a pass" ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestEditorSaves)
#include "tst_editorSaves.moc"
