// What the learner does in the caption editor reaches the clips by id: every edit, undone or redone,
// over clips made by hand, caption clips and both, keeps each clip's id, kind, times and work on
// disk, through a save and what comes after it (Remove Subtitles, a media replacement, the saved
// file imported again).
#include "core/store/StoreTestKit.h"
#include "ui/editor/EditorTestKit.h"

using namespace lumaro;
using storetest::Fixture;

namespace {

struct Work {
    qint64 passes;
    ClipStatus status;
};

// A, B and C: their lines, and what the learner did on their clips (D: on a clip a save made).
const QStringList kTexts { QStringLiteral("alpha one"), QStringLiteral("bravo two"), QStringLiteral("charlie three") };
const QList<std::pair<double, double>> kTimes { { 1.0, 3.0 }, { 5.0, 7.0 }, { 9.0, 11.0 } };
const QList<Work> kWork { { 2, ClipStatus::difficult }, { 3, ClipStatus::learned }, { 1, ClipStatus::new_ },
    { 4, ClipStatus::learned } };

// Lines as an SRT file holds them.
QByteArray srt(const QList<std::tuple<QString, double, double>>& lines)
{
    const auto time = [](double t) {
        const qint64 ms = qRound64(t * 1000);
        return QStringLiteral("00:%1:%2,%3")
            .arg(ms / 60000, 2, 10, QChar(u'0'))
            .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
            .arg(ms % 1000, 3, 10, QChar(u'0'));
    };
    QString text;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const auto& [line, start, end] = lines[n];
        text += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(n + 1).arg(time(start), time(end), line);
    }
    return text.toUtf8();
}

// The project's own lines, each at its line's times.
QList<std::tuple<QString, double, double>> ownLines()
{
    QList<std::tuple<QString, double, double>> lines;
    for (int k = 0; k < 3; ++k)
        lines.append({ kTexts[k], kTimes[k].first, kTimes[k].second });
    return lines;
}

void giveWork(ProjectStore& store, const QUuid& projectID, const ClipEntry& clip, int k)
{
    for (qint64 n = 0; n < kWork[k].passes; ++n)
        store.recordLumaro(clip.id, projectID);
    const QString name(QChar(u'A' + k));
    store.updateClip(clip.id, projectID, clip.startTime, clip.endTime, clip.text, QStringLiteral("tr ") + name,
        QStringLiteral("note ") + name, kWork[k].status);
    storetest::saveAnalysisOf(store, projectID, clip.id, clip.text);
}

// A clip as it is expected: from which of A, B, C (-1: a new clip, of `halfOf`'s or `kindOf`'s kind, or
// a caption clip without them), its line, and the work it carries (the clips whose work it took, in
// order; a split half: the note, translation and mark its source carries, without passes or analyses).
struct Expected {
    int from;
    QString text;
    double start;
    double end;
    QList<int> work;
    int halfOf = -1;
    int kindOf = -1;
};

QList<Expected> untouched()
{
    QList<Expected> clips;
    for (int k = 0; k < 3; ++k)
        clips.append({ k, kTexts[k], kTimes[k].first, kTimes[k].second, { k } });
    return clips;
}

class Session {
public:
    explicit Session(Fixture& f, const QUuid& projectID)
        : m_audio(nullptr)
        , m_controller(f.store.get(), projectID, &m_audio, LumaroLanguage::english)
    {
        m_controller.loadInitialDraftIfNeeded(*f.store->project(projectID));
    }

    CaptionEditorController& controller() { return m_controller; }

    QUuid idOf(const QString& text) const
    {
        for (const CaptionDraftSegment& s : m_controller.segments())
            if (s.text == text)
                return s.id;
        return {};
    }
    void select(const QString& text) { m_controller.clickSegment(idOf(text), Qt::NoModifier); }
    void setTimes(const QString& text, double start, double end)
    {
        select(text);
        for (const CaptionDraftSegment& s : m_controller.segments()) {
            if (s.text != text)
                continue;
            CaptionDraftSegment changed = s;
            changed.startTime = start;
            changed.endTime = end;
            m_controller.updatePrimarySegment(changed);
            return;
        }
    }
    void merge(const QString& first, const QString& second)
    {
        select(first);
        m_controller.clickSegment(idOf(second), Qt::ControlModifier);
        m_controller.mergeSelectedSegments();
    }
    void split(const QString& text)
    {
        select(text);
        m_controller.splitSelectedSegment();
    }
    void remove(const QString& text)
    {
        select(text);
        m_controller.deleteSelectedSegment();
    }
    // A line added with `after` selected, then given its text and times.
    void add(const QString& after, const QString& text, double start, double end)
    {
        select(after);
        m_controller.addSegmentAtPlayhead();
        CaptionDraftSegment added = *m_controller.selectedPlaybackSegment();
        added.text = text;
        added.startTime = start;
        added.endTime = end;
        m_controller.updatePrimarySegment(added);
    }
    // The Add Captions sheet's caption file: a timed file of `lines`.
    bool importTimed(Fixture& f, const QList<std::tuple<QString, double, double>>& lines)
    {
        return m_controller.importTimedCaptionFile(f.source(QStringLiteral("import.srt"), srt(lines)));
    }
    void undoAll()
    {
        while (m_controller.history().canUndo())
            m_controller.undoCaptionEdit();
    }
    void redoAll()
    {
        while (m_controller.history().canRedo())
            m_controller.redoCaptionEdit();
    }

private:
    CaptionEditorAudioController m_audio;
    CaptionEditorController m_controller;
};

// `count` caption lines "Line 1", "Line 2", … (at most 7,000) of 0.4 s, one every 0.5 s.
QList<std::tuple<QString, double, double>> manyLines(int count)
{
    QList<std::tuple<QString, double, double>> lines;
    for (int i = 0; i < count; ++i)
        lines.append({ QStringLiteral("Line %1").arg(i + 1), 0.5 + i * 0.5, 0.9 + i * 0.5 });
    return lines;
}

// The editor's caption files in the project's captions folder.
QStringList editorFiles(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("caption-editor*") }, QDir::Files, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class TestCaptionEditorSaves : public QObject {
    Q_OBJECT

    // A project whose clips are A, B and C with their work; `kinds` says which are caption clips (c)
    // and which made by hand (h): all made by hand, cut from a caption file, or a file of both that
    // an earlier editor session saved. `tied`: clips made by hand are tied to their lines by such a
    // session too.
    QUuid project(Fixture& f, const QString& kinds, bool tied = false)
    {
        ProjectStore& store = *f.store;
        const QUuid id = store.createProject(QStringLiteral("Lesson"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.waitForImports();
        if (kinds == u"ccc") {
            QByteArray lrc;
            for (int k = 0; k < 3; ++k)
                lrc += QStringLiteral("[00:%1.00] %2\n[00:%3.00]\n")
                           .arg(int(kTimes[k].first), 2, 10, QChar(u'0'))
                           .arg(kTexts[k])
                           .arg(int(kTimes[k].second), 2, 10, QChar(u'0'))
                           .toUtf8();
            store.importCaption(f.source(QStringLiteral("talk.lrc"), lrc), id);
        } else {
            // Tied: made with other texts, which the session's save gives them.
            for (int k = 0; k < 3; ++k)
                store.addManualClip(id, kTimes[k].first, kTimes[k].second, tied ? kTexts[k].toUpper() : kTexts[k], {},
                    {}, ClipStatus::new_);
            if (tied || kinds.contains(u'c')) {
                // Lines that are no clip's (deleted and written again) are caption lines from then on.
                Session first(f, id);
                QList<CaptionDraftSegment> segments = first.controller().segments();
                for (int k = 0; k < 3; ++k) {
                    segments[k].text = kTexts[k];
                    if (kinds[k] != u'c')
                        continue;
                    segments[k].id = QUuid::createUuid();
                    segments[k].clips.clear();
                }
                first.controller().setTimelineSegments(segments);
                if (!editortest::saveAndWait(first.controller()))
                    return {};
            }
        }
        const ClipProject made = f.settled(id);
        if (made.clips.size() != 3)
            return {};
        for (int k = 0; k < 3; ++k) {
            if (bool(made.clips[k].captionType) != (kinds[k] == u'c'))
                return {};
            giveWork(store, id, made.clips[k], k);
        }
        store.waitForPendingSaves();
        return id;
    }

    // The clips as expected, each on its own line of `clips` (in start order).
    static void compare(const QList<ClipEntry>& clips, const QList<Expected>& expected, const ClipProject& before,
        const QString& kinds, bool captionsRemoved, const char* when)
    {
        QList<Expected> wanted;
        const auto isCaption = [&](const Expected& e) {
            const int kindOf = e.from >= 0 ? e.from : e.halfOf >= 0 ? e.halfOf : e.kindOf;
            return kindOf < 0 || kinds[kindOf] == u'c';
        };
        for (const Expected& e : expected)
            if (!(captionsRemoved && isCaption(e)))
                wanted.append(e);
        QVERIFY2(clips.size() == wanted.size(),
            qPrintable(QStringLiteral("%1: %2 clips, not %3").arg(when).arg(clips.size()).arg(wanted.size())));
        for (const Expected& e : wanted) {
            const ClipEntry* clip = nullptr;
            for (const ClipEntry& c : clips)
                if (c.text == e.text)
                    clip = &c;
            QVERIFY2(clip, qPrintable(QStringLiteral("%1: no clip \"%2\"").arg(when, e.text)));
            const bool caption = isCaption(e);
            const QString what = QStringLiteral("%1, \"%2\"").arg(when, e.text);
            if (e.from >= 0) {
                QVERIFY2(clip->id == before.clips[e.from].id, qPrintable(what + QStringLiteral(": another clip")));
            } else {
                for (const ClipEntry& was : before.clips)
                    QVERIFY2(clip->id != was.id, qPrintable(what + QStringLiteral(": not a new clip")));
            }
            QVERIFY2(bool(clip->captionType) == caption, qPrintable(what + QStringLiteral(": of the wrong kind")));
            // A caption clip is cut a second wider than its line at both ends.
            QCOMPARE(clip->startTime, caption ? std::max(0.0, e.start - 1.0) : e.start);
            QCOMPARE(clip->endTime, e.end + (caption ? 1.0 : 0.0));
            // A half copies what its source carries now.
            QList<int> marked = e.work;
            if (e.halfOf >= 0) {
                marked = { e.halfOf };
                for (const Expected& source : expected)
                    if (source.from == e.halfOf)
                        marked = source.work;
            }
            qint64 passes = 0;
            ClipStatus status = ClipStatus::new_;
            QStringList notes, translations;
            for (const int k : marked) {
                if (e.halfOf < 0)
                    passes += kWork[k].passes;
                status = notes.isEmpty() ? kWork[k].status
                    : (status == ClipStatus::difficult || kWork[k].status == ClipStatus::difficult)
                    ? ClipStatus::difficult
                    : (status == ClipStatus::learned && kWork[k].status == ClipStatus::learned) ? ClipStatus::learned
                                                                                                : ClipStatus::new_;
                notes.append(QStringLiteral("note ") + QChar(u'A' + k));
                translations.append(QStringLiteral("tr ") + QChar(u'A' + k));
            }
            QVERIFY2(clip->loopCount == passes,
                qPrintable(what + QStringLiteral(": %1 passes, not %2").arg(clip->loopCount).arg(passes)));
            QVERIFY2(clip->status == status, qPrintable(what + QStringLiteral(": another mark")));
            QCOMPARE(clip->note, notes.join(u'\n'));
            QCOMPARE(clip->translation, translations.join(u'\n'));
            QCOMPARE(clip->learningAnalyses.size(), e.work.size());
        }
    }

private Q_SLOTS:
    void everyEditKeepsEveryClipsWork_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("then");
        for (const char* kinds : { "hhh", "ccc", "hch" })
            for (const char* edit : { "move", "move, merge", "merge", "nest", "nest, merge", "same times, merge",
                     "split", "delete", "delete, stretch", "add, merge", "import the same lines",
                     "import the same lines as text", "import, one changed, one more", "import, two lines as one",
                     "import, one line split", "clip-list merge, import the same lines" })
                for (const char* history : { "", "undone", "undone, redone" })
                    for (const char* then : { "remove subtitles", "replace media", "import the saved file" }) {
                        // Caption lines never overlap: such a draft is not saved (below, on its own).
                        if (edit == QLatin1String("nest") && kinds != QLatin1String("hhh"))
                            continue;
                        // A merge of clips made by hand (A's).
                        if (QByteArray(edit).startsWith("clip-list merge") && kinds[0] != 'h')
                            continue;
                        // What follows a save is the same for an edit undone and redone as for the
                        // edit: one run of the file is enough there.
                        if (*history && then != QLatin1String("import the saved file"))
                            continue;
                        QTest::addRow("%s, %s%s%s, %s", kinds, edit, *history ? ", " : "", history, then)
                            << QString::fromLatin1(kinds) << QString::fromLatin1(edit) << QString::fromLatin1(history)
                            << QString::fromLatin1(then);
                    }
    }
    void everyEditKeepsEveryClipsWork()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, edit);
        QFETCH(QString, history);
        QFETCH(QString, then);
        Fixture f;
        ProjectStore& store = f.open();
        const QString& a = kTexts[0];
        const QString& b = kTexts[1];
        const QString& c = kTexts[2];
        const bool listMerge = edit.startsWith(u"clip-list merge");
        const QUuid id = project(f, kinds, listMerge);
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        // What the draft as opened saves to.
        QList<Expected> opened = untouched();
        if (listMerge) {
            // A and B merged in the clip list, tied to both lines by the editor's save: the editor shows
            // them as one line, as it is. A caption line B is a line of the file no clip stands for.
            store.mergeClipWithNext(before.clips[0].id, id);
            opened = { { 0, a + u' ' + b, 1.0, kinds[1] == u'c' ? 8.0 : 7.0, { 0, 1 } }, opened[2] };
            if (kinds[1] == u'c')
                opened.insert(1, { -1, b, 5.0, 7.0, {} });
        }

        Session s(f, id);
        QList<Expected> expected = opened;
        if (edit == u"move") {
            s.setTimes(a, 12.0, 12.8);
            expected[0] = { 0, a, 12.0, 12.8, { 0 } };
        } else if (edit == u"move, merge") {
            s.setTimes(a, 12.0, 12.8);
            s.merge(c, a);
            expected = { { 1, b, 5.0, 7.0, { 1 } }, { 2, c + u' ' + a, 9.0, 12.8, { 2, 0 } } };
        } else if (edit == u"merge") {
            s.merge(a, b);
            expected = { { 0, a + u' ' + b, 1.0, 7.0, { 0, 1 } }, { 2, c, 9.0, 11.0, { 2 } } };
        } else if (edit == u"nest") {
            s.setTimes(b, 1.5, 2.5);
            expected[1] = { 1, b, 1.5, 2.5, { 1 } };
        } else if (edit == u"nest, merge" || edit == u"same times, merge") {
            if (edit == u"nest, merge")
                s.setTimes(b, 1.5, 2.5);
            else
                s.setTimes(b, 1.0, 3.0);
            s.merge(a, b);
            expected = { { 0, a + u' ' + b, 1.0, 3.0, { 0, 1 } }, { 2, c, 9.0, 11.0, { 2 } } };
        } else if (edit == u"split") {
            s.split(a);
            expected = { { 0, QStringLiteral("alpha"), 1.0, 2.0, { 0 } },
                { -1, QStringLiteral("one"), 2.0, 3.0, {}, 0 }, expected[1], expected[2] };
        } else if (edit == u"delete") {
            s.remove(b);
            expected.removeAt(1);
        } else if (edit == u"delete, stretch") {
            s.remove(a);
            s.setTimes(b, 1.0, 7.0);
            expected = { { 1, b, 1.0, 7.0, { 1 } }, expected[2] };
        } else if (edit == u"add, merge") {
            s.add(c, QStringLiteral("zero"), 0.2, 0.8);
            s.merge(QStringLiteral("zero"), a);
            expected[0] = { 0, QStringLiteral("zero ") + a, 0.2, 3.0, { 0 } };
        } else if (edit == u"import the same lines") {
            QVERIFY(s.importTimed(f, ownLines()));
        } else if (edit == u"import the same lines as text") {
            // Laid out one after another, 3 s each.
            QVERIFY(s.controller().importPlainText(kTexts.join(u'\n')));
            for (int k = 0; k < 3; ++k)
                expected[k] = { k, kTexts[k], 3.0 * k, 3.0 * k + 3.0, { k } };
        } else if (edit == u"import, one changed, one more") {
            auto lines = ownLines();
            std::get<0>(lines[1]) = QStringLiteral("bravo 2");
            lines.append({ QStringLiteral("delta four"), 13.0, 15.0 });
            QVERIFY(s.importTimed(f, lines));
            expected[1].text = QStringLiteral("bravo 2");
            expected.append({ -1, QStringLiteral("delta four"), 13.0, 15.0, {} });
        } else if (edit == u"import, one line split") {
            // A's line is two: the second is split from A's clip made by hand, as the editor's Split
            // splits it; a caption clip's second line is a new line, as a run cuts it.
            auto lines = ownLines();
            lines[0] = { QStringLiteral("alpha"), 1.0, 2.0 };
            lines.insert(1, { QStringLiteral("one"), 2.0, 3.0 });
            QVERIFY(s.importTimed(f, lines));
            expected = { { 0, QStringLiteral("alpha"), 1.0, 2.0, { 0 } },
                { -1, QStringLiteral("one"), 2.0, 3.0, {}, kinds[0] == u'h' ? 0 : -1 }, expected[1], expected[2] };
        } else if (edit == u"clip-list merge, import the same lines") {
            QVERIFY(s.importTimed(f, ownLines()));
        } else if (edit == u"import, two lines as one") {
            QVERIFY(s.importTimed(f, { { a + u' ' + b, 1.0, 7.0 }, { c, 9.0, 11.0 } }));
            // The line's clip is the one a run pairs it with (made by hand: the first it covers); the
            // other's work goes into it.
            expected = { { 0, a + u' ' + b, 1.0, 7.0, { 0, 1 } }, expected[2] };
            if (kinds == u"hch")
                expected[0] = { 1, a + u' ' + b, 1.0, 7.0, { 1, 0 } };
        }
        if (history.startsWith(u"undone")) {
            s.undoAll();
            if (history == u"undone")
                expected = opened;
            else
                s.redoAll();
        }
        QVERIFY2(s.controller().canSave(), qPrintable(s.controller().editorStatusMessage()));
        f.clock.advance(60000);
        QVERIFY(editortest::saveAndWait(s.controller()));
        const ClipProject saved = f.settled(id);
        compare(saved.clips.toList(), expected, before, kinds, false, "saved");
        if (QTest::currentTestFailed())
            return;

        QVERIFY(f.runAfterSave(id, then, *saved.captionFilePath));
        const bool removed = then == u"remove subtitles";
        compare(f.settled(id).clips.toList(), expected, before, kinds, removed, "after");
        if (QTest::currentTestFailed())
            return;
        compare(f.savedProjects().value(0).clips.toList(), expected, before, kinds, removed, "on disk");
    }

    // Lines of clips made by hand that overlap or start together save, each clip at its own times, as
    // does a caption line inside or with one made by hand; a caption line is refused where the file
    // could not hold it as it is (another line starting before its end, or with it).
    void overlapsSaveWhereTheFileHoldsTheCaptionLines_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<int>("line"); // the line given new times: A, B or C
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("made by hand, inside another") << "hhh" << 1 << 1.5 << 2.5 << QString();
        QTest::newRow("made by hand, the same times") << "hhh" << 1 << 1.0 << 3.0 << QString();
        QTest::newRow("a caption line inside one made by hand") << "hch" << 1 << 1.5 << 2.5 << QString();
        QTest::newRow("one made by hand starting with a caption line") << "hch" << 0 << 5.0 << 6.0 << QString();
        QTest::newRow("one made by hand over a caption line and past it") << "hch" << 0 << 4.0 << 8.0 << QString();
        QTest::newRow("one made by hand starting inside a caption line")
            << "hch" << 0 << 5.5 << 6.5 << QStringLiteral("Caption 1 has an invalid time range.");
        QTest::newRow("caption lines, inside another")
            << "ccc" << 1 << 1.5 << 2.5 << QStringLiteral("Caption 1 has an invalid time range.");
        QTest::newRow("caption lines, the same start")
            << "ccc" << 1 << 1.0 << 3.0 << QStringLiteral("Caption 2 must start after the previous caption.");
    }
    void overlapsSaveWhereTheFileHoldsTheCaptionLines()
    {
        QFETCH(QString, kinds);
        QFETCH(int, line);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, refusal);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = project(f, kinds);
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        Session s(f, id);
        s.setTimes(kTexts[line], start, end);
        if (!refusal.isEmpty()) {
            QVERIFY(!s.controller().saveToProject());
            QCOMPARE(s.controller().editorStatusMessage(), refusal);
            return;
        }
        QVERIFY2(s.controller().canSave(), qPrintable(s.controller().editorStatusMessage()));
        QVERIFY(editortest::saveAndWait(s.controller()));
        QList<Expected> expected = untouched();
        expected[line].start = start;
        expected[line].end = end;
        compare(f.settled(id).clips.toList(), expected, before, kinds, false, "saved");
        // The file can't hold every time; a run of it still finds each clip on its line.
        store.importMedia(f.source(QStringLiteral("other.mp3"), "other"), id);
        store.waitForImports();
        compare(f.settled(id).clips.toList(), expected, before, kinds, false, "after a run");
    }

    // A later save in the same session finds the clips the first one made (a line added or split
    // off has its own clip from then on): nothing is doubled. An edit undone after a save is undone
    // on the clips at the next.
    void aLaterSaveInTheSessionDoublesNothing_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("then");
        for (const char* kinds : { "hhh", "ccc" })
            for (const char* edit : { "add", "split", "merge" })
                for (const char* then : { "saved again", "undone, saved again", "undone, redone, saved again",
                         "undone once, saved again" }) {
                    // (The clip a merge took in is gone with the save; its work stays on the other.)
                    if (QByteArray(then).startsWith("undone") && edit == QLatin1String("merge"))
                        continue;
                    // Only the added line is two steps: added, then retimed.
                    if (QByteArray(then).startsWith("undone once") && edit != QLatin1String("add"))
                        continue;
                    QTest::addRow("%s, %s, %s", kinds, edit, then)
                        << QString::fromLatin1(kinds) << QString::fromLatin1(edit) << QString::fromLatin1(then);
                }
    }
    void aLaterSaveInTheSessionDoublesNothing()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, edit);
        QFETCH(QString, then);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = project(f, kinds);
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        Session s(f, id);
        const QString& a = kTexts[0];
        QList<Expected> expected = untouched();
        if (edit == u"add") {
            s.add(kTexts[2], QStringLiteral("zero"), 0.2, 0.8);
            expected.prepend({ -1, QStringLiteral("zero"), 0.2, 0.8, {} });
        } else if (edit == u"split") {
            s.split(a);
            expected = { { 0, QStringLiteral("alpha"), 1.0, 2.0, { 0 } },
                { -1, QStringLiteral("one"), 2.0, 3.0, {}, 0 }, expected[1], expected[2] };
        } else {
            s.merge(a, kTexts[1]);
            expected = { { 0, a + u' ' + kTexts[1], 1.0, 7.0, { 0, 1 } }, expected[2] };
        }
        QVERIFY(editortest::saveAndWait(s.controller()));
        const ClipProject saved = f.settled(id);
        compare(saved.clips.toList(), expected, before, kinds, false, "saved");
        if (QTest::currentTestFailed())
            return;
        if (then.startsWith(u"undone once")) {
            // The added line as it was before it was retimed is still the clip the save made of it.
            s.controller().undoCaptionEdit();
            expected[0] = { -1, QStringLiteral("New caption"), 11.0, 14.0, {} };
        } else if (then.startsWith(u"undone")) {
            s.undoAll();
            if (then.contains(u"redone")) {
                s.redoAll();
            } else {
                expected = untouched();
            }
        }
        QVERIFY(editortest::saveAndWait(s.controller()));
        const ClipProject again = f.settled(id);
        compare(again.clips.toList(), expected, before, kinds, false, "saved again");
        if (QTest::currentTestFailed())
            return;
        // The clips the first save made are the same clips, redone or not.
        if (!then.contains(u"undone") || then.contains(u"redone") || then.contains(u"once")) {
            QCOMPARE(again.clips.size(), saved.clips.size());
            QSet<QUuid> ids;
            for (const ClipEntry& clip : saved.clips)
                ids.insert(clip.id);
            for (const ClipEntry& clip : again.clips)
                QVERIFY2(ids.contains(clip.id), qPrintable(clip.text));
        }
        compare(f.savedProjects().value(0).clips.toList(), expected, before, kinds, false, "on disk");
    }

    // An edit undone after a save is undone on the clips at the next save without losing what that
    // save kept: the half a split made folds back into its source (with the work done on it since), a
    // line whose clip the save merged away or deleted comes back as a clip of that clip's kind (made by
    // hand: at its own times). Redone and saved again, the edit is made once more, nothing is doubled,
    // the clip a merge takes in again keeps its work and a split's half has what a split gives it. The
    // same when the undo comes while the save's file is still being written.
    void anUndoAcrossASaveKeepsWhatTheSaveKept_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("whileWriting");
        for (const bool whileWriting : { false, true })
            for (const char* kinds : { "hhh", "ccc", "hch" })
                for (const char* edit : { "merge", "split", "delete" })
                    QTest::addRow("%s, %s%s", kinds, edit, whileWriting ? ", undone while written" : "")
                        << QString::fromLatin1(kinds) << QString::fromLatin1(edit) << whileWriting;
        // B inside A and saved, then merged into A (or both deleted) and saved, that undone: the lines
        // come back one inside the other, as clips made by hand may lie.
        QTest::newRow("hhh, nested, merge") << QStringLiteral("hhh") << QStringLiteral("nested, merge") << false;
        QTest::newRow("hhh, nested, both deleted")
            << QStringLiteral("hhh") << QStringLiteral("nested, both deleted") << false;
    }
    void anUndoAcrossASaveKeepsWhatTheSaveKept()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, edit);
        QFETCH(bool, whileWriting);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = project(f, kinds);
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        Session s(f, id);
        const QString& a = kTexts[0];
        const QString& b = kTexts[1];
        const QList<Expected> untouched = ::untouched();
        QList<Expected> undone, redone;
        if (edit.startsWith(u"nested")) {
            s.setTimes(b, 1.5, 2.5);
            QVERIFY(editortest::saveAndWait(s.controller()));
        }
        if (edit == u"nested, merge") {
            s.merge(a, b);
            undone = { { 0, a, 1.0, 3.0, { 0, 1 } }, { -1, b, 1.5, 2.5, {}, -1, 1 }, untouched[2] };
            redone = { { 0, a + u' ' + b, 1.0, 3.0, { 0, 1, 3 } }, untouched[2] };
        } else if (edit == u"nested, both deleted") {
            s.remove(a);
            s.remove(b);
            undone = { { -1, a, 1.0, 3.0, {}, -1, 0 }, { -1, b, 1.5, 2.5, {}, -1, 1 }, untouched[2] };
            redone = { untouched[2] };
        } else if (edit == u"merge") {
            s.merge(a, b);
            undone = { { 0, a, 1.0, 3.0, { 0, 1 } }, { -1, b, 5.0, 7.0, {}, -1, 1 }, untouched[2] };
            // The clip B's line came back as is studied, and merged again with the redo.
            redone = { { 0, a + u' ' + b, 1.0, 7.0, { 0, 1, 3 } }, untouched[2] };
        } else if (edit == u"split") {
            s.split(a);
            undone = { { 0, a, 1.0, 3.0, { 0, 3 } }, untouched[1], untouched[2] };
            // Split again: the half copies what A carries now, the half's work folded back included.
            redone = { { 0, QStringLiteral("alpha"), 1.0, 2.0, { 0, 3 } },
                { -1, QStringLiteral("one"), 2.0, 3.0, {}, 0 }, untouched[1], untouched[2] };
        } else {
            s.remove(b);
            undone = { untouched[0], { -1, b, 5.0, 7.0, {}, -1, 1 }, untouched[2] };
            redone = { untouched[0], untouched[2] };
        }
        const auto undoEdit = [&] {
            if (edit == u"nested, merge") {
                s.controller().undoCaptionEdit();
            } else if (edit == u"nested, both deleted") {
                s.controller().undoCaptionEdit();
                s.controller().undoCaptionEdit();
            } else {
                s.undoAll();
            }
        };
        if (whileWriting) {
            // The save's outcome reaches the editor through the event loop: the undo comes first.
            QSignalSpy finished(&s.controller(), &CaptionEditorController::saveFinished);
            QVERIFY(s.controller().saveToProject());
            QVERIFY(s.controller().isSaving());
            undoEdit();
            QVERIFY(finished.wait(lumaro::test::mustHappenWithin()));
            QVERIFY(finished.last().first().toBool());
        } else {
            QVERIFY(editortest::saveAndWait(s.controller()));
        }
        if (edit == u"split") {
            // The half the save made is studied.
            const ClipProject saved = f.settled(id);
            const ClipEntry* half = nullptr;
            for (const ClipEntry& clip : saved.clips)
                if (clip.text == u"one")
                    half = &clip;
            QVERIFY(half);
            giveWork(store, id, *half, 3);
        }
        if (!whileWriting)
            undoEdit();
        QVERIFY2(s.controller().canSave(), qPrintable(s.controller().editorStatusMessage()));
        QVERIFY(editortest::saveAndWait(s.controller()));
        compare(f.settled(id).clips.toList(), undone, before, kinds, false, "undone and saved");
        if (QTest::currentTestFailed())
            return;
        compare(f.savedProjects().value(0).clips.toList(), undone, before, kinds, false, "undone, on disk");
        if (QTest::currentTestFailed())
            return;
        if (edit.endsWith(u"merge")) {
            const ClipProject saved = f.settled(id);
            const ClipEntry* back = nullptr;
            for (const ClipEntry& clip : saved.clips)
                if (clip.text == b)
                    back = &clip;
            QVERIFY(back);
            giveWork(store, id, *back, 3);
        }

        s.redoAll();
        QVERIFY2(s.controller().canSave(), qPrintable(s.controller().editorStatusMessage()));
        QVERIFY(editortest::saveAndWait(s.controller()));
        compare(f.settled(id).clips.toList(), redone, before, kinds, false, "redone and saved");
        if (QTest::currentTestFailed())
            return;
        compare(f.savedProjects().value(0).clips.toList(), redone, before, kinds, false, "redone, on disk");
    }

    // An import made while a save's file is still being written pairs its lines with the clips that
    // save made: the half a split made stays the half's clip at the next save.
    void anImportWhileASaveIsWrittenPairsWithWhatItMade_data()
    {
        QTest::addColumn<QString>("kinds");
        for (const char* kinds : { "hhh", "ccc" })
            QTest::newRow(kinds) << QString::fromLatin1(kinds);
    }
    void anImportWhileASaveIsWrittenPairsWithWhatItMade()
    {
        QFETCH(QString, kinds);
        Fixture f;
        f.open();
        const QUuid id = project(f, kinds);
        QVERIFY(!id.isNull());
        Session s(f, id);
        s.split(kTexts[0]);
        QSignalSpy finished(&s.controller(), &CaptionEditorController::saveFinished);
        QVERIFY(s.controller().saveToProject());
        QVERIFY(s.controller().isSaving());
        auto lines = ownLines();
        lines[0] = { QStringLiteral("alpha"), 1.0, 2.0 };
        lines.insert(1, { QStringLiteral("one"), 2.0, 3.0 });
        QVERIFY(s.importTimed(f, lines));
        QVERIFY(finished.count() > 0 || finished.wait(lumaro::test::mustHappenWithin()));
        QVERIFY(finished.last().first().toBool());
        const auto halfOf = [](const ClipProject& project) {
            for (const ClipEntry& clip : project.clips)
                if (clip.text == u"one")
                    return clip.id;
            return QUuid();
        };
        const QUuid half = halfOf(f.settled(id));
        QVERIFY(!half.isNull());
        QVERIFY(editortest::saveAndWait(s.controller()));
        const ClipProject saved = f.settled(id);
        QCOMPARE(saved.clips.size(), 4);
        QCOMPARE(halfOf(saved), half);
        QCOMPARE(halfOf(f.savedProjects().value(0)), half);
    }

    // A clip deleted in the clip list while the editor is open stays deleted and lends nothing: its
    // line merged into a neighbour's takes none of its work there, and moves no work elsewhere.
    void aClipDeletedMeanwhileStaysDeleted_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("its line merged into the next") << "merge with the next";
        QTest::newRow("the previous line merged into it") << "merge with the previous";
        QTest::newRow("its line deleted") << "delete";
    }
    void aClipDeletedMeanwhileStaysDeleted()
    {
        QFETCH(QString, edit);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = project(f, QStringLiteral("hhh"));
        QVERIFY(!id.isNull());
        const ClipProject before = *store.project(id);
        Session s(f, id);
        store.deleteClip(before.clips[1].id, id);
        const QString& a = kTexts[0];
        const QString& b = kTexts[1];
        const QString& c = kTexts[2];
        QList<Expected> expected = untouched();
        if (edit == u"merge with the next") {
            s.merge(b, c);
            expected = { expected[0], { 2, b + u' ' + c, 5.0, 11.0, { 2 } } };
        } else if (edit == u"merge with the previous") {
            s.merge(a, b);
            expected = { { 0, a + u' ' + b, 1.0, 7.0, { 0 } }, expected[2] };
        } else {
            s.remove(b);
            expected.removeAt(1);
        }
        QVERIFY(editortest::saveAndWait(s.controller()));
        compare(f.settled(id).clips.toList(), expected, before, QStringLiteral("hhh"), false, "saved");
        compare(f.savedProjects().value(0).clips.toList(), expected, before, QStringLiteral("hhh"), false, "on disk");
    }

    // A save, and then at once another save, an import or Remove Subtitles, on a large draft: what comes
    // second follows the save on the event loop, and the GUI thread never waits for the save. Saves asked
    // for while the first is written are one more save, of the draft of the latest press, written once the
    // first has landed, on the clips the first made. Each ends as it would one after the other.
    void whatFollowsASaveNeverWaitsForIt_data()
    {
        QTest::addColumn<QString>("then");
        for (const char* then :
            { "saved again", "edited, saved again", "edited and saved thrice", "imported", "subtitles removed" })
            QTest::newRow(then) << QString::fromLatin1(then);
    }
    void whatFollowsASaveNeverWaitsForIt()
    {
        QFETCH(QString, then);
        const int count = 5000;
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Long"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("long.srt"), srt(manyLines(count))), id);
        const ClipProject before = f.settled(id);
        QCOMPARE(before.clips.size(), count);
        const QString folder = QFileInfo(*before.captionFilePath).absolutePath();
        const quint64 waits = store.editorSaveWaits();

        Session s(f, id);
        QSignalSpy finished(&s.controller(), &CaptionEditorController::saveFinished);
        const auto retype = [&](const QString& text, const QString& to) {
            s.select(text);
            CaptionDraftSegment line = *s.controller().selectedPlaybackSegment();
            line.text = to;
            s.controller().updatePrimarySegment(line);
        };
        retype(QStringLiteral("Line 1"), QStringLiteral("Line one"));
        QVERIFY(s.controller().saveToProject());
        QVERIFY(store.isSavingEditorDraft(id));
        QStringList texts;
        for (const auto& line : manyLines(count))
            texts.append(std::get<0>(line));
        texts[0] = QStringLiteral("Line one");
        if (then == u"saved again") {
            QVERIFY(s.controller().saveToProject());
        } else if (then == u"edited, saved again") {
            retype(QStringLiteral("Line 2"), QStringLiteral("Line two"));
            texts[1] = QStringLiteral("Line two");
            QVERIFY(s.controller().saveToProject());
        } else if (then == u"edited and saved thrice") {
            for (int n = 2; n <= 4; ++n) {
                retype(QStringLiteral("Line %1").arg(n), QStringLiteral("Line #%1").arg(n));
                texts[n - 1] = QStringLiteral("Line #%1").arg(n);
                QVERIFY(s.controller().saveToProject());
            }
        } else if (then == u"imported") {
            // The file the learner imports: the saved lines with the third one changed.
            auto lines = manyLines(count);
            std::get<0>(lines[0]) = QStringLiteral("Line one");
            std::get<0>(lines[2]) = QStringLiteral("Line three");
            texts[2] = QStringLiteral("Line three");
            QVERIFY(s.importTimed(f, lines));
        } else {
            store.removeCaption(id);
        }
        QVERIFY(s.controller().isSaving());
        QVERIFY(finished.wait(lumaro::test::mustHappenWithin()));
        QVERIFY(finished.last().first().toBool());
        QCOMPARE(store.editorSaveWaits(), waits);
        // Once for each save: the presses while the first was written are one more.
        QTRY_VERIFY(!s.controller().isSaving() && !store.isSavingEditorDraft(id));
        const bool savedAgain = then.contains(u"saved");
        QCOMPARE(finished.size(), savedAgain ? 2 : 1);
        QVERIFY(finished.last().first().toBool());
        QCOMPARE(store.editorSaveWaits(), waits);

        if (then == u"subtitles removed") {
            const ClipProject p = f.settled(id);
            QVERIFY(!p.captionFilePath);
            QVERIFY(p.clips.isEmpty());
            QTRY_COMPARE(editorFiles(folder), QStringList());
            return;
        }
        if (then == u"imported") {
            // The imported lines found the clips the save made: saved, nothing is doubled.
            QCOMPARE(s.controller().segments().size(), count);
            QCOMPARE(s.controller().segments()[2].text, QStringLiteral("Line three"));
            QVERIFY(s.controller().hasUnsavedChanges());
            QVERIFY(editortest::saveAndWait(s.controller()));
        }
        QVERIFY(!s.controller().hasUnsavedChanges());
        const ClipProject p = f.settled(id);
        QCOMPARE(storetest::texts(p), texts);
        // Every line is still the clip it was.
        for (qsizetype n = 0; n < count; ++n)
            QCOMPARE(p.clips.at(n).id, before.clips.at(n).id);
        // The second save writes a file of its own.
        const QString file = QStringLiteral("caption-editor.2.lrc");
        QCOMPARE(p.captionFileName.value_or(QString()), file);
        QTRY_COMPARE(editorFiles(folder), QStringList({ file }));
        QCOMPARE(projectsToJson(f.savedProjects()), projectsToJson(store.projects()));
    }

    // Every save writes the draft, also when it equals what the last save wrote: a new caption file,
    // the project saved again, the learner told each time. Where the project's clips were changed in
    // the main window meanwhile, the save puts the draft's lines back on them, by id, each clip's work kept.
    void everySaveWritesTheDraft_data()
    {
        QTest::addColumn<QString>("meanwhile");
        for (const char* meanwhile : { "nothing", "undone, redone", "changed, changed back", "a clip deleted",
                 "two clips merged", "a clip's text changed" })
            QTest::newRow(meanwhile) << QString::fromLatin1(meanwhile);
    }
    void everySaveWritesTheDraft()
    {
        QFETCH(QString, meanwhile);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = project(f, QStringLiteral("hch"));
        QVERIFY(!id.isNull());
        Session s(f, id);
        const ClipProject before = f.settled(id);
        s.merge(kTexts[0], kTexts[1]);
        QVERIFY(editortest::saveAndWait(s.controller()));
        const ClipProject saved = f.settled(id);
        const QString file = *saved.captionFilePath;
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray written = TempStorageRoot::readFile(file);
        const quint64 generation = store.projectsSaveGeneration();
        const QList<CaptionDraftSegment> draft = s.controller().segments();
        if (meanwhile == u"undone, redone") {
            s.undoAll();
            s.redoAll();
        } else if (meanwhile == u"changed, changed back") {
            s.setTimes(kTexts[2], 9.5, 11.0);
            s.setTimes(kTexts[2], 9.0, 11.0);
        } else if (meanwhile == u"a clip deleted") {
            store.deleteClip(saved.clips[1].id, id);
        } else if (meanwhile == u"two clips merged") {
            store.mergeClipWithNext(saved.clips[0].id, id);
        } else if (meanwhile == u"a clip's text changed") {
            const ClipEntry& clip = saved.clips[1];
            store.updateClip(clip.id, id, clip.startTime, clip.endTime, QStringLiteral("charlie THREE"),
                clip.translation, clip.note, clip.status);
        }
        store.waitForPendingSaves();
        QCoreApplication::processEvents();
        QVERIFY(!s.controller().hasUnsavedChanges());
        QCOMPARE(s.controller().segments(), draft);
        const ClipProject changed = f.settled(id);

        QSignalSpy finished(&s.controller(), &CaptionEditorController::saveFinished);
        QVERIFY(s.controller().saveToProject());
        QVERIFY(s.controller().isSaving());
        QVERIFY(finished.wait(lumaro::test::mustHappenWithin()));
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.last().first().toBool());
        QCOMPARE(s.controller().notificationMessage(), QStringLiteral("LRC saved to project."));
        QVERIFY(store.projectsSaveGeneration() > generation);
        const ClipProject after = f.settled(id);
        // A file of its own, which the project names; the one it replaces is gone.
        QVERIFY(after.captionFilePath && *after.captionFilePath != file);
        QTRY_COMPARE(editorFiles(folder), QStringList({ QFileInfo(*after.captionFilePath).fileName() }));
        QCOMPARE(TempStorageRoot::readFile(*after.captionFilePath), written);
        // The clips are the draft's lines again.
        QStringList lines;
        for (const CaptionDraftSegment& line : draft)
            lines.append(line.text);
        QCOMPARE(storetest::texts(after), lines);
        QCOMPARE(after.clips.size(), qsizetype(2));
        // Each clip keeps its work as it is now (a merge in the main window took C's into A's).
        const auto workNow = [&](const QUuid& clipID) {
            for (const ClipEntry& clip : changed.clips)
                if (clip.id == clipID)
                    return std::make_tuple(clip.loopCount, clip.note, clip.status);
            return std::make_tuple(qint64(-1), QString(), ClipStatus::new_);
        };
        QCOMPARE(after.clips[0].id, before.clips[0].id);
        QCOMPARE(std::make_tuple(after.clips[0].loopCount, after.clips[0].note, after.clips[0].status),
            workNow(before.clips[0].id));
        if (meanwhile == u"a clip deleted" || meanwhile == u"two clips merged") {
            // The line whose clip went meanwhile is a clip of its own again.
            QVERIFY(after.clips[1].id != before.clips[2].id);
            QCOMPARE(after.clips[1].loopCount, qint64(0));
        } else {
            QCOMPARE(after.clips[1].id, before.clips[2].id);
            QCOMPARE(std::make_tuple(after.clips[1].loopCount, after.clips[1].note, after.clips[1].status),
                workNow(before.clips[2].id));
        }
        QCOMPARE(projectsToJson(f.savedProjects()), projectsToJson(store.projects()));
    }
};

QTEST_MAIN(TestCaptionEditorSaves)
#include "tst_caption_editor_saves.moc"
