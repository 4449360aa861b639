// The caption editor in the window the application opens for it (its menu bar, the shell's keys),
// worked by the keyboard and read by a screen reader, on the offscreen platform.
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/RawEnum.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"
#include "support/WavGenerator.h"
#include "ui/AccessibilityAudit.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/editor/CaptionSegmentInlineEditor.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"
#include "ui/kit/Buttons.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace lumaro;

namespace {

// A running application with one project of `captions` timed captions (each long enough to take
// two lines in the list), its caption editor open.
struct AppWithAnEditor {
    TempStorageRoot home;
    MemoryKeyValueStore defaults;
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    std::unique_ptr<LumaroApplication> app;
    QUuid projectID;
    CaptionEditorWindow* window = nullptr;

    // `beforeOpening` runs once the project's clips are made, before the editor opens.
    explicit AppWithAnEditor(int captions, LumaroLanguage language = LumaroLanguage::english,
        const std::function<void(AppWithAnEditor&)>& beforeOpening = {})
    {
        defaults.setValue(DefaultsKey::appLanguage, rawValue(language));
        app = std::make_unique<LumaroApplication>(LumaroApplication::Options { &defaults, &players, false, {} });
        app->start();
        projectID = app->store().createProject(QStringLiteral("Lesson"));
        // Half a second a caption, on a quiet low-rate file: 1,500 captions stay a small file.
        app->store().importMedia(
            test::writeToneWav(home.scratch(), QStringLiteral("lesson.wav"), captions * 0.5 + 1, 0, 8000), projectID);
        app->store().waitForImports();
        QByteArray srt;
        const auto time = [](int ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        for (int i = 0; i < captions; ++i) {
            const QString text = QStringLiteral("Line %1, which goes on long enough to wrap in the list").arg(i + 1);
            srt += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(i + 1).arg(time(i * 500), time(i * 500 + 400), text).toUtf8();
        }
        app->store().importCaption(
            TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/lesson.srt"), srt), projectID);
        test::waitForProcessing(app->store(), projectID);
        if (beforeOpening)
            beforeOpening(*this);
        app->openCaptionEditor(projectID, false);
        window = app->captionEditorWindows().value(projectID);
    }

    CaptionEditorWindowView* view() const { return qobject_cast<CaptionEditorWindowView*>(window->centralWidget()); }
    CaptionEditorController& controller() const { return *view()->controller(); }
    CaptionSegmentListView* list() const { return view()->editorPane()->segmentList(); }
    CaptionSegmentRows* rows() const { return list()->rows(); }
    int selectedRow() const
    {
        const auto& segments = controller().segments();
        for (int i = 0; i < segments.size(); ++i)
            if (controller().selectedSegmentID() == segments[i].id)
                return i;
        return -1;
    }
    // A key as the window system delivers it: to the active window, and on from there as Qt routes a
    // real one (shortcuts of the window and its menu bar first).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    // Waits for the list's glide to the chosen row to end.
    void settle() const
    {
        QTRY_VERIFY(list()->scrollAnimation()->state() != QAbstractAnimation::Running);
        QApplication::processEvents();
    }
    // The chosen row's place in the list's view, and that view.
    QRect selectedRowOnScreen() const
    {
        const QRect r = rows()->rowRect(*controller().selectedSegmentID()).value_or(QRect());
        return r.translated(rows()->mapTo(list()->scrollArea()->viewport(), QPoint()));
    }
};

} // namespace

class TestCaptionEditorWindowKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The editor as the application opens it: the caption list has the keyboard, its keys choose
    // captions, and a screen reader is told of the row that has the keyboard, and of nothing else.
    void theListHasTheKeyboardAndItsKeysChooseCaptions_data()
    {
        QTest::addColumn<int>("captions");
        QTest::addColumn<LumaroLanguage>("language");
        QTest::newRow("10, en") << 10 << LumaroLanguage::english;
        QTest::newRow("10, zh-Hans") << 10 << LumaroLanguage::chineseSimplified;
        QTest::newRow("1500, en") << 1500 << LumaroLanguage::english;
    }
    void theListHasTheKeyboardAndItsKeysChooseCaptions()
    {
        QFETCH(int, captions);
        QFETCH(LumaroLanguage, language);
        AppWithAnEditor f(captions, language);
        QVERIFY(f.window);
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        f.rows()->setFocus(Qt::TabFocusReason); QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        QCOMPARE(f.selectedRow(), 0);
        // What a screen reader reads as having the keyboard: the list's chosen row, and nothing else.
        const auto told = [&](int row) {
            return QStringList { QStringLiteral("34 item \"%1\"")
                                     .arg(f.rows()->accessibleRowName(row).section(QLatin1Char('\n'), 0, 0)) };
        };
        QCOMPARE(a11ytest::focusedObjects(f.window), told(0));
        f.press(Qt::Key_Down);
        f.press(Qt::Key_Down);
        QCOMPARE(f.selectedRow(), 2);
        f.press(Qt::Key_Up);
        QCOMPARE(f.selectedRow(), 1);
        QCOMPARE(a11ytest::focusedObjects(f.window), told(1));

        // A page on is the row a view's height down, shown; a page back returns near where it was.
        f.settle();
        const int view = f.list()->scrollArea()->viewport()->height();
        f.press(Qt::Key_PageDown);
        const int paged = f.selectedRow();
        QVERIFY2(paged > 3 || paged == captions - 1, qPrintable(QString::number(paged)));
        f.settle();
        const QRect shown = f.selectedRowOnScreen();
        QVERIFY2(shown.top() >= 0 && shown.bottom() < view, qPrintable(QStringLiteral("%1..%2 of %3").arg(shown.top()).arg(shown.bottom()).arg(view)));
        f.press(Qt::Key_PageUp);
        QVERIFY2(f.selectedRow() < paged && f.selectedRow() <= 2, qPrintable(QString::number(f.selectedRow())));
        f.press(Qt::Key_End);
        QCOMPARE(f.selectedRow(), captions - 1);
        QCOMPARE(a11ytest::focusedObjects(f.window), told(captions - 1));
        f.press(Qt::Key_Home);
        QCOMPARE(f.selectedRow(), 0);
        QCOMPARE(QApplication::focusWidget(), f.rows());
    }

    // Without a mouse: Shift+Down twice from the first caption selects three, a screen reader hears
    // how many, Tab reaches the Merge button, Space merges them, and the save keeps the work done on
    // the three clips on the one clip left. Ctrl+A (the menu's Select All) then selects every caption.
    void shiftDownTwiceThenMergeJoinsThreeCaptionsWithTheirWork()
    {
        QList<QUuid> clips;
        AppWithAnEditor f(5, LumaroLanguage::english, [&](AppWithAnEditor& a) {
            const auto project = a.app->store().project(a.projectID);
            QVERIFY(project && project->clips.size() == 5);
            for (const ClipEntry& clip : project->clips)
                clips << clip.id;
            a.app->store().recordLumaro(clips[0], a.projectID);
            a.app->store().recordLumaro(clips[1], a.projectID);
            a.app->store().recordLumaro(clips[2], a.projectID);
            a.app->store().recordLumaro(clips[2], a.projectID);
            a.app->store().markClip(clips[1], a.projectID, ClipStatus::difficult);
        });
        QVERIFY(f.window);
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        QCOMPARE(f.selectedRow(), 0);

        f.press(Qt::Key_Down, Qt::ShiftModifier);
        f.press(Qt::Key_Down, Qt::ShiftModifier);
        const auto& segments = f.controller().segments();
        QCOMPARE(f.controller().selectedSegmentIDs(), (QSet<QUuid> { segments[0].id, segments[1].id, segments[2].id }));
        QCOMPARE(f.selectedRow(), 2);
        QVERIFY(f.controller().canMergeSelectedSegments());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.rows());
        QVERIFY(list->focusChild());
        QCOMPARE(list->focusChild()->text(QAccessible::Description), QStringLiteral("3 captions selected"));

        f.press(Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.rows()->multiMergeButton()));
        QVERIFY(f.rows()->multiMergeButton()->isEnabled());
        f.press(Qt::Key_Space);
        QCOMPARE(f.controller().segments().size(), 3);
        QVERIFY(f.controller().segments()[0].text.contains(QStringLiteral("Line 3")));

        QSignalSpy saved(&f.controller(), &CaptionEditorController::saveFinished);
        f.press(Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toBool(), true);
        const auto project = f.app->store().project(f.projectID);
        QVERIFY(project);
        QCOMPARE(project->clips.size(), 3);
        const ClipEntry& merged = project->clips[0];
        QCOMPARE(merged.id, clips[0]);
        QVERIFY2(merged.text.contains(QStringLiteral("Line 1")) && merged.text.contains(QStringLiteral("Line 3")),
            qPrintable(merged.text));
        QCOMPARE(merged.loopCount, qint64(4));
        QCOMPARE(merged.status, ClipStatus::difficult);
        QCOMPARE(project->clips[1].id, clips[3]);

        // The list keeps the keyboard through the save; the menu's Select All reaches it.
        f.rows()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        f.press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.controller().selectedSegmentIDs().size(), 3);
        QVERIFY(f.controller().canMergeSelectedSegments());
    }

    // Captions 1, 3 and 5 by the keyboard alone, through the window's own keys: Ctrl+Down moves only the keyboard,
    // Ctrl+Space takes the caption it is on into the selection (which runs from the first taken to the last), a
    // screen reader is told of each row the keyboard comes to, and Tab and Space press Merge.
    void ctrlArrowsAndCtrlSpaceTakeCaptionsOneThreeAndFiveForMerge()
    {
        AppWithAnEditor f(6);
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        QCOMPARE(f.selectedRow(), 0);
        const auto& segments = f.controller().segments();
        const auto told = [&](int row) {
            return QStringList {
                QStringLiteral("34 item \"%1\"").arg(f.rows()->accessibleRowName(row).section(QLatin1Char('\n'), 0, 0))
            };
        };
        for (int taken : { 2, 4 }) {
            for (int row = taken - 1; row <= taken; ++row) {
                f.press(Qt::Key_Down, Qt::ControlModifier);
                QCOMPARE(a11ytest::focusedObjects(f.window), told(row));
            }
            QVERIFY(!f.controller().selectedSegmentIDs().contains(segments[taken].id));
            f.press(Qt::Key_Space, Qt::ControlModifier);
            QVERIFY(f.controller().selectedSegmentIDs().contains(segments[taken].id));
        }
        QSet<QUuid> run;
        for (int row = 0; row <= 4; ++row)
            run.insert(segments[row].id);
        QCOMPARE(f.controller().selectedSegmentIDs(), run);

        f.press(Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.rows()->multiMergeButton()));
        f.press(Qt::Key_Space);
        QCOMPARE(f.controller().segments().size(), 2);
        const QString merged = f.controller().segments()[0].text;
        QVERIFY2(merged.startsWith(QStringLiteral("Line 1,")) && merged.contains(QStringLiteral("Line 5,"))
                && !merged.contains(QStringLiteral("Line 6,")),
            qPrintable(merged));
    }

    // Tab goes round every control of the editor, the timeline among them, and at each stop exactly
    // one object says it has the keyboard: the control (or its chosen item) Tab came to.
    void everyTabStopIsOneFocusedObject()
    {
        AppWithAnEditor f(5);
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        f.rows()->setFocus(Qt::TabFocusReason); QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        f.controller().clickSegment(f.controller().segments()[2].id, Qt::NoModifier);
        const QList<QWidget*> stops = a11ytest::tabStops(f.window);
        QVERIFY(stops.contains(f.view()->editorPane()->timeline()));
        QVERIFY(stops.contains(f.rows()->editor()->textInput()));
        QSet<QWidget*> visited;
        for (int i = 0; i < stops.size(); ++i) {
            f.press(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            visited.insert(focus);
            const QStringList focused = a11ytest::focusedObjects(f.window);
            QVERIFY2(focused.size() == 1,
                qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(focus->metaObject()->className()), focused.join(u'|'))));
        }
        QCOMPARE(visited.size(), stops.size());
    }

    // After the first End in a long list, from the list or the timeline, the last caption's fields
    // lie inside its own card, also once the rows around it have been measured and after a step up.
    void theLastCaptionsFieldsLieInItsCard_data()
    {
        QTest::addColumn<bool>("fromTimeline");
        QTest::newRow("list") << false;
        QTest::newRow("timeline") << true;
    }
    void theLastCaptionsFieldsLieInItsCard()
    {
        QFETCH(bool, fromTimeline);
        AppWithAnEditor f(1500);
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        if (fromTimeline)
            f.view()->editorPane()->timeline()->setFocus(Qt::TabFocusReason);
        else
            QTRY_COMPARE(QApplication::focusWidget(), f.rows());
        const auto fieldsInCard = [&](const char* step) {
            f.settle();
            CaptionSegmentInlineEditor* editor = f.rows()->editor();
            QVERIFY2(editor && editor->isVisible(), step);
            const QRect card = f.rows()->rowRect(editor->segmentID()).value_or(QRect());
            for (QWidget* field : { static_cast<QWidget*>(editor->startField()), static_cast<QWidget*>(editor->endField()),
                     static_cast<QWidget*>(editor->textInput()) }) {
                const QRect at(field->mapTo(f.rows(), QPoint()), field->size());
                QVERIFY2(card.contains(at),
                    qPrintable(QStringLiteral("%1: field at %2,%3 %4x%5, card at %6,%7 %8x%9")
                                   .arg(QLatin1String(step))
                                   .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                   .arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())));
            }
        };
        f.press(Qt::Key_End);
        QCOMPARE(f.selectedRow(), 1499);
        fieldsInCard("End");
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 5; ++i) // the rows measured on the next turns
            QApplication::processEvents();
        fieldsInCard("a moment after End");
        if (QTest::currentTestFailed())
            return;
        f.rows()->setFocus(Qt::TabFocusReason);
        f.press(Qt::Key_Up);
        fieldsInCard("Up");
    }
};

QTEST_MAIN(TestCaptionEditorWindowKeys)
#include "tst_caption_editor_window_keys.moc"
