/*
 * Drives the caption editor window end to end under Qt Test. Each slot builds a fixture project
 * and opens a CaptionEditorWindowView on it, mostly through the Window helper, which owns the
 * defaults store and the player factory the view is handed. It then acts through the controller,
 * key and mouse events or the accessibility tree, and checks the draft, focus, geometry and
 * painted pixels. A language switch is always a defaults write followed by a lumaroLanguageChanged
 * post on the default CommandCenter, in that order. PlaybackReports records the editor's playback
 * notices posted after it is made. A slot with a _data twin runs once per row of that table.
 */
#include "EditorTestKit.h"

#include "media/MpvMediaPlayer.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "support/FakeFilePicker.h"
#include "support/FakeMediaPlayer.h"
#include "support/JoinedEmoji.h"
#include "ui/AccessibilityAudit.h"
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
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/Toast.h"

#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/Uuid.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAccessible>
#include <QAction>
#include <QCursor>
#include <QApplication>
#include <QEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <clocale>
#include <functional>

using namespace lumaro;
using namespace lumaro::testing;
using namespace lumaro::editortest;

namespace {

// Test harness around one editor window: it supplies the environment the view needs, shows the
// window at a fixed size and waits until it is exposed, so focus, grabs and geometry checks act on
// a real on-screen layout.
struct Window {
    // environment(players) runs while view is being built. Members are constructed in declaration
    // order, so defaults and factory already exist when their addresses are taken, and view is
    // destroyed before both of them.
    explicit Window(Fixture& f, MediaPlayerFactory* players = nullptr)
        : view(f.store.get(), f.projectID, environment(players))
    {
        // Every test starts from the same 1128 by 752 layout, so positions such as the timeline's
        // left edge and the list's width compare against fixed numbers. Tests that need another
        // width resize the window afterwards.
        view.resize(1128, 752);
        view.show();
        view.activateWindow();
        // Without a real exposed window, grab() returns nothing useful and keyboard focus,
        // painting and scroll geometry would not settle.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    CaptionEditorWindowView::Environment environment(MediaPlayerFactory* players)
    {
        CaptionEditorWindowView::Environment e;
        // A caller's factory replaces the built-in one. The timeline tests pass a fake factory
        // driven by a manual clock, so playback time moves only when the test seeks. Otherwise the
        // window gets the mpv factory member below.
        e.mediaPlayerFactory = players ? players : &factory;
        // The view reads the interface language from this store when a language-change notice
        // arrives, so tests write the key here before posting the notice.
        e.defaults = &defaults;
        return e;
    }

    CaptionEditorController& controller() { return *view.controller(); }
    CaptionTimelineCanvas* timeline() { return view.editorPane()->timeline(); }
    // The list's row widget. It holds the keyboard in the list, owns the inline editor of the
    // chosen caption and exposes each row's rectangle by caption id.
    CaptionSegmentRows* rows() { return view.editorPane()->segmentList()->rows(); }
    // "Line 1" to "Line n", pasted as text: three seconds each.
    void importNumberedLines(int n)
    {
        QStringList lines;
        for (int i = 1; i <= n; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        // Goes through the controller rather than the sheet, so no confirmation card appears, even
        // when the draft already holds captions.
        controller().importPlainText(lines.join(u'\n'));
    }

    // Held per window, so a language chosen in one test never reaches another test.
    MemoryKeyValueStore defaults; // where the window reads the interface language when it changes
    // The factory used when the caller passes none.
    MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    // Declared last on purpose: its constructor is given pointers to defaults and factory, and it
    // has to be torn down before they are.
    CaptionEditorWindowView view;
};

// The playback reports the editor posts from now on.
struct PlaybackReports : QList<CaptionEditorPlaybackReport> {
    PlaybackReports()
    {
        // The observer is registered in the constructor, so notices posted before the object
        // exists are not seen. A test builds it just before the step whose report it checks.
        CommandCenter::defaultCenter().addObserver(CommandName::lumaroCaptionEditorPlaybackChanged, &context,
            [this](const CommandNotification& n) { append(CaptionEditorPlaybackReport::fromUserInfo(n.userInfo)); });
    }
    QObject context;
};

// Returns where a caption's bar centre lies in the canvas widget's coordinates, for QTest mouse
// events aimed at that bar.
QPoint barCentre(CaptionTimelineCanvas* canvas, const QUuid& id)
{
    // The engine's barRect is in content coordinates. viewPoint maps it into the widget, taking
    // the current horizontal scroll into account, so the point stays right after the timeline has
    // scrolled.
    for (const auto& s : canvas->interaction().segments)
        if (s.id == id)
            return canvas->viewPoint(canvas->interaction().engine().barRect(s).center()).toPoint();
    // A default QPoint, the canvas's top-left corner, when the id has no bar. A press there lands
    // on the canvas corner, not on a bar.
    return {};
}

} // namespace

// QTest runs each private slot as one test case. Every case builds its own Fixture and window, so
// no draft, selection or language carries over from one slot to the next.
class TestCaptionEditorWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Forces the C numeric locale for the whole run, so C-library number formatting and parsing
    // use a dot as the decimal separator, as time texts such as 7.5 in these tests are written.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void showsPlaceholdersAndKeepsTheDraft()
    {
        Fixture f;
        // The LRC has three timestamps. The last one carries no text and only closes the second
        // caption, so the draft opens with two captions.
        f.importCaption(QStringLiteral("a.lrc"), "[00:01.00]One\n[00:03.00]Two\n[00:05.00]\n");
        Window w(f);
        QVERIFY(w.view.isShowingEditor());
        QCOMPARE(w.controller().segments().size(), 2);
        // An unsaved third caption. The media removal and re-import below must bring this draft
        // back, not the project's two saved captions.
        w.controller().addSegmentAtPlayhead();

        const ClipProject before = f.project();
        // Removing the media turns the editor into a placeholder with its own title, while the
        // window itself stays open.
        f.store->removeMedia(f.projectID);
        QVERIFY(!w.view.isShowingEditor());
        QCOMPARE(w.view.placeholderTitle(), QStringLiteral("Add media before editing captions."));
        // Media back: the draft comes back as it was, not loaded again.
        f.store->importMedia(
            lumaro::test::writeToneWav(f.home.scratch(), QStringLiteral("again.wav"), 1.0), f.projectID);
        f.store->waitForImports();
        QVERIFY(w.view.isShowingEditor());
        // Three and not two: the unsaved caption survived the time without media, so the draft was
        // kept in memory, not loaded again from the project.
        QCOMPARE(w.controller().segments().size(), 3);

        f.store->deleteProject(f.projectID);
        // Deleting the project gives a different placeholder title from losing the media.
        QCOMPARE(w.view.placeholderTitle(), QStringLiteral("Project not found"));
        Q_UNUSED(before);
    }

    void thePlayerStopsWhenItsProjectOrMediaGoes_data()
    {
        // One row removes the media and the other deletes the whole project. The editor has to
        // stop and drop its player in both cases.
        QTest::addColumn<bool>("deletesProject");
        QTest::newRow("media removed") << false;
        QTest::newRow("project deleted") << true;
    }
    void thePlayerStopsWhenItsProjectOrMediaGoes()
    {
        QFETCH(bool, deletesProject);
        Fixture f;
        Window w(f);
        // Waits until the player has loaded the fixture's media, whose duration is a little under
        // or about two seconds, so that the playback toggle below has something to play.
        QTRY_VERIFY(w.view.audio()->duration() > 1.9);
        // Made after loading, so the reports list holds only what follows from the playback toggle
        // and the removal.
        PlaybackReports reports;
        // Starts playing the selected caption. The checks after the removal need a player that is
        // actually running.
        w.controller().toggleSelectedSegmentPlayback();
        QVERIFY(w.view.audio()->isPlaying());

        if (deletesProject)
            f.store->deleteProject(f.projectID);
        else
            f.store->removeMedia(f.projectID);
        QVERIFY(!w.view.isShowingEditor());
        QVERIFY(!w.view.audio()->isPlaying());
        // Stopping is not enough: the player object itself is released.
        QVERIFY(!w.view.audio()->player());
        // Nothing is left for the menu's Play/Pause to start here.
        QCOMPARE(reports.last().playback, LumaroPlaybackSurfaceState(false, false, false));
        // A second toggle after the removal must not start anything, because there is no player
        // left.
        w.controller().toggleSelectedSegmentPlayback();
        QVERIFY(!w.view.audio()->isPlaying());
        // A deleted project cannot get media back, so that row ends here.
        if (deletesProject)
            return;
        // The media back: a player for the new file, paused.
        f.store->importMedia(
            lumaro::test::writeToneWav(f.home.scratch(), QStringLiteral("again.wav"), 1.0), f.projectID);
        f.store->waitForImports();
        // New media brings the editor back with a fresh player that stays paused until asked to
        // play.
        QVERIFY(w.view.isShowingEditor());
        QVERIFY(w.view.audio()->player());
        QVERIFY(!w.view.audio()->isPlaying());
    }

    void followsTheInterfaceLanguageKeepingTheWork()
    {
        Fixture f;
        Window w(f);
        w.importNumberedLines(60);
        // The 41st caption, far enough down the list that choosing it makes the list scroll.
        const QUuid selected = w.controller().segments()[40].id;
        w.controller().clickSegment(selected, Qt::NoModifier);
        CaptionSegmentListView* list = w.view.editorPane()->segmentList();
        // Waits for the list to scroll to the chosen caption, then for its glide to end, so the
        // scroll value captured below is final and a later comparison measures only the language
        // switches.
        QTRY_VERIFY(list->scrollArea()->verticalScrollBar()->value() > 0);
        QTRY_VERIFY(list->scrollAnimation()->state() != QAbstractAnimation::Running);
        w.rows()->editor()->textInput()->setPlainText(QString()); // an edit, and a status warning
        const QList<CaptionDraftSegment> draft = w.controller().segments();
        const int scrolled = list->scrollArea()->verticalScrollBar()->value();
        // A QPointer, so the check after the switches can tell whether rebuilding the texts
        // destroyed the open sheet.
        QPointer<CaptionAddCaptionsSheet> sheet = w.view.openAddCaptionsSheet();
        sheet->editor()->setPlainText(QStringLiteral("typed"));

        CaptionSegmentInlineEditor* editor = w.rows()->editor();
        CaptionEditorBottomControls* bottom = w.view.editorPane()->bottomControls();
        // Each entry pairs the English source text with a getter that reads the text a widget
        // shows now. After each switch every getter must return localized(language, english), so
        // every visible string, including the sheet's and its confirmation card's, was translated.
        const std::vector<std::pair<const char*, std::function<QString()>>> texts {
            { "Caption List", [&] { return list->titleLabel()->text(); } },
            { "Save", [&] { return list->saveButton()->accessibleName(); } },
            { "Start", [&] { return editor->startTitleLabel()->text(); } },
            { "Move Up", [&] { return editor->moveUpButton()->title(); } },
            { "Resize Caption Input", [&] { return editor->resizeHandle()->accessibleName(); } },
            { "Play/Pause", [&] { return bottom->playButton()->toolTip(); } },
            { "Add Caption", [&] { return bottom->addCaptionButton()->accessibleName(); } },
            { "Discard unsaved changes?", [&] { return w.view.discardConfirmation()->title(); } },
            { "Paste Text", [&] { return sheet->pasteLabel()->text(); } },
            { "Paste Text", [&] { return sheet->editor()->accessibleName(); } },
            { "Import Captions", [&] { return sheet->importCaptionsButton()->text(); } },
            { "Replace all caption segments?", [&] { return sheet->confirmation()->title(); } },
        };
        QCOMPARE(list->titleLabel()->text(), QStringLiteral("Caption List"));
        // Japanese first, then Simplified Chinese. The loop ends on Chinese, which is why the
        // checks after it compare against Chinese literals.
        for (const LumaroLanguage language : { LumaroLanguage::japanese, LumaroLanguage::chineseSimplified }) {
            // The value is written before the notice is posted. The view reads the store when the
            // notice arrives, so posting first would leave it on the old language.
            w.defaults.setValue(DefaultsKey::appLanguage, rawValue(language));
            CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
            QCOMPARE(w.view.language(), language);
            for (const auto& [english, shown] : texts)
                QCOMPARE(shown(), localized(language, english));
            // The status line's warning about the emptied 41st caption is rebuilt from its format
            // string and number in the new language, not left in English.
            QCOMPARE(w.view.editorPane()->statusLine()->message(), format(language, "Caption %d needs text.", { 41 }));
        }
        QCOMPARE(list->titleLabel()->text(), QStringLiteral("字幕列表"));
        QCOMPARE(editor->startTitleLabel()->text(), QStringLiteral("开始"));
        // A message shown afterwards speaks the new language.
        w.controller().splitSelectedSegment();
        // The split is expected to fail on the emptied caption. Its error text, produced after the
        // switches, is already in Chinese.
        QCOMPARE(w.controller().errorMessage(), QStringLiteral("无法拆分此字幕。"));

        // Nothing of the work is lost: draft, selection, scroll, the open sheet's text, the history.
        QCOMPARE(w.controller().segments(), draft);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(selected));
        // The same editor object: the row's inline editor was relabelled in place, not rebuilt.
        QCOMPARE(w.rows()->editor(), editor);
        QCOMPARE(list->scrollArea()->verticalScrollBar()->value(), scrolled);
        QVERIFY(sheet);
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("typed"));
        sheet->cancelButton()->click();
        w.controller().undoCaptionEdit();
        QCOMPARE(w.controller().segments()[40].text, QStringLiteral("Line 41"));
    }

    // The list's title and its count read whole in every language, however many captions.
    void theListsTitleAndCountReadWhole_data()
    {
        // Each language is checked with a short count (3) and a four-digit count (1500). The
        // header has to fit the wider number without eliding the title.
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<int>("captions");
        for (const LumaroLanguage language :
            { LumaroLanguage::english, LumaroLanguage::chineseSimplified, LumaroLanguage::japanese }) {
            QTest::addRow("%s, 3", qPrintable(rawValue(language))) << language << 3;
            QTest::addRow("%s, 1500", qPrintable(rawValue(language))) << language << 1500;
        }
    }
    void theListsTitleAndCountReadWhole()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(int, captions);
        Fixture f;
        Window w(f);
        // The language is set before any captions arrive, so the header is first laid out in that
        // language.
        w.defaults.setValue(DefaultsKey::appLanguage, rawValue(language));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
        w.importNumberedLines(captions);
        CaptionSegmentListView* list = w.view.editorPane()->segmentList();
        // The count label shows the number of captions as plain digits in every language.
        QCOMPARE(list->countLabel()->text(), QString::number(captions));
        // Lets the header's layout run with the new count before widths are read.
        QApplication::processEvents();
        const QList<QWidget*> header { list->titleLabel(), list->countLabel(), list->cancelButton(), list->saveButton() };
        // A widget narrower than its size hint would draw its text cut or elided, so each part of
        // the header must be given at least its hint.
        for (QWidget* part : header)
            QVERIFY2(part->width() >= part->sizeHint().width(), part->metaObject()->className());
        // The count ends strictly before the Cancel button starts, and Save ends inside the list,
        // so nothing overlaps or runs off the edge.
        QVERIFY(list->countLabel()->geometry().right() < list->cancelButton()->geometry().left());
        QVERIFY(list->saveButton()->geometry().right() < list->width());
        // The list keeps at least its declared width whatever the texts need.
        QVERIFY(list->width() >= CaptionSegmentListView::listWidth);
    }

    void closingAsksOnlyWithUnsavedChanges()
    {
        Fixture f;
        Window w(f);
        std::optional<bool> answer;
        // With nothing unsaved, the callback is called synchronously during requestClose, with
        // true.
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        QCOMPARE(answer, true);

        w.controller().addSegmentAtPlayhead();
        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        // Now the callback has not run yet. The answer waits for the learner's choice in the
        // discard card.
        QVERIFY(!answer);
        QVERIFY(w.view.discardConfirmation()->isPresentedState());
        QCOMPARE(w.view.discardConfirmation()->title(), QStringLiteral("Discard unsaved changes?"));
        // runCancel answers the pending request with false and leaves the draft as it was.
        w.view.discardConfirmation()->runCancel(); // Keep Editing
        QCOMPARE(answer, false);
        // Keep Editing left the unsaved caption in place.
        QCOMPARE(w.controller().segments().size(), 1);

        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        // Confirming answers the same pending request with true.
        w.view.discardConfirmation()->runConfirm();
        QCOMPARE(answer, true);

        // Undone back to the saved draft: closes at once.
        w.controller().undoCaptionEdit();
        answer.reset();
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        QCOMPARE(answer, true);
    }

    void cancelThenDiscardClosesWithoutAskingAgain()
    {
        Fixture f;
        Window w(f);
        w.controller().addSegmentAtPlayhead();
        // The shell closes the window on the request, and its close asks the view as every close does.
        std::optional<bool> closeAnswer;
        // Mimics the window's shell: on closeRequested it asks the view, as any close does. The
        // test checks that a close begun by the list's Cancel does not ask a second time.
        connect(&w.view, &CaptionEditorWindowView::closeRequested, &w.view,
            [&] { w.view.requestClose([&](bool allowed) { closeAnswer = allowed; }); });
        // Cancel with unsaved captions shows the discard card before it emits closeRequested.
        w.view.editorPane()->segmentList()->cancelButton()->click();
        QVERIFY(w.view.discardConfirmation()->isPresentedState());
        w.view.discardConfirmation()->runConfirm();
        // The nested close request was answered true without a second card, because the learner
        // had already agreed to discard.
        QCOMPARE(closeAnswer, true);
        QVERIFY(!w.view.discardConfirmation()->isPresentedState());
        // Only that close was answered: a later one asks again.
        closeAnswer.reset();
        // The permission covered only that close. A fresh request with the draft still unsaved
        // shows the card again.
        w.view.requestClose([&](bool allowed) { closeAnswer = allowed; });
        QVERIFY(!closeAnswer);
        QVERIFY(w.view.discardConfirmation()->isPresentedState());
    }

    void aCloseDuringASaveWaitsForItsOutcome()
    {
        Fixture f;
        Window w(f);
        w.controller().addSegmentAtPlayhead();
        // true means a save started. It completes later, so requestClose below runs while the save
        // is in flight.
        QVERIFY(w.controller().saveToProject());
        std::optional<bool> answer;
        w.view.requestClose([&](bool allowed) { answer = allowed; });
        // No answer yet and no card: the view waits for the save, since asking about unsaved
        // changes while they are being written would be premature.
        QVERIFY(!answer);
        QVERIFY(!w.view.discardConfirmation()->isPresentedState());
        // Answered true once the save finishes and leaves nothing unsaved, still without a card.
        QTRY_COMPARE(answer, true);
        QVERIFY(!w.view.discardConfirmation()->isPresentedState());
    }

    // The editor with the keyboard alone and with a screen reader: every caption can be chosen by
    // keys and is an item of the list a reader reads, the timeline is reached, Tab leaves the text,
    // Escape closes the window through its question, and that question is a modal dialog.
    void captionsAreWorkedByKeysAndReadAsAList()
    {
        Fixture f;
        Window w(f);
        // The view must be the active window so that focusWidget() is set and key clicks sent to
        // it arrive like real typing.
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        // Sends each key to whatever has focus at that moment, so a sequence of presses follows
        // focus as it moves, like a real keyboard.
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // A reference to the controller's list, so later reads see the draft as it is then. Ids
        // are read from it after each edit.
        const auto& segments = w.controller().segments();

        // Tab reaches the caption list; the arrows, Home and End choose captions.
        w.view.editorPane()->bottomControls()->playButton()->setFocus(Qt::TabFocusReason);
        // Tabs from the Play button until the rows have focus. The 40-press bound stops the loop
        // if the rows are never reached, and the check after it then fails.
        for (int i = 0; i < 40 && QApplication::focusWidget() != w.rows(); ++i)
            press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.rows());
        // Chooses the first caption, which also sets the anchor and keyboard row for the arrow
        // keys.
        w.controller().clickSegment(segments[0].id, Qt::NoModifier);
        press(Qt::Key_Down);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[1].id));
        // End chooses the last of the six captions, at index 5.
        press(Qt::Key_End);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[5].id));
        // Home goes back to index 0, and two Downs from there end on index 2.
        press(Qt::Key_Home);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[2].id));

        // Every caption is in the list a reader reads, named with its number, times and text.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.rows());
        QCOMPARE(list->role(), QAccessible::List);
        QVERIFY(list->childCount() >= 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(list->child(i)->role(), QAccessible::ListItem);
            // Each item's name starts with "Caption N" and a line break and ends with the
            // caption's text. What lies between (the times) is not pinned here.
            QVERIFY2(list->child(i)->text(QAccessible::Name).startsWith(QStringLiteral("Caption %1\n").arg(i + 1)),
                qPrintable(list->child(i)->text(QAccessible::Name)));
            QVERIFY(list->child(i)->text(QAccessible::Name).endsWith(QStringLiteral("Line %1").arg(i + 1)));
        }
        // The item that reports focus is the keyboard's row, index 2. Only that row reads as
        // selected.
        QCOMPARE(list->focusChild(), list->child(2));
        QVERIFY(list->child(2)->state().selected && !list->child(1)->state().selected);
        // A reader's press action on an item chooses that caption, as a click would.
        list->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[4].id));

        // From the list Tab enters the chosen caption's fields; Tab leaves the text, writing nothing.
        press(Qt::Key_Tab);
        QVERIFY(w.rows()->editor()->isAncestorOf(QApplication::focusWidget()));
        w.rows()->editor()->textInput()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w.rows()->editor()->textInput());
        QCOMPARE(w.controller().segments()[4].text, QStringLiteral("Line 5"));
        // When the caption being typed in gives way to another (a split, a new choice), the keyboard
        // follows into the new caption's text instead of leaving for the window's first button.
        w.rows()->editor()->textInput()->setFocus(Qt::TabFocusReason);
        w.controller().clickSegment(segments[1].id, Qt::NoModifier);
        // Choosing another caption replaces the inline editor. QTRY waits until the editor shows
        // the new caption and the keyboard has followed into its text field.
        QTRY_VERIFY(w.rows()->editor() && w.rows()->editor()->segmentID() == segments[1].id);
        QTRY_COMPARE(QApplication::focusWidget(), w.rows()->editor()->textInput());
        // Back to caption 5, so the timeline steps below start from index 4.
        w.controller().clickSegment(segments[4].id, Qt::NoModifier);

        // The timeline is a Tab stop; Left and Right choose the caption before or after, and its
        // bars can be read one by one.
        QVERIFY(w.timeline()->focusPolicy() & Qt::TabFocus);
        w.timeline()->setFocus(Qt::TabFocusReason);
        // Right from caption 5 (index 4) chooses index 5, and two Lefts from there end on index 3.
        press(Qt::Key_Right);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[5].id));
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[3].id));
        QAccessibleInterface* timeline = QAccessible::queryAccessibleInterface(w.timeline());
        QVERIFY(timeline->childCount() >= 6);
        // The timeline exposes its bars as children, named like the list's items.
        QVERIFY(timeline->child(3)->text(QAccessible::Name).startsWith(QStringLiteral("Caption 4\n")));
        // The Tab stop itself is the timeline, with the chosen caption as its description.
        QVERIFY(timeline->state().focused && !timeline->child(3)->state().focused);
        QCOMPARE(timeline->text(QAccessible::Name), QStringLiteral("Timeline"));
        QVERIFY(timeline->text(QAccessible::Description).startsWith(QStringLiteral("Caption 4\n")));

        // Escape closes the window, asking first about the unsaved captions, in a modal dialog whose
        // Cancel has the focus and takes Escape itself.
        QSignalSpy closed(&w.view, &CaptionEditorWindowView::closeRequested);
        w.rows()->setFocus(Qt::TabFocusReason);
        // Escape in the list, with unsaved captions from the import, opens the discard card
        // instead of closing.
        press(Qt::Key_Escape);
        LumaroConfirmationDialog* discard = w.view.discardConfirmation();
        QVERIFY(discard->isPresentedState());
        QAccessibleInterface* question = QAccessible::queryAccessibleInterface(discard);
        // The card reads as a modal dialog, so a screen reader treats the window behind it as
        // unavailable.
        QCOMPARE(question->role(), QAccessible::Dialog);
        QVERIFY(question->state().modal);
        // Focus moves to Cancel after the card is shown, hence the wait.
        QTRY_COMPARE(QApplication::focusWidget(), discard->cancelButton());
        // Escape inside the card is taken by Cancel. The card closes and the window stays open.
        press(Qt::Key_Escape);
        QVERIFY(!discard->isPresentedState());
        QCOMPARE(closed.size(), 0);
        w.rows()->setFocus(Qt::TabFocusReason);
        // A second Escape asks again. The card's panel appears once it has animated in, and Cancel
        // holds the keyboard once more.
        press(Qt::Key_Escape);
        QTRY_VERIFY(discard->dialogPanel()->isVisible());
        QCOMPARE(QApplication::focusWidget(), discard->cancelButton());
        // Tab from Cancel goes to the confirm button, and Return presses it, emitting
        // closeRequested once.
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        QCOMPARE(closed.size(), 1);
    }

    // The list selects as this desktop's lists do: Shift with an arrow, Home, End or a page key
    // extends the selection from its anchor, Ctrl with one moves only the keyboard, Ctrl+Space takes
    // the caption the keyboard is on out of the selection or back in, Shift+Space extends to it,
    // Ctrl+A selects every caption. Merge is enabled once two or more are selected, and a reader is
    // told which row has the keyboard and how many are selected.
    void selectionKeys_data()
    {
        // start is the row clicked first. keys is a space-separated list of key names. primary is
        // the index of the primary caption, or -1 when none. selected holds the selected indexes.
        // keyboardRow is the row expected to report focus to a reader.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("primary"); // -1: none
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("keyboardRow");
        // Two Shift+Downs from row 1 run from the anchor at 1 to the keyboard at 3, and the
        // primary caption follows the keyboard.
        QTest::newRow("shift+down twice") << 1 << "Shift+Down Shift+Down" << 3 << QList<int> { 1, 2, 3 } << 3;
        QTest::newRow("shift+up shrinks the run")
            << 1 << "Shift+Down Shift+Down Shift+Up" << 2 << QList<int> { 1, 2 } << 2;
        // Traced: click 2 sets the anchor at 2; Shift+Down gives 2–3; Shift+Up shrinks it back to
        // 2; a second Shift+Up crosses the anchor and gives 1–2, with 1 as primary.
        QTest::newRow("back over the anchor") << 2 << "Shift+Down Shift+Up Shift+Up" << 1 << QList<int> { 1, 2 } << 1;
        QTest::newRow("shift+end") << 2 << "Shift+End" << 5 << QList<int> { 2, 3, 4, 5 } << 5;
        QTest::newRow("shift+home") << 3 << "Shift+Home" << 0 << QList<int> { 0, 1, 2, 3 } << 0;
        // With six short captions one page reaches the end of the list, so Shift+PgDown from 0
        // selects all six.
        QTest::newRow("shift+page down") << 0 << "Shift+PgDown" << 5 << QList<int> { 0, 1, 2, 3, 4, 5 } << 5;
        QTest::newRow("shift+page up") << 5 << "Shift+PgUp" << 0 << QList<int> { 0, 1, 2, 3, 4, 5 } << 0;
        // The plain Down moves the anchor to row 1, so Shift+Down then selects 1–2, not 0–2.
        QTest::newRow("from where a plain arrow went") << 0 << "Down Shift+Down" << 2 << QList<int> { 1, 2 } << 2;
        QTest::newRow("a plain arrow chooses one again")
            << 1 << "Shift+Down Shift+Down Down" << 4 << QList<int> { 4 } << 4;
        QTest::newRow("ctrl+space takes the end out")
            << 1 << "Shift+Down Shift+Down Ctrl+Space" << 2 << QList<int> { 1, 2 } << 3;
        QTest::newRow("ctrl+space puts it back")
            << 1 << "Shift+Down Shift+Down Ctrl+Space Ctrl+Space" << 3 << QList<int> { 1, 2, 3 } << 3;
        // Removing the only selected caption leaves nothing selected and no primary (-1), but the
        // keyboard stays on row 2.
        QTest::newRow("ctrl+space on the only one") << 2 << "Ctrl+Space" << -1 << QList<int> {} << 2;
        QTest::newRow("and back") << 2 << "Ctrl+Space Ctrl+Space" << 2 << QList<int> { 2 } << 2;
        QTest::newRow("shift+space extends to the keyboard's row")
            << 1 << "Shift+Down Shift+Down Ctrl+Space Shift+Space" << 3 << QList<int> { 1, 2, 3 } << 3;
        // Ctrl+A selects every row without moving the primary caption or the keyboard away from
        // row 2.
        QTest::newRow("ctrl+a") << 2 << "Ctrl+A" << 2 << QList<int> { 0, 1, 2, 3, 4, 5 } << 2;
        // After Ctrl+A, the anchor is still row 2, so Shift+Down gives the run 2–3, not an
        // extension of all six.
        QTest::newRow("shift+down after ctrl+a") << 2 << "Ctrl+A Shift+Down" << 3 << QList<int> { 2, 3 } << 3;
        // Ctrl+Down moves only the keyboard, two rows here, to row 3, while the selection stays on
        // row 1.
        QTest::newRow("ctrl+down moves the keyboard only") << 1 << "Ctrl+Down Ctrl+Down" << 1 << QList<int> { 1 } << 3;
        QTest::newRow("ctrl+up") << 3 << "Ctrl+Up" << 3 << QList<int> { 3 } << 2;
        QTest::newRow("ctrl+end and ctrl+home") << 2 << "Ctrl+End Ctrl+Home" << 2 << QList<int> { 2 } << 0;
        QTest::newRow("ctrl+page down") << 0 << "Ctrl+PgDown" << 0 << QList<int> { 0 } << 5;
        QTest::newRow("ctrl+page up") << 5 << "Ctrl+PgUp" << 5 << QList<int> { 5 } << 0;
        // At the last row, Ctrl+Down has nowhere to go and nothing changes.
        QTest::newRow("ctrl+down at the end stays") << 5 << "Ctrl+Down" << 5 << QList<int> { 5 } << 5;
        QTest::newRow("ctrl+down keeps a run")
            << 1 << "Shift+Down Ctrl+Down Ctrl+Down" << 2 << QList<int> { 1, 2 } << 4;
        // Captions 1, 3 and 5 taken in by Ctrl+Space: the selection is the run from the first to the last.
        QTest::newRow("captions 1, 3 and 5") << 0 << "Ctrl+Down Ctrl+Down Ctrl+Space Ctrl+Down Ctrl+Down Ctrl+Space"
                                             << 4 << QList<int> { 0, 1, 2, 3, 4 } << 4;
        QTest::newRow("ctrl+space where ctrl+down went, nothing selected")
            << 2 << "Ctrl+Space Ctrl+Down Ctrl+Space" << 3 << QList<int> { 3 } << 3;
        QTest::newRow("a plain arrow goes on from the keyboard's row")
            << 1 << "Ctrl+Down Ctrl+Down Down" << 4 << QList<int> { 4 } << 4;
        // Home on the caption already chosen takes the keyboard back to it from where Ctrl+End left it.
        QTest::newRow("home after ctrl+end, on the chosen caption")
            << 0 << "Ctrl+End Home Shift+Down" << 1 << QList<int> { 0, 1 } << 1;
        QTest::newRow("shift+down extends from the anchor to past the keyboard's row")
            << 1 << "Ctrl+Down Shift+Down" << 3 << QList<int> { 1, 2, 3 } << 3;
    }
    void selectionKeys()
    {
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(int, primary);
        QFETCH(QList<int>, selected);
        QFETCH(int, keyboardRow);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        const auto& segments = w.controller().segments();
        // The rows must hold focus, because every key below goes straight to them and the check at
        // the end expects focus never to leave them.
        w.rows()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.rows());
        // A plain click sets the anchor, the primary caption and the keyboard's row to the start
        // row.
        w.controller().clickSegment(segments[start].id, Qt::NoModifier);
        for (const QString& key : keys.split(u' ')) {
            // QKeySequence parses Qt's portable key names, such as "Shift+PgDown", and [0] takes
            // the single combination each name stands for.
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            // A misspelt name in the data table parses to Qt::Key_unknown and would silently send
            // nothing, so it fails the row here instead.
            QVERIFY2(combination.key() != Qt::Key_unknown, qPrintable(key));
            QTest::keyClick(w.rows(), combination.key(), combination.keyboardModifiers());
        }
        QSet<QUuid> expected;
        for (int row : selected)
            expected.insert(segments[row].id);
        // The selection is compared as a set of ids, so its order does not matter.
        QCOMPARE(w.controller().selectedSegmentIDs(), expected);
        QCOMPARE(w.controller().selectedSegmentID(),
            primary < 0 ? std::nullopt : std::optional<QUuid>(segments[primary].id));
        // Merge is possible exactly when two or more captions are selected.
        QCOMPARE(w.controller().canMergeSelectedSegments(), selected.size() >= 2);
        QCOMPARE(QApplication::focusWidget(), w.rows());
        // The multi-selection bar is updated through posted events, so its visibility is read
        // after they run.
        QCoreApplication::processEvents();
        QCOMPARE(w.rows()->multiMergeButton()->isVisibleTo(&w.view), selected.size() >= 2);
        if (selected.size() >= 2)
            QVERIFY(w.rows()->multiMergeButton()->isEnabled());

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.rows());
        // The reader's focus item is the keyboard's row, which need not be selected. Its selected
        // state matches whether that row is in the selection.
        QCOMPARE(list->focusChild(), list->child(keyboardRow));
        QCOMPARE(list->child(keyboardRow)->state().selected, selected.contains(keyboardRow));
        // The selected count is spoken in the focused row's description only for two or more. With
        // one or none the description is empty.
        QCOMPARE(list->focusChild()->text(QAccessible::Description),
            selected.size() >= 2 ? QStringLiteral("%1 captions selected").arg(selected.size()) : QString());
        // Exactly one object in the window claims focus, so a reader is not told about two focused
        // items at once.
        QCOMPARE(a11ytest::focusedObjects(&w.view).size(), 1);
    }

    // Merge leaves the keyboard on the merged caption's row, chosen alone, whether it was pressed by keys or
    // clicked: not in one of the caption's fields, where a second Space would blank its start. The fields stay a
    // Tab away.
    void mergeLeavesTheKeyboardOnTheMergedRow_data()
    {
        QTest::addColumn<bool>("byKeys");
        // Merge pressed with Space after tabbing to it from the list.
        QTest::newRow("tab to merge, space") << true;
        // Merge clicked with the mouse while the timeline holds the keyboard, so focus has to come
        // back to the list from elsewhere.
        QTest::newRow("merge clicked while the timeline has the keyboard") << false;
    }
    void mergeLeavesTheKeyboardOnTheMergedRow()
    {
        QFETCH(bool, byKeys);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        const auto& segments = w.controller().segments();
        // The merged caption keeps the id of the first caption of the pair, so this id is checked
        // after the merge.
        const QUuid merged = segments[1].id;
        w.rows()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.rows());
        w.controller().clickSegment(merged, Qt::NoModifier);
        // Shift+Down from index 1 selects captions 2 and 3, which shows the merge button.
        QTest::keyClick(w.rows(), Qt::Key_Down, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        LumaroToolbarCircleButton* merge = w.rows()->multiMergeButton();
        if (byKeys) {
            // Tabs until the merge button has focus, with at most ten presses in case it is never
            // reached.
            for (int i = 0; i < 10 && QApplication::focusWidget() != merge; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), merge);
            QTest::keyClick(merge, Qt::Key_Space);
        } else {
            w.timeline()->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(merge, Qt::LeftButton);
        }
        // segments is the controller's live list: six captions became five, and the merged one
        // joins both texts with a space.
        QCOMPARE(segments.size(), 5);
        QCOMPARE(segments[1].text, QStringLiteral("Line 2 Line 3"));
        // The merged caption is chosen alone, so a further Space has no selection of two to act
        // on.
        QCOMPARE(w.controller().selectedSegmentIDs(), QSet<QUuid> { merged });
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), w.rows());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.rows());
        QCOMPARE(list->focusChild(), list->child(1));
        QCOMPARE(a11ytest::focusedObjects(&w.view).size(), 1);

        // A second Space, from a learner who heard nothing after the first, changes nothing.
        const CaptionDraftSegment before = segments[1];
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCoreApplication::processEvents();
        QCOMPARE(segments.size(), 5);
        QCOMPARE(segments[1], before);
        QCOMPARE(QApplication::focusWidget(), w.rows());
        // The caption's fields are a Tab away.
        QTest::keyClick(w.rows(), Qt::Key_Tab);
        QVERIFY(w.rows()->editor() && w.rows()->editor()->isAncestorOf(QApplication::focusWidget()));
    }

    // On an editor just opened on 1,500 captions, whose rows below the first screen are not measured yet, the
    // keys that move the keyboard far bring its row into the list's view, clear of the fade at its bottom, and it
    // stays there once the rows that came on screen have their heights.
    void farKeysShowTheKeyboardsRowOnAFreshEditor_data()
    {
        QTest::addColumn<QString>("keys");
        // -1 rows are reached by page keys, whose landing row depends on the measured heights, so
        // only visibility is checked for them.
        QTest::addColumn<int>("row"); // the keyboard's row after them; -1: wherever a page took it
        QTest::newRow("ctrl+end") << u"Ctrl+End"_qs << 1499;
        QTest::newRow("end") << u"End"_qs << 1499;
        QTest::newRow("ctrl+page down twice") << u"Ctrl+PgDown Ctrl+PgDown"_qs << -1;
        QTest::newRow("ctrl+end, ctrl+page up") << u"Ctrl+End Ctrl+PgUp"_qs << -1;
        // End reaches the bottom, then Ctrl+Home moves the keyboard back to row 0 through rows
        // measured on the way.
        QTest::newRow("end, ctrl+home") << u"End Ctrl+Home"_qs << 0;
    }
    void farKeysShowTheKeyboardsRowOnAFreshEditor()
    {
        QFETCH(QString, keys);
        QFETCH(int, row);
        Fixture f;
        QByteArray lrc;
        // Builds 1,500 LRC lines two seconds apart. The timestamp's minutes are i*2/60 and its
        // seconds i*2%60, so for i = 45 the line starts "[01:30.00]".
        for (int i = 0; i < 1500; ++i) {
            // Three kinds of text in turn: short, long enough to wrap, and Chinese. Rows below the
            // first screen then differ in real height from the one-line height they are given
            // before being measured.
            const QString text = i % 3 == 1
                ? QStringLiteral("Line %1, long enough to wrap onto a second line").arg(i + 1)
                : i % 3 == 2 ? QStringLiteral("第%1行，中文字幕").arg(i + 1)
                             : QStringLiteral("Line %1").arg(i + 1);
            lrc += QStringLiteral("[%1:%2.00]")
                       .arg(i * 2 / 60, 2, 10, QChar(u'0'))
                       .arg(i * 2 % 60, 2, 10, QChar(u'0'))
                       .toUtf8()
                + text.toUtf8() + '\n';
        }
        f.importCaption(QStringLiteral("many.lrc"), lrc);
        // All 1,500 lines became clips in the project, so the editor opens on a full draft.
        QCOMPARE(f.project().clips.size(), 1500);
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        // The rows are expected to take the keyboard by themselves when the window opens.
        QTRY_COMPARE(QApplication::focusWidget(), w.rows());
        for (const QString& key : keys.split(u' ')) {
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            QTest::keyClick(w.rows(), combination.key(), combination.keyboardModifiers());
        }
        const auto& segments = w.controller().segments();
        if (row >= 0)
            QCOMPARE(w.rows()->currentRow(), row);
        QWidget* viewport = w.view.editorPane()->segmentList()->scrollArea()->viewport();
        // The keyboard row's rectangle in viewport coordinates, recomputed on each call because
        // row positions change as rows get measured.
        const auto shown = [&] {
            const QRect r = *w.rows()->rowRect(segments[w.rows()->currentRow()].id);
            return QRect(w.rows()->mapTo(viewport, r.topLeft()), r.size());
        };
        // In view, and clear of the fade over the bottom of the list.
        const int fade = w.view.editorPane()->segmentList()->scrim()->bottomScrim()->height();
        // The view less the bottom fade must contain the whole row, so a row that is merely under
        // the fade does not count as shown.
        const auto inView = [&] { return viewport->rect().adjusted(0, 0, 0, -fade).contains(shown()); };
        // Builds the failure message with the row's shown top and bottom and the viewport's
        // height, to show how far off it was.
        const auto where = [&] {
            return QStringLiteral("row %1 at %2-%3 in a view %4 high")
                .arg(w.rows()->currentRow())
                .arg(shown().top())
                .arg(shown().bottom())
                .arg(viewport->height());
        };
        // The list may need event-loop turns to scroll to the keyboard's row, so this waits for
        // it.
        QTRY_VERIFY2(inView(), qPrintable(where()));
        // Once the rows on screen are measured (a glide of the list ends), it is still in view.
        QTRY_VERIFY(w.view.editorPane()->segmentList()->scrollAnimation()->state() != QAbstractAnimation::Running);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY2(inView(), qPrintable(where()));
    }

    // A question answered by keys gives the keyboard back at once (not once its card has faded, while a key would
    // press its button again) to the control it was asked from, or to the caption list when that control went with
    // the answer.
    void questionsGiveTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("answer");
        // The delete card, cancelled: the keyboard goes back to the delete button that asked.
        QTest::newRow("delete cancelled") << u"cancel delete"_qs;
        // The delete card, confirmed: the delete button goes away with the captions, so the
        // keyboard goes to the list.
        QTest::newRow("delete confirmed") << u"delete"_qs;
        // The discard card opened by Escape and answered Keep Editing: the keyboard goes back to
        // the list.
        QTest::newRow("keep editing") << u"keep editing"_qs;
    }
    void questionsGiveTheKeyboardBack()
    {
        QFETCH(QString, answer);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        const auto& segments = w.controller().segments();
        w.rows()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.rows());
        w.controller().clickSegment(segments[1].id, Qt::NoModifier);
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        LumaroConfirmationDialog* question = w.view.discardConfirmation();
        // By default the question is asked from the list. The delete rows replace this with the
        // bar's delete button.
        QWidget* asker = w.rows();
        if (answer != u"keep editing") {
            // Selects captions 2 and 3 so the bar with the multi delete button appears.
            QTest::keyClick(w.rows(), Qt::Key_Down, Qt::ShiftModifier);
            QCoreApplication::processEvents();
            asker = w.rows()->multiDeleteButton();
            for (int i = 0; i < 10 && QApplication::focusWidget() != asker; ++i)
                press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), asker);
            press(Qt::Key_Space);
            // The delete button asks through its own card, not the discard one.
            question = w.view.deleteConfirmation();
        } else {
            press(Qt::Key_Escape); // unsaved captions: the window asks before it closes
        }
        QVERIFY(question->isPresentedState());
        // Each card gives its Cancel the keyboard when it appears.
        QTRY_COMPARE(QApplication::focusWidget(), question->cancelButton());
        if (answer == u"delete") {
            // Tab moves from Cancel to the confirm button, and Space confirms: two of six captions
            // deleted.
            press(Qt::Key_Tab);
            press(Qt::Key_Space);
            QCOMPARE(segments.size(), 4);
            asker = w.rows();
        } else {
            // Escape in a card answers Cancel, so nothing is deleted and the window stays open.
            press(Qt::Key_Escape);
            QCOMPARE(segments.size(), 6);
        }
        QVERIFY(!question->isPresentedState());
        // Checked without waiting: focus must be back as the card starts to leave, not after its
        // fade. A key pressed during the fade would otherwise reach the card's button again.
        QCOMPARE(QApplication::focusWidget(), asker);
        // The next key is the control's own: on Delete it asks again.
        if (answer == u"cancel delete") {
            // Space on the delete button, which has the keyboard back, opens the delete card once
            // more.
            press(Qt::Key_Space);
            QVERIFY(question->isPresentedState());
        }
    }

    // A key a caption's field has no use for stays in it: the list around the field does not take it as its own,
    // so the selection, the field and what is typed in it stay as they were.
    void keysTypedInACaptionsFieldStayInIt_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        // Ctrl+Space and Ctrl+Up are selection keys in the list, but in the text field they must
        // not reach it.
        QTest::newRow("ctrl+space in the text") << u"text"_qs << u"Ctrl+Space"_qs;
        QTest::newRow("ctrl+up in the text") << u"text"_qs << u"Ctrl+Up"_qs;
        QTest::newRow("ctrl+space in the start") << u"start"_qs << u"Ctrl+Space"_qs;
        // Up and PgDown in a time field, and Shift+Down in the end field, also stay in the field.
        QTest::newRow("up in the start") << u"start"_qs << u"Up"_qs;
        QTest::newRow("page down in the end") << u"end"_qs << u"PgDown"_qs;
        QTest::newRow("shift+down in the end") << u"end"_qs << u"Shift+Down"_qs;
    }
    void keysTypedInACaptionsFieldStayInIt()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        const auto& segments = w.controller().segments();
        w.controller().clickSegment(segments[2].id, Qt::NoModifier);
        CaptionSegmentInlineEditor* editor = w.rows()->editor();
        // The field under test: the caption's text, start time or end time.
        QWidget* input = field == u"text" ? static_cast<QWidget*>(editor->textInput())
            : field == u"start"           ? static_cast<QWidget*>(editor->startField())
                                          : static_cast<QWidget*>(editor->endField());
        input->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), input);
        // A copy of the draft before the key, compared as a whole afterwards.
        const QList<CaptionDraftSegment> before = segments;
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        QTest::keyClick(input, combination.key(), combination.keyboardModifiers());
        QCoreApplication::processEvents();
        // The selection is still caption 3 alone, its editor is the same object and the field
        // still has focus.
        QCOMPARE(w.controller().selectedSegmentIDs(), QSet<QUuid> { segments[2].id });
        QCOMPARE(w.rows()->editor(), editor);
        QCOMPARE(QApplication::focusWidget(), input);
        QCOMPARE(w.controller().segments(), before);
        // The list has not scrolled from the top, so no page or arrow key reached it.
        QCOMPARE(w.view.editorPane()->segmentList()->scrollArea()->verticalScrollBar()->value(), 0);
    }

    // Every focus ring in the editor stands at least 3:1 against what it lies on and against its lining: the
    // buttons and fields on the accent of the selection's bar and of the chosen caption's row included.
    void everyFocusRingStandsOutOnWhatItLiesOn_data()
    {
        QTest::addColumn<QString>("control");
        // Controls on ordinary backgrounds and on the accent areas: the merge and delete buttons
        // of the selection's bar, and the list row under the keyboard.
        for (const char* control :
            { "merge", "delete on the bar", "move up", "delete", "start", "text", "list row", "save", "add caption" })
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void everyFocusRingStandsOutOnWhatItLiesOn()
    {
        QFETCH(QString, control);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(6);
        const auto& segments = w.controller().segments();
        w.controller().clickSegment(segments[1].id, Qt::NoModifier);
        // A run of captions 2 to 4 brings up the selection's bar with the merge and multi delete
        // buttons. The other controls use caption 2 alone with its inline editor.
        if (control.endsWith(u"on the bar") || control == u"merge")
            w.controller().clickSegment(segments[3].id, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        CaptionSegmentInlineEditor* editor = w.rows()->editor();
        // The control, and the outline its ring lies just inside.
        QWidget* widget = nullptr;
        QRectF outline;
        // The largest square centred in the frame. A round button's ring lies inside it: a 40 by
        // 32 frame gives a 32 by 32 square centred on the frame.
        const auto circleIn = [](const QRectF& frame) {
            const double side = std::min(frame.width(), frame.height());
            return QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
        };
        if (control == u"start" || control == u"text") {
            widget = control == u"start" ? static_cast<QWidget*>(editor->startField()) : editor->textInput();
            // A field's ring follows its own rectangle.
            outline = QRectF(widget->rect());
        } else if (control == u"list row") {
            widget = w.rows();
            // For the list, the ring is drawn around the row the keyboard is on, row 4, reached
            // below by three Ctrl+Downs from row 1.
            outline = QRectF(*w.rows()->rowRect(segments[4].id));
        } else {
            LumaroKitButton* button = nullptr;
            if (control == u"merge")
                button = w.rows()->multiMergeButton();
            else if (control == u"delete on the bar")
                button = w.rows()->multiDeleteButton();
            else if (control == u"move up")
                button = editor->moveUpButton();
            else if (control == u"delete")
                button = editor->deleteButton();
            else if (control == u"save")
                button = w.view.editorPane()->segmentList()->saveButton();
            else
                button = w.view.editorPane()->bottomControls()->addCaptionButton();
            widget = button;
            outline = circleIn(button->frameRect());
        }
        QVERIFY(widget->isVisible() && widget->isEnabled());
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
        if (control == u"list row") { // the keyboard on a row that is not selected
            // Ctrl+Down moves the keyboard without selecting, so the ring lies on a row that is
            // not the chosen caption's.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier);
            QCOMPARE(w.rows()->currentRow(), 4);
        }
        // Waits for the hover and press animations to finish, so the pixels sampled are the final
        // colours.
        QTest::qWait(400); // the hover and press animations settle

        // Sampled at the middle of the outline's top: just outside it, the ring, and the lining.
        const QImage image = w.view.grab().toImage();
        // The middle of the outline's top edge in window coordinates. floor makes a fractional top
        // land on the pixel row it starts in.
        const QPoint top = widget->mapTo(&w.view, QPoint(int(outline.center().x()), int(std::floor(outline.top()))));
        // One pixel inside the outline is taken to be the ring. Two pixels above it is what the
        // control lies on, and three pixels inside is its lining.
        const QColor ring = image.pixelColor(top + QPoint(0, 1));
        // contrastRatio compares the ring's colour with each neighbour. Each ratio must be at
        // least 3.0, the usual threshold for non-text contrast.
        const double againstOutside = LumaroStyle::contrastRatio(ring, image.pixelColor(top + QPoint(0, -2)));
        const double againstInside = LumaroStyle::contrastRatio(ring, image.pixelColor(top + QPoint(0, 3)));
        QVERIFY2(againstOutside >= 3.0, qPrintable(QString::number(againstOutside)));
        QVERIFY2(againstInside >= 3.0, qPrintable(QString::number(againstInside)));
    }

    // In each interface language, a reader hears how many captions are selected, and the timeline's
    // Tab stop is the timeline (not an item of a list that does not answer Up and Down), with the
    // caption the keyboard chose in its description.
    void aReaderHearsTheSelectionAndTheTimeline_data() { a11ytest::addLanguageRows(); }
    void aReaderHearsTheSelectionAndTheTimeline()
    {
        QFETCH(LumaroLanguage, language);
        Fixture f;
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        w.importNumberedLines(5);
        w.defaults.setValue(DefaultsKey::appLanguage, rawValue(language));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
        QCOMPARE(w.view.language(), language);
        const auto& segments = w.controller().segments();
        w.rows()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.rows());
        w.controller().clickSegment(segments[0].id, Qt::NoModifier);
        // Two Shift+Downs from the first caption select three.
        QTest::keyClick(w.rows(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(w.rows(), Qt::Key_Down, Qt::ShiftModifier);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.rows());
        QVERIFY(list->focusChild());
        // The expected description is formatted in the current language, with the count 3 in place
        // of %d.
        const QString three = format(language, "%d captions selected", { 3 });
        QCOMPARE(list->focusChild()->text(QAccessible::Description), three);
        if (language != LumaroLanguage::english)
            QVERIFY2(three != QStringLiteral("3 captions selected") && three.contains(u'3'), qPrintable(three));

        // Chooses caption 2 and moves the keyboard to the timeline.
        w.controller().clickSegment(segments[1].id, Qt::NoModifier);
        w.timeline()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.timeline());
        QAccessibleInterface* timeline = QAccessible::queryAccessibleInterface(w.timeline());
        const QString name = localized(language, "Timeline");
        // The audit lists focused objects as role, class name and quoted name. Exactly one is
        // expected: the timeline itself, named in the current language.
        QCOMPARE(a11ytest::focusedObjects(&w.view),
            QStringList { QStringLiteral("%1 %2 \"%3\"")
                              .arg(int(timeline->role()))
                              .arg(QString::fromLatin1(w.timeline()->metaObject()->className()), name) });
        // The timeline is neither a list nor a list item, because it does not answer Up and Down
        // as a list would.
        QVERIFY(timeline->role() != QAccessible::ListItem && timeline->role() != QAccessible::List);
        // The description starts with "Caption N" in the current language followed by a line
        // break, as the list's items do.
        const auto caption = [&](int n) -> QString { return format(language, "Caption %d", { n }) + u'\n'; };
        QVERIFY2(timeline->text(QAccessible::Description).startsWith(caption(2)),
            qPrintable(timeline->text(QAccessible::Description)));
        // Right chooses the next caption, and the description follows to caption 3.
        QTest::keyClick(w.timeline(), Qt::Key_Right);
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(segments[2].id));
        QVERIFY2(timeline->text(QAccessible::Description).startsWith(caption(3)),
            qPrintable(timeline->text(QAccessible::Description)));
        QCOMPARE(a11ytest::focusedObjects(&w.view).size(), 1);
        // No bar is an item of a list either.
        for (int i = 0; i < timeline->childCount(); ++i)
            QVERIFY(timeline->child(i)->role() != QAccessible::ListItem);
    }

    // Every control of the editor is named in each interface language, and the two add buttons
    // are told apart even where their titles read alike.
    void everyControlIsNamed_data()
    {
        a11ytest::addLanguageRows();
    }
    void everyControlIsNamed()
    {
        QFETCH(LumaroLanguage, language);
        Fixture f;
        Window w(f);
        w.importNumberedLines(4);
        // Choosing a caption opens the inline editor, so its buttons and fields are part of the
        // audit.
        w.controller().clickSegment(w.controller().segments()[1].id, Qt::NoModifier);
        w.defaults.setValue(DefaultsKey::appLanguage, rawValue(language));
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
        QCOMPARE(w.view.language(), language);
        QApplication::processEvents();
        int checked = 0;
        // unnamedControls lists any control without an accessible name. checked is how many
        // controls it looked at.
        QCOMPARE(a11ytest::unnamedControls(&w.view, &checked), QStringList());
        // At least 15 controls must have been checked, so an empty result cannot come from an
        // audit that found nothing to check.
        QVERIFY(checked >= 15);
        // No two buttons share a name. This covers the two add buttons, whose titles can read
        // alike in some languages.
        QCOMPARE(a11ytest::sharedButtonNames(&w.view), QStringList());
        // No Tab stop is invisible, so the keyboard never lands on something the learner cannot
        // see.
        QCOMPARE(a11ytest::invisibleTabStops(&w.view), QStringList());
    }

    void resortWhileTypingKeepsTheEditor()
    {
        Fixture f;
        Window w(f);
        // Three captions, which the test expects at three seconds each: 0, 3 and 6 seconds.
        w.controller().importPlainText(QStringLiteral("One\nTwo\nThree"));
        const QUuid first = w.controller().segments()[0].id;
        w.controller().clickSegment(first, Qt::NoModifier);
        CaptionSegmentInlineEditor* editor = w.rows()->editor();
        QVERIFY(editor);
        CaptionTimeField* start = editor->startField();
        start->setFocus();
        // Selecting the whole text means the typed 7 replaces the start time instead of adding to
        // it.
        start->selectAll();
        // Typing 7 moves the caption after "Three" (6 s) while the field keeps focus, cursor and text.
        QTest::keyClicks(start, QStringLiteral("7"));
        // With its start at 7 s the caption sorts after "Three" (6 s) and becomes the last. Its
        // row moves, yet the same editor and field stay in place with focus.
        QCOMPARE(w.controller().segments().last().id, first);
        QCOMPARE(w.rows()->editor(), editor);
        QVERIFY(start->hasFocus());
        QCOMPARE(start->text(), QStringLiteral("7"));
        // The cursor stays after the typed 7, so further typing goes on from there.
        QCOMPARE(start->cursorPosition(), 1);
        QTest::keyClicks(start, QStringLiteral(".5"));
        // ".5" appended makes the start 7.5 in the draft as well as in the field.
        QCOMPARE(*w.controller().segments().last().startTime, 7.5);
        QCOMPARE(start->text(), QStringLiteral("7.5"));
        // Text that does not parse clears the time but stays in the field.
        QTest::keyClicks(start, QStringLiteral(":"));
        QCOMPARE(start->text(), QStringLiteral("7.5:"));
        // "7.5:" does not parse, so the caption has no start time. The field keeps the text, and
        // Save is disabled while a caption lacks a time.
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
        // Each typed character updates the controller's draft at once.
        QTest::keyClicks(text, QStringLiteral("ab"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        // Ctrl+Z in the text field runs the window's undo, which removes one character ("Oneab" to
        // "Onea"), so each keystroke is its own undo step here.
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Onea"));
        // Ctrl+Shift+Z redoes it.
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        // The Edit menu runs Undo and Redo by slot name on the focused widget: in a caption's text or
        // time field they are the window's, as the keys are, not the field's own.
        QVERIFY(QMetaObject::invokeMethod(text, "undo"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Onea"));
        QVERIFY(QMetaObject::invokeMethod(text, "redo"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        // The first time field inside the editor, with undo and redo invoked on it the same way as
        // on the text field.
        QVERIFY(QMetaObject::invokeMethod(w.rows()->editor()->findChild<CaptionTimeField*>(), "undo"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Onea"));
        QVERIFY(QMetaObject::invokeMethod(w.rows()->editor()->findChild<CaptionTimeField*>(), "redo"));
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("Oneab"));
        // Ctrl+S in the text field starts the window's save. The save runs on after the call, so
        // the wait is for it to finish.
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(w.controller().isSaving());
        QTRY_VERIFY(!w.controller().hasUnsavedChanges());
        // Ctrl+Shift+N sent to the window adds a caption at the playhead, making two.
        QTest::keyClick(&w.view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.controller().segments().size(), 2);

        // A menu item of the window with the same key (the main menu's Undo) doesn't take it from the editor.
        QAction menuUndo(&w.view);
        // A window-level action on Ctrl+Z, standing in for the main menu's Undo.
        menuUndo.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        w.view.addAction(&menuUndo);
        bool menuFired = false;
        connect(&menuUndo, &QAction::triggered, [&] { menuFired = true; });
        // Ctrl+Z on the timeline undoes the caption just added, back to one, and the window-level
        // action never fires.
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
        // The undo stack's size before the drag, so the drag can be shown to add exactly one entry
        // however many moves it had.
        const auto undoBefore = w.controller().history().undoStack().size();
        QWidget* canvas = w.timeline();
        const QPoint from = barCentre(w.timeline(), first);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // Moves at dx 10, 23, 36, 49 and 62, then once more at 62 before the release. 62 points is
        // one second at zoom 1, so One goes from 0–3 to 1–4 and pushes Two to 4–7.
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
        // Records the rectangles of every paint event the timeline receives after the filter is
        // installed.
        struct PaintSpy : QObject {
            QList<QRect> rects;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                        rects << r;
                // Returning false lets the paint go on as usual. The spy only watches.
                return false;
            }
        } spy;
        w.timeline()->installEventFilter(&spy);
        // Seeking moves the playhead as a clock tick does. Every rectangle repainted must be no
        // wider than the playhead's strip at 2 s.
        w.view.audio()->seek(2.0);
        QTRY_VERIFY(!spy.rects.isEmpty());
        for (const QRect& r : spy.rects)
            QVERIFY2(r.width() <= w.timeline()->playheadStrip(2.0).width(), "a tick repainted more than the playhead");
    }

    void draggingABarRepaintsOnlyWhatMoved()
    {
        Fixture f;
        Window w(f);
        QStringList layout;
        for (int i = 0; i < 30; ++i)
            layout << QStringLiteral("%1-%2").arg(3 * i).arg(3 * i + 1); // gaps: a small move pushes nothing
        w.controller().setSegmentsFromTimeline(draft(layout.join(u' ')));
        const QUuid id = w.controller().segments()[1].id;
        CaptionTimelineCanvas* canvas = w.timeline();
        const QPoint from = barCentre(canvas, id);
        // The press chooses the caption and opens its editor in the list. The wait lets the list
        // settle before painting is watched.
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTRY_VERIFY(w.rows()->editor() && w.rows()->editor()->segmentID() == id);
        QCoreApplication::processEvents();
        struct PaintSpy : QObject {
            // Per object, the union of every region painted, so one bounding rectangle covers
            // everything each widget repainted.
            QMap<QObject*, QRegion> painted;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    painted[o] += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } spy;
        canvas->installEventFilter(&spy);
        w.rows()->installEventFilter(&spy);
        const QRectF before = canvas->interaction().engine().barRect(w.controller().segments()[1]);
        const double start = *w.controller().segments()[1].startTime;
        QTest::mouseMove(canvas, from + QPoint(31, 0)); // half a second later
        // At zoom 1, 31 points of movement is exactly half a second.
        QCOMPARE(*w.controller().segments()[1].startTime, start + 0.5);
        const QRectF after = canvas->interaction().engine().barRect(w.controller().segments()[1]);
        QTRY_VERIFY(spy.painted.contains(canvas));
        QCoreApplication::processEvents();
        // The area the bar moved over: old and new rectangles united, shifted from content to
        // widget coordinates by the scroll offset, and widened by 4 points on each side for its
        // outline and shadow.
        const QRect bars
            = before.united(after).translated(-canvas->scrollOffset(), 0).adjusted(-4, -4, 4, 4).toAlignedRect();
        QVERIFY2(QRegion(bars).contains(spy.painted[canvas].boundingRect()), "the canvas repainted more than the bar");
        // The list shows the caption in its editor: nothing of the rows around it repaints.
        const QRect editor = w.rows()->editor()->geometry();
        // The list need not repaint at all. If it does, only the editor showing the caption's
        // times may be redrawn, not the rows around it.
        if (spy.painted.contains(w.rows()))
            QVERIFY2(editor.contains(spy.painted[w.rows()].boundingRect()),
                qPrintable(QStringLiteral("the list repainted more than the editor: %1 %2 %3 %4")
                               .arg(spy.painted[w.rows()].boundingRect().x())
                               .arg(spy.painted[w.rows()].boundingRect().y())
                               .arg(spy.painted[w.rows()].boundingRect().width())
                               .arg(spy.painted[w.rows()].boundingRect().height())));
        // Releases the press so the drag ends cleanly.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(31, 0));
    }

    void rowClicksSelectAndAskTheTimeline()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo\nThree\nFour"));
        QCoreApplication::processEvents();
        CaptionSegmentRows* rows = w.rows();
        const auto& s = w.controller().segments();
        // The reveal counter before any click. The timeline is asked to reveal the selection once
        // per click.
        const int reveals = w.controller().selectedTimelineRevealRequest();
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[1].id)->center());
        QCOMPARE(w.controller().selectedSegmentID(), s[1].id);
        // Shift-click on the fourth row selects the run of 2 to 4. With several captions selected,
        // the list shows its multi-selection bar and no inline editor.
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, rows->rowRect(s[3].id)->center());
        QCOMPARE(w.controller().selectedSegmentIDs(), QSet<QUuid>({ s[1].id, s[2].id, s[3].id }));
        QVERIFY(rows->multiSelectionActions()->isVisible());
        QVERIFY(!rows->editor());
        // The first click chooses caption 4 alone, and the second clicks the caption already
        // chosen.
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[3].id)->center());
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(s[3].id)->center());
        // Four clicks gave four reveal requests, including the click that changed nothing.
        QCOMPARE(w.controller().selectedTimelineRevealRequest(), reveals + 4); // every click, changed or not
        QVERIFY(rows->editor());
        // Delete from the editor asks first.
        rows->editor()->deleteButton()->click();
        QVERIFY(w.view.deleteConfirmation()->isPresentedState());
        w.view.deleteConfirmation()->runConfirm();
        QCOMPARE(w.controller().segments().size(), 3);
    }

    // Captions imported while the window is open with unsaved changes: Ctrl+S asks before it replaces
    // them, and replaces them only on the learner's yes.
    void aSaveOverNewerCaptionsAsksFirst()
    {
        Fixture f;
        // Two saved captions from a first file.
        f.importCaption(QStringLiteral("old.lrc"), "[00:00.20]one\n[00:00.80]two\n");
        Window w(f);
        QCOMPARE(w.controller().segments().size(), 2);
        CaptionDraftSegment first = w.controller().segments()[0];
        w.controller().clickSegment(first.id, Qt::NoModifier);
        first.text = QStringLiteral("one, edited");
        // An unsaved edit of the first caption.
        w.controller().updatePrimarySegment(first);
        // A newer caption file is imported into the project while the window is open. The draft
        // keeps the edit instead of taking the new captions.
        f.importCaption(QStringLiteral("new.lrc"), "[00:00.10]alpha\n[00:00.60]beta\n");
        QCoreApplication::processEvents();
        QCOMPARE(w.controller().segments()[0].text, QStringLiteral("one, edited"));
        // Ctrl+S does not save at once. It asks first, and the project still names the newer file.
        QTest::keyClick(&w.view, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(w.view.replaceConfirmation()->isPresentedState());
        QVERIFY(!w.controller().isSaving());
        QCOMPARE(f.project().captionFileName, QStringLiteral("new.lrc"));
        // Cancel keeps the draft and its unsaved edit, with nothing written.
        w.view.replaceConfirmation()->runCancel();
        QVERIFY(w.controller().hasUnsavedChanges());
        QTest::keyClick(&w.view, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(w.view.replaceConfirmation()->isPresentedState());
        // Confirm saves the draft over the newer captions. Once it finishes, the project names the
        // editor's own caption file instead of new.lrc.
        w.view.replaceConfirmation()->runConfirm();
        QTRY_VERIFY(!w.controller().hasUnsavedChanges());
        QVERIFY(f.project().captionFileName.value_or(QString()).startsWith(QStringLiteral("caption-editor.")));
    }

    void dropsOnlyFromTheSameWindow()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo"));
        const QUuid second = w.controller().segments()[1].id;
        // Builds a drop with the canvas's own MIME type and a given payload, and asks the canvas
        // to place it at 10 s.
        const auto drop = [&](const QByteArray& payload) {
            QMimeData mime;
            mime.setData(CaptionTimelineCanvas::segmentMimeType(), payload);
            // The offscreen platform delivers no drag events; the canvas's drop step is called as dropEvent does.
            return w.timeline()->dropSegment(&mime, QPointF(16 + 10 * 62, 100), nullptr);
        };
        // A payload naming a window token other than this window's is refused, and the captions
        // stay where they were.
        QVERIFY(!drop(CaptionTimelineCanvas::segmentMimeData(QStringLiteral("another-window"), second)));
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@0-3 Two@3-6"));
        // Another editor window has a token of its own.
        Window other(f);
        // A real token, but another editor window's, is refused too. Only this window's own token
        // is accepted.
        QVERIFY(!drop(CaptionTimelineCanvas::segmentMimeData(other.timeline()->windowToken(), second)));
        QVERIFY(drop(CaptionTimelineCanvas::segmentMimeData(w.timeline()->windowToken(), second)));
        // The accepted drop places caption Two at 10 s and keeps its three-second length.
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@0-3 Two@10-13"));
        // Two undo entries, the import and the drop, so a refused drop left no entry behind.
        QCOMPARE(w.controller().history().undoStack().size(), 2); // the import, then the drop
        QMimeData plain;
        plain.setText(uuidText(second));
        // Plain text holding a caption's id is not the canvas's drag format and is refused.
        QVERIFY(!w.timeline()->dropSegment(&plain, QPointF(100, 100), nullptr));
        // A drag that started in another window is refused whatever it carries.
        QMimeData forged;
        forged.setData(CaptionTimelineCanvas::segmentMimeType(),
            CaptionTimelineCanvas::segmentMimeData(w.timeline()->windowToken(), second));
        // The right token and format, but the drag's source is the other window's rows, so it is
        // refused all the same.
        QVERIFY(!w.timeline()->dropSegment(&forged, QPointF(100, 100), other.rows()));
    }

    void addCaptionsSheetAsksBeforeReplacing()
    {
        Fixture f;
        Window w(f);
        CaptionAddCaptionsSheet* sheet = w.view.openAddCaptionsSheet();
        // The sheet is dark like the editor window.
        QVERIFY(LumaroStyle::isDark(sheet));
        QCOMPARE(sheet->importTextButton()->leadingSymbol(), QStringLiteral("doc.text"));
        QCOMPARE(sheet->importCaptionsButton()->leadingSymbol(), QStringLiteral("captions.bubble"));
        // The symbol takes room beside the label.
        LumaroGlassButton plain(sheet->importTextButton()->text());
        QVERIFY(sheet->importTextButton()->sizeHint().width() > plain.sizeHint().width());
        // Import is disabled for an empty box and for one holding only blanks and a line break.
        QVERIFY(!sheet->importButton()->isEnabled());
        sheet->editor()->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!sheet->importButton()->isEnabled());
        sheet->editor()->setPlainText(QStringLiteral("One\nTwo"));
        // Return triggers the sheet's default action, Import. The draft was empty, so no replace
        // card appears and the two lines become two captions.
        QTest::keyClick(sheet, Qt::Key_Return); // the default action; empty draft: no card
        QCOMPARE(w.controller().segments().size(), 2);

        // A second sheet, held in a QPointer so it can be checked after the card answers.
        QPointer<CaptionAddCaptionsSheet> second = w.view.openAddCaptionsSheet();
        second->editor()->setPlainText(QStringLiteral("Three"));
        second->triggerImport();
        // With captions in the draft, Import waits on the replace card and records which import is
        // pending.
        QCOMPARE(second->pendingConfirmationAction(), CaptionImportConfirmationAction::pastedText);
        second->confirmation()->runCancel();
        // Cancelling the card leaves the typed text in the sheet and the draft untouched.
        QCOMPARE(second->editor()->toPlainText(), QStringLiteral("Three"));
        QCOMPARE(w.controller().segments().size(), 2);
        second->triggerImport();
        second->confirmation()->runConfirm();
        // Confirming replaces the two captions with the single pasted one.
        QCOMPARE(w.controller().segments().size(), 1);

        // A timed caption file through the open panel, asked for once the sheet has closed.
        FakeFilePicker picker;
        CaptionAddCaptionsSheet* third = w.view.openAddCaptionsSheet();
        third->triggerImportTimedCaptions();
        third->confirmation()->runConfirm();
        // The panel is asked for only after Replace All and once the sheet has closed, hence the
        // wait.
        QTRY_COMPARE(picker.requests.size(), 1);
        picker.answer(f.sourceFile(QStringLiteral("x.vtt"), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n"));
        // The WebVTT cue replaces the draft as one caption from 1 to 2 s.
        QCOMPARE(describe(w.controller().segments()), QStringLiteral("Hi@1-2"));
        w.controller().undoCaptionEdit();
        // The file import is one undo step, so undoing it brings back the pasted "Three".
        QCOMPARE(w.controller().segments().first().text, QStringLiteral("Three"));
    }

    void addCaptionsSheetTakesTypingInItsTextArea()
    {
        Fixture f;
        f.importCaption(QStringLiteral("a.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
        Window w(f);
        QVERIFY(!w.controller().segments().isEmpty()); // a space on a file button would ask to replace them
        CaptionAddCaptionsSheet* sheet = w.view.openAddCaptionsSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QApplication::setActiveWindow(sheet); // as the window manager does when the sheet comes up
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused->window() == sheet);
        // Typed into whatever had focus in the sheet. The text reaches the paste box, so the box
        // had the keyboard when the sheet opened.
        QTest::keyClicks(focused, QStringLiteral("One two"));
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("One two"));
        QVERIFY(!sheet->pendingConfirmationAction()); // no file import was asked for
        // Tab leaves the box for the sheet's buttons, as in a form; Ctrl+Tab types a tab.
        QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("One two\t"));
        // Plain Tab leaves the box for the next control, the Cancel button.
        QTest::keyClick(focused, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), sheet->cancelButton());
        // Shift+Tab comes back to the box without typing anything into it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), sheet->editor());
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral("One two\t"));
        // The box is named by its label.
        QCOMPARE(sheet->pasteLabel()->buddy(), sheet->editor());
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet->editor())->text(QAccessible::Name),
            QStringLiteral("Paste Text"));
    }

    // However the Add Captions sheet closes, by keys alone (an import of pasted text or of a file after Replace
    // All, a file panel cancelled, Escape), the keyboard is back on the Add Captions button.
    void aClosedSheetGivesTheKeyboardBackToAddCaptions_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("pasted text") << u"paste"_qs;
        QTest::newRow("a caption file") << u"captions"_qs;
        QTest::newRow("a caption file's name typed in the open panel") << u"typed"_qs;
        QTest::newRow("a text file") << u"text"_qs;
        QTest::newRow("the file panel cancelled") << u"cancelled"_qs;
        QTest::newRow("escape") << u"escape"_qs;
    }
    void aClosedSheetGivesTheKeyboardBackToAddCaptions()
    {
        QFETCH(QString, way);
        Fixture f;
        f.importCaption(QStringLiteral("a.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
        Window w(f);
        QApplication::setActiveWindow(&w.view);
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        // Every way except a typed name uses the fake picker. The "typed" row leaves the real
        // QFileDialog to appear.
        std::optional<FakeFilePicker> picker;
        if (way != u"typed")
            picker.emplace();
        QWidget* opener = w.view.editorPane()->bottomControls()->addCaptionsButton();
        opener->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        // Space on the Add Captions button opens the sheet, which belongs to the window.
        QTest::keyClick(opener, Qt::Key_Space);
        auto* sheet = w.view.findChild<CaptionAddCaptionsSheet*>();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The offscreen platform does not activate the sheet by itself, so the test does what a
        // window manager would.
        QApplication::setActiveWindow(sheet); // as the window manager does when the sheet comes up
        QTRY_COMPARE(QApplication::focusWidget(), sheet->editor());
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        // Replace All on the card that asks first (its Cancel has the keyboard).
        const auto replaceAll = [&] {
            QTRY_COMPARE(QApplication::focusWidget(), sheet->confirmation()->cancelButton());
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), sheet->confirmation()->confirmButton());
            press(Qt::Key_Space);
        };
        if (way == u"paste") {
            // Tab order in the sheet: box, Cancel, then Import. Two Tabs reach Import.
            QTest::keyClicks(sheet->editor(), QStringLiteral("One"));
            press(Qt::Key_Tab);
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), sheet->importButton());
            press(Qt::Key_Space);
            // The draft already had "Hi", so Import shows the replace card, and replaceAll answers
            // it.
            replaceAll();
            QCOMPARE(describe(w.controller().segments()), QStringLiteral("One@0-3"));
        } else if (way == u"escape") {
            press(Qt::Key_Escape);
        } else {
            // Shift+Tab from the box reaches the caption file button. A second one reaches the
            // text file button before it.
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            if (way == u"text")
                press(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(),
                way == u"text" ? static_cast<QWidget*>(sheet->importTextButton()) : sheet->importCaptionsButton());
            press(Qt::Key_Space);
            // Replace All first. The panel is asked for after the card answers.
            replaceAll();
            const QString vtt = f.sourceFile(QStringLiteral("x.vtt"), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nTwo\n");
            if (way == u"typed") {
                // The panel's name field completes what is typed in a list of its own, which must go with it.
                QFileDialog* panel = nullptr;
                // Waits until the panel is the active modal widget. The assignment is doubled in
                // parentheses so it reads as intended.
                QTRY_VERIFY((panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
                QVERIFY(QTest::qWaitForWindowExposed(panel));
                QApplication::setActiveWindow(panel);
                QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
                // The path is typed as all but its last character, then that character alone,
                // before Return accepts it. The check at the end that no popup is active covers
                // the name field's completion list.
                QTest::keyClicks(QApplication::focusWidget(), vtt.chopped(1));
                QTest::keyClicks(QApplication::focusWidget(), vtt.right(1));
                press(Qt::Key_Return);
                QTRY_VERIFY(!panel->isVisible());
            } else {
                QTRY_COMPARE(picker->requests.size(), 1);
                // A cancelled panel answers with no file, so the captions stay as they were.
                if (way == u"cancelled")
                    picker->answer(std::nullopt);
                else if (way == u"text")
                    picker->answer(f.sourceFile(QStringLiteral("x.txt"), "Two\n"));
                else
                    picker->answer(vtt);
            }
            if (way != u"cancelled")
                QTRY_COMPARE(w.controller().segments().first().text, QStringLiteral("Two"));
        }
        // Whichever way the sheet closed, the keyboard ends on the button that opened it, in the
        // editor window, with no popup left open.
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        QVERIFY(w.view.isActiveWindow());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // At the highest zoom a caption is wider than the view: chosen, it shows its start and the time there,
    // not its middle with both ends cut.
    void aCaptionWiderThanTheViewShowsItsStart_data()
    {
        QTest::addColumn<int>("caption");
        QTest::newRow("the first") << 0;
        QTest::newRow("one further on") << 3;
    }
    void aCaptionWiderThanTheViewShowsItsStart()
    {
        QFETCH(int, caption);
        Fixture f;
        // Five captions of 20 s each. The empty last timestamp closes the fifth.
        f.importCaption(QStringLiteral("a.lrc"),
            "[00:00.00]One\n[00:20.00]Two\n[00:40.00]Three\n[01:00.00]Four\n[01:20.00]Five\n[01:40.00]\n");
        Window w(f);
        CaptionTimelineCanvas* canvas = w.timeline();
        const auto& s = w.controller().segments();
        QCOMPARE(s.size(), 5);
        w.controller().setZoomScale(2.0);
        // Another caption is chosen first, so the chosen one below makes the view scroll instead
        // of already being in place.
        w.controller().clickSegment(s[caption == 0 ? 1 : 0].id, Qt::NoModifier);
        QTRY_VERIFY(!canvas->isScrollAnimating());
        w.controller().clickSegment(s[caption].id, Qt::NoModifier);
        QTRY_VERIFY(!canvas->isScrollAnimating());
        const QRectF bar = canvas->interaction().engine().barRect(s[caption]);
        // At zoom 2.0 a 20-second bar is wider than the visible timeline, so centring it would cut
        // off both ends.
        QVERIFY(bar.width() > canvas->visibleWidth());
        const double shownLeft = bar.left() - canvas->scrollOffset();
        // Its left edge is shown in the left half of the view, so its start is visible.
        QVERIFY2(shownLeft >= 0 && shownLeft < canvas->visibleWidth() / 2, qPrintable(QString::number(shownLeft)));
        bool startLabelled = false;
        for (const auto& label : canvas->rulerLabels())
            startLabelled |= label.seconds == s[caption].startTime;
        QVERIFY(startLabelled);
    }

    void timelineScrollsToTheSelectionAndFollowsThePlayhead()
    {
        Fixture f;
        // A manual clock, so the fake player's time changes only through seek. The fake media
        // lasts 100 s.
        ManualPlaybackClock clock;
        FakeMediaPlayerFactory players(&clock);
        players.setDuration(100);
        Window w(f, &players);
        w.view.resize(2200, 752); // wide enough that the last caption can't be centred
        w.importNumberedLines(60); // 180 s
        CaptionTimelineCanvas* canvas = w.timeline();
        QCOMPARE(canvas->scrollOffset(), 0.0);
        const auto& s = w.controller().segments();
        const auto barCentreX = [&](int i) { return canvas->interaction().engine().barRect(s[i]).center().x(); };

        // A caption far to the right: the view moves there over a short animation and centres it.
        w.controller().clickSegment(s[29].id, Qt::NoModifier);
        // Right after the click the view is animating and has not moved yet. Only its target is
        // set.
        QVERIFY(canvas->isScrollAnimating());
        QCOMPARE(canvas->scrollOffset(), 0.0);
        // The target puts the bar's centre in the middle of the view, within a point.
        QVERIFY(qAbs(canvas->scrollTarget() + canvas->visibleWidth() / 2 - barCentreX(29)) < 1);
        QTRY_VERIFY(!canvas->isScrollAnimating());
        const double centred = canvas->scrollOffset();
        // The animation ends exactly on its target.
        QCOMPARE(centred, canvas->scrollTarget());

        // Its neighbour is already well in view: nothing moves.
        w.controller().clickSegment(s[30].id, Qt::NoModifier);
        // A neighbour already well inside the view causes no scroll at all.
        QVERIFY(!canvas->isScrollAnimating());
        QCOMPARE(canvas->scrollOffset(), centred);

        // The last caption: no further than the end of the content.
        w.controller().clickSegment(s[59].id, Qt::NoModifier);
        // The last caption cannot be centred. The target stops at the end of the content, rounded
        // to a whole point.
        const double end = std::round(canvas->contentWidth() - canvas->visibleWidth());
        QCOMPARE(canvas->scrollTarget(), end);
        QTRY_COMPARE(canvas->scrollOffset(), end);

        // Paused, the playhead is not followed; playing, it is brought back to the middle.
        w.view.audio()->seek(10);
        QCOMPARE(canvas->scrollTarget(), end);
        w.view.audio()->play();
        QVERIFY(w.view.audio()->isPlaying());
        w.view.audio()->seek(30);
        QCOMPARE(w.view.audio()->currentTime(), 30.0);
        // While playing, a seek re-centres on the playhead: the target becomes contentX(30) less
        // half the view, rounded.
        QCOMPARE(canvas->scrollTarget(), std::round(canvas->contentX(30) - canvas->visibleWidth() / 2));
        QTRY_COMPARE(canvas->scrollOffset(), canvas->scrollTarget());
        // A press on the timeline stops a running scroll, so the bars stay under the pointer.
        w.view.audio()->seek(100);
        QVERIFY(canvas->isScrollAnimating());
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 205));
        QVERIFY(!canvas->isScrollAnimating());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 205));
    }

    // Scrolled up through rows not measured yet, the rows move with the wheel, no faster: the row under the
    // pointer moves by the wheel's step alone while the rows coming in above it take their wrapped heights.
    void theRowUnderThePointerMovesWithTheWheel()
    {
        Fixture f;
        // The window opens on a small draft. The big one is imported after.
        f.importCaption(QStringLiteral("a.lrc"), "[00:01.00]One\n[00:03.00]\n");
        Window w(f);
        QStringList lines;
        // Three thousand captions that each wrap to two lines, so every row not yet measured is
        // shorter than it turns out to be.
        for (int i = 1; i <= 3000; ++i)
            lines << QStringLiteral("Line %1, long enough to wrap onto a second line in the list").arg(i);
        w.controller().importPlainText(lines.join(u'\n'));
        // Nothing selected, so no centring moves the list during the test.
        w.controller().setSelectedSegmentIDs({});
        CaptionSegmentRows* rows = w.rows();
        QScrollArea* area = w.view.editorPane()->segmentList()->scrollArea();
        QScrollBar* bar = area->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The list's centring on the first caption the import chose, run out.
        QCoreApplication::processEvents();
        QPropertyAnimation* centring = w.view.editorPane()->segmentList()->scrollAnimation();
        QTRY_VERIFY(centring->state() != QAbstractAnimation::Running);
        // Far down at once (the scroll bar dragged): the rows above the view are not measured.
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        QWidget* viewport = area->viewport();
        const QPoint pointer = viewport->rect().center();
        // The pointer over the middle of the viewport, to pick the row under it.
        QCursor::setPos(viewport->mapToGlobal(pointer));
        // The row under the pointer's spot, with rows mapped from viewport coordinates.
        const auto rowUnderPointer = [&] { return rows->rowAt(rows->mapFrom(viewport, pointer)); };
        const auto shownTop = [&](const QUuid& id) { return rows->mapTo(viewport, rows->rowRect(id)->topLeft()).y(); };
        const std::optional<QUuid> row = rowUnderPointer();
        QVERIFY(row);
        int top = shownTop(*row);
        for (int step = 0; step < 10; ++step) {
            // A step of the wheel up, as the scroll bar takes it.
            const int wheelStep = bar->singleStep() * QApplication::wheelScrollLines();
            const int before = bar->value();
            bar->setValue(before - wheelStep);
            QCoreApplication::processEvents();
            // The row moves down by exactly one step, however the rows above it change height as
            // they are measured.
            QVERIFY2(shownTop(*row) == top + wheelStep,
                qPrintable(QStringLiteral("step %1: the row moved %2 for a step of %3 (the scroll bar moved %4)")
                               .arg(step)
                               .arg(shownTop(*row) - top)
                               .arg(wheelStep)
                               .arg(before - bar->value())));
            top = shownTop(*row);
        }
    }

    void zoomKeepsWhatWasInViewInPlace_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<double>("zoom");
        // Each zoom is paired with four anchors: the selected caption, the playhead without a
        // selection, the playhead when the selection is out of view, and the middle of the view.
        for (const double zoom : { 2.0, 0.5, 1.3 }) {
            const QString z = QString::number(zoom);
            QTest::newRow(qPrintable(u"the selected caption, zoom " + z)) << QStringLiteral("selection") << zoom;
            QTest::newRow(qPrintable(u"the playhead without a selection, zoom " + z))
                << QStringLiteral("playhead") << zoom;
            QTest::newRow(qPrintable(u"the playhead when the selection is out of view, zoom " + z))
                << QStringLiteral("selection out of view") << zoom;
            QTest::newRow(qPrintable(u"the middle of the view, zoom " + z)) << QStringLiteral("middle") << zoom;
        }
    }
    void zoomKeepsWhatWasInViewInPlace()
    {
        QFETCH(QString, anchor);
        QFETCH(double, zoom);
        Fixture f;
        ManualPlaybackClock clock;
        FakeMediaPlayerFactory players(&clock);
        players.setDuration(400);
        Window w(f, &players);
        // 120 captions over 360 s, with the fake media at 400 s.
        w.importNumberedLines(120); // 360 s
        CaptionTimelineCanvas* canvas = w.timeline();
        const auto& s = w.controller().segments();
        // A caption in the middle of the draft, centred in the view.
        w.controller().clickSegment(s[60].id, Qt::NoModifier);
        QTRY_VERIFY(!canvas->isScrollAnimating());
        const auto barX = [&](int i) {
            return canvas->viewPoint(canvas->interaction().engine().barRect(s[i]).center()).x();
        };
        // By default the anchor is caption 61's bar, in view coordinates.
        std::function<double()> shownX = [&] { return barX(60); };
        if (anchor != "selection") {
            if (anchor == "selection out of view")
                w.controller().clickSegment(s[0].id, Qt::NoModifier);
            else
                w.controller().clickSegment(s[60].id, Qt::ControlModifier); // nothing selected
            QTRY_VERIFY(!canvas->isScrollAnimating());
            // Centres the view on 180 s, far from caption 1, which is out of view to the left.
            canvas->setScrollOffset(canvas->contentX(180) - canvas->visibleWidth() / 2);
            QVERIFY(barX(0) < 0);
            if (anchor == "middle") {
                // The playhead lies left of the view, so neither the selection nor the playhead is
                // in sight, and the middle of the view is the anchor.
                QVERIFY(canvas->contentX(w.view.audio()->currentTime()) < canvas->scrollOffset());
                shownX = [&] { return canvas->visibleWidth() / 2; };
            } else {
                // The playhead a little left of the view's middle.
                w.view.audio()->seek(180 - canvas->visibleWidth() / 6 / canvas->interaction().pointsPerSecond);
                // The playhead's position in the view, recomputed after the zoom.
                shownX = [&] { return canvas->contentX(w.view.audio()->currentTime()) - canvas->scrollOffset(); };
            }
        }
        QVERIFY(!canvas->isScrollAnimating());
        const double before = shownX();
        // The time at the view's middle: (scroll offset + half the width − the left inset) /
        // points per second. At 62 points per second, an offset of 1000, a half-width of 300 and
        // an inset of 16 give 1284 / 62 ≈ 20.7 s.
        const double middleSeconds
            = (canvas->scrollOffset() + canvas->visibleWidth() / 2 - CaptionTimelineInteractionEngine::leftInset)
            / canvas->interaction().pointsPerSecond;
        // The anchor is inside the view before the zoom.
        QVERIFY(before > 0 && before < canvas->visibleWidth());

        w.controller().setZoomScale(zoom);
        // Zooming sets the scale without animating, so points per second are the base rate times
        // the zoom.
        QCOMPARE(canvas->interaction().pointsPerSecond, zoom * CaptionTimelineInteractionEngine::basePointsPerSecond);
        QVERIFY(!canvas->isScrollAnimating());
        if (anchor == "middle") {
            const double after = (canvas->scrollOffset() + canvas->visibleWidth() / 2
                                     - CaptionTimelineInteractionEngine::leftInset)
                / canvas->interaction().pointsPerSecond;
            // The same second stays at the middle, within one point at the new scale.
            QVERIFY2(qAbs(after - middleSeconds) * canvas->interaction().pointsPerSecond <= 1,
                qPrintable(QStringLiteral("%1 s in the middle, was %2 s").arg(after).arg(middleSeconds)));
        } else {
            // The anchor stays within a point of where it was shown.
            QVERIFY2(qAbs(shownX() - before) <= 1, qPrintable(QStringLiteral("at %1, was %2").arg(shownX()).arg(before)));
        }
    }

    void listCentresThePrimaryRowOverAShortAnimation()
    {
        Fixture f;
        Window w(f);
        w.importNumberedLines(60);
        CaptionSegmentListView* list = w.view.editorPane()->segmentList();
        QScrollArea* scroll = list->scrollArea();
        // Any glide from the import has finished before the spy starts.
        QTRY_VERIFY(list->scrollAnimation()->state() != QAbstractAnimation::Running);
        const QUuid id = w.controller().segments()[40].id;
        QSignalSpy animated(list->scrollAnimation(), &QAbstractAnimation::stateChanged);
        w.controller().clickSegment(id, Qt::NoModifier);
        QTRY_VERIFY(!animated.isEmpty()); // started on the next turn of the event loop
        QCOMPARE(animated.first().first().value<QAbstractAnimation::State>(), QAbstractAnimation::Running);
        // The glide lasts 160 ms.
        QCOMPARE(list->scrollAnimation()->duration(), 160);
        QTRY_VERIFY(list->scrollAnimation()->state() != QAbstractAnimation::Running);
        const QRect row = *w.rows()->rowRect(id);
        // Once the glide ends, the row's centre is at the middle of the viewport.
        QCOMPARE(scroll->verticalScrollBar()->value(), row.center().y() - scroll->viewport()->height() / 2);

        // The rows fade out under an 88 high scrim at the bottom; none at the top.
        QVERIFY(list->scrim());
        QVERIFY(!list->scrim()->topScrim());
        QVERIFY(list->scrim()->bottomScrim());
        QCOMPARE(list->scrim()->bottomScrim()->height(), 88);
    }

    // A click far off on the timeline (1,500 captions at the highest zoom): the list shows the chosen row at
    // once, without gliding through the rows between, then centres it.
    void listFollowsAClickFarOffOnTheTimeline_data()
    {
        QTest::addColumn<bool>("wrapping");
        QTest::newRow("one line each") << false;
        QTest::newRow("every other caption on two lines") << true;
    }
    void listFollowsAClickFarOffOnTheTimeline()
    {
        QFETCH(bool, wrapping);
        Fixture f;
        Window w(f);
        QStringList lines;
        // Either all one-line captions or every other one wrapping, so unmeasured rows are or are
        // not off from their real heights.
        for (int i = 1; i <= 1500; ++i)
            lines << (wrapping && i % 2 == 0
                    ? QStringLiteral("Line %1, long enough to wrap onto a second line in the list").arg(i)
                    : QStringLiteral("Line %1").arg(i));
        w.controller().importPlainText(lines.join(u'\n'));
        CaptionSegmentListView* list = w.view.editorPane()->segmentList();
        QTRY_VERIFY(list->scrollAnimation()->state() != QAbstractAnimation::Running);
        w.controller().setZoomScale(2.0);
        CaptionTimelineCanvas* canvas = w.timeline();
        // The 1499th caption, near the far end of the list.
        const CaptionDraftSegment chosen = w.controller().segments()[1498];
        // Scrolls the timeline so the caption's bar is in view, letting the click below land on
        // it.
        canvas->setScrollOffset(canvas->contentX(*chosen.startTime) - canvas->visibleWidth() / 2);
        QTRY_VERIFY(!canvas->isScrollAnimating());

        QTest::mouseClick(canvas, Qt::LeftButton, {}, barCentre(canvas, chosen.id));
        QCOMPARE(w.controller().selectedSegmentID(), std::optional(chosen.id));
        QCoreApplication::processEvents(); // the list follows on the next turn of the event loop
        QWidget* viewport = list->scrollArea()->viewport();
        const QRect shown(w.rows()->mapTo(viewport, w.rows()->rowRect(chosen.id)->topLeft()),
            w.rows()->rowRect(chosen.id)->size());
        // At once, the chosen row is whole in the list's view, without a glide through the rows
        // between.
        QVERIFY2(viewport->rect().contains(shown),
            qPrintable(QStringLiteral("row at %1-%2 in a view %3 high")
                           .arg(shown.top())
                           .arg(shown.bottom())
                           .arg(viewport->height())));
        // Centred at the end of the glide, as far as the list goes.
        QTRY_VERIFY(list->scrollAnimation()->state() != QAbstractAnimation::Running);
        const QRect row = *w.rows()->rowRect(chosen.id);
        QScrollBar* bar = list->scrollArea()->verticalScrollBar();
        // After the glide it is centred, or as near as the scroll bar's range allows.
        QCOMPARE(bar->value(), std::clamp(row.center().y() - viewport->height() / 2, bar->minimum(), bar->maximum()));
    }

    // A draft of thousands of captions: the rows measure the texts on screen, and a row far below
    // takes its wrapped height when it comes on screen.
    void rowsMeasureTheirTextsWhenShown()
    {
        Fixture f;
        // An LRC first gives the window a project to open. The plain-text import below replaces it
        // with 3000 captions.
        f.importCaption(QStringLiteral("a.lrc"), "[00:01.00]One\n[00:03.00]\n");
        Window w(f);
        QStringList lines;
        for (int i = 1; i <= 3000; ++i)
            lines << (i % 2 ? QStringLiteral("Line %1").arg(i)
                            : QStringLiteral("Line %1, long enough to wrap onto a second line in the list").arg(i));
        w.controller().importPlainText(lines.join(u'\n'));
        w.controller().setSelectedSegmentIDs({});
        QCoreApplication::processEvents();
        const auto& segments = w.controller().segments();
        QCOMPARE(segments.size(), 3000);
        CaptionSegmentRows* rows = w.rows();
        // The row's height for the caption at index i.
        const auto height = [&](qsizetype i) { return rows->rowRect(segments[i].id)->height(); };
        QVERIFY(height(1) > height(2)); // on screen: two lines and one
        // Far below, not measured yet: each counts as one line.
        QCOMPARE(height(2899), height(2900));
        QScrollBar* bar = w.view.editorPane()->segmentList()->scrollArea()->verticalScrollBar();
        // Scrolls so the caption at index 2899 is just below the top of the view.
        bar->setValue(rows->rowRect(segments[2899].id)->top() - 40);
        // Once shown, the caption at index 2899 (its text wraps) is taller than the one-line
        // caption after it.
        QTRY_VERIFY(height(2899) > height(2900));
        // Index 2901 also holds long text, so it now has the same height as index 2899.
        QCOMPARE(height(2901), height(2899));
        // The row holds its two lines.
        const QRect row = *rows->rowRect(segments[2899].id);
        // The measured height matches plainRowHeight for the caption's text at the row's width,
        // and that text lays out as two lines.
        QCOMPARE(height(2899), rows->plainRowHeight(segments[2899], row.width()));
        QCOMPARE(CaptionSegmentRows::textLines(segments[2899], row.width()).lines.size(), 2);
    }

    // After each kind of edit the list's rows are the draft's, in its order, and each caption's row is found by its
    // id; a caption that went has none.
    void rowsFollowEveryKindOfEdit_data()
    {
        QTest::addColumn<QString>("edit");
        // Text, add, merge, delete, place on the timeline and split change the draft. The two undo
        // rows revert an edit and must bring back the draft and rows as they were.
        for (const char* edit : { "text", "add", "merge", "delete", "place", "split", "undo delete", "undo add" })
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }
    void rowsFollowEveryKindOfEdit()
    {
        QFETCH(QString, edit);
        Fixture f;
        Window w(f);
        QStringList lines;
        // Odd-numbered captions are short and even-numbered ones wrap, so rows differ in height.
        for (int i = 1; i <= 40; ++i)
            lines << (i % 2 ? QStringLiteral("Line %1").arg(i)
                            : QStringLiteral("Line %1, long enough to wrap onto a second line in the list").arg(i));
        w.controller().importPlainText(lines.join(u'\n'));
        QCoreApplication::processEvents();
        CaptionEditorController& c = w.controller();
        const QList<CaptionDraftSegment> before = c.segments();
        // Caption 11 chosen, which the selection edits act on.
        c.clickSegment(before[10].id, Qt::NoModifier);
        if (edit == QLatin1String("text")) {
            CaptionDraftSegment s = *c.selectedPlaybackSegment();
            s.text = QStringLiteral("Changed, and now long enough to wrap onto a second line in the list");
            c.updatePrimarySegment(s);
        } else if (edit == QLatin1String("add") || edit == QLatin1String("undo add")) {
            c.addSegmentAtPlayhead();
        } else if (edit == QLatin1String("merge")) {
            c.clickSegment(before[12].id, Qt::ShiftModifier);
            c.mergeSelectedSegments();
        } else if (edit == QLatin1String("delete") || edit == QLatin1String("undo delete")) {
            c.deleteSelectedSegment();
        } else if (edit == QLatin1String("place")) {
            // Moves caption 11 to half a second after caption 14's start, so it changes its place
            // in the order.
            c.placeSegmentOnTimeline(before[10].id, *before[13].startTime + 0.5);
        } else if (edit == QLatin1String("split")) {
            c.splitSelectedSegment();
        }
        QCoreApplication::processEvents();
        // The undo rows revert their edit, and their draft must equal the one before.
        if (edit.startsWith(QLatin1String("undo"))) {
            c.undoCaptionEdit();
            QCoreApplication::processEvents();
        }
        const QList<CaptionDraftSegment>& segments = c.segments();
        if (edit.startsWith(QLatin1String("undo")))
            QCOMPARE(segments, before);
        else
            QVERIFY(segments != before);
        const auto& rows = w.rows()->rows();
        QCOMPARE(rows.size(), segments.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            // The rows are the draft's captions in the same order, with each row's rect found by
            // id and its top matching the row's own record.
            QCOMPARE(rows[i].id, segments[i].id);
            const auto rect = w.rows()->rowRect(segments[i].id);
            QVERIFY(rect);
            QCOMPARE(rect->top(), rows[i].top);
            if (i > 0)
                QVERIFY(rows[i].top > rows[i - 1].top);
        }
        // A caption the edit removed has no row rect at all.
        for (const CaptionDraftSegment& s : before)
            if (std::none_of(segments.cbegin(), segments.cend(), [&](const auto& now) { return now.id == s.id; }))
                QVERIFY(!w.rows()->rowRect(s.id));
    }

    // The list draws a joined emoji (a rainbow flag, a family) as one picture, in its rows and in the row a drag
    // carries, and so does the timeline in its bars.
    void theListAndTheTimelineDrawAJoinedEmojiAsOnePicture_data()
    {
        test::addJoinedEmojiRows();
    }
    void theListAndTheTimelineDrawAJoinedEmojiAsOnePicture()
    {
        QFETCH(QString, emoji);
        // Renders the rows alone, 400 wide, with one caption whose text is given, grabbed as an
        // image. An empty image if the window is not exposed.
        const auto row = [](const QString& text) {
            Fixture f;
            Editor e(f, "1-2");
            e.retype(1, text);
            e.controller.setSelectedSegmentIDs({});
            CaptionSegmentRows rows(&e.controller, QStringLiteral("token"));
            rows.resize(400, 300);
            rows.show();
            return QTest::qWaitForWindowExposed(&rows) ? rows.grab().toImage() : QImage();
        };
        // The preview pixmap a drag carries for a caption with the given text.
        const auto dragged = [](const QString& text) {
            CaptionDraftSegment s;
            s.index = 1;
            s.text = text;
            return CaptionSegmentDragPreview::pixmap(s).toImage();
        };
        // The first caption's bar on the timeline, the rest of the window as it was.
        const auto bar = [](const QString& text) {
            Fixture f;
            Window w(f);
            w.importNumberedLines(2);
            w.controller().clickSegment(w.controller().segments().first().id, Qt::NoModifier);
            CaptionDraftSegment s = w.controller().segments().first();
            s.text = text;
            w.controller().updatePrimarySegment(s);
            w.controller().setSelectedSegmentIDs({});
            QApplication::processEvents();
            return w.timeline()->grab().toImage();
        };
        for (const auto& [where, shot] : QList<std::pair<QString, std::function<QImage(const QString&)>>> {
                 { QStringLiteral("row"), row }, { QStringLiteral("dragged row"), dragged },
                 { QStringLiteral("timeline"), bar } }) {
            // The shot with "Pride" alone, the baseline for finding where an emoji's ink ends.
            const QImage plain = shot(QStringLiteral("Pride"));
            // The last column where the emoji's ink lies: where the shot differs from the one without an emoji.
            const auto inkEnd = [&plain](const QImage& image) { return test::lastDifferingColumn(image, plain); };
            const int one = inkEnd(shot(QStringLiteral("Pride 🙂")));
            const int joined = inkEnd(shot(QStringLiteral("Pride ") + emoji));
            // A joined emoji ends within 2 px of where one plain emoji does, so it is drawn as one
            // picture and not as its parts side by side.
            QVERIFY2(one > 0 && std::abs(joined - one) <= 2,
                qPrintable(QStringLiteral("%1: ink to %2 px, one emoji's to %3 px").arg(where).arg(joined).arg(one)));
        }
    }

    void rowsShowEveryLineWhole_data()
    {
        // text is the caption's text, width the rows widget's width, lines how many lines it
        // shows, and truncated whether the last line ends with an ellipsis.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // of the rows
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("truncated");
        const QString chinese = QStringLiteral("我们明天早上八点在火车站门口见面吧。");
        const QString japanese = QStringLiteral("駅の前で待っていますから、ゆっくり来てください。");
        const QString english
            = QStringLiteral("A much longer caption that can't fit on one line of the list, nor on two of them at all");
        QTest::newRow("short English") << QStringLiteral("Short") << 256 << 1 << false;
        QTest::newRow("English on two lines") << QStringLiteral("A longer caption that takes two lines here") << 256
                                              << 2 << false;
        QTest::newRow("long English cut after two lines") << english << 256 << 2 << true;
        QTest::newRow("Chinese on two lines") << chinese << 256 << 2 << false;
        QTest::newRow("Chinese on one wide line") << chinese << 420 << 1 << false;
        QTest::newRow("Japanese on two lines") << japanese << 256 << 2 << false;
        QTest::newRow("Japanese cut in a narrow list") << japanese << 160 << 2 << true;
        QTest::newRow("mixed on one line") << QStringLiteral("Hi 你好") << 256 << 1 << false;
        QTest::newRow("line break") << QStringLiteral("Line one\n来てください。") << 256 << 2 << false;
        // Three lines of text show only two, the second ending in an ellipsis.
        QTest::newRow("three lines of breaks") << QStringLiteral("One\nTwo\nThree") << 256 << 2 << true;
    }
    void rowsShowEveryLineWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, truncated);
        Fixture f;
        Editor e(f, "1-2");
        const auto s = e.retype(1, text);
        e.controller.setSelectedSegmentIDs({});
        CaptionSegmentRows rows(&e.controller, QStringLiteral("token"));
        rows.resize(width, 400);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        const QRect row = *rows.rowRect(s.id);

        // The lines the row shows for the caption at its width.
        const TextLines shown = CaptionSegmentRows::textLines(s, row.width());
        QCOMPARE(shown.lines.size(), lines);
        QCOMPARE(shown.truncated, truncated);
        // The last line ends with U+2026, the ellipsis, exactly when truncated.
        QCOMPARE(shown.lines.last().endsWith(QChar(0x2026)), truncated);
        // The row holds each shown line as laid out, whichever font its glyphs come from.
        const QFont font = LumaroStyle::font(TextStyle::callout);
        double needed = 0;
        for (const QString& line : shown.lines) {
            QTextLayout layout(line, font);
            layout.beginLayout();
            QTextLine laidOut = layout.createLine();
            // Each shown line is laid out on its own at the row's text width.
            laidOut.setLineWidth(CaptionSegmentRows::textWidth(row.width()));
            QCOMPARE(laidOut.textLength(), line.size()); // a shown line never wraps again
            needed += laidOut.height();
            layout.endLayout();
        }
        // The row's height apart from its text lines, as the test reckons it: the caption2 medium
        // font's height plus fixed spacing.
        const int chrome = 5 + QFontMetrics(LumaroStyle::font(TextStyle::caption2, QFont::Medium)).height() + 3 + 5;
        // What is left of the row after that holds every shown line's laid-out height.
        QVERIFY2(row.height() - chrome >= needed, qPrintable(QStringLiteral("%1 < %2").arg(row.height() - chrome).arg(needed)));
        // Measured as it is drawn.
        QCOMPARE(row.height() - chrome, shown.rowsHeight(font));
        // Latin lines keep the font's line spacing.
        if (text == QStringLiteral("Short"))
            QCOMPARE(row.height() - chrome, QFontMetrics(font).lineSpacing());
    }

    void theInlineFieldHoldsTwoLinesWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latin");
        // English wraps to two lines, and empty text is included. Chinese, Japanese, and a Latin
        // line followed by Japanese may need taller lines than Latin.
        QTest::newRow("English") << QStringLiteral("A caption that runs on for a while, long enough to wrap onto two lines")
                                 << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("Chinese") << QStringLiteral("我们明天早上八点在火车站门口见面吧。然后一起去博物馆看看。") << false;
        QTest::newRow("Japanese") << QStringLiteral("駅の前で待っていますから、ゆっくり来てください。") << false;
        QTest::newRow("Latin then Japanese") << QStringLiteral("Line one\n来てください。") << false;
    }
    void theInlineFieldHoldsTwoLinesWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, latin);
        Fixture f;
        Editor e(f, "1-2");
        e.retype(1, text);
        CaptionSegmentRows rows(&e.controller, QStringLiteral("token"));
        rows.resize(256, 400);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        QVERIFY(rows.editor());
        CaptionSegmentTextInput* input = rows.editor()->textInput();
        QTRY_VERIFY(input->isVisible());
        // The field's first two lines as it lays them out itself, whichever font their glyphs come from.
        input->document()->setPlainText(text.isEmpty() ? QStringLiteral("M\nM") : text + QStringLiteral("\n") + text);
        double needed = 0;
        int lines = 0;
        // Adds up the heights of the field's first two laid-out lines, across blocks, and reports
        // whether two lines were found.
        const auto layOutTwoLines = [&] {
            needed = 0;
            lines = 0;
            for (QTextBlock b = input->document()->begin(); b.isValid() && lines < 2; b = b.next())
                for (int i = 0; i < b.layout()->lineCount() && lines < 2; ++i, ++lines)
                    needed += b.layout()->lineAt(i).height();
            return lines == 2;
        };
        // The field lays its text out at once; should that ever come later, this waits for it.
        QTRY_VERIFY(layOutTwoLines());
        // The field's viewport is tall enough for those two lines.
        QVERIFY2(input->viewport()->height() >= needed,
            qPrintable(QStringLiteral("%1 < %2").arg(input->viewport()->height()).arg(needed)));
        // Latin text keeps the field's usual height.
        if (latin)
            QCOMPARE(input->height(), CaptionSegmentInlineEditor::minimumTextHeight);
    }

    void rowDragMovesAreReported()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int moves = 0;
        // The reporter calls back once for each mouse move or drag move it sees.
        CaptionRowDragMoveReporter reporter([&] { ++moves; });
        qApp->installEventFilter(&reporter);
        // Once per move, however many objects the move reaches.
        QTest::mouseMove(window.windowHandle(), QPoint(20, 20));
        QTest::mouseMove(window.windowHandle(), QPoint(40, 20));
        QCOMPARE(moves, 2);
        QMimeData payload;
        // A drag move over the window counts too.
        QDragMoveEvent over(QPoint(50, 20), Qt::CopyAction, &payload, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window.windowHandle(), &over);
        QCOMPARE(moves, 3);
        qApp->removeEventFilter(&reporter);
        // With the filter removed, moves no longer count.
        QTest::mouseMove(window.windowHandle(), QPoint(60, 20));
        QCOMPARE(moves, 3);
    }

    void dragPreviewIsTheAccentCard()
    {
        CaptionDraftSegment s;
        s.index = 12;
        // A long text with leading and trailing spaces that cannot fit on one line of the card.
        s.text = QStringLiteral("  A caption with a long text that cannot fit on the card in one line at all  ");
        const QRect card = CaptionSegmentDragPreview::cardRect(s);
        // The card is 260 wide whatever the text.
        QCOMPARE(card.width(), 260);
        // A pixmap at twice the pixels, so each coordinate is doubled below.
        const QImage image = CaptionSegmentDragPreview::pixmap(s, 2).toImage();
        // Room for the shadow on both sides, at twice the pixels.
        QCOMPARE(image.width(), 2 * (card.width() + 2 * card.left()));
        QVERIFY(image.height() > 2 * (card.bottom() + 1));
        // Three points inside the card's left edge, at its vertical middle, the fill is the accent
        // colour exactly.
        const QColor fill = image.pixelColor(2 * (card.left() + 3), 2 * card.center().y());
        QCOMPARE(fill.rgb(), LumaroStyle::accent().rgb());
        // White text on it, and a soft shadow under it (neither clear nor solid).
        int white = 0;
        // Counts near-white pixels along the card's middle row, where the text lies.
        for (int x = 2 * card.left(); x < 2 * (card.right() + 1); ++x) {
            const QColor c = image.pixelColor(x, 2 * card.center().y());
            white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
        }
        QVERIFY(white > 10);
        // Three points below the card the shadow is partly transparent, neither clear nor solid.
        const int shadowAlpha = image.pixelColor(2 * card.center().x(), 2 * (card.bottom() + 3)).alpha();
        QVERIFY2(shadowAlpha > 0 && shadowAlpha < 255, qPrintable(QString::number(shadowAlpha)));
        // The image's corner, beyond the shadow, is fully clear.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void resizeHandlePushesItsCursorWhileHovered()
    {
        Fixture f;
        Window w(f);
        w.controller().importPlainText(QStringLiteral("One\nTwo"));
        w.controller().clickSegment(w.controller().segments()[0].id, Qt::NoModifier);
        CaptionTextInputResizeHandle* handle = w.rows()->editor()->resizeHandle();
        // The handle's hover tip, a direct child, names it in words.
        QCOMPARE(handle->findChild<LumaroHoverTipAttachment*>(QString(), Qt::FindDirectChildrenOnly)->title(),
            QStringLiteral("Resize Caption Input"));
        // No override cursor is pushed before hovering.
        QVERIFY(!QGuiApplication::overrideCursor());
        const auto enter = [&] {
            // Sends an enter event at (4, 4) in the handle with its global position, as the system
            // would on hover.
            QEnterEvent event(QPointF(4, 4), QPointF(4, 4), handle->mapToGlobal(QPointF(4, 4)));
            QApplication::sendEvent(handle, &event);
        };
        enter();
        QVERIFY(handle->isHovering());
        // Hovering pushes the vertical resize cursor as the application's override.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
        enter(); // pushed once only
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(handle, &leave);
        // Leaving pops it, so nothing is left on the stack.
        QVERIFY(!QGuiApplication::overrideCursor());
        // The editor going away while hovered pops it too.
        enter();
        // Choosing the other caption removes this editor while it is hovered. Its cursor is popped
        // with it.
        w.controller().clickSegment(w.controller().segments()[1].id, Qt::NoModifier);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void noticesSlideInAndOut()
    {
        Fixture f;
        Window w(f);
        LumaroNotificationToast* toast = w.view.notificationToast();
        w.controller().importPlainText(QStringLiteral("One"));
        // Importing text shows a notice saying so.
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->message(), QStringLiteral("Text loaded."));
        // Just after appearing the toast is partly transparent and above its resting place. It
        // settles at 72 points from the top, fully opaque and centred.
        QVERIFY(toast->opacity() < 1);
        QVERIFY(toast->y() < 72);
        QTRY_COMPARE(toast->opacity(), 1.0);
        QCOMPARE(toast->y(), 72);
        QCOMPARE(toast->x(), (w.view.width() - toast->width()) / 2);
        // Cleared: it fades out upwards, then goes.
        w.controller().showCaptionEditorNotification(QString(), LumaroNotificationKind::success);
        QVERIFY(toast->isVisible()); // still there while it leaves
        // It fades to fully transparent and moves up above the window before it hides.
        QTRY_VERIFY(!toast->isVisible());
        QCOMPARE(toast->opacity(), 0.0);
        QVERIFY(toast->y() < 0);
    }

    void barsKeepTheTextsInnerSpacesAndLines_data()
    {
        // text is the caption's text, height the bar's text area height, and lines the lines the
        // label shows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height"); // of the bar's text area
        QTest::addColumn<QStringList>("lines");
        // The caption number and a dot come first. Spaces inside the text are kept.
        QTest::newRow("inner spaces") << QStringLiteral("Hello   there") << 18 << QStringList { "3. Hello   there" };
        QTest::newRow("ends trimmed") << QStringLiteral("\n  Hello there \n") << 18
                                      << QStringList { "3. Hello there" };
        // With room for one line, a line break cuts the text, which ends in an ellipsis.
        QTest::newRow("line break, one line of room")
            << QStringLiteral("Hello\nthere") << 18 << QStringList { QStringLiteral("3. Hello…") };
        // With room for two, the second line keeps its leading spaces.
        QTest::newRow("line break, two lines of room")
            << QStringLiteral("Hello\n  there") << 40 << QStringList { "3. Hello", "  there" };
        // Text that trims to nothing leaves only the number and two spaces.
        QTest::newRow("nothing left") << QStringLiteral(" \n ") << 18 << QStringList { "3.  " };
    }
    void barsKeepTheTextsInnerSpacesAndLines()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(QStringList, lines);
        CaptionDraftSegment s;
        s.index = 3;
        s.text = text;
        const TextLines label
            = CaptionTimelineCanvas::barLabel(s, LumaroStyle::systemFont(12, QFont::Medium), QSizeF(400, height));
        QCOMPARE(label.lines, lines);
    }

    void rulerLabelsNeverOverlapNorGetCut_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("scrolledToTheEnd");
        QTest::newRow("smallest zoom") << 0.1 << false;
        QTest::newRow("zoom 0.3") << 0.3 << false;
        QTest::newRow("zoom 1") << 1.0 << false;
        QTest::newRow("zoom 1 at the end") << 1.0 << true;
        QTest::newRow("largest zoom at the end") << 2.0 << true;
    }
    void rulerLabelsNeverOverlapNorGetCut()
    {
        QFETCH(double, zoom);
        QFETCH(bool, scrolledToTheEnd);
        // The fixture's 2 s of media, on a timeline the test expects to be 30 s long.
        Fixture f; // 2 s of media: a 30 s timeline
        Window w(f);
        w.controller().setZoomScale(zoom);
        CaptionTimelineCanvas* canvas = w.timeline();
        if (scrolledToTheEnd)
            canvas->setScrollOffset(canvas->contentWidth());
        const auto labels = canvas->rulerLabels();
        QVERIFY(!labels.isEmpty());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QRectF& r = labels[i].rect;
            // Each label lies wholly inside the visible part of the timeline.
            QVERIFY(r.left() >= canvas->scrollOffset() && r.right() <= canvas->scrollOffset() + canvas->width());
            // Each label is exactly as wide as its text at 11 points.
            QCOMPARE(r.width(), QFontMetricsF(LumaroStyle::systemFont(11)).horizontalAdvance(labels[i].text));
            if (i > 0)
                QVERIFY2(r.left() > labels[i - 1].rect.right(), qPrintable(labels[i].text));
        }
        if (scrolledToTheEnd)
            QCOMPARE(labels.last().text, QStringLiteral("00:30.00"));
        else
            QCOMPARE(labels.first().text, QStringLiteral("00:00.00"));
    }

    void theTransportLinesUpWithTheTimeline()
    {
        Fixture f;
        Window w(f);
        CaptionEditorEditorPane* pane = w.view.editorPane();
        LumaroMusicPlayerBarBackground* transport = pane->bottomControls()->transportBar();
        // The transport's capsule in pane coordinates.
        const QRect capsule
            = transport->surfaceRect().toRect().translated(transport->mapTo(pane, QPoint(0, 0)));
        const QRect timeline(w.timeline()->mapTo(pane, QPoint(0, 0)), w.timeline()->size());
        // The timeline starts 18 points from the pane's left edge, and the capsule lines up with
        // it.
        QCOMPARE(timeline.left(), 18);
        QCOMPARE(capsule.left(), timeline.left());
        // The capsule is 12 points below the timeline and ends 14 points above the pane's bottom.
        QCOMPARE(capsule.top() - (timeline.bottom() + 1), 12);
        QCOMPARE(pane->height() - (capsule.bottom() + 1), 14);
    }

    void smallWindowsShowTheEditorWhole_data()
    {
        // The language is stored as an int in the table, cast back in the test.
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("size");
        const std::pair<const char*, LumaroLanguage> languages[] = { { "English", LumaroLanguage::english },
            { "Chinese", LumaroLanguage::chineseSimplified }, { "Japanese", LumaroLanguage::japanese } };
        for (const auto& [name, language] : languages)
            for (const QSize size : { QSize(720, 450), QSize(900, 600), QSize(1260, 760) })
                QTest::addRow("%s, %dx%d", name, size.width(), size.height()) << int(language) << size;
    }
    void smallWindowsShowTheEditorWhole()
    {
        QFETCH(int, language);
        QFETCH(QSize, size);
        Fixture f;
        // The view is built by hand so its language is set before it opens, which the Window
        // helper cannot do.
        CaptionEditorWindowView::Environment environment;
        MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
        environment.mediaPlayerFactory = &factory;
        environment.language = LumaroLanguage(language);
        CaptionEditorWindowView view(f.store.get(), f.projectID, environment);
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        view.controller()->importPlainText(lines.join(u'\n'));
        // One caption chosen, so its editor is open and laid out too.
        view.controller()->setSelectedSegmentIDs({ view.controller()->segments().first().id });
        // Minimum size 0, so the small sizes are honoured and the check below compares against
        // exactly that size.
        view.setMinimumSize(0, 0);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Three passes of layout requests and events, so nested layouts settle before geometry is
        // read.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        QCOMPARE(view.size(), size);
        CaptionEditorEditorPane* pane = view.editorPane();
        QVERIFY(pane->isVisible());
        QVERIFY(view.editorPane()->segmentList()->rows()->editor());
        QStringList cut;
        // Each visible child widget in the pane, excluding separate windows.
        for (QWidget* widget : pane->findChildren<QWidget*>()) {
            if (widget->isWindow() || !widget->isVisibleTo(&view))
                continue;
            bool scrolled = false;
            // Widgets inside a scroll area's viewport may extend past the window, since they
            // scroll, so they are skipped.
            for (QWidget* up = widget->parentWidget(); up && up != &view; up = up->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
                if (area && area->viewport() == up)
                    scrolled = true;
            }
            if (scrolled)
                continue;
            // The transport's shadow may reach past the edge; what it draws may not.
            auto* bar = qobject_cast<LumaroMusicPlayerBarBackground*>(widget);
            // For the transport, the end of what it draws, not its widget with the shadow's room.
            // For any other widget, its own bottom right.
            const QPoint end = widget->mapTo(&view,
                bar ? bar->surfaceRect().bottomRight().toPoint() + QPoint(1, 1) : QPoint(widget->width(), widget->height()));
            // Anything that ends past the window's right or bottom edge is listed as cut.
            if (end.x() > view.width() || end.y() > view.height())
                cut << QStringLiteral("%1 ends at %2,%3")
                           .arg(QString::fromLatin1(widget->metaObject()->className()))
                           .arg(end.x())
                           .arg(end.y());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        const QRect timeline(view.editorPane()->timeline()->mapTo(&view, QPoint(0, 0)), view.editorPane()->timeline()->size());
        CaptionSegmentListView* list = pane->segmentList();
        const QRect listRect(list->mapTo(&view, QPoint(0, 0)), list->size());
        // The timeline and the list do not overlap, and the timeline keeps at least its minimum
        // height.
        QVERIFY(!timeline.intersects(listRect));
        QVERIFY(timeline.height() >= view.editorPane()->timeline()->minimumSizeHint().height());
        // The transport and its sliders stay whole inside the bottom controls.
        CaptionEditorBottomControls* bottom = pane->bottomControls();
        LumaroMusicPlayerBarBackground* transport = bottom->transportBar();
        QVERIFY(transport->geometry().right() <= bottom->width());
        // Each slider in the transport is visible and ends inside the capsule.
        for (auto* slider : transport->findChildren<QSlider*>()) {
            QVERIFY(slider->isVisibleTo(&view));
            QVERIFY2(slider->geometry().right() < transport->surfaceRect().right(),
                qPrintable(QStringLiteral("%1 %2").arg(slider->geometry().right()).arg(transport->surfaceRect().right())));
        }
        // A normal window keeps its full transport.
        if (size.width() >= 1260)
            QCOMPARE(transport->surfaceRect().width(), 640.0);
    }

    void theWindowIsDarkWithAHairlineOnTop()
    {
        Fixture f;
        QWidget host;
        // The host is given the light palette, yet the view inside it is dark.
        host.setPalette(LumaroStyle::palette(ColorScheme::light));
        MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
        CaptionEditorWindowView::Environment environment;
        environment.mediaPlayerFactory = &factory;
        // The view is a child of host, which deletes it when destroyed.
        auto* view = new CaptionEditorWindowView(f.store.get(), f.projectID, environment, &host);
        view->resize(1128, 752);
        host.resize(1128, 752);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(LumaroStyle::isDark(view));
        QVERIFY(LumaroStyle::isDark(&host));
        const QImage image = view->editorPane()->grab().toImage();
        const QColor background = view->palette().color(QPalette::Window);
        // The dark hairline colour drawn over the window's background, expected in the pane's top
        // row of pixels.
        const QColor expected = sourceOver(LumaroStyle::hairline(ColorScheme::dark), background);
        const QColor top = image.pixelColor(400, 0);
        // Red and green each within 2 of the expected colour.
        QVERIFY2(qAbs(top.red() - expected.red()) <= 2 && qAbs(top.green() - expected.green()) <= 2,
            qPrintable(top.name() + u' ' + expected.name()));
        // The next row differs from the top one, unless the hairline would not show against the
        // background.
        QVERIFY(top != image.pixelColor(400, 1) || expected == background);
    }

    void playPauseForThisProjectOnly()
    {
        Fixture f;
        Window w(f);
        QTRY_VERIFY(w.view.audio()->duration() > 1.9);
        PlaybackReports reports;
        // A play request aimed at the caption editor of another project is ignored.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(QUuid::createUuid()));
        // A request aimed at the main window is ignored too, so nothing plays.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::main).userInfo());
        QVERIFY(!w.view.audio()->isPlaying());
        // A request naming this project starts playing.
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(f.projectID));
        QVERIFY(w.view.audio()->isPlaying());
        QVERIFY(!reports.isEmpty());
        // The last report says the editor is playing, with all three of its flags true.
        QCOMPARE(reports.last().playback, LumaroPlaybackSurfaceState(true, true, true));
        QVERIFY(w.view.editorPane()->bottomControls()->playButton()->isEnabled());
    }
};

// Generates main(), which creates the application and runs every slot of the test class.
QTEST_MAIN(TestCaptionEditorWindow)
#include "tst_caption_editor_window.moc"
