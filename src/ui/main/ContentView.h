#pragma once

#include "media/VideoSurfaceFactory.h"
#include "model/ClipProject.h"
#include "support/LumaroAppRoute.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/Toast.h"
#include "ui/main/MainNavigation.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <stop_token>

class QDialog;
class QThread;
class QSpacerItem;
class QSplitter;

namespace lumaro {

class CommandCenter;
class DelayScheduler;
class DetailPageFactory;
class ScheduledTask;
class GlobalPlaybackReturnCard;
class KeyValueStore;
class LumaroBackHoverIconButton;
class LumaroLiquidGlassSegmentedSwitcher;
class MediaPlayerFactory;
class PageSlide;
class PinnedLibrarySidebarWindowBehavior;
class CompactPlaybackControls;
class LibrarySidebar;
class LibraryToolbarSearchField;
class ProjectPlaybackSession;
class ProjectStore;
class SaveFailureLine;
class WindowFullScreenReader;

// The main window's root view: the sidebar and the page of the detail pane with the toolbar, the
// player bar of the application-wide playback session with the card that returns to the playing
// project, the project editor sheet and the in-window toast. It owns the playback session, answers
// the menu's commands and tells the shell what can be played.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class EditorMode { edit, create };
    struct ProjectEditorContext {
        QUuid projectID;
        EditorMode mode;
    };

    struct Services {
        ProjectStore* store = nullptr;
        // The interface language and the saved playback selection.
        KeyValueStore* defaults = nullptr;
        // Required (not owned).
        MediaPlayerFactory* players = nullptr;
        // None: Qt timers.
        DelayScheduler* scheduler = nullptr;
        // None: the application's centre.
        CommandCenter* commands = nullptr;
        // Makes the media area of a video project; none: no media area.
        VideoSurfaceFactory videoSurfaces;
    };

    ContentView(Services services, std::optional<QUuid> initialSelectedProjectID, QWidget* parent = nullptr);
    ~ContentView() override;

    ProjectStore& store() const { return *m_store; }
    ProjectPlaybackSession& playbackSession() const { return *m_session; }
    const MainNavigation& navigation() const { return m_navigation; }
    LumaroLanguage language() const;
    DetailPage shownPage() const { return m_shownPage; }
    QWidget* currentPage() const { return m_page; }
    LibrarySidebar* sidebar() const { return m_sidebar; }
    GlobalPlaybackReturnCard* returnCard() const { return m_returnCard; }
    CompactPlaybackControls* playerBar() const { return m_playerBar; }
    LumaroNotificationToast* toast() const { return m_toast; }
    SaveFailureLine* saveFailureLine() const { return m_saveFailure; }
    LibraryToolbarSearchField* searchField() const { return m_searchField; }
    QDialog* projectEditor() const { return m_editorDialog; }
    const std::optional<ProjectEditorContext>& editingProjectContext() const { return m_editingContext; }
    bool isMainWindowFullScreen() const { return m_isFullScreen; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    // A sheet or an in-window confirmation covers the window: commands leave the screen alone.
    bool isCovered() const;

    // Navigation.
    void open(const QUuid& id, std::optional<ProjectClipSelectionRequest> request, ReturnDestination destination);
    void showLibrary();
    void showLibraryRoot();
    void presentSearch();
    void presentUsage();
    void openSearchTag(const QString& tag);
    void goBackFromTagPage();
    void studyScreenBack();
    // Escape: the page's back action, or the library from search and usage.
    void escape();
    void setSearchText(const QString& text);
    void setSearchScope(LumaroSearchScope scope);

    // Actions.
    void createProject();
    void openSettings();
    void openCaptionEditor(const QUuid& projectID);
    void handlePlaybackAction(LumaroPlaybackAction action);
    void publishCommandAvailability();
    // The seven values of "LumaroActiveProjectChanged" as they are now.
    QVariantMap commandAvailability() const;
    // The return card's click.
    void openPlaybackProject();

    // The project editor sheet.
    void beginEditingProject(const QUuid& projectID, EditorMode mode);
    void finishEditingProject(bool committed);
    void handleProjectEditorDismissal();
    // Quitting with a new project's sheet open: the project is abandoned, as with Cancel.
    void abandonOpenEditor();
    // At start: a New Project sheet that was open when the last run ended (killed) leaves its
    // half-made project behind; it is abandoned as with Cancel.
    static void abandonNewProjectLeftOpen(ProjectStore& store, KeyValueStore& defaults);

    void showAppNotification(const QString& message, LumaroNotificationKind kind);
    // Reads the stored language again; a change rebuilds the texts and is announced once.
    void refreshLanguage();

Q_SIGNALS:
    void pageChanged(DetailPage page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The constructor's parts, in the order it builds them.
    void buildWorkspace();
    void buildToolbar();
    void buildOverlay();
    void buildReturnCard();
    void connectPlayback();
    void buildPages(VideoSurfaceFactory videoSurfaces);
    void installObservers();
    // Puts Tab in drawn order: sidebar, toolbar, page, then the floating card and bar.
    void orderTabStops();
    void startPlaybackWiring();
    void navigated(bool changed);
    void focusClipList();
    // The page shown takes the keyboard at its first control.
    void focusPageStart();
    // Back from a project: the keyboard goes to its card or result on the page shown.
    void focusProjectLeft(const std::optional<QUuid>& projectID);
    void refreshPage(bool animated);
    void syncSidebar();
    void libraryPlaceChanged();
    LumaroSearchResults searchResults() const;
    void refreshToolbar();
    void placeSearchField();
    void refreshOverlay();
    void layoutOverlay();
    void fitSidebar();
    void storeProjectsChanged();
    void discardNewProject(const QUuid& id);
    void forgetOpenNewProject(const QUuid& projectID);
    std::optional<ClipProject> selectedProject() const;
    std::optional<ClipProject> activePlaybackProject() const;

    ProjectStore* m_store;
    KeyValueStore* m_defaults;
    CommandCenter* m_commands;
    std::unique_ptr<ProjectPlaybackSession> m_session;
    MainNavigation m_navigation;
    // Folded once per change of the store's list, searched on every keystroke. The first fold
    // (the whole library) runs on a worker thread after the window is up; until it is in, a
    // search shows no results and is answered again when it is.
    mutable LumaroSearchIndex m_searchIndex;
    mutable bool m_searchIndexReady = false;
    bool m_searchIndexFolding = false;
    QPointer<QThread> m_searchIndexFold;
    std::stop_source m_searchIndexStop; // asked when the view goes: the end need not wait for a fold
    void foldSearchIndexInBackground();
    bool m_reduceMotion = false;
    bool m_isFullScreen = false;
    QString m_languageCode;
    PlaybackSyncFields m_playbackSyncFields;
    QString m_sessionSignature;
    QString m_lastPageKey;
    QVariantMap m_publishedAvailability;

    // The clip result the project shown was opened from, if it was: Back finds its row again.
    std::optional<QUuid> m_openedClipResult;

    std::optional<ProjectEditorContext> m_editingContext;
    std::optional<ProjectEditorContext> m_lastEditingContext;
    bool m_didCompleteProjectEdit = false;
    QPointer<QDialog> m_editorDialog;

    DelayScheduler* m_scheduler = nullptr;
    // Hides the toast; a newer toast replaces (and so cancels) it.
    std::unique_ptr<ScheduledTask> m_toastExpiry;

    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebarHost = nullptr;
    LibrarySidebar* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_toolbar = nullptr;
    LumaroBackHoverIconButton* m_backButton = nullptr;
    LibraryToolbarSearchField* m_searchField = nullptr;
    QSpacerItem* m_searchSlot = nullptr;
    LumaroLiquidGlassSegmentedSwitcher* m_scopeSwitcher = nullptr;
    QPointer<QWidget> m_page;
    DetailPage m_shownPage = DetailPage::library;
    std::unique_ptr<DetailPageFactory> m_pages;
    std::unique_ptr<PageSlide> m_slide;
    GlobalPlaybackReturnCard* m_returnCard = nullptr;
    CompactPlaybackControls* m_playerBar = nullptr;
    LumaroNotificationToast* m_toast = nullptr;
    SaveFailureLine* m_saveFailure = nullptr;
    WindowFullScreenReader* m_fullScreenReader = nullptr;
    PinnedLibrarySidebarWindowBehavior* m_pinning = nullptr;
    QPointer<QWidget> m_escapeWindow;
};

} // namespace lumaro
