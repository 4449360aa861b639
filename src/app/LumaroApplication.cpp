#include "app/LumaroApplication.h"

#include "ai/AIProviderSettingsStore.h"
#include "app/DesktopPlacement.h"
#include "app/MainMenu.h"
#include "app/ScreenFit.h"
#include "app/SingleInstance.h"
#include "app/SoftwareUpdateController.h"
#include "app/TerminationSignals.h"
#include "media/MpvLibrary.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvMediaProbe.h"
#include "media/MpvSpeechAudioPlayer.h"
#include "media/MpvVideoWidget.h"
#include "model/ClipProject.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/commands/LumaroMenuItems.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/editor/LumaroCaptionEditorWindowPlacement.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/Icons.h"
#include "ui/kit/FollowLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LanguageService.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/main/ContentView.h"
#include "ui/main/SaveFailureLine.h"
#include "ui/settings/AIProviderSheets.h"
#include "ui/settings/LanguagePopupMenu.h"
#include "ui/settings/SettingsView.h"
#include "ui/study/LearningSpeechPlayer.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace lumaro {

namespace {

constexpr const char* openingIndexProperty = "lumaroOpeningIndex";

// Calls `work` once the widget it watches has painted for the first time, on the next turn of the
// event loop (when the painted window has gone to the display), then goes.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* watched, QObject* context, std::function<void()> work)
        : QObject(watched)
        , m_context(context)
        , m_work(std::move(work))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            if (m_context)
                QTimer::singleShot(0, m_context, std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_work;
};

constexpr QSize mainWindowSize(1128, 752);
constexpr QSize settingsWindowSize(720, 640);
// The settings window keeps its frame across runs.
const QString settingsGeometryKey = QStringLiteral("LumaroSettingsWindow");

LumaroLanguage currentLanguage(const KeyValueStore& defaults)
{
    return currentLumaroLanguage(defaults);
}

QString captionEditorWindowTitle(LumaroLanguage language, const QString& projectName)
{
    return localized(language, "Caption Editor") + QStringLiteral(" - ") + projectName;
}

void present(QWidget* window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    DesktopPlacement::presenting(window);
    window->show();
    window->raise();
    window->activateWindow();
}

// exit() ends the running loops only: called before exec() it would be lost. Not after `context` is gone.
void exitOnceLooping(QObject* context)
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    else
        QTimer::singleShot(0, context, [context] { exitOnceLooping(context); });
}

// A window's line for a failed save, in the language of the moment.
void addSaveFailureLine(
    ProjectStore* store, KeyValueStore* defaults, QWidget* host, SaveFailureLine::Edge edge, int inset)
{
    new SaveFailureLine(store, [defaults] { return currentLanguage(*defaults); }, edge, inset, host);
}

} // namespace

LumaroMainWindow::LumaroMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Double clicks are looked at before the widget under the pointer gets them.
    qApp->installEventFilter(this);
}

bool LumaroMainWindow::shouldZoomForTitlebarDoubleClick(
    Qt::MouseButton button, QPoint contentPoint, const QWidget* target) const
{
    if (button != Qt::LeftButton || isFullScreen() || minimumSize() == maximumSize() || !centralWidget())
        return false;
    if (contentPoint.y() < 0 || contentPoint.y() >= titleBandHeight)
        return false;
    for (const QWidget* w = target; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
            || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
            return false;
    }
    return true;
}

void LumaroMainWindow::zoom()
{
    setWindowState(windowState() ^ Qt::WindowMaximized);
}

bool LumaroMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && centralWidget()
            && (widget == centralWidget() || centralWidget()->isAncestorOf(widget))) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint point = widget->mapTo(centralWidget(), mouse->position().toPoint());
            if (shouldZoomForTitlebarDoubleClick(mouse->button(), point, widget)) {
                zoom();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void LumaroMainWindow::closeEvent(QCloseEvent* event)
{
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

CaptionEditorWindow::CaptionEditorWindow(const QUuid& projectID, QWidget* parent)
    : QMainWindow(parent)
    , m_projectID(projectID)
{
}

void CaptionEditorWindow::closeEvent(QCloseEvent* event)
{
    if (m_asking) {
        // The question already showing decides.
        event->ignore();
        return;
    }
    if (!m_closingConfirmed && askBeforeClosing) {
        // The answer comes at once (nothing unsaved) or later, from the in-window question.
        enum { waiting, allowed, refused, deferred };
        auto state = std::make_shared<int>(waiting);
        QPointer<CaptionEditorWindow> self(this);
        askBeforeClosing([self, state](bool closes) {
            if (*state == waiting) {
                *state = closes ? allowed : refused;
                return;
            }
            if (!self)
                return;
            self->m_asking = false;
            if (closes) {
                self->m_closingConfirmed = true;
                self->close();
            } else if (self->onCloseRefused) {
                self->onCloseRefused();
            }
        });
        if (*state != allowed) {
            if (*state == waiting) {
                *state = deferred;
                m_asking = true;
            } else if (onCloseRefused) {
                onCloseRefused();
            }
            event->ignore();
            return;
        }
    }
    event->accept();
    if (onClosed)
        onClosed();
}

void CaptionEditorWindow::closeWithoutAsking()
{
    m_asking = false;
    m_closingConfirmed = true;
    close();
}

void LumaroApplication::applyInterfaceLanguage(LumaroLanguage language)
{
    LumaroStyle::setInterfaceLanguage(language);
    // Stock widgets (line edits, plain labels) take the application font: the kit's body text in
    // the language's glyph forms. The kit redoes it on every later change of language.
    QApplication::setFont(LumaroStyle::font(TextStyle::body));
}

LumaroApplication::LumaroApplication()
    : LumaroApplication(Options {})
{
}

LumaroApplication::LumaroApplication(Options options)
    : m_defaults(options.defaults)
    , m_players(options.players)
    , m_editorPlayers(options.players)
    , m_createsStatusItem(options.createsStatusItem)
{
    if (!m_players) {
        m_ownedPlayers = std::make_unique<MpvMediaPlayerFactory>();
        m_players = m_ownedPlayers.get();
        MpvMediaPlayer::Options listening;
        listening.decodesVideo = false;
        m_ownedEditorPlayers = std::make_unique<MpvMediaPlayerFactory>(listening);
        m_editorPlayers = m_ownedEditorPlayers.get();
    }
    LearningSpeechPlayer::shared().setAudioPlayerFactory([] { return std::make_unique<MpvSpeechAudioPlayer>(); });
    if (!m_defaults) {
        m_ownedDefaults = std::make_unique<SettingsKeyValueStore>();
        m_defaults = m_ownedDefaults.get();
    }
    // A saved playback selection makes a player while the window is built: load the player library
    // beside the store's load rather than after it.
    if (m_defaults->bytes(DefaultsKey::lastPlaybackSession))
        preloadMpvLibraryInBackground();
    SaveFailureLine::setStorageProblem(options.storageProblem);
    ProjectStore::Services storeServices;
    // Media is opened once before it is copied in: a file that can't play is refused at import.
    storeServices.mediaProbe = [](const QString& path, const std::atomic<bool>& cancel) {
        return canPlayMediaFile(path, 10000, &cancel);
    };
    m_store = std::make_unique<ProjectStore>(ProjectStorage(), std::move(storeServices));
    m_language = std::make_unique<LanguageService>(*m_defaults);
    m_language->applyQtTranslations();
    // The kit draws Han text in the forms of the interface language: it follows every change.
    lumaroFollowLanguage(*m_language);
    SettingsView::setApplicationLanguageService(m_language.get());
    applyInterfaceLanguage(currentLanguage(*m_defaults));
    m_updates = new SoftwareUpdateController(SoftwareUpdateController::builtInConfiguration(), this);
    // A folder that could not be written may become writable (space freed, remounted): look
    // again now and then while the problem stands, and take the message away once it is gone.
    const auto recheck = [this] {
        if (SaveFailureLine::storageProblem().isEmpty()
            || (m_storageCheck.isValid() && m_storageCheck.elapsed() < storageRecheckIntervalMs))
            return;
        m_storageCheck.start();
        if (SingleInstance::writeProblem(m_store->storage().rootPath()).isEmpty())
            SaveFailureLine::setStorageProblem({});
    };
    connect(m_store.get(), &ProjectStore::projectsChanged, this, recheck);
    connect(m_store.get(), &ProjectStore::lastErrorChanged, this, recheck);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [recheck](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheck();
    });
}

LumaroApplication::~LumaroApplication()
{
    // A run ended soon after its start (a logout) does not leave the player library half loaded;
    // on a signal the process leaves without unloading anything, and the load is not waited for.
    endMpvLibraryPreload(m_quitReason != QuitReason::system);
    if (m_statusItem)
        m_statusItem->hide();
    // Out of the list first: an editor reports its playback state while it is destroyed, and the
    // list must not hand out a window that is already half gone.
    const auto editors = std::exchange(m_editorWindows, {});
    m_editorStates.clear();
    for (const auto& window : editors)
        delete window.data();
    delete m_settingsWindow.data();
    delete m_mainWindow.data();
    // The store goes last: its destructor waits for the pending write of projects.json. At an end by
    // a signal, a write that only holds what processing made (a large import's clips) is not waited
    // for: the process ends during it, and the next start processes the project again and removes
    // what the write left.
    if (m_quitReason == QuitReason::system && m_store->endLeavingOnlyProcessingOwed())
        (void)m_store.release();
    else
        m_store.reset();
}

void LumaroApplication::start()
{
    CommandCenter& center = CommandCenter::defaultCenter();
    center.addObserver(CommandName::lumaroActiveProjectChanged, this,
        [this](const CommandNotification& n) { activeProjectChanged(n.userInfo); });
    center.addObserver(CommandName::lumaroLanguageChanged, this, [this](const CommandNotification&) {
        configureMainMenu();
        updateStatusItem();
        if (m_settingsWindow)
            m_settingsWindow->setWindowTitle(localized(currentLanguage(*m_defaults), "Settings"));
        // Open caption editors keep the title they were opened with.
        LumaroStyle::setInterfaceLanguage(currentLanguage(*m_defaults));
    });
    center.addObserver(
        CommandName::lumaroSettingsRequested, this, [this](const CommandNotification&) { showSettingsWindow(); });
    center.addObserver(CommandName::lumaroOpenCaptionEditorRequested, this, [this](const CommandNotification& n) {
        if (const auto request = OpenCaptionEditorRequest::fromUserInfo(n.userInfo))
            openCaptionEditor(request->projectID, request->openInNewFullScreen);
    });
    center.addObserver(CommandName::lumaroCaptionEditorPlaybackChanged, this,
        [this](const CommandNotification& n) { captionEditorPlaybackChanged(n.userInfo); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (!window)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window) {
                windowBecameKey(top);
                return;
            }
        }
    });

    ContentView::abandonNewProjectLeftOpen(*m_store, *m_defaults);
    qApp->installEventFilter(this);
    showMainWindow();
    // What the first paint does not show waits until it is on the screen.
    if (m_contentView)
        new AfterFirstPaint(m_contentView, this, [this] { startAfterFirstPaint(); });
    else
        startAfterFirstPaint();
}

void LumaroApplication::startAfterFirstPaint()
{
    // Asking for a tray goes through the session bus (connecting to it, then a call), which would
    // hold up the first paint.
    if (m_createsStatusItem && !m_statusItem && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_statusItem = new QSystemTrayIcon(this);
        connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            statusItemClicked(LumaroMenuItems::statusItemClickAction(reason) == LumaroStatusItemClickAction::showMenu);
        });
        m_statusItem->show();
    }
    updateStatusItem();
    Q_EMIT mainWindowPainted();
    // The player library loads last, once the window has been drawn: loading it holds the dynamic
    // loader's lock for as long as its hundred libraries take, and the work above (the session bus
    // library for the tray, the icon engine for the window icon) would wait for that lock.
    preloadMpvLibraryInBackground();
}

QHash<QUuid, CaptionEditorWindow*> LumaroApplication::captionEditorWindows() const
{
    QHash<QUuid, CaptionEditorWindow*> windows;
    for (auto it = m_editorWindows.begin(); it != m_editorWindows.end(); ++it) {
        if (it.value())
            windows.insert(it.key(), it.value());
    }
    return windows;
}

// ---- windows ----

void LumaroApplication::showMainWindow()
{
    if (m_mainWindow) {
        present(m_mainWindow);
        return;
    }
    auto* window = new LumaroMainWindow;
    window->setWindowTitle(QStringLiteral("Lumaro"));
    window->setMinimumSize(mainWindowSize);
    window->resize(mainWindowSize);
    ContentView::Services services;
    services.store = m_store.get();
    services.defaults = m_defaults;
    services.players = m_players;
    services.videoSurfaces = VideoSurface::factory();
    m_contentView = new ContentView(services, std::nullopt, window);
    m_contentView->setMinimumWidth(mainWindowSize.width());
    window->setCentralWidget(m_contentView);
    // The window, and the view that holds its width, shrink to a smaller screen.
    new ScreenFit(window, mainWindowSize, m_contentView);
    window->onClose = [this] {
        // Without a status item, a hidden window could not be reached again: closing it quits.
        if (m_statusItem || m_quitting)
            return true;
        QTimer::singleShot(0, this, [this] { quitClosingEditors(); });
        return false;
    };
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred by the size it has once fitted to the screen, never above or left of it: on a
        // small screen the title bar stays within reach.
        const QRect available = screen->availableGeometry();
        QRect frame(QPoint(), window->size());
        frame.moveCenter(available.center());
        window->move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    }
    DesktopPlacement::windowCreated(window);
    m_mainWindow = window;
    configureMainMenu();
    present(window);
}

void LumaroApplication::reopen()
{
    if (m_settingsWindow) {
        if (m_mainWindow)
            present(m_mainWindow);
        present(m_settingsWindow);
        return;
    }
    showMainWindow();
}

void LumaroApplication::showSettingsWindow()
{
    m_store->aiProviderSettings().reloadProvidersFromDefaults();
    if (m_settingsWindow) {
        if (m_mainWindow)
            present(m_mainWindow);
        present(m_settingsWindow);
        return;
    }
    const LumaroLanguage language = currentLanguage(*m_defaults);
    auto* dialog = new QDialog(m_mainWindow);
    dialog->setWindowTitle(localized(language, "Settings"));
    dialog->setWindowModality(m_mainWindow ? Qt::WindowModal : Qt::NonModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard(dialog);
    auto* view = new SettingsView(
        m_store.get(),
        [guard] {
            if (guard)
                guard->accept();
        },
        false);
    // The panel has one size: the window is never larger (it would show bare edges beside it),
    // and on a screen too small for it the panel scrolls inside.
    const QSize panel = view->sizeHint().isValid() ? view->sizeHint() : settingsWindowSize;
    view->setMinimumSize(panel);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it would take the first focus without a ring and swallow Return.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(view);
    layout->addWidget(scroll);
    dialog->setMaximumSize(panel);
    dialog->resize(panel);
    new ScreenFit(dialog, panel);
    // Above the footer with Cancel and Done.
    addSaveFailureLine(m_store.get(), m_defaults, dialog, SaveFailureLine::Edge::bottom, 104);
    if (const auto geometry = m_defaults->bytes(settingsGeometryKey))
        dialog->restoreGeometry(*geometry);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Quit's key as a shortcut of this window too: the main window it covers may keep the display's
    // keyboard, where Qt hands no key to any widget but still looks for the active window's shortcuts.
    auto* quit = new QAction(dialog);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &LumaroApplication::requestQuit);
    dialog->addAction(quit);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        m_defaults->setValue(settingsGeometryKey, dialog->saveGeometry());
        if (m_settingsWindow == dialog)
            m_settingsWindow = nullptr;
    });
    m_settingsWindow = dialog;
    DesktopPlacement::windowCreated(dialog);
    if (m_mainWindow)
        present(m_mainWindow);
    DesktopPlacement::presenting(dialog);
    dialog->open();
}

void LumaroApplication::openCaptionEditor(const QUuid& projectID, bool prefersNewFullScreen)
{
    const auto project = m_store->project(projectID);
    if (!project || !project->hasExistingMediaFile())
        return;
    CaptionEditorWindow* window = m_editorWindows.value(projectID);
    if (!window) {
        const LumaroLanguage language = currentLanguage(*m_defaults);
        window = new CaptionEditorWindow(projectID);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(captionEditorWindowTitle(language, project->name));
        window->setMinimumSize(mainWindowSize);
        CaptionEditorWindowView::Environment environment;
        environment.language = language;
        environment.mediaPlayerFactory = m_editorPlayers;
        environment.defaults = m_defaults;
        auto* view = new CaptionEditorWindowView(m_store.get(), projectID, environment, window);
        window->setCentralWidget(view);
        QPointer<CaptionEditorWindowView> editor(view);
        // Every way of closing asks the editor about unsaved changes first.
        window->askBeforeClosing = [editor](std::function<void(bool)> done) {
            if (!editor) {
                done(true);
                return;
            }
            editor->requestClose(std::move(done));
        };
        connect(view, &CaptionEditorWindowView::closeRequested, window, [window] { window->close(); });
        addSaveFailureLine(m_store.get(), m_defaults, view, SaveFailureLine::Edge::top, 12);
        const int index = m_editorOpeningIndex++;
        QScreen* screen
            = m_mainWindow && m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
        if (screen)
            window->setGeometry(
                LumaroCaptionEditorWindowPlacement::frame(index, mainWindowSize, screen->availableGeometry()));
        else
            window->resize(mainWindowSize);
        new ScreenFit(window, mainWindowSize);
        QPointer<CaptionEditorWindow> guard(window);
        window->onClosed = [this, guard, projectID] {
            m_editorWindows.remove(projectID);
            m_editorStates.remove(projectID);
            if (m_lastFocusedTarget == LumaroPlaybackFocusTarget::captionEditor(projectID))
                m_lastFocusedTarget = LumaroPlaybackFocusTarget::main();
            updateAggregatePlaybackState();
            if (m_quitPending)
                QTimer::singleShot(0, this, &LumaroApplication::quitWhenEditorsClosed);
        };
        // Keep Editing answers a pending quit too: the run goes on with everything kept.
        window->onCloseRefused = [this] { m_quitPending = false; };
        window->setProperty(openingIndexProperty, index);
        DesktopPlacement::windowCreated(window);
        m_editorWindows.insert(projectID, window);
        MainMenuActions editorActions = menuActions();
        editorActions.forCaptionEditor = true;
        MainMenu::build(window->menuBar(), editorActions, language, window);
    }
    present(window);
    if (prefersNewFullScreen && !window->isFullScreen()) {
        QPointer<CaptionEditorWindow> guard(window);
        QTimer::singleShot(0, this, [guard] {
            if (guard && !guard->isFullScreen())
                guard->showFullScreen();
        });
    }
}

// ---- menu ----

QList<QWidget*> LumaroApplication::openWindows() const
{
    QList<QWidget*> windows;
    if (m_mainWindow && m_mainWindow->isVisible())
        windows << m_mainWindow;
    if (m_settingsWindow && m_settingsWindow->isVisible())
        windows << m_settingsWindow;
    QList<CaptionEditorWindow*> editors;
    for (const auto& window : m_editorWindows) {
        if (window && window->isVisible())
            editors << window;
    }
    std::sort(editors.begin(), editors.end(), [](QWidget* a, QWidget* b) {
        return a->property(openingIndexProperty).toInt() < b->property(openingIndexProperty).toInt();
    });
    for (CaptionEditorWindow* editor : editors)
        windows << editor;
    return windows;
}

QWidget* LumaroApplication::commandWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->isWindow() && qobject_cast<QDialog*>(active) && active->parentWidget())
        active = active->parentWidget()->window();
    if (!active)
        active = m_mainWindow;
    return active;
}

bool LumaroApplication::isCovered(QWidget* window)
{
    if (!window)
        return false;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        if (auto* content = qobject_cast<ContentView*>(main->centralWidget()))
            return content->isCovered();
    }
    for (const auto* dialog : window->findChildren<LumaroConfirmationDialog*>()) {
        if (dialog->isVisible() && dialog->isPresentedState())
            return true;
    }
    for (const auto* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->isModal())
            return true;
    }
    return false;
}

void LumaroApplication::postToWindow(const QString& name)
{
    QWidget* active = QApplication::activeWindow();
    if (isCovered(active ? active : m_mainWindow.data()))
        return;
    CommandCenter::defaultCenter().post(name);
}

namespace {

enum class EditCommand { undo, redo, cut, copy, paste, deleteSelection, selectAll };

template <typename TextInput>
void deleteForward(TextInput* input)
{
    QTextCursor cursor = input->textCursor();
    cursor.deleteChar();
    input->setTextCursor(cursor);
}

// True when `widget` is a text input, which then does the command itself, as for its key (by slot
// name, so that a field that leaves undo to its window has the say); a read-only one only copies
// and selects.
bool runInTextInput(QWidget* widget, EditCommand command, const char* slot)
{
    auto* line = qobject_cast<QLineEdit*>(widget);
    auto* text = qobject_cast<QTextEdit*>(widget);
    auto* plain = qobject_cast<QPlainTextEdit*>(widget);
    if (!line && !text && !plain)
        return false;
    const bool readOnly = line ? line->isReadOnly() : text ? text->isReadOnly() : plain->isReadOnly();
    if (readOnly && command != EditCommand::copy && command != EditCommand::selectAll)
        return true;
    if (command != EditCommand::deleteSelection)
        QMetaObject::invokeMethod(widget, slot);
    else if (line)
        line->del();
    else if (text)
        deleteForward(text);
    else
        deleteForward(plain);
    return true;
}

// The Edit menu's items act on the widget with the focus: a text input edits itself, a selectable
// label or a list copies and selects, and otherwise the nearest widget up to the window with the
// command as a slot runs it (the caption editor's undo). No key is sent: one that no widget takes
// would come back to the menu item that sent it.
void runEditCommand(EditCommand command)
{
    static constexpr const char* slots[] = { "undo", "redo", "cut", "copy", "paste", nullptr, "selectAll" };
    const char* slot = slots[int(command)];
    for (QWidget* widget = QApplication::focusWidget(); widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        QWidget* input = widget;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            input = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            input = combo->lineEdit();
        if (input && runInTextInput(input, command, slot))
            return;
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))
            && (command == EditCommand::copy || command == EditCommand::selectAll)) {
            if (command == EditCommand::selectAll)
                label->setSelection(0, int(label->text().size()));
            else if (label->hasSelectedText())
                QGuiApplication::clipboard()->setText(label->selectedText());
            return;
        }
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (view && command == EditCommand::copy) {
            // As the list's own copy key: the current row's text.
            const QVariant row = view->currentIndex().data(Qt::DisplayRole);
            if (view->currentIndex().isValid() && row.canConvert<QString>())
                QGuiApplication::clipboard()->setText(row.toString());
            return;
        }
        if (slot && widget->metaObject()->indexOfSlot(QByteArray(slot).append("()").constData()) >= 0) {
            QMetaObject::invokeMethod(widget, slot);
            return;
        }
    }
}

} // namespace

MainMenuActions LumaroApplication::menuActions()
{
    MainMenuActions a;
    a.hasUpdater = m_updates->hasUpdater();
    a.about = [this] {
        QMessageBox::about(m_mainWindow, localized(currentLanguage(*m_defaults), "About Lumaro"),
            QStringLiteral("Lumaro ") + QCoreApplication::applicationVersion());
    };
    a.checkForUpdates = [this] { m_updates->checkForUpdates(m_mainWindow); };
    a.openSettings = [this] {
        if (!isCovered(commandWindow()))
            showSettingsWindow();
    };
    a.quit = [this] { requestQuit(); };
    a.newProject = [this] { postToWindow(CommandName::lumaroNewProjectRequested); };
    a.importMedia = [this] { postToWindow(CommandName::lumaroImportMediaRequested); };
    a.importCaptions = [this] { postToWindow(CommandName::lumaroImportCaptionsRequested); };
    a.closeWindow = [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    };
    a.undo = [] { runEditCommand(EditCommand::undo); };
    a.redo = [] { runEditCommand(EditCommand::redo); };
    a.cut = [] { runEditCommand(EditCommand::cut); };
    a.copy = [] { runEditCommand(EditCommand::copy); };
    a.paste = [] { runEditCommand(EditCommand::paste); };
    a.deleteSelection = [] { runEditCommand(EditCommand::deleteSelection); };
    a.selectAll = [] { runEditCommand(EditCommand::selectAll); };
    a.toggleFullScreen = [this] {
        QWidget* window = commandWindow();
        if (!window)
            return;
        if (window->isMinimized())
            window->showNormal();
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    };
    a.editProject = [this] { postToWindow(CommandName::lumaroEditProjectRequested); };
    a.openCaptionEditor = [this] {
        // Also while the settings window is open: the editor is a window of its own.
        QWidget* reference = commandWindow();
        if (!m_activeProjectID)
            return;
        openCaptionEditor(*m_activeProjectID, reference && reference->isFullScreen());
    };
    a.addClip = [this] { postToWindow(CommandName::lumaroAddManualClipRequested); };
    a.markDifficult = [this] { postToWindow(CommandName::lumaroMarkDifficultRequested); };
    a.markLearned = [this] { postToWindow(CommandName::lumaroMarkLearnedRequested); };
    a.toggleAutoRepeat = [this] { postToWindow(CommandName::lumaroToggleAutoRepeatRequested); };
    a.playPause = [this] {
        if (!isCovered(QApplication::activeWindow()))
            playPauseFromMenu();
    };
    a.previousClip = [this] { postToWindow(CommandName::lumaroPreviousClipRequested); };
    a.nextClip = [this] { postToWindow(CommandName::lumaroNextClipRequested); };
    a.replayClip = [this] { postToWindow(CommandName::lumaroReplayClipRequested); };
    a.minimize = [this] {
        if (QWidget* window = commandWindow())
            window->showMinimized();
    };
    a.zoom = [this] {
        if (QWidget* window = commandWindow())
            window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    };
    a.hideApplication = [this] {
        // What the desktop offers an application: its own windows minimised, to come back together.
        for (QWidget* window : openWindows()) {
            if (!window->isMinimized()) {
                m_hiddenWindows << window;
                window->showMinimized();
            }
        }
    };
    a.showAll = [this] {
        const auto hidden = std::exchange(m_hiddenWindows, {});
        for (const QPointer<QWidget>& window : hidden) {
            if (window && window->isMinimized())
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
    };
    a.openWindows = [this] { return openWindows(); };
    a.presentWindow = [](QWidget* window) { present(window); };
    a.bringAllToFront = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && qobject_cast<QMainWindow*>(top))
                top->raise();
        }
    };
    return a;
}

void LumaroApplication::configureMainMenu()
{
    const LumaroLanguage language = currentLanguage(*m_defaults);
    const MainMenuActions actions = menuActions();
    if (m_mainWindow)
        MainMenu::build(m_mainWindow->menuBar(), actions, language, m_mainWindow);
    MainMenuActions editorActions = actions;
    editorActions.forCaptionEditor = true;
    for (const auto& window : std::as_const(m_editorWindows)) {
        if (window)
            MainMenu::build(window->menuBar(), editorActions, language, window);
    }
}

// ---- playback focus and status item ----

void LumaroApplication::activeProjectChanged(const std::optional<QVariantMap>& info)
{
    m_mainState = userInfoSurfaceState(info);
    m_activeProjectID = userInfoUuid(info, UserInfoKey::projectID);
    updateAggregatePlaybackState();
}

void LumaroApplication::captionEditorPlaybackChanged(const std::optional<QVariantMap>& info)
{
    const auto report = CaptionEditorPlaybackReport::fromUserInfo(info);
    if (!report.projectID)
        return;
    if (report.playback == LumaroPlaybackSurfaceState::inactive())
        m_editorStates.remove(*report.projectID);
    else
        m_editorStates.insert(*report.projectID, report.playback);
    updateAggregatePlaybackState();
}

void LumaroApplication::windowBecameKey(QWidget* window)
{
    if (window && window == m_mainWindow) {
        m_lastFocusedTarget = LumaroPlaybackFocusTarget::main();
    } else if (auto* editor = qobject_cast<CaptionEditorWindow*>(window);
               editor && m_editorWindows.value(editor->projectID()) == editor) {
        m_lastFocusedTarget = LumaroPlaybackFocusTarget::captionEditor(editor->projectID());
    } else {
        return;
    }
    updateAggregatePlaybackState();
}

std::optional<LumaroPlaybackFocusTarget> LumaroApplication::preferredTarget() const
{
    QSet<QUuid> controllable;
    for (auto it = m_editorWindows.begin(); it != m_editorWindows.end(); ++it) {
        const auto project = m_store->project(it.key());
        if (it.value() && project && project->hasExistingMediaFile())
            controllable.insert(it.key());
    }
    return LumaroPlaybackCommandResolver::preferredTarget(
        m_lastFocusedTarget, m_mainState, m_editorStates, controllable);
}

void LumaroApplication::updateAggregatePlaybackState()
{
    const LumaroPlaybackAggregateState aggregate(m_mainState, m_editorStates.values());
    m_canPlayPause = preferredTarget().has_value();
    m_isPlaybackPlaying = aggregate.isPlaying;
    updateStatusItem();
}

void LumaroApplication::playPauseFromMenu()
{
    const auto target = preferredTarget();
    if (!target)
        return;
    if (target->kind == LumaroPlaybackFocusTarget::Kind::main)
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::main).userInfo());
    else
        CommandCenter::defaultCenter().post(CommandName::lumaroPlayPauseRequested,
            LumaroPlaybackCommandTarget(LumaroPlaybackCommandTarget::captionEditor).userInfo(target->projectID));
}

void LumaroApplication::updateStatusItem()
{
    if (!m_statusItem)
        return;
    const QString label = localized(currentLanguage(*m_defaults), "Lumaro Playback");
    const QString symbol = LumaroMenuItems::playbackStatusSymbolName(m_isPlaybackPlaying);
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    m_statusItem->setIcon(LumaroIcons::icon(symbol, colour));
    m_statusItem->setToolTip(label);
}

QMenu* LumaroApplication::buildStatusMenu()
{
    const LumaroLanguage language = currentLanguage(*m_defaults);
    auto* menu = new QMenu(localized(language, "Lumaro Playback"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(
        LumaroMenuItems::statusMenuItem(localized(language, "Show Lumaro"), menu, [this] { showMainWindow(); }));
    menu->addSeparator();
    menu->addAction(LumaroMenuItems::statusMenuItem(localized(language, "Quit"), menu, [this] { requestQuit(); }));
    return menu;
}

void LumaroApplication::statusItemClicked(bool contextClick)
{
    if (contextClick) {
        buildStatusMenu()->popup(QCursor::pos());
        return;
    }
    if (m_canPlayPause)
        playPauseFromMenu();
}

// ---- quit ----

void LumaroApplication::requestQuit()
{
    // From any window, a caption editor's among them: only an editor's question about unsaved
    // changes may hold the quit.
    quitClosingEditors();
}

bool LumaroApplication::eventFilter(QObject* watched, QEvent* event)
{
    // Quit's key is the menu item's in the main window and in each caption editor; a window without
    // that menu (the settings window), or a popup open over any window, takes keys first, and Quit
    // belongs to the application, not to the window that has the keys.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
            if (!key->isAutoRepeat())
                QTimer::singleShot(0, this, &LumaroApplication::requestQuit);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LumaroApplication::quitClosingEditors(QuitReason reason)
{
    if (reason == QuitReason::system) {
        // Nobody is there to answer (a logout, a shutdown): no question may hold the run, not even
        // one already showing, nor a learner's quit that a window refused.
        m_quitPending = false;
        m_quitReason = reason;
        for (const auto& window : captionEditorWindows())
            window->closeWithoutAsking();
        if (m_contentView)
            m_contentView->abandonOpenEditor();
        m_quitting = true;
        // Bounded whatever the library's size: processing stops, and the journal of marks and passes,
        // already on disk, is left for the next start rather than folded now.
        m_store->endPromptly();
        // Not quit(): that asks every window first. The store makes its owed writes as the loop ends.
        exitOnceLooping(this);
        return;
    }
    if (m_quitting)
        return;
    m_quitPending = true;
    m_quitReason = reason;
    // Clean editors close at once; those with unsaved changes show their question.
    for (const auto& window : captionEditorWindows()) {
        if (window->isAskingBeforeClosing())
            continue;
        window->close();
        if (!m_quitPending)
            return; // Kept open: the quit is off.
    }
    for (const auto& window : captionEditorWindows()) {
        if (window->isAskingBeforeClosing()) {
            present(window);
            break;
        }
    }
    quitWhenEditorsClosed();
}

void LumaroApplication::quitOnTerminationSignals(const TerminationSignals& termination)
{
    connect(&termination, &TerminationSignals::received, this, [this] { quitClosingEditors(QuitReason::system); });
}

void LumaroApplication::quitWhenEditorsClosed()
{
    if (!m_quitPending || m_quitting || !captionEditorWindows().isEmpty())
        return;
    // An editor's save still being written (an editor closes at once over a draft it holds unchanged) lands
    // first: the quit follows it on the event loop rather than wait for it.
    if (m_store->isSavingEditorDrafts()) {
        const QPointer<LumaroApplication> self(this);
        m_store->afterEditorSaves([self] {
            // (Not while the store itself ends, with the application.)
            if (self && self->m_store)
                self->quitWhenEditorsClosed();
        });
        return;
    }
    // Marks and passes that could not be saved are lost with the run: the learner hears it first.
    if (m_quitReason == QuitReason::learner && !m_quitLosingChanges && hasUnsavedChanges() && m_contentView) {
        m_quitPending = false;
        showMainWindow();
        const LumaroLanguage language = currentLanguage(*m_defaults);
        const QString title = localized(language, "Some changes couldn’t be saved.");
        const QString message
            = localized(language, "If you quit now, the changes made since the last successful save will be lost.");
        const QString cancel = localized(language, "Cancel");
        const QString confirm = localized(language, "Quit Anyway");
        QPointer<LumaroApplication> self(this);
        auto close = [self, title, message, cancel, confirm] {
            if (self && self->m_contentView)
                lumaroConfirmationDialog(self->m_contentView, false, title, message, cancel, confirm, {}, {});
        };
        lumaroConfirmationDialog(m_contentView, true, title, message, cancel, confirm, close, [self, close] {
            close();
            if (!self)
                return;
            self->m_quitLosingChanges = true;
            self->quitClosingEditors(QuitReason::learner);
        });
        return;
    }
    m_quitPending = false;
    if (m_contentView)
        m_contentView->abandonOpenEditor();
    m_quitting = true;
    // A popup open closes as a click elsewhere closes it, and the settings window as its Cancel does
    // (its frame is kept for the next run).
    for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        popup = next != popup ? next : nullptr;
    }
    if (m_settingsWindow)
        m_settingsWindow->reject();
    // Not quit(): that closes the windows one by one and gives up when one of them stays (a popup,
    // a dialog that refuses), leaving the run without the windows it had already closed. The
    // windows go with the application.
    exitOnceLooping(this);
}

bool LumaroApplication::hasUnsavedChanges() const
{
    if (m_store->waitForNewestProjectsSave())
        return true;
    return m_store->lastErrorIsSaveFailure();
}

LumaroConfirmationDialog* LumaroApplication::unsavedChangesQuestion() const
{
    if (!m_mainWindow)
        return nullptr;
    for (auto* dialog : m_mainWindow->findChildren<LumaroConfirmationDialog*>()) {
        if (dialog->isPresentedState()
            && dialog->title() == localized(currentLanguage(*m_defaults), "Some changes couldn’t be saved."))
            return dialog;
    }
    return nullptr;
}

} // namespace lumaro
