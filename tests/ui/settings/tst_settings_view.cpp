/*
 * Drives a SettingsView inside a test host window with mouse, keyboard and accessibility queries,
 * and checks its footer and Escape handling, Tab order, language menu, AI provider rows with their
 * editor and delete sheets, and checkbox visuals. Before each test, init builds fresh state: a
 * temporary storage root, an in-memory defaults store, a local encrypted credential store, an HTTP
 * session, a provider settings store wired to those, a project store over them, and a loopback
 * HTTP server that providers point at. makeView then builds the host and the view on that state.
 * cleanup resets the host first, so the view and every sheet it owns are destroyed before the
 * stores and server they use. Helpers find row buttons by object names of the form "action:uuid"
 * and read the visible status line.
 */
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/Uuid.h"
#include "ui/AccessibilityAudit.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/settings/AIProviderSectionModel.h"
#include "ui/settings/AIProviderSettingsRow.h"
#include "ui/settings/AIProviderSheets.h"
#include "ui/settings/LanguagePopupMenu.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsEscapeKeyHandler.h"
#include "ui/settings/SettingsLanguageModel.h"
#include "ui/settings/SettingsView.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempStorageRoot.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <chrono>

using namespace lumaro;
using namespace lumaro::test;
using namespace std::chrono_literals;

namespace {

using Purpose = AIProviderPurpose;

// A window with the canvas colour that hosts the panel, as the settings window does.
class Host : public QWidget {
public:
    Host() { setPalette(LumaroStyle::palette(ColorScheme::light)); }

protected:
    // Looks up the colour scheme from this widget on every paint, so the background follows the
    // widget's current palette rather than the light one set in the constructor.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), LumaroStyle::canvas(LumaroStyle::colorScheme(this)));
    }
};

// Gathers the text of every QLabel below root at any depth (findChildren is recursive by default),
// so tests can check which titles and notices the panel shows.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo(root) counts a label as shown when nothing between it and root is hidden,
        // whether or not root's window is on screen; labels of collapsed or hidden parts are left
        // out.
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

} // namespace

// Each private slot is one test case; QTest calls init before and cleanup after every slot, and
// once per row for data-driven slots, so no state carries over between cases.
class TestSettingsView : public QObject {
    Q_OBJECT

    std::unique_ptr<TempStorageRoot> m_root;
    // Shared with the provider settings store and the view, so a value written here (such as the
    // app language) is what the view reads when it is built.
    std::shared_ptr<MemoryKeyValueStore> m_defaults;
    // Credential store that holds the providers' API keys; the tests read it back with loadSecret
    // to see what a save or a cancel left behind.
    std::shared_ptr<LocalEncryptedCredentialStore> m_keychain;
    std::unique_ptr<AIHttpSession> m_session;
    std::unique_ptr<AIProviderSettingsStore> m_providers;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<Host> m_host;
    // Owned by m_host through Qt parenting and not by this class; every test that resets m_host
    // sets this to nullptr straight after, so it never points at a deleted view.
    SettingsView* m_view = nullptr;
    // Counts calls of the close callback that makeView passes to the view; init sets it back to 0.
    int m_closes = 0;

    // withClose false passes an empty std::function, so the view has no host callback; headerTitle
    // true shows the large "Settings" title. A failing QVERIFY here only returns from this helper,
    // but QTest still records the failure.
    void makeView(bool withClose = true, bool headerTitle = false)
    {
        m_host = std::make_unique<Host>();
        auto* layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        std::function<void()> onClose;
        if (withClose)
            onClose = [this] { ++m_closes; };
        // The view is parented to the host, so destroying m_host destroys the view and every sheet
        // it opened.
        m_view = new SettingsView(m_store.get(), m_defaults, nullptr, onClose, headerTitle, m_host.get());
        layout->addWidget(m_view);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    // Adds a provider straight through the settings store, with its base URL on the loopback
    // server and the key "sk-stored" saved for it; returns the provider's id, which rowButton uses
    // to find that row's buttons.
    QUuid addProvider(Purpose purpose, const QString& name)
    {
        return m_providers->addProvider(name, m_server->baseUrl(), QStringLiteral("model-1"), purpose,
            QStringLiteral("alloy"), {}, QStringLiteral("sk-stored"), false);
    }
    // findChild searches recursively by object name and uses qobject_cast, so it returns nullptr
    // both for an unknown name and for a widget of another type.
    template <typename T = AIProviderActionIconButton> T* button(const QString& name) const
    {
        return m_view->findChild<T*>(name);
    }
    // Builds names such as "delete:" followed by the provider's uuid text, which tells apart the
    // same action in different rows.
    AIProviderActionIconButton* rowButton(const char* action, const QUuid& id) const
    {
        return button(QString::fromLatin1(action) + u':' + uuidText(id));
    }
    // Gives an empty string when the label is missing or hidden, so a test can tell "nothing
    // reported" from a message with QString::isEmpty.
    QString statusLine() const
    {
        const auto* label = m_view->findChild<QLabel*>(QStringLiteral("providerStatusLine"));
        return label && label->isVisibleTo(m_view) ? label->text() : QString();
    }
    // Polls until the view has an editor sheet that is also visible, giving up after
    // test::mustHappenWithin(); returns nullptr on timeout so callers can QVERIFY the result.
    AIProviderEditorSheet* waitForEditor()
    {
        if (!QTest::qWaitFor([this] { return m_view->editorSheet() && m_view->editorSheet()->isVisible(); },
                test::mustHappenWithin()))
            return nullptr;
        return m_view->editorSheet();
    }

private Q_SLOTS:
    // The order matters: the provider store needs the credential store and the session, and the
    // project store is handed the provider store and the same session as its services.
    void init()
    {
        m_root = std::make_unique<TempStorageRoot>();
        m_defaults = std::make_shared<MemoryKeyValueStore>();
        m_keychain = std::make_shared<LocalEncryptedCredentialStore>(m_root->root() + QStringLiteral("/Credentials"));
        m_session = std::make_unique<AIHttpSession>();
        m_session->setTransferTimeout(std::chrono::milliseconds(test::mustHappenWithin())); // answers come within it
        AIProviderSettingsOptions options;
        options.keychain = m_keychain;
        options.migratesLegacyDefaults = false;
        options.session = m_session.get();
        // Built on the same defaults store that makeView later gives the view, so providers added
        // here appear in the view's rows.
        m_providers = std::make_unique<AIProviderSettingsStore>(m_defaults, options);
        ProjectStore::Services services;
        services.aiProviderSettings = m_providers.get();
        services.httpSession = m_session.get();
        m_store = std::make_unique<ProjectStore>(ProjectStorage(m_root->root()), services);
        m_server = std::make_unique<LoopbackHttpServer>();
        // The server must be listening before any test reads baseUrl() for a provider, or the
        // stored URL would not reach it.
        QVERIFY(m_server->listen());
        m_closes = 0;
    }
    // Resetting in reverse order of dependence: the host (with the view and its sheets) first,
    // then the stores, the server and the session, and the temporary root last.
    void cleanup()
    {
        m_host.reset();
        m_view = nullptr;
        m_store.reset();
        m_providers.reset();
        m_server.reset();
        m_session.reset();
        m_root.reset();
    }

    // Each of five routes calls the close callback once and none closes the view for good: Cancel,
    // Done, Escape at the host, Return on the view and Control+Period take m_closes from 1 up to
    // 5.
    void cancelDoneAndEscapeClose()
    {
        makeView();
        QVERIFY(m_view->hasFooter());
        // The panel's size is fixed at 720 by 640 even inside a host with zero layout margins.
        QCOMPARE(m_view->size(), QSize(720, 640));
        QCOMPARE(m_view->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(m_view->doneButton()->text(), QStringLiteral("Done"));
        QTest::mouseClick(m_view->cancelButton(), Qt::LeftButton);
        QTest::mouseClick(m_view->doneButton(), Qt::LeftButton);
        QTest::keyClick(m_host.get(), Qt::Key_Escape);
        QCOMPARE(m_closes, 3);
        // Return sent to the view itself also counts as a close, separately from Escape at the
        // host.
        QTest::keyClick(m_view, Qt::Key_Return);
        QCOMPARE(m_closes, 4);
        QTest::keyClick(m_host.get(), Qt::Key_Period, Qt::ControlModifier); // the exit command
        QCOMPARE(m_closes, 5);
        // The column starts 28 below the top with the "General" section, without the large title.
        QVERIFY(!labelTexts(m_view).contains(QStringLiteral("Settings")));
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("General")));
    }

    // The panel opens on its first control, and Tab goes down the screen: the language, each
    // provider group's controls, then Cancel and Done (built first, they once came first).
    void opensOnItsFirstControlAndTabsDownTheScreen()
    {
        addProvider(Purpose::wordClips, QStringLiteral("Alpha"));
        addProvider(Purpose::textToSpeech, QStringLiteral("Voice"));
        makeView();
        // Tab order is only checked on an active window; an inactive one would leave focusWidget()
        // empty.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        QTRY_COMPARE(QApplication::focusWidget(), m_view->languageMenuButton());
        QWidget* column = m_view->scrollArea()->widget();
        // Gives each control's centre height in the scrolled column's coordinates; controls
        // outside the column, such as Cancel and Done in the footer, get 1 << 20 (1048576) so they
        // rank below everything in it.
        const auto depth = [&](QWidget* w) {
            return column->isAncestorOf(w) ? w->mapTo(column, w->rect().center()).y() : 1 << 20;
        };
        QList<QWidget*> stops { QApplication::focusWidget() };
        // At most 60 presses; the loop stops as soon as focus wraps back to the first stop, so
        // each control is listed once.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == stops.first())
                break;
            stops << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), m_view->languageMenuButton());
        QVERIFY(stops.size() > 4);
        QCOMPARE(stops.last(), static_cast<QWidget*>(m_view->doneButton()));
        QCOMPARE(stops[stops.size() - 2], static_cast<QWidget*>(m_view->cancelButton()));
        QVERIFY(stops.contains(button(QStringLiteral("add:wordClips"))));
        // Each stop may be at most 8 pixels higher than the one before, which allows controls on
        // one row with slightly different centres; a previous centre at 100 lets the next one sit
        // at 92 but not at 91.
        for (qsizetype i = 1; i < stops.size(); ++i)
            QVERIFY2(depth(stops[i]) >= depth(stops[i - 1]) - 8,
                qPrintable(stops[i - 1]->objectName() + QStringLiteral(" before ") + stops[i]->objectName()));
        // A provider added while the panel is open joins its group, not the end after Done.
        addProvider(Purpose::wordClips, QStringLiteral("Beta"));
        // Starting from Cancel, one Tab must land on Done; if the new Beta row's controls had
        // joined the chain after the footer, Tab from Cancel would reach them first.
        m_view->cancelButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_view->doneButton()));
    }

    // Snapshot mode: no close callback and the large title shown.
    void snapshotModeHasNoFooter()
    {
        makeView(false, true);
        QVERIFY(!m_view->hasFooter());
        QVERIFY(!m_view->cancelButton());
        // With no footer the scroll area takes the panel's whole 640-pixel height.
        QCOMPARE(m_view->scrollArea()->height(), 640);
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("Settings")));
        // Without a host callback, Escape closes the panel's own window.
        QTest::keyClick(m_host.get(), Qt::Key_Escape);
        // Polled, since the window may be hidden after the key event returns rather than during
        // it.
        QTRY_VERIFY(!m_host->isVisible());
    }

    // While a sheet is open Escape is the sheet's: the panel's Escape handler is switched off and
    // a host Escape closes nothing.
    void escapeBelongsToAnOpenSheet()
    {
        makeView();
        QTest::mouseClick(button(QStringLiteral("add:wordClips")), Qt::LeftButton);
        AIProviderEditorSheet* sheet = waitForEditor();
        QVERIFY(sheet);
        QVERIFY(!m_view->escapeHandler()->isEnabledForEscape());
        QTest::keyClick(m_host.get(), Qt::Key_Escape);
        QCOMPARE(m_closes, 0);
        // Escape in the sheet closes it and drops its draft, after which the handler is on again
        // and the next host Escape closes the panel once.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!m_view->editorSheet());
        QVERIFY(!m_view->providerSection().providerEditorDraft());
        QCOMPARE(m_closes, 0);
        QVERIFY(m_view->escapeHandler()->isEnabledForEscape());
        QTest::keyClick(m_host.get(), Qt::Key_Escape);
        QCOMPARE(m_closes, 1);

        // Escape typed in another window is never taken.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(m_closes, 1);
    }

    // Tests the handler alone on a plain host: it reacts only to Escape without modifiers and only
    // while enabled.
    void escapeHandlerGoesWithItsWidget()
    {
        Host window;
        int escapes = 0;
        auto* handler = new SettingsEscapeKeyHandler([&escapes] { ++escapes; }, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Neither a plain letter nor Shift+Escape counts, so escapes stays 0.
        QTest::keyClick(&window, Qt::Key_A);
        QTest::keyClick(&window, Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(escapes, 0);
        handler->setEnabledForEscape(false);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(escapes, 0);
        handler->setEnabledForEscape(true);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(escapes, 1);
        // Once the handler is deleted, Escape on the same window no longer reaches the callback.
        delete handler;
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(escapes, 1);
    }

    void languageMenuSwitchesEveryTextAtOnce()
    {
        // "system" is stored so the test can see that it shows as English and is replaced by the
        // chosen language.
        m_defaults->setValue(DefaultsKey::appLanguage, QStringLiteral("system"));
        makeView();
        auto* menuButton = qobject_cast<LanguageMenuButton*>(m_view->languageMenuButton());
        QVERIFY(menuButton);
        QCOMPARE(menuButton->text(), QStringLiteral("English"));
        int posts = 0;
        QObject context;
        // Counts language-change posts; the local context object ties the observer to this test's
        // scope.
        CommandCenter::defaultCenter().addObserver(
            CommandName::lumaroLanguageChanged, &context, [&posts](const CommandNotification&) { ++posts; });

        // Clicked at the capsule's centre because the button has space before the capsule that is
        // not part of it.
        QTest::mouseClick(menuButton, Qt::LeftButton, {}, menuButton->capsuleRect().center().toPoint());
        QVERIFY(menuButton->isMenuOpen());
        QTRY_VERIFY(m_view->languagePresenter()->menu() && m_view->languagePresenter()->menu()->isVisible());
        QMenu* menu = m_view->languagePresenter()->menu();
        const auto rows = menu->findChildren<LanguagePopupMenuItemView*>();
        // Three languages in this menu, with English first and Japanese third.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->title(), QStringLiteral("English"));
        QVERIFY(rows[0]->isSelected()); // a stored "system" marks English
        QVERIFY(!rows[2]->isSelected());
        QCOMPARE(rows[2]->title(), QStringLiteral("Japanese"));

        QTest::mouseClick(rows[2], Qt::LeftButton);
        // The stored value is polled because it may be written after the click event returns; it
        // ends up as "japanese", not the "system" stored before.
        QTRY_COMPARE(m_defaults->string(DefaultsKey::appLanguage), std::optional(QStringLiteral("japanese")));
        QCOMPARE(posts, 1);
        // Section titles and footer buttons all change with the one click, without reopening the
        // panel.
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("一般")));
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("AI プロバイダ")));
        QCOMPARE(m_view->doneButton()->text(), QStringLiteral("完了"));
        // Fetched again rather than reusing menuButton, since the language change rebuilds the
        // column and its controls.
        auto* again = qobject_cast<LanguageMenuButton*>(m_view->languageMenuButton());
        QCOMPARE(again->text(), QStringLiteral("日本語"));
        QVERIFY(!again->isMenuOpen());

        // Choosing the language already chosen stores it again and posts nothing.
        QTest::mouseClick(again, Qt::LeftButton, {}, again->capsuleRect().center().toPoint());
        QTRY_VERIFY(m_view->languagePresenter()->menu() && m_view->languagePresenter()->menu()->isVisible());
        const auto japaneseRows = m_view->languagePresenter()->menu()->findChildren<LanguagePopupMenuItemView*>();
        // The menu's own row titles are in the new language too: English shows as its Japanese
        // name.
        QCOMPARE(japaneseRows[0]->title(), QStringLiteral("英語"));
        QVERIFY(japaneseRows[2]->isSelected());
        QTest::mouseClick(japaneseRows[2], Qt::LeftButton);
        QTest::qWait(200); // generous: time for a post, which must not come
        QCOMPARE(posts, 1);

        // Closing the panel with its menu open.
        QTest::mouseClick(again, Qt::LeftButton, {}, again->capsuleRect().center().toPoint());
        QTRY_VERIFY(m_view->languagePresenter()->menu() && m_view->languagePresenter()->menu()->isVisible());
        // Destroying the host while the popup is open must not post a language change.
        m_host.reset();
        m_view = nullptr;
        QTest::qWait(200); // generous: time for a post, which must not come
        QCOMPARE(posts, 1);
    }

    // Opened by keys, the popup starts on the current language, which a screen reader hears checked.
    void languageMenuOpensOnTheCurrentLanguage_data()
    {
        // stored is the raw value put in the defaults store; current is the language the menu
        // should start on and the value stored after Return.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("current");
        QTest::newRow("chinese") << "chineseSimplified" << "chineseSimplified";
        QTest::newRow("system") << "system" << "english";
        QTest::newRow("unknown value reads as English") << "klingon" << "english";
    }
    void languageMenuOpensOnTheCurrentLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, current);
        m_defaults->setValue(DefaultsKey::appLanguage, stored);
        makeView();
        auto* menuButton = qobject_cast<LanguageMenuButton*>(m_view->languageMenuButton());
        menuButton->setFocus();
        // Space opens the popup from the keyboard, the path this test checks, as opposed to a
        // mouse click.
        QTest::keyClick(menuButton, Qt::Key_Space);
        QTRY_VERIFY(m_view->languagePresenter()->menu() && m_view->languagePresenter()->menu()->isVisible());
        QMenu* menu = m_view->languagePresenter()->menu();
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->data().toString(), current);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(tree);
        int checked = 0;
        // Exactly one accessible item may report checked, and its name must match the row the keys
        // are on.
        for (int i = 0; i < tree->childCount(); ++i) {
            const QAccessibleInterface* item = tree->child(i);
            if (item->state().checked) {
                ++checked;
                QCOMPARE(item->text(QAccessible::Name), menu->activeAction()->text());
            }
        }
        QCOMPARE(checked, 1);
        // The row the keys are on is the one drawn highlighted, and only that one.
        const auto highlighted = [menu] {
            QStringList rows;
            for (QAction* action : menu->actions()) {
                auto* row = qobject_cast<LanguagePopupMenuItemView*>(
                    qobject_cast<QWidgetAction*>(action)->defaultWidget());
                if (row->isHovered())
                    rows << action->data().toString();
            }
            return rows;
        };
        QCOMPARE(highlighted(), QStringList { current });
        // Down moves to a different row and the highlight moves with it, so there is never one
        // highlight for the keys and another for the drawing.
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(highlighted(), QStringList { menu->activeAction()->data().toString() });
        QVERIFY(menu->activeAction()->data().toString() != current);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(highlighted(), QStringList { current });
        // Return takes the item the menu is on.
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(m_defaults->string(DefaultsKey::appLanguage), std::optional(current));
    }

    void languageCapsuleHover()
    {
        makeView();
        auto* capsule = qobject_cast<LanguageMenuButton*>(m_view->languageMenuButton());
        // The capsule's rest fill is the light section background, the host being light.
        const QColor rest = SettingsLayout::lightSectionBackground();
        QCOMPARE(capsule->capsuleFill(), rest);
        const QPointF inside = capsule->capsuleRect().center();
        // An old position of (-1, -1) marks a hover that enters from outside the widget.
        QHoverEvent enter(QEvent::HoverEnter, inside, capsule->mapToGlobal(inside), QPointF(-1, -1));
        QApplication::sendEvent(capsule, &enter);
        QCOMPARE(capsule->capsuleFill(), SettingsLayout::languageMenuHoverBackground(ColorScheme::light));
        // With the menu open the hover fill is dropped even though the pointer is still on the
        // capsule.
        capsule->setMenuOpen(true); // an open popup keeps the normal fill under the pointer
        QCOMPARE(capsule->capsuleFill(), rest);
        capsule->setMenuOpen(false);
        // The 22 pixels before the capsule are no part of it.
        QHoverEvent move(QEvent::HoverMove, QPointF(5, 5), capsule->mapToGlobal(QPointF(5, 5)), inside);
        QApplication::sendEvent(capsule, &move);
        QCOMPARE(capsule->capsuleFill(), rest);
    }

    // A presenter opens its menu only when presentationID changes to a new non-zero value, and
    // tells onDismiss once each time the menu closes.
    void presenterOpensOncePerPresentation()
    {
        makeView();
        LanguagePopupMenuPresenter presenter(m_host.get());
        // The presenter's 168-pixel width is the smallest width the menu may have.
        presenter.setGeometry(0, 0, 168, 28);
        int dismissals = 0;
        LanguagePopupMenuPresenter::Config config;
        config.options = allCases<LumaroLanguage>();
        config.selectedValue = QStringLiteral("klingon");
        // 300 extra characters per title make every name far wider than 168 pixels, forcing the
        // menu to widen.
        config.titleForLanguage = [](LumaroLanguage l) -> QString { return rawValue(l) + QString(300, u'x'); };
        config.onDismiss = [&dismissals] { ++dismissals; };
        presenter.update(config); // id 0 never opens
        QTest::qWait(200); // generous: time for the menu to open, which it must not
        QVERIFY(!presenter.menu());

        config.presentationID = 1;
        presenter.update(config);
        // A new id opens the menu once; the menu appears after update returns, hence the poll.
        QTRY_VERIFY(presenter.menu() && presenter.menu()->isVisible());
        const auto rows = presenter.menu()->findChildren<LanguagePopupMenuItemView*>();
        for (const auto* row : rows)
            QVERIFY(!row->isSelected()); // an unknown stored text marks no row
        // The menu is 168 wide at least; longer names widen every row so that each shows whole.
        for (const auto* row : rows) {
            QCOMPARE(row->width(), rows[0]->width());
            QVERIFY(row->titleRect().width() >= QFontMetricsF(LumaroStyle::font(TextStyle::body))
                                                   .horizontalAdvance(row->title()));
        }
        // The padded titles push the common row width past the anchor's 168 pixels.
        QVERIFY(rows[0]->width() > 168);
        presenter.menu()->close();
        // Closing the menu counts one dismissal and clears menu(), so the next new id can open a
        // fresh one.
        QTRY_COMPARE(dismissals, 1);
        QTRY_VERIFY(!presenter.menu());

        presenter.update(config); // the same id again: nothing
        QTest::qWait(200); // as above
        QVERIFY(!presenter.menu());
        config.presentationID = 2;
        presenter.update(config);
        QTRY_VERIFY(presenter.menu());

        // The items' own action (keyboard choice) reads the raw value they carry.
        QList<LumaroLanguage> picked;
        config.onSelect = [&picked](LumaroLanguage l) { picked << l; };
        presenter.update(config);
        QAction item;
        item.setData(QStringLiteral("japanese"));
        presenter.selectLanguage(&item);
        item.setData(QStringLiteral("klingon"));
        presenter.selectLanguage(&item);
        item.setData(3);
        presenter.selectLanguage(&item);
        QCOMPARE(picked, QList<LumaroLanguage> { LumaroLanguage::japanese });

        // No window for the anchor: nothing opens, and the menu counts as closed.
        LanguagePopupMenuPresenter unshown;
        const int before = dismissals;
        unshown.update(config);
        QTRY_COMPARE(dismissals, before + 1);
        QVERIFY(!unshown.menu());

        // A press that leaves the row chooses nothing and drops the pressed look.
        int chosen = 0;
        // A row built as selected, with a width of 168 and a callback that counts choices.
        LanguagePopupMenuItemView row(
            QStringLiteral("English"), true, [&chosen] { ++chosen; }, 168);
        QTest::mousePress(&row, Qt::LeftButton);
        QVERIFY(row.isPressed());
        // While pressed, the row uses the accent at 0.86 opacity and a white checkmark.
        QCOMPARE(row.highlightColor(), LumaroStyle::withOpacity(LumaroStyle::accent(), 0.86));
        QCOMPARE(row.checkmarkColor(), QColor(Qt::white));
        // Releasing at x 300, beyond the 168-pixel row, counts as leaving the row: no choice, and
        // the checkmark goes back to the accent colour.
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(chosen, 0);
        QVERIFY(!row.isPressed());
        QCOMPARE(row.checkmarkColor(), LumaroStyle::accent());
    }

    // Walks the full add path for a speech provider and then an edit that is cancelled.
    void addingAndEditingASpeechProvider()
    {
        makeView();
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("No text-to-speech provider configured.")));
        QTest::mouseClick(button(QStringLiteral("add:textToSpeech")), Qt::LeftButton);
        AIProviderEditorSheet* sheet = waitForEditor();
        QVERIFY(sheet);
        // Window-modal: the sheet blocks the settings window but not the rest of the app.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Add Text-to-speech Provider"));
        QVERIFY(sheet->voiceField()->text().isEmpty());
        QVERIFY(!sheet->ttsToggle(TextToSpeechLanguage::english)->isChecked());
        // The default switch starts on when the group has no provider yet.
        QVERIFY(sheet->defaultToggle()->isChecked());
        QCOMPARE(sheet->apiKeyField()->echoMode(), QLineEdit::Password);
        QVERIFY(!sheet->saveButton()->isEnabled());

        // Spaces around the name are typed on purpose; the stored name is "Speech", trimmed.
        QTest::keyClicks(sheet->nameField(), QStringLiteral("  Speech  "));
        QTest::keyClicks(sheet->baseURLField(), m_server->baseUrl());
        QTest::keyClicks(sheet->modelField(), QStringLiteral("tts-1"));
        QTest::keyClicks(sheet->apiKeyField(), QStringLiteral("sk-typed"));
        QVERIFY(!sheet->saveButton()->isEnabled()); // a speech provider needs a voice
        QTest::keyClick(sheet->voiceField(), Qt::Key_Return); // Return with Save disabled does nothing
        QVERIFY(sheet->isVisible());
        QTest::keyClicks(sheet->voiceField(), QStringLiteral("alloy"));
        QVERIFY(sheet->saveButton()->isEnabled());
        // Japanese is switched on before English, but the draft lists English first, so its order
        // does not follow the clicks.
        QTest::mouseClick(sheet->ttsToggle(TextToSpeechLanguage::japanese), Qt::LeftButton);
        QTest::mouseClick(sheet->ttsToggle(TextToSpeechLanguage::english), Qt::LeftButton);
        QCOMPARE(sheet->draft().ttsLanguages,
            (QList<TextToSpeechLanguage> { TextToSpeechLanguage::english, TextToSpeechLanguage::japanese }));
        // Save is the default action, also from a focused switch (which Return leaves as it is).
        sheet->ttsToggle(TextToSpeechLanguage::english)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->ttsToggle(TextToSpeechLanguage::english), Qt::Key_Return);
        QTRY_VERIFY(!m_view->editorSheet());

        // The typed key reaches the credential store under the provider's keychain id, not the
        // defaults store.
        const auto stored = m_providers->providers(Purpose::textToSpeech);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].name, QStringLiteral("Speech"));
        QCOMPARE(m_keychain->loadSecret(stored[0].apiKeyKeychainID), std::optional(QStringLiteral("sk-typed")));
        QCOMPARE(statusLine(), QStringLiteral("Speech added."));
        const auto* row = m_view->findChild<AIProviderSettingsRow*>();
        QVERIFY(row);
        // The badge joins default, the purpose and each speech language with " - ".
        QCOMPARE(row->badgeLabel()->fullText(), QStringLiteral("default - Text-to-speech - English - Japanese"));
        // The default provider's make-default button is disabled and shows the filled checkmark
        // icon.
        QVERIFY(!row->makeDefaultButton()->isEnabled());
        QCOMPARE(row->makeDefaultButton()->systemImage(), QStringLiteral("checkmark.circle.fill"));

        // Editing: the key field starts empty, Save is allowed without a key, and whatever is typed
        // in the key field is gone once the sheet closes.
        QTest::mouseClick(rowButton("edit", stored[0].id), Qt::LeftButton);
        sheet = waitForEditor();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Edit Text-to-speech Provider"));
        // An existing key is never shown in the edit sheet; the field starts empty and an empty
        // field keeps the stored key.
        QVERIFY(sheet->apiKeyField()->text().isEmpty());
        QCOMPARE(sheet->apiKeyField()->placeholderText(), QStringLiteral("New API key (leave blank to keep current)"));
        QVERIFY(sheet->saveButton()->isEnabled());
        QTest::keyClicks(sheet->apiKeyField(), QStringLiteral("sk-half-typed"));
        // QPointer because Cancel may delete the sheet along with its field; the check then passes
        // whether the field is gone or cleared.
        QPointer<QLineEdit> keyField = sheet->apiKeyField();
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!keyField || keyField->text().isEmpty());
        QTRY_VERIFY(!m_view->editorSheet());
        // The cancelled edit leaves the stored key "sk-typed" unchanged.
        QCOMPARE(m_keychain->loadSecret(stored[0].apiKeyKeychainID), std::optional(QStringLiteral("sk-typed")));
        QCOMPARE(statusLine(), QStringLiteral("Speech added.")); // a closed sheet leaves the status line
    }

    // The keyboard is never left nowhere: after the provider sheet closes (the rows it came from
    // rebuilt) and after a language change (the whole column rebuilt), the same control has the
    // focus again, with its ring.
    void focusComesBackAfterASheetAndALanguageChange()
    {
        makeView();
        // Focus, and whether a focus ring is drawn, only show up in the active window.
        QApplication::setActiveWindow(m_host.get());
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        auto* add = button(QStringLiteral("add:wordClips"));
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Space);
        AIProviderEditorSheet* sheet = waitForEditor();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Words"));
        QTest::keyClicks(sheet->baseURLField(), m_server->baseUrl());
        QTest::keyClicks(sheet->modelField(), QStringLiteral("gpt-4o-mini"));
        QTest::keyClicks(sheet->apiKeyField(), QStringLiteral("sk-typed"));
        // Return in the model field saves, since the fields are all filled.
        QTest::keyClick(sheet->modelField(), Qt::Key_Return);
        QTRY_VERIFY(!m_view->editorSheet());
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("add:wordClips"));
        // Same object name but a different widget: the row rebuild after the save replaced the
        // button, and focus moved to its successor.
        QVERIFY(QApplication::focusWidget() != add); // a new button of the rebuilt rows
        QVERIFY(static_cast<LumaroKitButton*>(QApplication::focusWidget())->showsFocusRing());

        m_view->languageMenuButton()->setFocus(Qt::TabFocusReason);
        // Choosing through the model, not the menu, so the rebuild happens while the language
        // button has keyboard focus.
        m_view->languageModel().choose(LumaroLanguage::japanese);
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget(), m_view->languageMenuButton());
    }

    // The settings and the provider sheet name every control in each interface language; the
    // sheet's labels name their fields.
    void everyControlIsNamed_data()
    {
        // One row per interface language, each setting the language column that the test fetches.
        a11ytest::addLanguageRows();
    }
    void everyControlIsNamed()
    {
        QFETCH(LumaroLanguage, language);
        // The language is stored before makeView so the panel is built in it from the start.
        m_defaults->setValue(DefaultsKey::appLanguage, rawValue(language));
        addProvider(Purpose::wordClips, QStringLiteral("Words"));
        makeView();
        // Each audit gives a list of the offending controls, so an empty list means no finding.
        QCOMPARE(a11ytest::unnamedControls(m_host.get()), QStringList());
        QCOMPARE(a11ytest::invisibleTabStops(m_host.get()), QStringList());
        QCOMPARE(a11ytest::labelsWrappedWithoutTheKit(m_host.get()), QStringList());
        QTest::mouseClick(button(QStringLiteral("add:textToSpeech")), Qt::LeftButton);
        AIProviderEditorSheet* sheet = waitForEditor();
        QVERIFY(sheet);
        QCOMPARE(a11ytest::unnamedControls(sheet), QStringList());
        QCOMPARE(a11ytest::labelsWrappedWithoutTheKit(sheet), QStringList());
        // The sheet's labels must give their fields these accessible names, compared with the
        // localized text for this language.
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet->baseURLField())->text(QAccessible::Name),
            localized(language, "Base URL"));
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet->apiKeyField())->text(QAccessible::Name),
            localized(language, "API key"));
        // Closes the sheet so cleanup doesn't find a modal sheet still open.
        sheet->reject();
    }

    // Every provider row has the same buttons: each is named with its provider as well, so a
    // screen reader tells which provider it tests, edits or deletes.
    void providerButtonsNameTheirProvider_data() { a11ytest::addLanguageRows(); }
    void providerButtonsNameTheirProvider()
    {
        QFETCH(LumaroLanguage, language);
        m_defaults->setValue(DefaultsKey::appLanguage, rawValue(language));
        addProvider(Purpose::wordClips, QStringLiteral("Alpha"));
        addProvider(Purpose::wordClips, QStringLiteral("Beta"));
        makeView();
        const auto rows = m_view->findChildren<AIProviderSettingsRow*>();
        QCOMPARE(rows.size(), 2);
        // The rows are told apart by the first stored provider's uuid inside the test button's
        // object name.
        const QString alpha = uuidText(m_providers->providers(Purpose::wordClips).first().id);
        QStringList names;
        for (AIProviderSettingsRow* row : rows) {
            const QString provider
                = row->testButton()->objectName().contains(alpha) ? QStringLiteral("Alpha") : QStringLiteral("Beta");
            for (auto* button : row->findChildren<AIProviderActionIconButton*>()) {
                const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                QVERIFY2(name.contains(button->title()) && name.contains(provider), qPrintable(name));
                names << name;
            }
        }
        // Two rows of four buttons give eight names, and the set check makes each one distinct.
        QCOMPARE(names.size(), 8);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }

    // A rejected save keeps the sheet and what was typed, shows the error both in the sheet and in
    // the status line, and stores nothing.
    void aFailedSaveKeepsTheSheetOpen()
    {
        makeView();
        QTest::mouseClick(button(QStringLiteral("add:wordClips")), Qt::LeftButton);
        AIProviderEditorSheet* sheet = waitForEditor();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->nameField(), QStringLiteral(" Words "));
        // A base URL with the ftp scheme is the input this test expects the save to reject.
        QTest::keyClicks(sheet->baseURLField(), QStringLiteral(" ftp://files.example "));
        QTest::keyClicks(sheet->modelField(), QStringLiteral("gpt"));
        QTest::keyClicks(sheet->apiKeyField(), QStringLiteral("sk-1"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->errorLabel()->isVisible());
        QVERIFY(sheet->errorLabel()->text().startsWith(QStringLiteral("Couldn’t complete this action. ")));
        QCOMPARE(statusLine(), sheet->errorLabel()->text());
        // The fields come back trimmed even though the save failed.
        QCOMPARE(sheet->baseURLField()->text(), QStringLiteral("ftp://files.example"));
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Words"));
        QVERIFY(m_providers->providers().isEmpty());

        // Swapping in the loopback URL with the rest unchanged is enough for the same sheet to
        // save.
        sheet->baseURLField()->clear();
        QTest::keyClicks(sheet->baseURLField(), m_server->baseUrl());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_view->editorSheet());
        QCOMPARE(statusLine(), QStringLiteral("Words added."));
    }

    void deletingAsksFirst()
    {
        const QUuid id = addProvider(Purpose::wordClips, QStringLiteral("Doomed"));
        makeView();
        QTest::mouseClick(rowButton("delete", id), Qt::LeftButton);
        QTRY_VERIFY(m_view->deleteSheet() && m_view->deleteSheet()->isVisible());
        QCOMPARE(m_view->deleteSheet()->messageLabel()->text(),
            QStringLiteral("Delete Doomed? This removes this API provider and its saved API key from this device."));
        // Escape on the confirmation cancels it: the provider stays and no status is shown.
        QTest::keyClick(m_view->deleteSheet(), Qt::Key_Escape);
        QTRY_VERIFY(!m_view->deleteSheet());
        QVERIFY(m_providers->provider(id));
        QVERIFY(statusLine().isEmpty());

        QTest::mouseClick(rowButton("delete", id), Qt::LeftButton);
        QTRY_VERIFY(m_view->deleteSheet() && m_view->deleteSheet()->isVisible());
        QTest::mouseClick(m_view->deleteSheet()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_view->deleteSheet());
        QVERIFY(!m_providers->provider(id));
        QCOMPARE(statusLine(), QStringLiteral("Doomed deleted."));
        // With its only provider gone, the group shows its empty notice again.
        QVERIFY(labelTexts(m_view).contains(QStringLiteral("No vocabulary analysis provider configured.")));
    }

    void fiveSpeechProvidersAreTheLimit()
    {
        // Five speech providers fill the group up to its limit.
        for (int i = 0; i < 5; ++i)
            addProvider(Purpose::textToSpeech, QStringLiteral("TTS %1").arg(i));
        makeView();
        auto* add = button(QStringLiteral("add:textToSpeech"));
        // The add button is disabled and its title becomes the limit notice; the other group's add
        // button is unaffected.
        QVERIFY(!add->isEnabled());
        QCOMPARE(add->title(), QStringLiteral("Up to 5 TTS providers can be configured."));
        QVERIFY(m_view->findChild<QLabel*>(QStringLiteral("limitNotice")));
        QVERIFY(button(QStringLiteral("add:wordClips"))->isEnabled());
        QCOMPARE(m_view->findChildren<AIProviderSettingsRow*>().size(), 5);
    }

    void connectionTestFromTheRow()
    {
        const QUuid id = addProvider(Purpose::wordClips, QStringLiteral("Words"));
        makeView();
        // The 300 ms delay keeps the answer back long enough to see the testing state: the status
        // text, the spinner and the disabled test button.
        m_server->setFallback(
            CannedResponse::json(200, R"({"choices":[{"message":{"content":"OK"}}]})").withDelay(300));
        QTest::mouseClick(rowButton("test", id), Qt::LeftButton);
        QCOMPARE(statusLine(), QStringLiteral("Testing Words…"));
        auto* row = m_view->findChild<AIProviderSettingsRow*>();
        QVERIFY(row->spinner());
        QVERIFY(!row->testButton()->isEnabled());
        QTRY_COMPARE(statusLine(), QStringLiteral("Words connected successfully."));
        QVERIFY(!m_view->findChild<AIProviderSettingsRow*>()->spinner());
        // The request carries the key saved by addProvider as a bearer token, read from the
        // credential store.
        QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer sk-stored"));
    }

    void closingThePanelWhileATestRuns()
    {
        // Only the cancellation can end the request within the wait below.
        m_session->setTransferTimeout(std::chrono::minutes(5));
        const QUuid id = addProvider(Purpose::wordClips, QStringLiteral("Words"));
        makeView();
        // The server holds the connection open without answering, so the request stays in flight.
        m_server->setFallback(CannedResponse::neverAnswer());
        QTest::mouseClick(rowButton("test", id), Qt::LeftButton);
        QVERIFY(m_server->waitForRequests(1));
        QCOMPARE(m_server->openConnections(), 1);
        m_host.reset();
        m_view = nullptr;
        // The request is cancelled: the client closes its connection, and nothing is asked again.
        QTRY_COMPARE(m_server->openConnections(), 0);
        QTest::qWait(300); // generous: time for another request, which must not come
        // Exactly the one request: nothing retried or re-sent after the close.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void closingThePanelWithASheetOpen()
    {
        const QUuid id = addProvider(Purpose::wordClips, QStringLiteral("Words"));
        makeView();
        QTest::mouseClick(rowButton("edit", id), Qt::LeftButton);
        // QPointer so the test can see the sheet deleted along with the host.
        QPointer<AIProviderEditorSheet> sheet = waitForEditor();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->apiKeyField(), QStringLiteral("sk-typed"));
        m_host.reset();
        m_view = nullptr;
        QVERIFY(!sheet);
        QTest::qWait(200); // generous: time for a save or a deletion, which must not come
        // Closing with typed but unsaved edits neither saves them nor deletes the provider.
        QVERIFY(m_providers->provider(id)); // nothing saved, nothing deleted

        // Same check for an open delete confirmation: closing the panel must not carry out the
        // deletion.
        makeView();
        QTest::mouseClick(rowButton("delete", id), Qt::LeftButton);
        QTRY_VERIFY(m_view->deleteSheet() && m_view->deleteSheet()->isVisible());
        m_host.reset();
        m_view = nullptr;
        QTest::qWait(200); // as above
        QVERIFY(m_providers->provider(id));
    }

    void checkboxStates_data()
    {
        // Each row gives the inputs on, enabled and hovered and the expected fill, border width
        // and whether a glow shows.
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<double>("border");
        QTest::addColumn<bool>("glows");
        const QColor accent = LumaroStyle::accent();
        const ColorScheme light = ColorScheme::light;
        QTest::newRow("on") << true << true << false << accent << 1.0 << false;
        // Disabled wins over hover: an on, disabled, hovered box looks like an on box at rest.
        QTest::newRow("on, disabled, hovered") << true << false << true << accent << 1.0 << false;
        // Hover on an enabled box thickens the border from 1.0 to 1.5 and adds a glow.
        QTest::newRow("on, hovered") << true << true << true << LumaroStyle::withOpacity(accent, 0.94) << 1.5 << true;
        QTest::newRow("off, hovered") << false << true << true
                                      << LumaroStyle::withOpacity(LumaroStyle::selectedRow(light), 0.34) << 1.5 << true;
        QTest::newRow("off, disabled") << false << false << false
                                       << LumaroStyle::withOpacity(LumaroStyle::secondaryText(light), 0.14) << 1.0
                                       << false;
    }
    void checkboxStates()
    {
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(QColor, fill);
        QFETCH(double, border);
        QFETCH(bool, glows);
        const CheckboxVisual v = checkboxVisual(on, enabled, hovered, ColorScheme::light);
        QCOMPARE(v.fill, fill);
        QCOMPARE(v.borderWidth, border);
        QCOMPARE(v.glow.alpha() > 0, glows);
        // The checkmark shows exactly when the box is on, whatever the other inputs.
        QCOMPARE(v.showsCheckmark, on);
    }

    void aDisabledCheckboxIgnoresClicksAndDropsItsHover()
    {
        Host host;
        auto* toggle = new LumaroCheckboxToggle(QStringLiteral("English"), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Entering at (4, 4) puts the pointer on the box.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), toggle->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(toggle, &enter);
        QVERIFY(toggle->isHovered());
        // Hover eases in over time, so the test polls until the progress reaches 1.0.
        QTRY_COMPARE(toggle->hoverProgress(), 1.0); // eased in
        toggle->setEnabled(false);
        QVERIFY(!toggle->isHovered());
        // Disabling clears the hover state and its progress at once, without easing out.
        QCOMPARE(toggle->hoverProgress(), 0.0); // and gone at once when disabled
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isChecked());
        toggle->setEnabled(true);
        // Clicked 2 pixels from the right edge, on the label rather than the box.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 2, toggle->height() / 2));
        QVERIFY(toggle->isChecked()); // the label answers clicks too
    }

    // Not a check: writes the panel and its sheets to PNG files for a look.
    void grabForALook()
    {
        // Skipped unless the variable names a folder to write into.
        const QByteArray folder = qgetenv("LUMARO_SETTINGS_GRAB");
        if (folder.isEmpty())
            QSKIP("set LUMARO_SETTINGS_GRAB to a folder to write the pictures");
        const QUuid words = addProvider(Purpose::wordClips, QStringLiteral("OpenAI"));
        m_providers->addProvider(QStringLiteral("Qwen TTS"), QStringLiteral("https://dashscope.aliyuncs.com/api/v1"),
            QStringLiteral("qwen3-tts-flash"), Purpose::textToSpeech, QString(), { TextToSpeechLanguage::chinese },
            QStringLiteral("sk"), true);
        makeView();
        // Makes the word-clips provider the default so the pictures show a default badge.
        m_view->providerSection().makeDefault(*m_providers->provider(words), Purpose::wordClips);
        m_view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/settings-en.png"));
        QTest::mouseClick(button(QStringLiteral("add:textToSpeech")), Qt::LeftButton);
        waitForEditor()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/editor-en.png"));
        m_view->editorSheet()->reject();
        QTRY_VERIFY(!m_view->editorSheet());
        QTest::mouseClick(rowButton("delete", words), Qt::LeftButton);
        QTRY_VERIFY(m_view->deleteSheet() && m_view->deleteSheet()->isVisible());
        m_view->deleteSheet()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/delete-en.png"));
        m_view->deleteSheet()->reject();
        QTRY_VERIFY(!m_view->deleteSheet());
        // Switching language rebuilds the panel before the Japanese pictures are taken.
        m_view->languageModel().choose(LumaroLanguage::japanese);
        m_view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/settings-ja.png"));
        QTest::mouseClick(rowButton("edit", words), Qt::LeftButton);
        waitForEditor()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/editor-ja.png"));
        m_view->editorSheet()->reject();
        QTRY_VERIFY(!m_view->editorSheet());
        // Both the host and the view get the dark palette, since the view may not take its colours
        // from the host.
        m_host->setPalette(LumaroStyle::palette(ColorScheme::dark));
        m_view->setPalette(LumaroStyle::palette(ColorScheme::dark));
        QTest::qWait(20); // pictures for a person to look at: no check depends on this
        m_host->grab().save(QString::fromUtf8(folder) + QStringLiteral("/settings-dark.png"));
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settings_view.moc"
