/*
 * Turns a fixed list of English menu commands into a localized Qt menu bar for one window. build()
 * empties the bar, collects the key sequences the window already answers, then walks sections().
 * Each menu and item title is localized and given an access key by withMnemonics(), and each
 * shortcut is attached only if nothing earlier has claimed it. The full-screen item gets a
 * FullScreenItemTitle helper that renames it when the window's state changes. The Window menu
 * rebuilds its list of open windows from the openWindows callback each time it opens.
 */
#include "app/MainMenu.h"

#include "ui/l10n/LumaroLocalization.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QWidget>

namespace lumaro::MainMenu {

QList<MainMenuSection> sections(const MainMenuActions& a)
{
    // A default item has an empty title, so isSeparator() is true for it.
    const MainMenuItem separator;
    using K = QKeySequence;
    // The project and clip commands flagged with `main` are built but disabled in a caption
    // editor's menu (for example "Edit Project..." there), while shared commands stay enabled.
    const bool main = !a.forCaptionEditor;
    return {
        { QStringLiteral("Lumaro"),
            { { QStringLiteral("About Lumaro"), {}, a.about },
                { QStringLiteral("Check for Updates..."), {}, a.checkForUpdates, a.hasUpdater }, separator,
                { QStringLiteral("Settings..."), K(Qt::CTRL | Qt::Key_Comma), a.openSettings }, separator,
                { QStringLiteral("Hide Lumaro"), K(Qt::CTRL | Qt::Key_H), a.hideApplication },
                { QStringLiteral("Show All"), {}, a.showAll }, separator,
                { QStringLiteral("Quit Lumaro"), K(Qt::CTRL | Qt::Key_Q), a.quit } } },
        { QStringLiteral("File"),
            { { QStringLiteral("New Project"), K(Qt::CTRL | Qt::Key_N), a.newProject },
                { QStringLiteral("Import Media..."), K(Qt::CTRL | Qt::Key_I), a.importMedia },
                { QStringLiteral("Import Subtitles..."), K(Qt::CTRL | Qt::ALT | Qt::Key_I), a.importCaptions },
                separator, { QStringLiteral("Close Window"), K(Qt::CTRL | Qt::Key_W), a.closeWindow } } },
        { QStringLiteral("Edit"),
            { { QStringLiteral("Undo"), K(Qt::CTRL | Qt::Key_Z), a.undo },
                { QStringLiteral("Redo"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), a.redo }, separator,
                { QStringLiteral("Cut"), K(Qt::CTRL | Qt::Key_X), a.cut },
                { QStringLiteral("Copy"), K(Qt::CTRL | Qt::Key_C), a.copy },
                { QStringLiteral("Paste"), K(Qt::CTRL | Qt::Key_V), a.paste },
                { QStringLiteral("Delete"), {}, a.deleteSelection },
                { QStringLiteral("Select All"), K(Qt::CTRL | Qt::Key_A), a.selectAll } } },
        { QStringLiteral("View"),
            { { QStringLiteral("Enter Full Screen"), K(Qt::CTRL | Qt::META | Qt::Key_F), a.toggleFullScreen } } },
        { QStringLiteral("Project"),
            { { QStringLiteral("Edit Project..."), K(Qt::CTRL | Qt::Key_E), a.editProject, main },
                { QStringLiteral("Caption Editor..."), K(Qt::CTRL | Qt::ALT | Qt::Key_E), a.openCaptionEditor },
                separator, { QStringLiteral("Add Clip"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_N), a.addClip, main },
                separator, { QStringLiteral("Mark Difficult"), K(Qt::Key_D), a.markDifficult, main },
                { QStringLiteral("Mark Learned"), K(Qt::Key_M), a.markLearned, main },
                { QStringLiteral("Toggle Auto Repeat"), {}, a.toggleAutoRepeat, main } } },
        { QStringLiteral("Playback"),
            { { QStringLiteral("Play/Pause"), {}, a.playPause }, separator,
                { QStringLiteral("Previous Clip"), {}, a.previousClip },
                { QStringLiteral("Next Clip"), {}, a.nextClip },
                { QStringLiteral("Replay Clip"), K(Qt::CTRL | Qt::Key_R), a.replayClip, main } } },
        { QStringLiteral("Window"),
            { { QStringLiteral("Minimize"), K(Qt::CTRL | Qt::Key_M), a.minimize },
                { QStringLiteral("Zoom"), {}, a.zoom }, separator,
                { QStringLiteral("Bring All to Front"), {}, a.bringAllToFront } } },
    };
}

QString fullScreenItemTitle(bool isFullScreen)
{
    return isFullScreen ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen");
}

// Declared ahead because FullScreenItemTitle below calls it before its definition.
static QStringList withMnemonics(const QStringList& englishTitles, const QStringList& shownTitles);

namespace {

// Keeps the full-screen item's title in step with its window's state, with its access key (the
// item is alone in its menu).
class FullScreenItemTitle : public QObject {
public:
    // Parented to the action, so the helper is destroyed along with the menu item.
    FullScreenItemTitle(QAction* item, QWidget* window, LumaroLanguage language)
        : QObject(item)
        , m_item(item)
        , m_window(window)
        , m_language(language)
    {
        window->installEventFilter(this);
        // Sets the right title at once, in case the window is already in full screen when the menu
        // is built.
        update();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange)
            update();
        // Only observes: the window still receives every event.
        return false;
    }
    void update()
    {
        // The window may be destroyed before the menu item; the QPointer is then null and the
        // title is left as it is.
        if (!m_window)
            return;
        const QString english = fullScreenItemTitle(m_window->isFullScreen());
        // With a one-title list no neighbour competes, so the key is the first word-start letter
        // of the English title: 'E' for both "Enter Full Screen" and "Exit Full Screen".
        m_item->setText(withMnemonics({ english }, { localized(m_language, english) }).constFirst());
    }

private:
    QAction* m_item;
    QPointer<QWidget> m_window;
    LumaroLanguage m_language;
};

} // namespace

static QSet<QKeySequence> sequencesTakenOutside(QWidget* window, QMenuBar* bar)
{
    QSet<QKeySequence> taken;
    if (!window)
        return taken;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        taken.insert(shortcut->key());
    for (QAction* action : window->findChildren<QAction*>()) {
        // The menu's own actions (children of the bar or its menus) don't count.
        QObject* owner = action->parent();
        bool ours = false;
        // Walks the whole parent chain, so actions of the bar's menus (menu → bar → …) count as
        // the menu's own.
        for (QObject* o = owner; o; o = o->parent())
            ours = ours || o == bar;
        if (!ours) {
            for (const QKeySequence& key : action->shortcuts())
                taken.insert(key);
        }
    }
    // Actions added to the window with addAction() need not be its children, so they are collected
    // separately.
    for (QAction* action : window->actions()) {
        for (const QKeySequence& key : action->shortcuts())
            taken.insert(key);
    }
    return taken;
}

// The open windows follow the Window menu's own items, the active one checked.
static void listWindowsWhenShown(QMenu* menu, const MainMenuActions& actions)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu,
        [menu, openWindows = actions.openWindows, presentWindow = actions.presentWindow] {
            // Items from the previous opening, including their separator, are found by object name
            // and removed, so the list never doubles.
            for (QAction* old : menu->actions()) {
                if (old->objectName() == QLatin1String(windowListItemName)) {
                    menu->removeAction(old);
                    old->deleteLater();
                }
            }
            // Read afresh at every opening. With no windows, not even the separator is added.
            const QList<QWidget*> windows = openWindows();
            if (windows.isEmpty())
                return;
            QAction* separator = menu->addSeparator();
            separator->setObjectName(QLatin1String(windowListItemName));
            for (QWidget* window : windows) {
                QAction* item = menu->addAction(window->windowTitle());
                item->setObjectName(QLatin1String(windowListItemName));
                item->setCheckable(true);
                item->setChecked(window == QApplication::activeWindow());
                // A window closed after the menu was shown but before its item is chosen is
                // skipped rather than presented.
                QPointer<QWidget> target(window);
                QObject::connect(item, &QAction::triggered, item, [target, presentWindow] {
                    if (target && presentWindow)
                        presentWindow(target);
                });
            }
        });
}

// Access keys (Alt+letter in the bar, the letter in an open menu): each text takes the first
// letter of its English title that its neighbours have not taken, word starts first. A text that
// holds that letter marks it; any other (Chinese, Japanese) ends with it in parentheses.
static QStringList withMnemonics(const QStringList& englishTitles, const QStringList& shownTitles)
{
    QSet<QChar> used;
    QStringList result;
    for (qsizetype i = 0; i < englishTitles.size(); ++i) {
        const QString& english = englishTitles[i];
        QString shown = shownTitles[i];
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QChar letter;
        // Pass 0 accepts only ASCII letters or digits at the start of a word; pass 1 accepts any
        // that are still unused. In the Edit menu, "Cut" takes C, so "Copy" finds no free word
        // start and takes O, giving "C&opy".
        for (int pass = 0; pass < 2 && letter.isNull(); ++pass) {
            for (qsizetype j = 0; j < english.size(); ++j) {
                const QChar c = english[j].toUpper();
                const bool wordStart = j == 0 || !english[j - 1].isLetterOrNumber();
                if (c.isLetterOrNumber() && c.unicode() < 128 && !used.contains(c) && (pass == 1 || wordStart)) {
                    letter = c;
                    break;
                }
            }
        }
        // Every candidate letter is taken (or the title has no ASCII letter): the title is shown
        // without an access key.
        if (letter.isNull()) {
            result << shown;
            continue;
        }
        used.insert(letter);
        qsizetype at = -1;
        // Searches the unescaped text so that positions are not shifted by the doubled ampersands
        // in `shown`.
        const QString plain = shownTitles[i];
        for (qsizetype j = 0; j < plain.size() && at < 0; ++j) {
            if (plain[j].toUpper() == letter && (j == 0 || !plain[j - 1].isLetterOrNumber()))
                at = j;
        }
        for (qsizetype j = 0; j < plain.size() && at < 0; ++j) {
            if (plain[j].toUpper() == letter)
                at = j;
        }
        // When the text contains '&', positions in `plain` and `shown` differ, so the
        // parenthesised form is used instead.
        if (at >= 0 && !plain.contains(QLatin1Char('&'))) {
            shown.insert(at, QLatin1Char('&'));
        } else {
            // Before a trailing ellipsis, as other programs place it.
            qsizetype end = shown.size();
            // Steps back over trailing periods and ellipsis characters, so "X..." becomes
            // "X(&I)...".
            while (end > 0 && (shown[end - 1] == QChar(0x2026) || shown[end - 1] == QLatin1Char('.')))
                --end;
            shown.insert(end, QStringLiteral("(&") + letter + QLatin1Char(')'));
        }
        result << shown;
    }
    return result;
}

void build(QMenuBar* bar, const MainMenuActions& actions, LumaroLanguage language, QWidget* window)
{
    bar->clear();
    // The menus made by earlier calls are direct children of the bar; they are deleted here, and
    // their actions with them, so rebuilding does not pile them up.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete old;
    QSet<QKeySequence> taken = sequencesTakenOutside(window, bar);
    const QList<MainMenuSection> all = sections(actions);
    QStringList sectionKeys, sectionTitles;
    for (const MainMenuSection& section : all) {
        sectionKeys << section.title;
        // The application's name is kept as it is, never translated.
        sectionTitles << (section.title == QLatin1String("Lumaro") ? section.title : localized(language, section.title));
    }
    // Menu titles share one set of access keys. "Playback" finds P taken by "Project" and L by
    // "Lumaro", so it takes A and reads "Pl&ayback".
    const QStringList menuTitles = withMnemonics(sectionKeys, sectionTitles);
    for (qsizetype m = 0; m < all.size(); ++m) {
        const MainMenuSection& section = all[m];
        QMenu* menu = bar->addMenu(menuTitles[m]);
        // The English title, so the menu can be found in any language.
        menu->setObjectName(section.title);
        QStringList itemKeys, itemTitles;
        for (const MainMenuItem& item : section.items) {
            if (!item.isSeparator()) {
                itemKeys << item.title;
                itemTitles << localized(language, item.title);
            }
        }
        // Separators are left out of the lists, so `next` below advances only for real items to
        // stay aligned with `shownItems`.
        const QStringList shownItems = withMnemonics(itemKeys, itemTitles);
        qsizetype next = 0;
        for (const MainMenuItem& item : section.items) {
            if (item.isSeparator()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(shownItems[next++]);
            action->setObjectName(item.title);
            // Adding each shortcut to `taken` as it is attached means a later item with the same
            // sequence gets none, so no sequence is registered twice in the window.
            if (!item.shortcut.isEmpty() && !taken.contains(item.shortcut)) {
                action->setShortcut(item.shortcut);
                action->setShortcutContext(Qt::WindowShortcut);
                taken.insert(item.shortcut);
            }
            // An item with no command behind it is shown disabled instead of doing nothing when
            // chosen.
            action->setEnabled(item.enabled && bool(item.action));
            // Compared by English title so the helper is attached whatever the language. The
            // helper then replaces the title set just above.
            if (item.title == QLatin1String("Enter Full Screen") && window)
                new FullScreenItemTitle(action, window, language);
            // The command is copied into the connection, which ends when the action is destroyed.
            if (item.action)
                QObject::connect(action, &QAction::triggered, action, [run = item.action] { run(); });
        }
        // Without an openWindows callback the Window menu keeps only its fixed items.
        if (section.title == QLatin1String("Window") && actions.openWindows)
            listWindowsWhenShown(menu, actions);
    }
}

} // namespace lumaro::MainMenu
