#pragma once

#include "support/LumaroLanguage.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenuBar;
class QWidget;

namespace lumaro {

// One item of the main menu: its English title, shortcut (Command → Ctrl, Option → Alt,
// Control → Meta) and what it does. A separator has an empty title.
struct MainMenuItem {
    QString title;
    QKeySequence shortcut;
    std::function<void()> action;
    bool enabled = true;
    bool isSeparator() const { return title.isEmpty(); }
};

struct MainMenuSection {
    QString title;
    QList<MainMenuItem> items;
};

// The commands behind the menu; the shell fills them in.
struct MainMenuActions {
    std::function<void()> about, checkForUpdates, openSettings, quit;
    std::function<void()> newProject, importMedia, importCaptions, closeWindow;
    std::function<void()> undo, redo, cut, copy, paste, deleteSelection, selectAll;
    std::function<void()> toggleFullScreen;
    std::function<void()> editProject, openCaptionEditor, addClip, markDifficult, markLearned, toggleAutoRepeat;
    std::function<void()> playPause, previousClip, nextClip, replayClip;
    std::function<void()> hideApplication, showAll;
    std::function<void()> minimize, zoom, bringAllToFront;
    // The windows listed at the end of the Window menu (read each time it opens), and how one is
    // brought forward.
    std::function<QList<QWidget*>()> openWindows;
    std::function<void(QWidget*)> presentWindow;
    bool hasUpdater = false;
    // The menu of a caption-editor window: the main window's clip and project commands are off
    // there, so that none acts on a window the learner is not looking at.
    bool forCaptionEditor = false;
};

namespace MainMenu {
// The whole menu in order, with English titles.
QList<MainMenuSection> sections(const MainMenuActions& actions);
// Object name of the Window menu's items that stand for open windows.
inline constexpr const char* windowListItemName = "LumaroWindowListItem";
// Builds the menu into `bar` (emptied first) in `language`. A key sequence that the window
// already answers elsewhere, or that an earlier item took, is left off the later item, so each
// sequence is registered once in the window.
// The full-screen item reads "Exit Full Screen" while `window` is in full screen.
void build(QMenuBar* bar, const MainMenuActions& actions, LumaroLanguage language, QWidget* window);
// The English title of the full-screen item for a window in that state.
QString fullScreenItemTitle(bool isFullScreen);
} // namespace MainMenu

} // namespace lumaro
