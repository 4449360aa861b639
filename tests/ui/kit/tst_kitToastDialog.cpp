/*
 * Checks the toast and confirmation-dialog kit in two ways. Style functions that return symbols,
 * colours, layout rectangles, card widths and transition scales are compared with fixed values.
 * Live widgets are built in shown windows to check geometry, input blocking, focus order and
 * accessibility. The dialog tests drive lumaroConfirmationDialog through a refresh closure that
 * passes the current presented flag, and each cancel or confirm callback clears that flag and
 * calls refresh again. Each window is waited on until exposed or active before any input, and QTRY
 * waits let the fade finish before the panel, focus or a deletion is checked.
 */
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/Toast.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;

// Qt Test runs each private slot as one test; a slot ending in _data adds rows that the slot of
// the same name reads back with QFETCH.
class TestKitToastDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toastKinds_data()
    {
        // Every row is taken in the dark scheme, so the expected colours are the dark variants,
        // with the error kind mapped to the danger colour.
        QTest::addColumn<LumaroNotificationKind>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("color");
        const auto s = ColorScheme::dark;
        QTest::newRow("success") << LumaroNotificationKind::success << "checkmark.circle.fill"
                                 << LumaroStyle::success(s);
        QTest::newRow("warning") << LumaroNotificationKind::warning << "exclamationmark.triangle.fill"
                                 << LumaroStyle::warning(s);
        QTest::newRow("error") << LumaroNotificationKind::error << "xmark.octagon.fill" << LumaroStyle::danger(s);
    }
    void toastKinds()
    {
        QFETCH(LumaroNotificationKind, kind);
        QFETCH(QString, symbol);
        QFETCH(QColor, color);
        QCOMPARE(LumaroToastStyle::symbol(kind), symbol);
        QCOMPARE(LumaroToastStyle::color(kind, ColorScheme::dark), color);
    }

    void toastLayout()
    {
        // With an empty message the card's width is the symbol plus 12 padding on each side and an
        // 8 gap, and its height is the symbol plus 10 above and below, with the symbol at (12,
        // 10). A 100×60 message sets the height to 60 + 20 = 80 and places the message at x = 12 +
        // symbol + 8, y = 10, at its own size.
        const double symbol = LumaroToastStyle::symbolSize();
        const auto empty = LumaroToastStyle::layout(QSizeF(0, 0));
        QCOMPARE(empty.card, QSizeF(24 + symbol + 8, 20 + symbol));
        QCOMPARE(empty.symbol.topLeft(), QPointF(12, 10));
        const auto tall = LumaroToastStyle::layout(QSizeF(100, 60));
        QCOMPARE(tall.card.height(), 80.0);
        QCOMPARE(tall.message, QRectF(20 + symbol, 10, 100, 60));
        // Never wider than 280, whatever the message asks for.
        QCOMPARE(LumaroToastStyle::layout(QSizeF(1000, 14)).card.width(), 280.0);
    }

    void longToastWrapsAndGrowsDown()
    {
        LumaroNotificationToast shortToast("LRC saved to project.", LumaroNotificationKind::success);
        // Four sentences followed by a 200-character run with no spaces, so the width has to hold
        // at the 280 cap even where the text offers no break point.
        const QString longText
            = QString("Couldn’t load captions because the file is damaged. ").repeated(4) + QString("x").repeated(200);
        LumaroNotificationToast longToast(longText, LumaroNotificationKind::error);
        QVERIFY(shortToast.cardRect().width() < 280);
        // The long text fills the card to just under the cap, between 260 and 280, and makes it
        // more than four short-toast heights tall instead of wider.
        QVERIFY(longToast.cardRect().width() <= 280 && longToast.cardRect().width() > 260);
        QVERIFY(longToast.cardRect().height() > 4 * shortToast.cardRect().height());
        // The size hint is the card size rounded to whole pixels and widened on every side by the
        // shadow margins.
        QCOMPARE(longToast.sizeHint(), longToast.cardRect().size().toSize().grownBy(LumaroToastStyle::shadowMargins()));
        LumaroNotificationToast empty("", LumaroNotificationKind::warning);
        // An empty message gives the same card as layout given a default-constructed size.
        QCOMPARE(empty.cardRect().size(), LumaroToastStyle::layout(QSizeF()).card);
    }

    void cardWidth_data()
    {
        // The rows match the available width minus 48, kept between 300 and 420. For example, 400
        // gives 352, 1000 is held at 420, and 300 would give 252, so it is raised to 300. Zero and
        // NaN also fall back to 300.
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("expected");
        QTest::newRow("300") << 300.0 << 300.0;
        QTest::newRow("400") << 400.0 << 352.0;
        QTest::newRow("1000") << 1000.0 << 420.0;
        QTest::newRow("zero") << 0.0 << 300.0;
        QTest::newRow("nan") << std::nan("") << 300.0;
    }
    void cardWidth()
    {
        QFETCH(double, available);
        QFETCH(double, expected);
        QCOMPARE(LumaroConfirmationDialogStyle::cardWidth(available), expected);
    }

    void transitionScale()
    {
        // The card starts at 98% of its size when progress is 0 and reaches full size at 1.
        QCOMPARE(LumaroConfirmationDialogStyle::transitionScale(0), 0.98);
        QCOMPARE(LumaroConfirmationDialogStyle::transitionScale(1), 1.0);
    }

    void dialogOverChildContent()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // A control beside the covered content, as the sidebar lies beside a project's screen.
        auto* beside = new QPushButton("Library", &window);
        layout->addWidget(beside);
        auto* content = new QWidget(&window);
        auto* contentLayout = new QVBoxLayout(content);
        auto* deleteButton = new QPushButton("Delete", content);
        auto* field = new QLineEdit(content);
        contentLayout->addWidget(deleteButton);
        contentLayout->addWidget(field);
        layout->addWidget(content);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();

        bool presented = false;
        int cancels = 0;
        int confirms = 0;
        // Declared before it is assigned, so the callbacks, which capture it by reference, can
        // call refresh again from inside a cancel or confirm.
        std::function<void()> refresh;
        refresh = [&] {
            // Each call hands over the current presented value. The test then finds one modifier
            // under content and keeps using its dialog pointer in every round.
            lumaroConfirmationDialog(
                content, presented, "Delete project?", "This removes the project and its files.", "Cancel", "Delete",
                [&] {
                    ++cancels;
                    presented = false;
                    refresh();
                },
                [&] {
                    ++confirms;
                    presented = false;
                    refresh();
                });
        };
        refresh();
        auto* modifier = content->findChild<LumaroConfirmationDialogModifier*>();
        QVERIFY(modifier);
        // Applied with presented false, the modifier and its dialog already exist but stay hidden.
        QVERIFY(!modifier->dialog()->isVisible());

        presented = true;
        refresh();
        auto* dialog = modifier->dialog();
        QVERIFY(dialog->isVisible());
        // Presenting disables the covered content and lays the dialog exactly over it.
        QVERIFY(!content->isEnabled());
        QCOMPARE(dialog->geometry(), content->geometry());
        // 352 is the card width for a 400-wide area. Subtracting what the layout margins take from
        // the window gives the width for the content itself, content width minus 48; a 382-wide
        // content, for example, gives 334.
        QCOMPARE(dialog->cardRect().width(), 352.0 - (400 - content->width()));
        QVERIFY(dialog->isTransitioning());
        // The card is still fading in right after presenting; the panel is checked only once
        // progress has reached 1.
        QTRY_COMPARE(dialog->transitionProgress(), 1.0);
        QVERIFY(dialog->dialogPanel()->isVisible());

        // Clicks on the dimmed area and on the content beneath do nothing.
        QSignalSpy pressed(deleteButton, &QPushButton::clicked);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        QCOMPARE(pressed.size(), 0);
        QCOMPARE(cancels + confirms, 0);

        QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
        // Escape on the Cancel button counts one cancel. The content is enabled again at once, but
        // the dialog hides only after its fade-out. Focus then returns to the field that held it
        // before presenting.
        QCOMPARE(cancels, 1);
        QVERIFY(content->isEnabled());
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);

        // A modal dialog for a screen reader, named by its question; focus starts on Cancel, ring shown,
        // so a stray Return cancels.
        presented = true;
        // Each round sets presented and re-applies, showing the same dialog object again.
        refresh();
        QTRY_VERIFY(dialog->dialogPanel()->isVisible());
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(dialog);
        QCOMPARE(shown->role(), QAccessible::Dialog);
        QVERIFY(shown->state().modal);
        QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("Delete project?"));
        QCOMPARE(QApplication::focusWidget(), dialog->cancelButton());
        QVERIFY(dialog->cancelButton()->showsFocusRing());
        // Return on the focused Cancel button cancels and leaves confirm untouched.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(cancels, 2);
        QCOMPARE(confirms, 0);

        // Tab and Shift+Tab stay on the card's two buttons; Escape cancels from either.
        presented = true;
        refresh();
        QTRY_VERIFY(dialog->dialogPanel()->isVisible());
        // Five Tabs over two buttons wrap around the card more than once, and focus must stay on
        // one of the card's buttons after each press.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() == dialog->cancelButton()
                || QApplication::focusWidget() == dialog->confirmButton());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(QApplication::focusWidget() != beside);
        // Backtab may land on either button, so at most one more Tab brings focus to Confirm, and
        // Escape is then tested from there.
        if (QApplication::focusWidget() != dialog->confirmButton())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->confirmButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(cancels, 3);
        QCOMPARE(confirms, 0);

        // Confirming takes a deliberate move to the destructive button.
        presented = true;
        refresh();
        QTRY_VERIFY(dialog->dialogPanel()->isVisible());
        // Focus starts on Cancel, so one Tab reaches the confirm button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->confirmButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(confirms, 1);
        QCOMPARE(cancels, 3);

        presented = true;
        refresh();
        QTRY_VERIFY(dialog->dialogPanel()->isVisible());
        QTest::mouseClick(
            dialog->confirmButton(), Qt::LeftButton, {}, dialog->confirmButton()->frameRect().center().toPoint());
        QCOMPARE(confirms, 2);
    }

    // While the card fades in, the keyboard is on the question itself (Escape and Return cancel),
    // not on a Cancel button that does not show yet; Cancel takes it once the card is there.
    void theQuestionHasTheKeyboardWhileItFadesIn()
    {
        QWidget window;
        window.resize(400, 300);
        auto* field = new QLineEdit(&window);
        int cancels = 0;
        // Built directly rather than through the modifier, with no confirm callback, and given the
        // window's full rectangle by hand.
        auto* dialog = new LumaroConfirmationDialog(
            "Delete this caption?", "It goes from the draft.", "Cancel", "Delete", [&] { ++cancels; }, {}, &window);
        dialog->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // One round per key. Each present restarts the fade, so every key arrives while the panel
        // is still hidden.
        for (const Qt::Key key : { Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Return }) {
            dialog->present();
            QVERIFY(dialog->isTransitioning() && !dialog->dialogPanel()->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog));
            QAccessibleInterface* question = QAccessible::queryAccessibleInterface(dialog);
            QVERIFY(question->state().focused);
            QVERIFY(!QAccessible::queryAccessibleInterface(dialog->cancelButton())->state().focused);
            QTest::keyClick(QApplication::focusWidget(), key);
            if (key == Qt::Key_Tab) {
                // Tab during the fade leaves focus on the dialog; Cancel takes focus only once the
                // panel shows.
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog));
                QTRY_VERIFY(dialog->dialogPanel()->isVisible());
                QCOMPARE(QApplication::focusWidget(), dialog->cancelButton());
                QCOMPARE(cancels, 0);
                // dismiss(false) closes without a cancel callback: cancels is still 0 here, and
                // the next round expects exactly 1.
                dialog->dismiss(false);
                continue;
            }
            QCOMPARE(cancels, 1);
            cancels = 0;
            dialog->dismiss(false);
        }
    }

    void confirmMayDeleteTheContent()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Held by a QPointer so the test can see it become null when the confirm callback deletes
        // it.
        QPointer<QWidget> card = new QWidget(&window);
        layout->addWidget(card);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* modifier = lumaroConfirmationDialog(
            card, true, "Delete project?", "Gone for good.", "Cancel", "Delete", [] {}, [&] { delete card.data(); });
        QPointer<LumaroConfirmationDialog> dialog = modifier->dialog();
        QTRY_VERIFY(dialog->dialogPanel()->isVisible());
        QTest::mouseClick(
            dialog->confirmButton(), Qt::LeftButton, {}, dialog->confirmButton()->frameRect().center().toPoint());
        // The covered widget is gone as soon as the click returns. The dialog goes too, possibly
        // on a later turn, which QTRY waits for.
        QVERIFY(!card);
        QTRY_VERIFY(!dialog);
    }

    void dialogOverWindowKeepsOwnDisabledWidgets()
    {
        QMainWindow window;
        auto* central = new QWidget;
        window.setCentralWidget(central);
        auto* statusButton = new QPushButton("Off", &window);
        statusButton->setEnabled(false);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Twelve repeats make the message wrap over many lines inside a 420-wide card.
        const QString longMessage = QString("A long explanation that must wrap onto several lines. ").repeated(12);
        auto* modifier = lumaroConfirmationDialog(
            &window, true, "Discard changes?", longMessage, "Cancel", "Discard", [] {}, [] {});
        auto* dialog = modifier->dialog();
        QCOMPARE(dialog->geometry(), window.rect());
        // At 1000 wide the card is held at the 420 cap.
        QCOMPARE(dialog->cardRect().width(), 420.0);
        QVERIFY(dialog->cardRect().height() > 200); // grows instead of cutting the message
        // The window's central widget is disabled while the dialog itself stays enabled.
        QVERIFY(!central->isEnabled());
        QVERIFY(dialog->isEnabled());
        window.resize(300, 700);
        QCOMPARE(dialog->geometry(), window.rect());
        // The dialog follows the window's resize, and the card drops to the 300 floor.
        QCOMPARE(dialog->cardRect().width(), 300.0);
        // Applying with presented false dismisses the dialog. The central widget is enabled again,
        // while the status button, disabled before the dialog appeared, stays disabled.
        modifier->apply(false, "", "", "", "", {}, {});
        QVERIFY(central->isEnabled());
        QVERIFY(!statusButton->isEnabled());
    }
};

// Provides main, creating the QApplication that the shown widgets need.
QTEST_MAIN(TestKitToastDialog)
#include "tst_kitToastDialog.moc"
