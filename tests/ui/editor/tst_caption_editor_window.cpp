#include "EditorTestKit.h"

#include "media/MpvMediaPlayer.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "support/FakeFilePicker.h"
#include "ui/editor/CaptionAddCaptionsSheet.h"
#include "ui/editor/CaptionEditorBottomControls.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionEditorStatusLine.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/editor/CaptionSegmentInlineEditor.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"

#include "support/Uuid.h"

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <clocale>

using namespace lumaro;
using namespace lumaro::testing;
using namespace lumaro::editortest;

namespace {

struct Window {
    explicit Window(Fixture& f)
        : view(f.store.get(), f.projectID, environment())
    {
        view.resize(1128, 752);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    CaptionEditorWindowView::Environment environment()
    {
        CaptionEditorWindowView::Environment e;
        e.mediaPlayerFactory = &factory;
        return e;
    }

    CaptionEditorController& controller() { return *view.controller(); }
    CaptionTimelineCanvas* timeline() { return view.editorPane()->timeline(); }
    CaptionSegmentRows* rows() { return view.editorPane()->segmentList()->rows(); }

    MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    CaptionEditorWindowView view;
};

QPoint barCentre(CaptionTimelineCanvas* canvas, const QUuid& id)
{
    for (const auto& s : canvas->interaction().segments)
        if (s.id == id)
            return canvas->viewPoint(canvas->interaction().engine().barRect(s).center()).toPoint();
    return {};
}

} // namespace

class TestCaptionEditorWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void showsPlaceholdersAndKeepsTheDraft()
    {
        Fixture f;
        f.importCaption(QStringLiteral("a.lrc"), "[00:01.00]One\n[00:03.00]Two\n[00:05.00]\n");
        Window w(f);
        QVERIFY(w.view.isShowingEditor());
        QCOMPARE(w.controller().segments().size(), 2);
        w.controller().addSegmentAtPlayhead();

        const ClipProject before = f.project();
        f.store->removeMedia(f.projectID);
        QVERIFY(!w.view.isShowingEditor());
        QCOMPARE(w.view.placeholderTitle(), QStringLiteral("Add media before editing captions."));
        // Media back: the draft comes back as it was, not loaded again.
        f.store->importMedia(
            lumaro::test::writeToneWav(f.home.scratch(), QStringLiteral("again.wav"), 1.0), f.projectID);
        QVERIFY(w.view.isShowingEditor());
        QCOMPARE(w.controller().segments().size(), 3);

        f.store->deleteProject(f.projectID);
        QCOMPARE(w.view.placeholderTitle(), QStringLiteral("Project not found"));
        Q_UNUSED(before);
    }

    void closingAsksOnlyWithUnsavedChanges()
    {
        Fixture f;
        Window w(f);
        std::optional<bool> answer;
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        QCOMPARE(answer, true);

        w.controller().addSegmentAtPlayhead();
        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        QVERIFY(!answer);
        QVERIFY(w.view.discardConfirmation()->isPresentedState());
        QCOMPARE(w.view.discardConfirmation()->title(), QStringLiteral("Discard unsaved changes?"));
        w.view.discardConfirmation()->runCancel(); // Keep Editing
        QCOMPARE(answer, false);
        QCOMPARE(w.controller().segments().size(), 1);

        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        w.view.discardConfirmation()->runConfirm();
        QCOMPARE(answer, true);

        // Undone back to the saved draft: closes at once.
        w.controller().undoCaptionEdit();
        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        QCOMPARE(answer, true);
    }

    void resortWhileTypingKeepsTheEditor()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo\nThree"));
        const QUuid first = w.controller().segments()[0].id;
        w.controller().clickSegment(first, Qt::NoModifier);
        CaptionSegmentInlineEditor* editor = w.rows()->editor();
        QVERIFY(editor);
        CaptionTimeField* start = editor->startField();
        start->setFocus();
        start->selectAll();
        // Typing 7 moves the caption after "Three" (6 s) while the field keeps focus, cursor and text.
        QTest::keyClicks(start, QStringLiteral("7"));
        QCOMPARE(w.controller().segments().last().id, first);
        QCOMPARE(w.rows()->editor(), editor);
        QVERIFY(start->hasFocus());
        QCOMPARE(start->text(), QStringLiteral("7"));
        QCOMPARE(start->cursorPosition(), 1);
        QTest::keyClicks(start, QStringLiteral(".5"));
        QCOMPARE(*w.controller().segments().last().startTime, 7.5);
        QCOMPARE(start->text(), QStringLiteral("7.5"));
        // Text that does not parse clears the time but stays in the field.
        QTest::keyClicks(start, QStringLiteral(":"));
        QCOMPARE(start->text(), QStringLiteral("7.5:"));
        QVERIFY(!w.controller().selectedPlaybackSegment()->startTime);
        QVERIFY(!w.view.editorPane()->segmentList()->saveButton()->isEnabled());
    }

    void shortcutsReachTheWindowFromTextInputs()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One"));
        w.controller().clickSegment(w.controller().segments()[0].id, Qt::NoModifier);
        QPlainTextEdit* text = w.rows()->editor()->textInput();
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("ab"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Onea"));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w.controller().hasUnsavedChanges());
        QTest::keyClick(&w.view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.controller().segments().size(), 2);

        // A menu item of the window with the same key (the main menu's Undo) doesn't take it from the editor.
        QAction menuUndo(&w.view);
        menuUndo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        w.view.addAction(&menuUndo);
        bool menuFired = false;
        connect(&menuUndo, &QAction::triggered, [&] { menuFired = true; });
        QTest::keyClick(w.timeline(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.controller().segments().size(), 1);
        QVERIFY(!menuFired);
    }

    void barsDragOnTheCanvas()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo"));
        const QUuid first = w.controller().segments()[0].id;
        const auto undoBefore = w.controller().history().undoStack().size();
        QWidget* canvas = w.timeline();
        const QPoint from = barCentre(w.timeline(), first);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 62; dx += 13)
            QTest::mouseMove(canvas, from + QPoint(dx, 0));
        QTest::mouseMove(canvas, from + QPoint(62, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(62, 0));
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@1-4 Two@4-7"));
        QCOMPARE(w.controller().history().undoStack().size(), undoBefore + 1);

        // A click on empty space seeks on release.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(16 + 10 * 62, 205));
        QCOMPARE(w.view.audio()->currentTime(), 10.0);

        // Ctrl + wheel zooms, within 0.1 to 2.0.
        for (int i = 0; i < 30; ++i) {
            QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
                Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(canvas, &wheel);
        }
        QCOMPARE(w.controller().zoomScale(), 2.0);
    }

    void aClockTickRepaintsOnlyThePlayheadStrip()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo\nThree"));
        QCoreApplication::processEvents();
        struct PaintSpy : QObject {
            QList<QRect> rects;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                        rects << r;
                return false;
            }
        } spy;
        w.timeline()->installEventFilter(&spy);
        w.view.audio()->seek(2.0);
        QTRY_VERIFY(!spy.rects.isEmpty());
        for (const QRect& r : spy.rects)
            QVERIFY2(r.width() <= w.timeline()->playheadStrip(2.0).width(), "a tick repainted more than the playhead");
    }

    void rowClicksSelectAndAskTheTimeline()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo\nThree\nFour"));
        QCoreApplication::processEvents();
        CaptionSegmentRows* rows = w.rows();
        const auto& s = w.controller().segments();
        const int reveals = w.controller().selectedTimelineRevealRequest();
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[1].id)->center());
        QCOMPARE(w.controller().selectedSegmentID(), s[1].id);
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, rows->rowRect(s[3].id)->center());
        QCOMPARE(w.controller().selectedSegmentIDs(), QSet<QUuid>({ s[1].id, s[2].id, s[3].id }));
        QVERIFY(rows->multiSelectionActions()->isVisible());
        QVERIFY(!rows->editor());
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[3].id)->center());
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[3].id)->center());
        QCOMPARE(w.controller().selectedTimelineRevealRequest(), reveals + 4); // every click, changed or not
        QVERIFY(rows->editor());
        // Delete from the editor asks first.
        rows->editor()->deleteButton()->click();
        QVERIFY(w.view.deleteConfirmation()->isPresentedState());
        w.view.deleteConfirmation()->runConfirm();
        QCOMPARE(w.controller().segments().size(), 3);
    }

    void dropsOnlyFromTheSameWindow()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo"));
        const QUuid second = w.controller().segments()[1].id;
        const auto drop = [&](const QByteArray& payload) {
            QMimeData mime;
            mime.setData(CaptionTimelineCanvas::segmentMimeType(), payload);
            // The offscreen platform delivers no drag events; the canvas's drop step is called as dropEvent does.
            return w.timeline()->dropSegment(&mime, QPointF(16 + 10 * 62, 100), nullptr);
        };
        QVERIFY(!drop(CaptionTimelineCanvas::segmentMimeData(QStringLiteral("another-window"), second)));
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@0-3 Two@3-6"));
        // Another editor window has a token of its own.
        Window other(f);
        QVERIFY(!drop(CaptionTimelineCanvas::segmentMimeData(other.timeline()->windowToken(), second)));
        QVERIFY(drop(CaptionTimelineCanvas::segmentMimeData(w.timeline()->windowToken(), second)));
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@0-3 Two@10-13"));
        QCOMPARE(w.controller().history().undoStack().size(), 2); // the import, then the drop
        QMimeData plain;
        plain.setText(uuidText(second));
        QVERIFY(!w.timeline()->dropSegment(&plain, QPointF(100, 100), nullptr));
        // A drag that started in another window is refused whatever it carries.
        QMimeData forged;
        forged.setData(CaptionTimelineCanvas::segmentMimeType(),
            CaptionTimelineCanvas::segmentMimeData(w.timeline()->windowToken(), second));
        QVERIFY(!w.timeline()->dropSegment(&forged, QPointF(100, 100), other.rows()));
    }

    void addCaptionsSheetAsksBeforeReplacing()
    {
        Fixture f;
        Window w(f);
        CaptionAddCaptionsSheet* sheet = w.view.openAddCaptionsSheet();
        QVERIFY(!sheet->importButton()->isEnabled());
        sheet->editor()->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!sheet->importButton()->isEnabled());
        sheet->editor()->setPlainText(QStringLiteral("One\nTwo"));
        sheet->triggerImport(); // empty draft: no card
        QCOMPARE(w.controller().segments().size(), 2);

        QPointer<CaptionAddCaptionsSheet> second = w.view.openAddCaptionsSheet();
        second->editor()->setPlainText(QStringLiteral("Three"));
        second->triggerImport();
        QCOMPARE(second->pendingConfirmationAction(), CaptionImportConfirmationAction::pastedText);
        second->confirmation()->runCancel();
        QCOMPARE(second->editor()->toPlainText(), QStringLiteral("Three"));
        QCOMPARE(w.controller().segments().size(), 2);
        second->triggerImport();
        second->confirmation()->runConfirm();
        QCOMPARE(w.controller().segments().size(), 1);

        // A timed caption file through the open panel, asked for once the sheet has closed.
        FakeFilePicker picker;
        CaptionAddCaptionsSheet* third = w.view.openAddCaptionsSheet();
        third->triggerImportTimedCaptions();
        third->confirmation()->runConfirm();
        QTRY_COMPARE(picker.requests.size(), 1);
        picker.answer(f.sourceFile(QStringLiteral("x.vtt"), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n"));
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("Hi@1-2"));
        w.controller().undoCaptionEdit();
        QCOMPARE(w.controller().segments().first().text, QStringLiteral("Three"));
    }

    void playPauseForThisProjectOnly()
    {
        Fixture f;
        Window w(f);
        QTRY_VERIFY_WITH_TIMEOUT(w.view.audio()->duration() > 1.9, 10000);
        QList<CaptionEditorPlaybackReport> reports;
        QObject context;
        CommandCenter::defaultCenter().addObserver(CommandName::lumaroCaptionEditorPlaybackChanged, &context,
            [&](const CommandNotification& n) { reports << CaptionEditorPlaybackReport::fromUserInfo(n.userInfo); });
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(QUuid::createUuid()));
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::main).userInfo());
        QVERIFY(!w.view.audio()->isPlaying());
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(f.projectID));
        QVERIFY(w.view.audio()->isPlaying());
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().playback, LumaroPlaybackSurfaceState(true, true, true));
        QVERIFY(w.view.editorPane()->bottomControls()->playButton()->isEnabled());
    }
};

QTEST_MAIN(TestCaptionEditorWindow)
#include "tst_caption_editor_window.moc"
