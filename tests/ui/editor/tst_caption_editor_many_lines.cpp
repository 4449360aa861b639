// The caption editor on a project of 100,000 lines: opening it, saving it and following the project
// look each line's clip up once (a hash, never a scan of the clip list per line), and following the
// editor's own save, or the run of a file the draft already holds, reads no line again.
#include "model/ClipList.h"
#include "store/ClipRebuild.h"
#include "ui/editor/EditorTestKit.h"

#include <QHash>

using namespace lumaro;
using editortest::Fixture;

namespace {

constexpr int kLines = 100000;

QByteArray srtClock(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// `lines` lines, one every 2.5 s, each 2 s long.
QByteArray manyLines(int lines)
{
    QByteArray out;
    for (int n = 1; n <= lines; ++n) {
        const qint64 start = qint64(n) * 2500;
        out += QByteArray::number(n) + '\n' + srtClock(start) + " --> " + srtClock(start + 2000) + "\nLine "
            + QByteArray::number(n) + "\n\n";
    }
    return out;
}

// Whether every line of the draft stands for one clip the project has, each a different one.
bool eachLineHasItsClip(const CaptionEditorController& c, const ClipProject& project)
{
    QHash<QUuid, bool> taken;
    for (const ClipEntry& clip : project.clips)
        taken.insert(clip.id, false);
    for (const CaptionDraftSegment& s : c.segments()) {
        if (s.clips.size() != 1)
            return false;
        const auto it = taken.find(s.clips.first());
        if (it == taken.end() || *it)
            return false;
        *it = true;
    }
    return true;
}

} // namespace

class TestCaptionEditorManyLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openSaveAndFollowLookEachClipUpOnce();
};

void TestCaptionEditorManyLines::openSaveAndFollowLookEachClipUpOnce()
{
    Fixture f;
    f.importCaption(QStringLiteral("lesson.srt"), manyLines(kLines));
    QCOMPARE(f.project().clips.size(), kLines);
    const quint64 scannedBefore = ClipList::scannedOnThisThread();
    const auto scanned = [&] { return ClipList::scannedOnThisThread() - scannedBefore; };
    const auto paired = [] { return ClipRebuild::linesPairedOnThisThread(); };

    // Opening: each line is paired with its clip once.
    CaptionEditorAudioController audio(nullptr);
    CaptionEditorController c(f.store.get(), f.projectID, &audio, LumaroLanguage::english);
    quint64 pairedBefore = paired();
    c.loadInitialDraftIfNeeded(f.project());
    QCOMPARE(c.segments().size(), kLines);
    QVERIFY(eachLineHasItsClip(c, f.project()));
    QCOMPARE(paired() - pairedBefore, quint64(kLines));
    QVERIFY2(scanned() <= quint64(kLines), qPrintable(QStringLiteral("%1 clips scanned").arg(scanned())));

    // Two lines added at the end and saved; the save's run lands and the editor follows it.
    QList<CaptionDraftSegment> segments = c.segments();
    const double end = *segments.last().endTime;
    segments.append({ QUuid::createUuid(), kLines + 1, QStringLiteral("Added one"), end + 1, end + 2 });
    segments.append({ QUuid::createUuid(), kLines + 2, QStringLiteral("Added two"), end + 3, end + 4 });
    c.recordUndoSnapshot();
    c.setTimelineSegments(segments);
    const QString hashBefore = f.project().clipsCaptionHash.value_or(QString());
    pairedBefore = paired();
    QVERIFY(editortest::saveAndWait(c));
    QTRY_VERIFY(f.project().processStatus == ProcessStatus::completed
        && f.project().clipsCaptionHash.value_or(QString()) != hashBefore);
    QCoreApplication::sendPostedEvents(&c, QEvent::MetaCall);
    QCOMPARE(f.project().clips.size(), kLines + 2);
    QCOMPARE(c.segments().size(), kLines + 2);
    QVERIFY(!c.hasUnsavedChanges());
    QVERIFY(!c.captionsChangedUnderDraft());
    QVERIFY(eachLineHasItsClip(c, f.project()));
    // Its own save is no change under the draft: no line is read again.
    QCOMPARE(paired() - pairedBefore, quint64(0));
    QVERIFY2(scanned() <= quint64(kLines), qPrintable(QStringLiteral("%1 clips scanned").arg(scanned())));

    // Another file taken in under the unchanged draft: the draft becomes its lines, each paired once,
    // and the run of that file that follows reads none again.
    pairedBefore = paired();
    f.store->importCaption(f.sourceFile(QStringLiteral("again.srt"), manyLines(kLines)), f.projectID);
    QTRY_COMPARE(c.segments().size(), kLines);
    QCOMPARE(paired() - pairedBefore, quint64(kLines));
    f.waitForProcessing();
    QCoreApplication::sendPostedEvents(&c, QEvent::MetaCall);
    QCOMPARE(paired() - pairedBefore, quint64(kLines));
    QCOMPARE(f.project().clips.size(), kLines);
    QVERIFY(!c.hasUnsavedChanges());
    QVERIFY(!c.captionsChangedUnderDraft());
    QVERIFY(eachLineHasItsClip(c, f.project()));
    QVERIFY2(scanned() <= quint64(kLines), qPrintable(QStringLiteral("%1 clips scanned").arg(scanned())));
}

QTEST_MAIN(TestCaptionEditorManyLines)
#include "tst_caption_editor_many_lines.moc"
