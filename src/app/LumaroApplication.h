#pragma once

#include "playback/PlaybackCommandRouting.h"
#include "ui/main/ContentView.h"

#include <QDialog>
#include <QElapsedTimer>

#include <QHash>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>

class QDialog;
class QSystemTrayIcon;
class QMenu;

namespace lumaro {

class ContentView;
class KeyValueStore;
class LumaroConfirmationDialog;
class LanguageService;
class MediaPlayerFactory;
class ProjectStore;
class SoftwareUpdateController;
class TerminationSignals;
struct MainMenuActions;

// The main window: kept for the whole run, hidden when closed while a status item exists.
class LumaroMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LumaroMainWindow(QWidget* parent = nullptr);
    std::function<bool()> onClose;

    // Height of the band at the top of the content (toolbar and the room above it) where a
    // double click zooms the window.
    static constexpr int titleBandHeight = 72;
    // A left double click at `contentPoint` (in the content's coordinates) on `target`: zoom unless
    // the window is in full screen or can't be resized, the point is below the band, or the
    // target takes text (a double click there selects a word).
    bool shouldZoomForTitlebarDoubleClick(Qt::MouseButton button, QPoint contentPoint, const QWidget* target) const;
    // Maximised ↔ normal, as the Zoom menu item does.
    void zoom();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// One caption-editor window per project.
class CaptionEditorWindow : public QMainWindow {
    Q_OBJECT
public:
    CaptionEditorWindow(const QUuid& projectID, QWidget* parent = nullptr);
    QUuid projectID() const { return m_projectID; }
    // Asks about unsaved changes first; false when the learner kept the window open.
    std::function<void(std::function<void(bool closes)>)> askBeforeClosing;
    std::function<void()> onClosed;
    // The learner answered the question by keeping the window open.
    std::function<void()> onCloseRefused;
    // The question about unsaved changes is showing; a further close waits for its answer.
    bool isAskingBeforeClosing() const { return m_asking; }
    // The plain close: nothing is asked (a question showing goes with the window), unsaved
    // changes are dropped.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QUuid m_projectID;
    bool m_closingConfirmed = false;
    bool m_asking = false;
};

// The application: owner of the store, the windows, the main menu, the status item and the
// record of which playback surface has the focus. Lives for the whole run.
class LumaroApplication : public QObject {
    Q_OBJECT
public:
    struct Options {
        // None: the standard user defaults.
        KeyValueStore* defaults = nullptr;
        // None: libmpv players.
        MediaPlayerFactory* players = nullptr;
        // A status item, when the desktop has a tray.
        bool createsStatusItem = true;
        // Why the storage folder can't be written (found at start); empty: it can.
        QString storageProblem;
    };
    enum class QuitReason {
        // Quit, or closing the main window: a learner is there to answer questions.
        learner,
        // A logout or a termination signal: nobody to ask about unsaved changes.
        system,
    };

    explicit LumaroApplication(Options options);
    LumaroApplication();
    // The kit's language (glyph forms, symbol names) and the application font; before any window.
    static void applyInterfaceLanguage(LumaroLanguage language);
    // Closes the windows, then the store (waiting for its pending write).
    ~LumaroApplication() override;

    // Observers, menu and main window; once the main window has painted, the status item.
    void start();

    ProjectStore& store() const { return *m_store; }
    KeyValueStore& defaults() const { return *m_defaults; }
    LumaroMainWindow* mainWindow() const { return m_mainWindow; }
    ContentView* contentView() const { return m_contentView; }
    QDialog* settingsWindow() const { return m_settingsWindow; }
    QHash<QUuid, CaptionEditorWindow*> captionEditorWindows() const;
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    SoftwareUpdateController& softwareUpdateController() const { return *m_updates; }

    void showMainWindow();
    // A second launch: the settings window when it is open (over the main window), else the main window.
    void reopen();
    void showSettingsWindow();
    void openCaptionEditor(const QUuid& projectID, bool prefersNewFullScreen);
    void configureMainMenu();
    // The windows shown now: main, settings, then the caption editors in the order they opened.
    QList<QWidget*> openWindows() const;

    // Playback focus.
    LumaroPlaybackFocusTarget lastFocusedPlaybackTarget() const { return m_lastFocusedTarget; }
    void windowBecameKey(QWidget* window);
    std::optional<LumaroPlaybackFocusTarget> preferredTarget() const;
    bool canPlayPause() const { return m_canPlayPause; }
    bool isPlaybackPlaying() const { return m_isPlaybackPlaying; }
    void playPauseFromMenu();
    // A status-item click: the context click shows the menu, any other toggles playback.
    void statusItemClicked(bool contextClick);
    QMenu* buildStatusMenu();

    // Quit (menu, status item, its key in any window): the same as quitClosingEditors(), whichever
    // window is key.
    void requestQuit();
    // Ending the run (closing the main window without a status item): every caption editor closes,
    // asking about unsaved changes; once all have closed, an open new-project sheet is abandoned and
    // the run ends. Keep Editing in any editor cancels it.
    // For `system` (a termination signal) nothing is asked and nothing can hold the run: editors
    // close as a plain close does (their unsaved drafts dropped, a question showing with them), a
    // quit question goes unasked, and the event loop ends at once; the store's owed writes are made
    // as it ends, its processing is cancelled and its journal left for the next start.
    void quitClosingEditors(QuitReason reason = QuitReason::learner);
    // Each of the signals ends the run as quitClosingEditors(QuitReason::system) does.
    void quitOnTerminationSignals(const TerminationSignals& termination);
    // Changes made in this run that did not reach the disk (the newest save failed).
    bool hasUnsavedChanges() const;
    // The question asked before a quit would lose unsaved changes; none when not asked.
    LumaroConfirmationDialog* unsavedChangesQuestion() const;
    // Whether a sheet or in-window confirmation covers `window`.
    static bool isCovered(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The main window's first paint has reached the display (once a run).
    void mainWindowPainted();

private:
    void startAfterFirstPaint();
    void activeProjectChanged(const std::optional<QVariantMap>& info);
    void captionEditorPlaybackChanged(const std::optional<QVariantMap>& info);
    void updateAggregatePlaybackState();
    void updateStatusItem();
    QWidget* commandWindow() const;
    MainMenuActions menuActions();
    void postToWindow(const QString& name);
    void quitWhenEditorsClosed();

    std::unique_ptr<KeyValueStore> m_ownedDefaults;
    KeyValueStore* m_defaults;
    // The players of the study screen and of the caption editors (which only listen: the picture
    // of a video is never decoded there). Built here when none is handed in.
    std::unique_ptr<MediaPlayerFactory> m_ownedPlayers;
    std::unique_ptr<MediaPlayerFactory> m_ownedEditorPlayers;
    MediaPlayerFactory* m_players;
    MediaPlayerFactory* m_editorPlayers;
    bool m_createsStatusItem;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<LanguageService> m_language;
    SoftwareUpdateController* m_updates;
    QPointer<LumaroMainWindow> m_mainWindow;
    QPointer<ContentView> m_contentView;
    QPointer<QDialog> m_settingsWindow;
    QHash<QUuid, QPointer<CaptionEditorWindow>> m_editorWindows;
    QHash<QUuid, LumaroPlaybackSurfaceState> m_editorStates;
    int m_editorOpeningIndex = 0;
    // Minimised by "Hide Lumaro", restored by "Show All".
    QList<QPointer<QWidget>> m_hiddenWindows;
    LumaroPlaybackSurfaceState m_mainState;
    LumaroPlaybackFocusTarget m_lastFocusedTarget = LumaroPlaybackFocusTarget::main();
    std::optional<QUuid> m_activeProjectID;
    bool m_canPlayPause = false;
    bool m_isPlaybackPlaying = false;
    QSystemTrayIcon* m_statusItem = nullptr;
    bool m_quitting = false;
    // A quit waits for editors still asking about unsaved changes.
    bool m_quitPending = false;
    QuitReason m_quitReason = QuitReason::learner;
    // When the storage folder was last tried for writing (while it could not be written).
    QElapsedTimer m_storageCheck;
    static constexpr qint64 storageRecheckIntervalMs = 5000;
    // The learner chose to quit although changes could not be saved.
    bool m_quitLosingChanges = false;
};

} // namespace lumaro
