// A segment row dragged onto the timeline with a real drag and drop (X11): every move of the drag pauses the
// audio again, and the drop places the caption where it lands.
#include "EditorTestKit.h"

#include "media/MpvMediaPlayer.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"

#include <QApplication>
#include <QTimer>
#include <clocale>

using namespace lumaro;
using namespace lumaro::editortest;

class TestCaptionRowDrag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void aRowDraggedOntoTheTimeline()
    {
        Fixture f;
        f.importCaption(QStringLiteral("a.lrc"), "[00:01.00]One\n[00:04.00]Two\n[00:07.50]Three\n[00:11.00]\n");
        MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
        CaptionEditorWindowView::Environment environment;
        environment.mediaPlayerFactory = &factory;
        CaptionEditorWindowView view(f.store.get(), f.projectID, environment);
        view.resize(1128, 752);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::mustHappenWithin()));
        QTRY_VERIFY(view.audio()->player() && view.audio()->duration() > 1);
        CaptionSegmentRows* rows = view.editorPane()->segmentList()->rows();
        CaptionTimelineCanvas* canvas = view.editorPane()->timeline();
        const QUuid third = view.controller()->segments()[2].id;
        const QPoint from = rows->rowRect(third)->center();
        const QPoint target = canvas->mapToGlobal(QPoint(16 + 10 * 62, 120)); // 10 s

        bool playedDuringDrag = false;
        bool pausedByAMove = false;
        QTimer::singleShot(300, rows, [&] {
            // Playback started while the drag runs (from the menu, say): the next move pauses it.
            view.audio()->play();
            playedDuringDrag = view.audio()->isPlaying();
            QCursor::setPos(target);
            pausedByAMove = QTest::qWaitFor([&] { return !view.audio()->isPlaying(); }, test::mustHappenWithin());
            QTest::mouseRelease(rows, Qt::LeftButton, {}, rows->mapFromGlobal(target));
        });
        QCursor::setPos(rows->mapToGlobal(from));
        QTest::mousePress(rows, Qt::LeftButton, {}, from);
        QTest::mouseMove(rows, from + QPoint(-10, 0)); // past 3 pt: the drag runs until the release
        QVERIFY(playedDuringDrag);
        QVERIFY(pausedByAMove);
        QTRY_COMPARE(*view.controller()->segments().last().startTime, 10.0);
    }
};

QTEST_MAIN(TestCaptionRowDrag)
#include "xvfb_caption_row_drag.moc"
