#include "ui/main/ContentView.h"
#include "ui/main/DetailPageFactory.h"
#include "ui/main/PageSlide.h"
#include "ui/main/SaveFailureLine.h"

#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackCommandRouting.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowBehaviours.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/EditProjectSheet.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/LibraryToolbarSearchField.h"
#include "ui/library/ProjectSheetParts.h"
#include "ui/library/SearchResultsPage.h"
#include "ui/main/PlaybackReturnCard.h"
#include "ui/main/UsageView.h"
#include "ui/study/ClipEditorSheet.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QShortcut>
#include <QSpacerItem>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace lumaro {

namespace {

constexpr int toolbarHeight = 52;
constexpr int sidebarWidth = 240;
// The toolbar band over the page: only its visible controls take the pointer, so what the page
// draws under the empty parts of the band (the contents panel's buttons) stays clickable.
class ToolbarBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
            fitMask();
        } else if (event->type() == QEvent::ChildRemoved || event->type() == QEvent::Resize) {
            fitMask();
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            fitMask();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void fitMask()
    {
        QRegion controls;
        for (QObject* object : children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isHidden())
                controls += child->geometry();
        }
        // An empty mask means no mask at all: without a control the band takes no pointer.
        setAttribute(Qt::WA_TransparentForMouseEvents, controls.isEmpty());
        if (controls.isEmpty())
            clearMask();
        else
            setMask(controls);
    }
};

// The sheet for a project that is gone: a symbol and "Project not found", nothing else.
class ProjectNotFoundSheet : public QDialog {
public:
    ProjectNotFoundSheet(LumaroLanguage language, QWidget* parent)
        : QDialog(parent)
    {
        setWindowModality(Qt::WindowModal);
        setFixedWidth(EditProjectSheet::sheetWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 32, 24, 32);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(LumaroIcons::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(40, 40),
            LumaroStyle::color(LumaroStyle::Token::secondaryText, this), devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(localized(language, "Project not found"), this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(LumaroStyle::font(TextStyle::title2, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol);
        column->addWidget(title);
    }
};

QString languageCodeOf(const KeyValueStore& defaults)
{
    return defaults.string(DefaultsKey::appLanguage).value_or(QStringLiteral("english"));
}

} // namespace

ContentView::ContentView(Services services, std::optional<QUuid> initialSelectedProjectID, QWidget* parent)
    : QWidget(parent)
    , m_store(services.store)
    , m_defaults(services.defaults)
    , m_commands(services.commands ? services.commands : &CommandCenter::defaultCenter())
    , m_navigation([store = services.store](const QUuid& id) { return store->project(id).has_value(); })
{
    Q_ASSERT(m_store && m_defaults && services.players);
    MediaPlayerFactory* players = services.players;
    m_scheduler = services.scheduler ? services.scheduler : &DelayScheduler::system();
    m_session = std::make_unique<ProjectPlaybackSession>(*m_defaults, *players, *m_scheduler);
    if (initialSelectedProjectID)
        m_navigation.selectedProjectIDString = uuidText(*initialSelectedProjectID);
    m_languageCode = languageCodeOf(*m_defaults);
    setMinimumWidth(0);

    buildWorkspace();
    buildToolbar();
    buildOverlay();
    m_fullScreenReader = new WindowFullScreenReader(false, this);
    m_fullScreenReader->setFixedSize(0, 0);
    connect(m_fullScreenReader, &WindowFullScreenReader::isFullScreenChanged, this,
        [this](bool fullScreen) {
            m_isFullScreen = fullScreen;
            if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data()))
                study->setMainWindowFullScreen(fullScreen);
        });
    m_pinning = new PinnedLibrarySidebarWindowBehavior(m_navigation.pinnedLibrarySidebarUpdateKey(), this);
    m_pinning->setFixedSize(0, 0);

    connect(m_store, &ProjectStore::projectsChanged, this, &ContentView::storeProjectsChanged);
    connect(m_store, &ProjectStore::usageRecordsChanged, this, [this] {
        if (auto* usage = qobject_cast<UsageView*>(m_page.data()))
            usage->setRecords(m_store->usageRecords(), m_store->projects());
    });
    connectPlayback();
    buildPages(std::move(services.videoSurfaces));

    installObservers();
    refreshPage(false);
    refreshToolbar();
    startPlaybackWiring();
    // Opened at a project: the window's first focus is its clip list.
    focusClipList();
}

// The split view: the sidebar and the detail pane beside it.
void ContentView::buildWorkspace()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebarHost = new QWidget(m_splitter);
    m_sidebarHost->setMinimumWidth(sidebarWidth);
    m_sidebarHost->setMaximumWidth(sidebarWidth);
    auto* sidebarLayout = new QVBoxLayout(m_sidebarHost);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    LibrarySidebar::Inputs sidebarInputs;
    sidebarInputs.projects = m_store->projects();
    sidebarInputs.language = language();
    sidebarInputs.createProject = [this] {
        if (!isCovered())
            createProject();
    };
    sidebarInputs.openSettings = [this] { openSettings(); };
    sidebarInputs.openLibrary = [this] { showLibrary(); };
    sidebarInputs.openSearch = [this] { presentSearch(); };
    sidebarInputs.openUsage = [this] { presentUsage(); };
    m_sidebar = new LibrarySidebar(sidebarInputs, m_sidebarHost);
    sidebarLayout->addWidget(m_sidebar);
    // The sidebar's library and tag rows set the section and the tag after opening the library.
    connect(m_sidebar, &LibrarySidebar::selectedFilterChanged, this, [this](LibraryFilter filter) {
        m_navigation.selectedLibraryFilter = filter;
        libraryPlaceChanged();
    });
    connect(m_sidebar, &LibrarySidebar::selectedTagChanged, this, [this](const std::optional<QString>& tag) {
        m_navigation.selectedLibraryTag = tag;
        libraryPlaceChanged();
        // Told last when Home or a tag row is chosen: the page it shows takes the keyboard.
        focusPageStart();
    });
    m_detail = new QWidget(m_splitter);
    m_detail->installEventFilter(this);
    m_splitter->addWidget(m_sidebarHost);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(1, 1);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_splitter);

}

// The toolbar over the detail pane: the back item, the search field and the scope switcher.
void ContentView::buildToolbar()
{
    m_toolbar = new ToolbarBand(m_detail);
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(12, 7, 16, 7);
    m_backButton = new LumaroBackHoverIconButton(
        localized(language(), "Library"), QStringLiteral("chevron.left"), QPointF(), m_toolbar);
    connect(m_backButton, &QAbstractButton::clicked, this, [this] {
        if (m_navigation.backItem() == BackItem::tagPage)
            goBackFromTagPage();
        else
            studyScreenBack();
    });
    bar->addWidget(m_backButton);
    bar->addStretch(1);
    m_searchField = new LibraryToolbarSearchField(
        QString(), true, [] {},
        [this] {
            // The clear button has emptied the text.
            setSearchScope(LumaroSearchScope::all);
        },
        language(), m_toolbar);
    connect(m_searchField, &LibraryToolbarSearchField::searchTextChanged, this, &ContentView::setSearchText);
    // The field sits in the toolbar's centre, which is the window's (placeSearchField), not the
    // middle of what is left beside the back item; the layout only keeps room for it.
    m_searchSlot = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    bar->addItem(m_searchSlot);
    bar->addStretch(1);
    m_scopeSwitcher = new LumaroLiquidGlassSegmentedSwitcher(
        QStringLiteral("Search"),
        QVariantList { int(LumaroSearchScope::all), int(LumaroSearchScope::projects), int(LumaroSearchScope::tags),
            int(LumaroSearchScope::clips) },
        int(LumaroSearchScope::all),
        [](const QVariant& option, LumaroLanguage lang) { return title(LumaroSearchScope(option.toInt()), lang); },
        208.0, 28.0, 62.0, 3.0, language(), m_toolbar);
    connect(m_scopeSwitcher, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged, this,
        [this](const QVariant& option) { setSearchScope(LumaroSearchScope(option.toInt())); });
    // Whole or not at all: the toolbar narrows the search field first.
    m_scopeSwitcher->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addWidget(m_scopeSwitcher);

    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (isCovered())
            return;
        if (m_navigation.backItem() == BackItem::tagPage)
            goBackFromTagPage();
        else if (m_navigation.backItem() == BackItem::studyScreen)
            studyScreenBack();
    });

}

// What floats over the window: the return card, the player bar, the toast and the line that says a
// save failed.
void ContentView::buildOverlay()
{
    buildReturnCard();
    CompactPlaybackControls::Inputs barInputs;
    barInputs.playback = &m_session->playback();
    barInputs.language = language();
    m_playerBar = new CompactPlaybackControls(barInputs, this);
    m_playerBar->hide();
    // Lists and pages keep the control with the keyboard clear of the capsule where it lies over them.
    lumaroFloatOverContent(m_playerBar, [bar = m_playerBar] { return bar->capsuleRect().toAlignedRect(); });
    m_toast = new LumaroNotificationToast(QString(), LumaroNotificationKind::warning, this);
    m_toast->hide();
    // Over the detail pane, above the player bar: a failed save reads whole on every page.
    m_saveFailure = new SaveFailureLine(
        m_store, [this] { return language(); }, SaveFailureLine::Edge::bottom, 28, m_detail);
    connect(m_store, &ProjectStore::lastErrorChanged, this, &ContentView::layoutOverlay);

}

void ContentView::buildReturnCard()
{
    m_returnCard = new GlobalPlaybackReturnCard(language(), this);
    m_returnCard->hide();
    connect(m_returnCard, &QAbstractButton::clicked, this, &ContentView::openPlaybackProject);
    lumaroFloatOverContent(m_returnCard, [card = m_returnCard] { return card->cardRect(); });
}

// The playback session's changes reach the overlay, the commands' availability and the study screen.
void ContentView::connectPlayback()
{
    connect(m_session.get(), &ProjectPlaybackSession::sessionChanged, this, [this] {
        const QString signature = m_session->stateSignature();
        refreshOverlay();
        if (signature != m_sessionSignature) {
            m_sessionSignature = signature;
            publishCommandAvailability();
        }
    });
    connect(m_session.get(), &ProjectPlaybackSession::selectionChanged, this, &ContentView::refreshOverlay);
    connect(m_session.get(), &ProjectPlaybackSession::isVisibleChanged, this, &ContentView::refreshOverlay);
    connect(&m_session->playback(), &PlaybackLoopController::isPlayingChanged, this, [this](bool playing) {
        m_returnCard->setHeld(!playing);
        publishCommandAvailability();
    });
    // The player bar's file cannot play: the study screen of that project says so itself.
    connect(&m_session->playback(), &PlaybackLoopController::mediaLoadFailedChanged, this, [this](bool failed) {
        auto* study = qobject_cast<ProjectDetailsView*>(m_page.data());
        if (failed && !(study && study->controller().showsPlayingProject()))
            showAppNotification(
                localized(language(), LumaroError(LumaroError::Kind::unsupportedMediaFile).description()),
                LumaroNotificationKind::warning);
    });

}

void ContentView::buildPages(VideoSurfaceFactory videoSurfaces)
{
    DetailPageFactory::Inputs pages;
    pages.navigation = &m_navigation;
    pages.store = m_store;
    pages.playbackSession = m_session.get();
    pages.videoSurfaces = std::move(videoSurfaces);
    pages.topContentInset = toolbarHeight;
    pages.open = [this](const QUuid& id, std::optional<ProjectClipSelectionRequest> request,
                     ReturnDestination destination) { open(id, std::move(request), destination); };
    pages.openSearchTag = [this](const QString& tag) { openSearchTag(tag); };
    pages.studyScreenBack = [this] { studyScreenBack(); };
    pages.openSettings = [this] { openSettings(); };
    pages.createProject = [this] { createProject(); };
    pages.editProject = [this](const QUuid& id) { beginEditingProject(id, EditorMode::edit); };
    pages.openCaptionEditor = [this](const QUuid& id) { openCaptionEditor(id); };
    pages.showNotification
        = [this](const QString& message) { showAppNotification(message, LumaroNotificationKind::warning); };
    pages.searchResults = [this] { return searchResults(); };
    m_pages = std::make_unique<DetailPageFactory>(std::move(pages));
    m_slide = std::make_unique<PageSlide>(m_detail, [this] { return m_page.data(); });

}

ContentView::~ContentView()
{
    if (m_editorDialog)
        m_editorDialog->disconnect(this);
    // A fold still running is stopped and ends first: the program may be about to exit.
    m_searchIndexStop.request_stop();
    if (m_searchIndexFold) {
        m_searchIndexFold->wait();
        delete m_searchIndexFold;
    }
}

LumaroLanguage ContentView::language() const
{
    return currentLumaroLanguage(*m_defaults);
}

void ContentView::installObservers()
{
    m_commands->addObserver(CommandName::lumaroNewProjectRequested, this, [this](const CommandNotification&) {
        if (!m_editingContext && !isCovered())
            createProject();
    });
    m_commands->addObserver(CommandName::lumaroEditProjectRequested, this, [this](const CommandNotification&) {
        const auto id = m_navigation.selectedProjectID();
        if (id && m_navigation.hasActiveProject() && !isCovered())
            beginEditingProject(*id, EditorMode::edit);
    });
    m_commands->addObserver(CommandName::lumaroPlayPauseRequested, this, [this](const CommandNotification& n) {
        if (LumaroPlaybackCommandTarget::isMainRequest(n))
            handlePlaybackAction(LumaroPlaybackAction::playPause);
    });
    m_commands->addObserver(CommandName::lumaroPreviousClipRequested, this,
        [this](const CommandNotification&) { handlePlaybackAction(LumaroPlaybackAction::previous); });
    m_commands->addObserver(CommandName::lumaroNextClipRequested, this,
        [this](const CommandNotification&) { handlePlaybackAction(LumaroPlaybackAction::next); });
    m_commands->addObserver(CommandName::lumaroReplayClipRequested, this,
        [this](const CommandNotification&) { handlePlaybackAction(LumaroPlaybackAction::replay); });
    // The settings window writes the language and announces it; so may this view.
    m_commands->addObserver(
        CommandName::lumaroLanguageChanged, this, [this](const CommandNotification&) { refreshLanguage(); });
}

void ContentView::startPlaybackWiring()
{
    m_session->setOnCompletedLoop(
        [store = QPointer<ProjectStore>(m_store)](const QUuid& projectID, const QUuid& clipID) {
            if (store)
                store->recordLumaro(clipID, projectID);
        });
    m_session->restoreLastPlayback(m_store->projects());
    m_session->configureIfActive(activePlaybackProject());
    const auto project = activePlaybackProject();
    m_playbackSyncFields = PlaybackSyncFields(m_session->activeProjectID(), project);
    m_sessionSignature = m_session->stateSignature();
    refreshOverlay();
    publishCommandAvailability();
}

std::optional<ClipProject> ContentView::selectedProject() const
{
    const auto id = m_navigation.selectedProjectID();
    return id ? m_store->project(*id) : std::nullopt;
}

std::optional<ClipProject> ContentView::activePlaybackProject() const
{
    const auto& id = m_session->activeProjectID();
    return id ? m_store->project(*id) : std::nullopt;
}

bool ContentView::isCovered() const
{
    if (m_editorDialog && m_editorDialog->isVisible())
        return true;
    const QWidget* top = window();
    for (const auto* dialog : top->findChildren<LumaroConfirmationDialog*>()) {
        if (dialog->isVisible() && dialog->isPresentedState())
            return true;
    }
    for (const auto* dialog : top->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->isModal())
            return true;
    }
    return false;
}

// ---- navigation ----

void ContentView::navigated(bool changed)
{
    if (!changed)
        return;
    refreshPage(!m_reduceMotion);
    refreshToolbar();
    refreshOverlay();
    m_pinning->setUpdateKey(m_navigation.pinnedLibrarySidebarUpdateKey());
}

void ContentView::open(
    const QUuid& id, std::optional<ProjectClipSelectionRequest> request, ReturnDestination destination)
{
    const QString before = m_navigation.selectedProjectIDString;
    if (m_store->project(id))
        m_openedClipResult = request && destination == ReturnDestination::search ? std::optional<QUuid>(request->clipID)
                                                                                 : std::nullopt;
    const bool requestChanged = request.has_value() || m_navigation.pendingClipSelectionRequest.has_value();
    const bool changed = m_navigation.open(id, std::move(request), destination);
    // A new clip request for the page already shown builds it again, at that clip.
    if (changed && requestChanged && m_shownPage == DetailPage::project
        && before == m_navigation.selectedProjectIDString)
        m_lastPageKey.clear();
    navigated(changed);
    if (before != m_navigation.selectedProjectIDString)
        publishCommandAvailability();
    focusClipList();
}

void ContentView::focusClipList()
{
    // However the project was opened (its card, a result, the return card), what had the keyboard
    // has gone with its page or is a control the learner did not choose here (a search field that
    // hid hands it to the next stop): the keyboard goes to the clip list's current row, ring shown.
    if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data()))
        study->contentsPanel()->listView()->setFocus(Qt::OtherFocusReason);
}

void ContentView::focusPageStart()
{
    // A click on a sidebar row leaves the row without the keyboard, and what had it may have gone
    // with the old page: the page shown takes it at its first control, as the search field does.
    if (!m_page || !isVisible() || isCovered())
        return;
    if (QWidget* first = firstTabStopIn(m_page))
        first->setFocus(Qt::OtherFocusReason);
}

void ContentView::focusProjectLeft(const std::optional<QUuid>& projectID)
{
    // The old page went with the keyboard, and the field or button that took it meanwhile is not
    // where the learner was: the next Tab goes on from the project just left.
    if (!projectID || isCovered())
        return;
    if (auto* library = qobject_cast<LibraryContentPane*>(m_page.data()))
        library->focusCard(*projectID);
    else if (auto* search = qobject_cast<SearchResultsPage*>(m_page.data()))
        search->focusResult(*projectID, m_openedClipResult);
}

#define LUMARO_NAVIGATE(op)                                                                                            \
    const QString before = m_navigation.selectedProjectIDString;                                                       \
    navigated(op);                                                                                                     \
    if (before != m_navigation.selectedProjectIDString)                                                                \
        publishCommandAvailability();

void ContentView::showLibrary()
{
    LUMARO_NAVIGATE(m_navigation.showLibrary())
}
void ContentView::showLibraryRoot()
{
    LUMARO_NAVIGATE(m_navigation.showLibraryRoot())
}
void ContentView::presentSearch()
{
    LUMARO_NAVIGATE(m_navigation.presentSearch())
    // Each way to the page puts the keyboard in its field, the page already shown included.
    if (m_navigation.isSearchPresented && isVisible() && !isCovered())
        m_searchField->setFocus(Qt::OtherFocusReason);
}
void ContentView::presentUsage()
{
    LUMARO_NAVIGATE(m_navigation.presentUsage())
    if (m_navigation.isUsagePresented)
        focusPageStart();
}
void ContentView::openSearchTag(const QString& tag)
{
    LUMARO_NAVIGATE(m_navigation.openSearchTag(tag))
}
void ContentView::goBackFromTagPage()
{
    LUMARO_NAVIGATE(m_navigation.goBackFromTagPage())
}
void ContentView::studyScreenBack()
{
    const auto left
        = m_navigation.backItem() == BackItem::studyScreen ? m_navigation.selectedProjectID() : std::nullopt;
    LUMARO_NAVIGATE(m_navigation.studyScreenBack())
    focusProjectLeft(left);
}
void ContentView::escape()
{
    const auto left
        = m_navigation.backItem() == BackItem::studyScreen ? m_navigation.selectedProjectID() : std::nullopt;
    LUMARO_NAVIGATE(m_navigation.escape())
    focusProjectLeft(left);
}

#undef LUMARO_NAVIGATE

void ContentView::libraryPlaceChanged()
{
    if (auto* pane = qobject_cast<LibraryContentPane*>(m_page.data())) {
        pane->setSelectedFilter(m_navigation.selectedLibraryFilter);
        pane->setSelectedTag(m_navigation.selectedLibraryTag);
    }
    refreshPage(!m_reduceMotion);
    refreshToolbar();
    m_pinning->setUpdateKey(m_navigation.pinnedLibrarySidebarUpdateKey());
}

void ContentView::setSearchText(const QString& text)
{
    if (m_navigation.librarySearchText == text)
        return;
    m_navigation.librarySearchText = text;
    if (m_searchField->searchText() != text)
        m_searchField->setSearchText(text);
    if (auto* page = qobject_cast<SearchResultsPage*>(m_page.data()))
        page->setQueryAndResults(text, searchResults());
}

LumaroSearchResults ContentView::searchResults() const
{
    // Nothing matches no query: the index need not follow the store (it changes on every pass).
    if (m_searchIndexFolding || trimmed(m_navigation.librarySearchText).isEmpty())
        return LumaroSearchResults::empty();
    m_searchIndexReady = true; // never shown yet: folded here, at once
    m_searchIndex.update(m_store->projects(), language());
    return m_searchIndex.results(m_navigation.librarySearchText);
}

void ContentView::foldSearchIndexInBackground()
{
    if (m_searchIndexReady || m_searchIndexFolding)
        return;
    m_searchIndexFolding = true;
    // A shared copy of the list: the store's next change detaches its own, never this one.
    auto folded = std::make_shared<std::shared_ptr<LumaroSearchIndex>>();
    QThread* worker = QThread::create([folded, projects = m_store->projects(), language = language(),
                                          stop = m_searchIndexStop.get_token()] {
#ifdef Q_OS_LINUX
        // On a busy machine the fold gives way to the window: painting waits on Qt's own drawing
        // threads, and at 200,000 clips a fold at equal weight held them (and input) for 100 ms.
        // The thread is its own, so the lower priority ends with it.
        setpriority(PRIO_PROCESS, 0, 10);
#endif
        auto index = std::make_shared<LumaroSearchIndex>();
        index->update(projects, language, QLocale(), stop);
        if (!stop.stop_requested())
            *folded = std::move(index);
    });
    m_searchIndexFold = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, folded] {
        m_searchIndexFolding = false;
        if (!*folded)
            return;
        m_searchIndex = std::move(**folded);
        m_searchIndexReady = true;
        // A search typed meanwhile is answered now (re-folding only what changed since).
        if (auto* page = qobject_cast<SearchResultsPage*>(m_page.data()))
            page->setResults(searchResults());
    });
    worker->start();
}

void ContentView::setSearchScope(LumaroSearchScope scope)
{
    if (m_navigation.selectedSearchScope == scope)
        return;
    m_navigation.selectedSearchScope = scope;
    m_scopeSwitcher->setSelection(int(scope));
    if (auto* page = qobject_cast<SearchResultsPage*>(m_page.data()))
        page->setScope(scope);
}

void ContentView::refreshPage(bool animated)
{
    const DetailPage page = m_navigation.detailPage();
    const QString key = QString::number(int(page)) + QLatin1Char('|')
        + (page == DetailPage::project ? m_navigation.selectedProjectIDString : QString());
    if (key == m_lastPageKey && m_page) {
        if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data()))
            study->setClipSelectionRequest(m_navigation.pendingClipSelectionRequest);
        return;
    }
    const DetailPage previous = m_shownPage;
    m_lastPageKey = key;

    QWidget* ghost = nullptr;
    if (m_page) {
        if (animated && m_detail->isVisible())
            ghost = m_slide->cover(*m_page);
        // The page goes at once: nothing hidden keeps observing.
        delete m_page;
    }
    m_page = m_pages->build(page, language(), m_isFullScreen, m_detail);
    if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data())) {
        // The screen's project actions join the toolbar's trailing end; the screen shows them only
        // in full screen and takes them away with itself.
        static_cast<QHBoxLayout*>(m_toolbar->layout())->addWidget(study->toolbarActionsItem());
    }
    m_shownPage = page;
    m_page->setGeometry(m_detail->rect());
    m_page->show();
    m_toolbar->raise();
    fitSidebar();
    layoutOverlay();
    orderTabStops();
    if (ghost) {
        m_slide->run(ghost, previous, page);
        m_toolbar->raise();
    }
    Q_EMIT pageChanged(page);
}

void ContentView::syncSidebar()
{
    m_sidebar->setSelectedFilter(m_navigation.selectedLibraryFilter);
    m_sidebar->setSelectedTag(m_navigation.selectedLibraryTag);
    m_sidebar->setSearchSelected(m_navigation.isSearchPresented);
    m_sidebar->setUsageSelected(m_navigation.isUsagePresented);
}

void ContentView::refreshToolbar()
{
    const BackItem back = m_navigation.backItem();
    m_backButton->setVisible(back != BackItem::none);
    m_backButton->setTitle(localized(language(), "Library"));
    const bool search = m_navigation.isSearchPresented;
    const bool wasHidden = !m_searchField->isVisible();
    m_searchField->setVisible(search);
    m_scopeSwitcher->setVisible(search);
    m_searchSlot->changeSize(search ? LibraryToolbarSearchField::minimumFieldWidth + 24 : 0, 0,
        QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_toolbar->layout()->invalidate();
    if (search && wasHidden && isVisible())
        m_searchField->setFocus(Qt::OtherFocusReason);
    fitSidebar();
    m_toolbar->setGeometry(0, 0, m_detail->width(), toolbarHeight);
    // Over the page. Raised only when under it: the save failure line is raised over it in turn, and each raise
    // that moves them repaints both and what lies beneath, at every counted pass.
    const QObjectList& stack = m_detail->children();
    if (stack.indexOf(m_toolbar) < stack.indexOf(m_page.data()))
        m_toolbar->raise();
    placeSearchField();
    syncSidebar();
}

void ContentView::placeSearchField()
{
    if (m_searchField->isHidden())
        return;
    m_toolbar->layout()->activate();
    // Centred on the window, between the back item and the scopes, as wide as that room allows.
    const int centre = width() / 2 - m_detail->mapTo(this, QPoint(0, 0)).x();
    const int left = (m_backButton->isHidden() ? 0 : m_backButton->geometry().right() + 1) + 12;
    const int right = (m_scopeSwitcher->isHidden() ? m_toolbar->width() : m_scopeSwitcher->geometry().left()) - 12;
    const int fieldWidth = std::max(
        std::min<int>(LibraryToolbarSearchField::fieldWidth, right - left), LibraryToolbarSearchField::minimumFieldWidth);
    const int x = std::clamp(centre - fieldWidth / 2, left, std::max(left, right - fieldWidth));
    m_searchField->setGeometry(
        x, (toolbarHeight - LibraryToolbarSearchField::fieldHeight) / 2, fieldWidth, LibraryToolbarSearchField::fieldHeight);
}

// ---- playback overlay ----

void ContentView::refreshOverlay()
{
    const auto context = globalPlaybackContext(*m_session, [this](const QUuid& id) { return m_store->project(id); });
    if (m_navigation.isUsagePresented || !context) {
        m_returnCard->hide();
        m_playerBar->hide();
        layoutOverlay();
        return;
    }
    const auto project = m_store->project(context->projectID);
    const LumaroLanguage lang = language();
    if (m_navigation.shouldShowPlaybackReturnCard(context->projectID)) {
        m_returnCard->setHeld(!m_session->playback().isPlaying());
        m_returnCard->setContent(
            *project, playbackReturnSubtitle(*context, localized(lang, "Full media file"), localized(lang, "Clip")));
        m_returnCard->show();
    } else {
        m_returnCard->hide();
    }
    CompactPlaybackControls::Inputs inputs;
    inputs.project = *project;
    inputs.clip = std::nullopt;
    for (const ClipEntry& clip : project->clips) {
        if (context->clipID && clip.id == *context->clipID)
            inputs.clip = clip;
    }
    inputs.isFullVersionSelected = context->isFullVersionSelected;
    inputs.clipCount = int(project->clips.size());
    inputs.playback = &m_session->playback();
    inputs.settings = project->settings;
    inputs.canMovePrevious = m_session->canMovePrevious(*project);
    inputs.canMoveNext = m_session->canMoveNext(*project);
    inputs.language = lang;
    const QUuid projectID = project->id;
    // Each call can make the bar take new inputs, which replaces the running closure: copy what
    // it holds before calling out.
    inputs.onSettingsChange = [this, projectID](const ProjectSettings& settings) {
        ProjectStore* store = m_store;
        ProjectPlaybackSession* session = m_session.get();
        const QUuid id = projectID;
        store->updateProjectSettings(id, settings);
        session->playback().updateSettings(settings);
    };
    inputs.onPrevious = [this, projectID] {
        ProjectPlaybackSession* session = m_session.get();
        if (const auto p = m_store->project(projectID))
            session->movePrevious(*p);
    };
    inputs.onNext = [this, projectID] {
        ProjectPlaybackSession* session = m_session.get();
        if (const auto p = m_store->project(projectID))
            session->moveNext(*p);
    };
    // From the full version, "next" is the first clip.
    inputs.onSelectFirstClip = inputs.onNext;
    m_playerBar->setInputs(inputs);
    m_playerBar->show();
    layoutOverlay();
}

void ContentView::openPlaybackProject()
{
    const auto context = globalPlaybackContext(*m_session, [this](const QUuid& id) { return m_store->project(id); });
    if (!context)
        return;
    const auto target = playbackReturnTarget(*context, m_navigation.isSearchPresented);
    open(target.projectID, target.request, target.destination);
}

void ContentView::orderTabStops()
{
    // New widgets join the end of the window's Tab chain, so a page built (or rebuilt) after the
    // overlays would come last: sort the chain's stops by the part of the screen they are in.
    if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data()))
        study->orderTabStops();
    orderTabStopsByPart(this, 6, [this](QWidget* w) {
        if (m_sidebarHost->isAncestorOf(w))
            return 0;
        if (m_toolbar->isAncestorOf(w))
            return 1;
        if (m_page && m_page->isAncestorOf(w))
            return 2;
        if (m_detail->isAncestorOf(w))
            return 3;
        if (w == m_returnCard || m_returnCard->isAncestorOf(w))
            return 4;
        return 5;
    });
}

bool ContentView::focusNextPrevChild(bool next)
{
    // Pages add and drop widgets as they change (cards, results): order before each move.
    orderTabStops();
    return QWidget::focusNextPrevChild(next);
}

void ContentView::layoutOverlay()
{
    const QRect detail = m_detail->geometry();
    // The overlay spans the whole window, its content centred on it (not on the detail pane,
    // which put the bar over the study screen's contents panel).
    const int barWidth = std::min(std::min(detail.width(), width()) - 48, 560);
    // The bar is as high as it asks to be (its capsule and the shadow around it), whatever height
    // it had before; its capsule, centred in it, ends 28 above the window's bottom.
    const int barHeight = m_playerBar->sizeHint().height();
    const int capsuleTop = height() - 28 - CompactPlaybackControls::barHeight;
    const int barTop = capsuleTop - (barHeight - CompactPlaybackControls::barHeight) / 2;
    m_playerBar->setGeometry((width() - barWidth) / 2, barTop, barWidth, barHeight);
    const QSize card = m_returnCard->sizeHint();
    // isHidden, not isVisible: the overlay is laid out before the window is first shown too.
    const int cardBottom = !m_playerBar->isHidden() ? capsuleTop - 8 : height() - 28;
    m_returnCard->move((width() - card.width()) / 2, cardBottom - card.height() + GlobalPlaybackReturnCard::shadowRoom);
    // Raised only when out of order: a raise that moves them repaints both and all that lies beneath, which at every
    // counted pass (the store changes, the overlay is laid out again) repainted the rows under the bar.
    const QObjectList& stack = children();
    const qsizetype barAt = stack.indexOf(m_playerBar);
    bool ordered = barAt >= 0 && barAt < stack.indexOf(m_returnCard);
    for (qsizetype i = barAt + 1; ordered && i < stack.size(); ++i)
        ordered = stack[i] == m_returnCard || !stack[i]->isWidgetType();
    if (!ordered) {
        m_playerBar->raise();
        m_returnCard->raise();
    }
    // What lies over the detail pane's bottom: the bar and the card above it.
    const int detailBottom = detail.bottom() + 1;
    int occupied = 0;
    if (!m_playerBar->isHidden())
        occupied = detailBottom - barTop;
    if (!m_returnCard->isHidden())
        occupied = detailBottom - (cardBottom - card.height() + GlobalPlaybackReturnCard::shadowRoom);
    if (m_saveFailure) {
        m_saveFailure->setInset(occupied > 0 ? occupied + 8 : 28);
        m_saveFailure->raise();
    }
    // The study screen and the search results keep what takes the focus clear of the bar and the
    // card (their drawn shapes, not the room for their shadows).
    int covered = 0;
    if (!m_returnCard->isHidden())
        covered = detailBottom - (m_returnCard->y() + GlobalPlaybackReturnCard::shadowRoom);
    else if (!m_playerBar->isHidden())
        covered = detailBottom - capsuleTop;
    // The sidebar keeps room under its last row where the bar or the card reach over it (a narrow
    // window), so that its rows can scroll clear of them.
    const QRect sidebarArea(m_sidebarHost->mapTo(this, QPoint()), m_sidebarHost->size());
    int sidebarCover = 0;
    const auto coverOver = [&](QWidget* overlay, const QRect& drawn) {
        const QRect over(overlay->mapTo(this, drawn.topLeft()), drawn.size());
        if (!overlay->isHidden() && over.intersects(sidebarArea))
            sidebarCover = std::max(sidebarCover, sidebarArea.bottom() + 1 - over.top());
    };
    coverOver(m_playerBar, m_playerBar->capsuleRect().toAlignedRect());
    coverOver(m_returnCard, m_returnCard->cardRect());
    m_sidebar->setBottomCover(sidebarCover);
    if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data()))
        study->studyPanel()->setBottomCover(std::max(covered, 0));
    if (auto* search = qobject_cast<SearchResultsPage*>(m_page.data())) {
        if (m_saveFailure && !m_saveFailure->isHidden())
            covered = std::max(covered, m_saveFailure->inset() + m_saveFailure->height());
        search->setBottomCover(std::max(covered, 0));
    }
    if (auto* library = qobject_cast<LibraryContentPane*>(m_page.data())) {
        int inset = occupied > 0 ? occupied + 8 : 28;
        if (m_saveFailure && !m_saveFailure->isHidden())
            inset = m_saveFailure->inset() + m_saveFailure->height() + 8;
        library->setBottomInset(inset);
    }
    if (m_toast->isVisible()) {
        const QSize toast = m_toast->sizeHint();
        m_toast->setGeometry((width() - toast.width()) / 2, 72, toast.width(), toast.height());
        m_toast->raise();
    }
}

void ContentView::storeProjectsChanged()
{
    const auto sessionProjectID = m_session->activeProjectID();
    const auto project = activePlaybackProject();
    // The fields, not their text: the text lists every clip, and formatting it for a project of
    // a quarter of a million clips held the first pass after an activation for a second.
    if (!m_playbackSyncFields.sameAs(sessionProjectID, project)) {
        m_playbackSyncFields = PlaybackSyncFields(sessionProjectID, project);
        m_session->configureIfActive(project);
        publishCommandAvailability();
    }
    // An import or removal of the open project's media changes what the shell may play.
    if (commandAvailability() != m_publishedAvailability)
        publishCommandAvailability();
    m_sidebar->setProjects(m_store->projects());
    if (auto* page = qobject_cast<SearchResultsPage*>(m_page.data()))
        page->setResults(searchResults());
    // The pages follow the store by themselves; only a project that is gone changes the page.
    refreshPage(false);
    refreshToolbar();
    refreshOverlay();
}

// ---- actions ----

void ContentView::createProject()
{
    if (m_editingContext)
        return;
    const QUuid id = m_store->createProject();
    beginEditingProject(id, EditorMode::create);
}

void ContentView::openSettings()
{
    if (m_editingContext)
        return;
    m_commands->post(CommandName::lumaroSettingsRequested);
}

void ContentView::openCaptionEditor(const QUuid& projectID)
{
    const auto project = m_store->project(projectID);
    if (!project || !project->hasExistingMediaFile())
        return;
    m_commands->post(CommandName::lumaroOpenCaptionEditorRequested,
        QVariantMap {
            { UserInfoKey::projectID, uuidText(projectID) }, { UserInfoKey::openInNewFullScreen, m_isFullScreen } });
}

void ContentView::handlePlaybackAction(LumaroPlaybackAction action)
{
    const auto playing = activePlaybackProject();
    switch (action) {
    case LumaroPlaybackAction::playPause:
        m_session->togglePlayPause(playing ? playing : selectedProject());
        break;
    case LumaroPlaybackAction::previous:
        if (playing)
            m_session->movePrevious(*playing);
        break;
    case LumaroPlaybackAction::next:
        if (playing)
            m_session->moveNext(*playing);
        break;
    case LumaroPlaybackAction::replay:
        if (playing)
            m_session->replayActiveSelection(*playing);
        break;
    case LumaroPlaybackAction::fullVersion:
        break;
    }
}

void ContentView::publishCommandAvailability()
{
    m_publishedAvailability = commandAvailability();
    m_commands->post(CommandName::lumaroActiveProjectChanged, m_publishedAvailability);
}

QVariantMap ContentView::commandAvailability() const
{
    const auto selected = selectedProject();
    const auto id = m_navigation.selectedProjectID();
    const bool hasMedia = selected && selected->hasExistingMediaFile();
    const bool hasSession = m_session->hasActiveSession();
    QVariantMap info { { UserInfoKey::hasActiveProject, selected.has_value() },
        { UserInfoKey::projectID, id ? uuidText(*id) : QString() }, { UserInfoKey::hasExistingMediaFile, hasMedia },
        { UserInfoKey::hasPlaybackSession, hasSession }, { UserInfoKey::canPlayPause, hasSession || hasMedia },
        { UserInfoKey::isPlaybackPlaying, m_session->playback().isPlaying() },
        { UserInfoKey::playbackProjectID,
            m_session->activeProjectID() ? uuidText(*m_session->activeProjectID()) : QString() } };
    return info;
}

// ---- project editor ----

namespace {

// The project of a New Project sheet while the sheet is open: a run that ends without closing it
// (killed, crashed) leaves it half made, and the next start abandons it as Cancel would.
const QString openNewProjectKey = QStringLiteral("defaults.openNewProjectSheet");

} // namespace

void ContentView::abandonNewProjectLeftOpen(ProjectStore& store, KeyValueStore& defaults)
{
    const auto text = defaults.string(openNewProjectKey);
    if (!text)
        return;
    defaults.remove(openNewProjectKey);
    if (const auto id = parseUuid(*text); id && store.project(*id))
        store.deleteProject(*id);
}

void ContentView::forgetOpenNewProject(const QUuid& projectID)
{
    if (m_defaults->string(openNewProjectKey) == uuidText(projectID))
        m_defaults->remove(openNewProjectKey);
}

void ContentView::beginEditingProject(const QUuid& projectID, EditorMode mode)
{
    const ProjectEditorContext context { projectID, mode };
    if (mode == EditorMode::create)
        m_defaults->setValue(openNewProjectKey, uuidText(projectID));
    m_didCompleteProjectEdit = false;
    m_lastEditingContext = context;
    if (m_editingContext && m_editingContext->projectID == projectID && m_editorDialog) {
        m_editingContext = context;
        return;
    }
    m_editingContext = context;
    if (m_editorDialog) {
        m_editorDialog->disconnect(this);
        m_editorDialog->deleteLater();
    }
    QDialog* dialog = nullptr;
    if (const auto project = m_store->project(projectID)) {
        dialog = new EditProjectSheet(
            *m_store, *project,
            mode == EditorMode::create ? EditProjectSheet::Mode::create : EditProjectSheet::Mode::edit,
            [this] { finishEditingProject(false); }, [this] { finishEditingProject(true); }, language(), this);
    } else {
        dialog = new ProjectNotFoundSheet(language(), this);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_editorDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this] { handleProjectEditorDismissal(); });
    dialog->open();
}

void ContentView::discardNewProject(const QUuid& id)
{
    m_store->deleteProject(id);
    if (m_navigation.selectedProjectIDString == uuidText(id))
        showLibrary();
    publishCommandAvailability();
}

void ContentView::finishEditingProject(bool committed)
{
    const auto context = m_lastEditingContext ? m_lastEditingContext : m_editingContext;
    if (!context) {
        m_editingContext.reset();
        return;
    }
    m_didCompleteProjectEdit = true;
    forgetOpenNewProject(context->projectID);
    if (context->mode == EditorMode::create) {
        if (committed)
            open(context->projectID, std::nullopt, ReturnDestination::library);
        else
            discardNewProject(context->projectID);
    }
    m_editingContext.reset();
    m_lastEditingContext.reset();
    if (m_editorDialog) {
        QDialog* dialog = m_editorDialog;
        dialog->disconnect(this);
        m_editorDialog = nullptr;
        dialog->close();
    }
    m_didCompleteProjectEdit = false;
}

void ContentView::handleProjectEditorDismissal()
{
    if (m_lastEditingContext)
        forgetOpenNewProject(m_lastEditingContext->projectID);
    if (!m_didCompleteProjectEdit && m_lastEditingContext && m_lastEditingContext->mode == EditorMode::create)
        discardNewProject(m_lastEditingContext->projectID);
    m_lastEditingContext.reset();
    m_didCompleteProjectEdit = false;
    m_editingContext.reset();
    m_editorDialog = nullptr;
}

void ContentView::abandonOpenEditor()
{
    if (m_editingContext || m_lastEditingContext)
        finishEditingProject(false);
}

// ---- toast ----

void ContentView::showAppNotification(const QString& message, LumaroNotificationKind kind)
{
    m_toast->setMessage(message);
    m_toast->setKind(kind);
    m_toast->setOpacity(1);
    m_toast->setVisible(!message.isEmpty());
    layoutOverlay();
    m_toastExpiry = m_scheduler->schedule(std::chrono::milliseconds(2400), [this] {
        m_toast->setMessage(QString());
        m_toast->hide();
    });
}

// ---- language ----

void ContentView::refreshLanguage()
{
    const QString code = languageCodeOf(*m_defaults);
    if (code == m_languageCode)
        return;
    m_languageCode = code;
    const LumaroLanguage lang = language();
    LumaroStyle::setInterfaceLanguage(lang);
    m_searchField->setLanguage(lang);
    m_sidebar->setLanguage(lang);
    m_scopeSwitcher->setLanguage(lang);
    if (auto* study = qobject_cast<ProjectDetailsView*>(m_page.data())) {
        // The study screen keeps its state and takes the new language.
        study->setLanguage(lang);
    } else {
        m_lastPageKey.clear();
        refreshPage(false);
    }
    refreshToolbar();
    delete m_returnCard;
    buildReturnCard();
    refreshOverlay();
    m_commands->post(CommandName::lumaroLanguageChanged);
}

// ---- layout ----

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSidebar();
    layoutOverlay();
    placeSearchField();
}

void ContentView::fitSidebar()
{
    // A window shrunk below the sidebar and its page together (a small screen, a large scale
    // factor) lets the sidebar go, so that the page and its toolbar show whole; the page's back
    // button still leads home.
    int wanted = m_toolbar->minimumSizeHint().width();
    if (m_page)
        wanted = std::max(wanted, m_page->minimumSizeHint().width());
    if (qobject_cast<ProjectDetailsView*>(m_page.data()))
        wanted = std::max(wanted, int(ProjectDetailsView::minimumWorkspaceWidth));
    const bool fits = width() >= sidebarWidth + m_splitter->handleWidth() + wanted;
    if (m_sidebarHost->isHidden() == !fits)
        return;
    m_sidebarHost->setVisible(fits);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Escape that no control took (a field, a sheet, a panel's own button) reaches the window.
    if (m_escapeWindow != window()) {
        if (m_escapeWindow)
            m_escapeWindow->removeEventFilter(this);
        m_escapeWindow = window();
        if (m_escapeWindow != this)
            m_escapeWindow->installEventFilter(this);
    }
    // Fold the library for search once the window is up, off the GUI thread (at 200,000 clips it
    // takes about half a second), so that opening the search page only re-folds the projects
    // changed since.
    QTimer::singleShot(0, this, [this] { foldSearchIndexInBackground(); });
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !isCovered()) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_escapeWindow && watched != this && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !isCovered()) {
            escape();
            return true;
        }
    }
    // The pane moves when the sidebar comes or goes: the search field keeps the window's centre.
    if (watched == m_detail && event->type() == QEvent::Move)
        placeSearchField();
    if (watched == m_detail && event->type() == QEvent::Resize) {
        if (m_page)
            m_page->setGeometry(m_detail->rect());
        m_toolbar->setGeometry(0, 0, m_detail->width(), toolbarHeight);
        layoutOverlay();
        placeSearchField();
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::libraryContentBackground, this));
}

} // namespace lumaro
