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

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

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

    explicit AppWithAnEditor(int captions, LumaroLanguage language = LumaroLanguage::english)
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
