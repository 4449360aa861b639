#include "ui/main/ContentView.h"

#include "media/MpvMediaPlayer.h"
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
#include "support/Uuid.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/NavigationMotion.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowBehaviours.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/main/PlaceholderPages.h"
#include "ui/main/PlaybackReturnCard.h"
#include "ui/main/UsageView.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVariantAnimation>

namespace lumaro {

namespace {

constexpr int toolbarHeight = 52;
constexpr int sidebarWidth = 240;

// A picture of the page that just went, faded out or slid away over the new one.
class PageGhost : public QWidget {
public:
    PageGhost(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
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
    Q_ASSERT(m_store && m_defaults);
    MediaPlayerFactory* players = services.players;
    if (!players) {
        m_ownedPlayers = std::make_unique<MpvMediaPlayerFactory>();
        players = m_ownedPlayers.get();
    }
    DelayScheduler& scheduler = services.scheduler ? *services.scheduler : DelayScheduler::system();
    m_session = std::make_unique<ProjectPlaybackSession>(*m_defaults, *players, scheduler);
    if (initialSelectedProjectID)
        m_navigation.selectedProjectIDString = uuidText(*initialSelectedProjectID);
    m_languageCode = languageCodeOf(*m_defaults);
    m_notificationID = QUuid::createUuid();
    setMinimumWidth(0);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebarHost = new QWidget(m_splitter);
    m_sidebarHost->setMinimumWidth(sidebarWidth);
    m_sidebarHost->setMaximumWidth(sidebarWidth);
    auto* sidebarLayout = new QVBoxLayout(m_sidebarHost);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_detail = new QWidget(m_splitter);
    m_detail->installEventFilter(this);
    m_splitter->addWidget(m_sidebarHost);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(1, 1);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_splitter);

    m_toolbar = new QWidget(m_detail);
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
    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setPlaceholderText(localized(language(), "Search"));
    m_searchField->setFixedWidth(320);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button empties the text: the scope goes back to all.
        if (text.isEmpty() && !m_navigation.librarySearchText.isEmpty())
            setSearchScope(MainSearchScope::all);
        setSearchText(text);
    });
    bar->addWidget(m_searchField);
    bar->addStretch(1);
    m_scopeSwitcher = new LumaroLiquidGlassSegmentedSwitcher(
        QStringLiteral("Search"),
        QVariantList { int(MainSearchScope::all), int(MainSearchScope::projects), int(MainSearchScope::tags),
            int(MainSearchScope::clips) },
        int(MainSearchScope::all),
        [](const QVariant& option, LumaroLanguage lang) {
            static const char* titles[] = { "All", "Projects", "Tags", "Clips" };
            return localized(lang, titles[qBound(0, option.toInt(), 3)]);
        },
        208.0, 28.0, 62.0, 3.0, language(), m_toolbar);
    connect(m_scopeSwitcher, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged, this,
        [this](const QVariant& option) { setSearchScope(MainSearchScope(option.toInt())); });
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
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escapeKey, &QShortcut::activated, this, [this] {
        if (!isCovered())
            escape();
    });

    m_returnCard = new GlobalPlaybackReturnCard(language(), this);
    m_returnCard->hide();
    connect(m_returnCard, &QAbstractButton::clicked, this, &ContentView::openPlaybackProject);
    m_playerBar = new PlayerBarPlaceholder(language(), this);
    m_playerBar->hide();
    m_toast = new LumaroNotificationToast(QString(), LumaroNotificationKind::warning, this);
    m_toast->hide();

    m_fullScreenReader = new WindowFullScreenReader(false, this);
    m_fullScreenReader->setFixedSize(0, 0);
    connect(m_fullScreenReader, &WindowFullScreenReader::isFullScreenChanged, this,
        [this](bool fullScreen) { m_isFullScreen = fullScreen; });
    m_pinning = new PinnedLibrarySidebarWindowBehavior(m_navigation.pinnedLibrarySidebarUpdateKey(), this);
    m_pinning->setFixedSize(0, 0);

    connect(m_store, &ProjectStore::projectsChanged, this, &ContentView::storeProjectsChanged);
    connect(m_store, &ProjectStore::usageRecordsChanged, this, [this] {
        if (auto* usage = qobject_cast<UsageView*>(m_page.data()))
            usage->setRecords(m_store->usageRecords(), m_store->projects());
    });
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
    connect(&m_session->playback(), &PlaybackLoopController::isPlayingChanged, this,
        [this] { publishCommandAvailability(); });

    installObservers();
    rebuildSidebar();
    refreshPage(false);
    refreshToolbar();
    startPlaybackWiring();
}

ContentView::~ContentView()
{
    if (m_editorDialog)
        m_editorDialog->disconnect(this);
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
    m_playbackSyncSignature = playbackSyncSignature(m_session->activeProjectID(), activePlaybackProject());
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
    const bool requestChanged = request.has_value() || m_navigation.pendingClipSelectionRequest.has_value();
    const bool changed = m_navigation.open(id, std::move(request), destination);
    // A new clip request for the page already shown builds it again, at that clip.
    if (changed && requestChanged && m_shownPage == DetailPage::project
        && before == m_navigation.selectedProjectIDString)
        m_lastPageKey.clear();
    navigated(changed);
    if (before != m_navigation.selectedProjectIDString)
        publishCommandAvailability();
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
}
void ContentView::presentUsage()
{
    LUMARO_NAVIGATE(m_navigation.presentUsage())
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
    LUMARO_NAVIGATE(m_navigation.studyScreenBack())
}
void ContentView::escape()
{
    LUMARO_NAVIGATE(m_navigation.escape())
}

#undef LUMARO_NAVIGATE

void ContentView::selectLibrary(const std::optional<QString>& tag)
{
    const QString before = m_navigation.selectedProjectIDString;
    m_navigation.showLibrary();
    m_navigation.selectedLibraryFilter = MainLibraryFilter::all;
    m_navigation.selectedLibraryTag = tag;
    m_lastPageKey.clear();
    navigated(true);
    rebuildSidebar();
    if (before != m_navigation.selectedProjectIDString)
        publishCommandAvailability();
}

void ContentView::setSearchText(const QString& text)
{
    if (m_navigation.librarySearchText == text)
        return;
    m_navigation.librarySearchText = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (m_shownPage == DetailPage::search) {
        m_lastPageKey.clear();
        refreshPage(false);
    }
}

void ContentView::setSearchScope(MainSearchScope scope)
{
    if (m_navigation.selectedSearchScope == scope)
        return;
    m_navigation.selectedSearchScope = scope;
    m_scopeSwitcher->setSelection(int(scope));
    if (m_shownPage == DetailPage::search) {
        m_lastPageKey.clear();
        refreshPage(false);
    }
}

QWidget* ContentView::buildPage(DetailPage page)
{
    const LumaroLanguage lang = language();
    switch (page) {
    case DetailPage::usage:
        return new UsageView(
            m_store->usageRecords(), m_store->projects(), !m_isFullScreen, true,
            [store = QPointer<ProjectStore>(m_store)](const QUuid& id) {
                if (store)
                    store->cancelProgressingUsageRecord(id);
            },
            lang, m_detail);
    case DetailPage::search:
        return new SearchPagePlaceholder(m_store->projects(), m_navigation.librarySearchText,
            m_navigation.selectedSearchScope, lang,
            { [this](const QUuid& id) { open(id, std::nullopt, ReturnDestination::search); },
                [this](const QString& tag) { openSearchTag(tag); },
                [this](const QUuid& projectID, const QUuid& clipID) {
                    open(projectID, ProjectClipSelectionRequest(projectID, clipID, QUuid::createUuid()),
                        ReturnDestination::search);
                } },
            m_detail);
    case DetailPage::project: {
        const QUuid id = *m_navigation.selectedProjectID();
        return new StudyPagePlaceholder(
            m_store, m_session.get(), id, m_navigation.pendingClipSelectionRequest, lang, [this] { studyScreenBack(); },
            [this, id] { beginEditingProject(id, EditorMode::edit); },
            [this](const QString& message) { showAppNotification(message, LumaroNotificationKind::warning); },
            m_detail);
    }
    case DetailPage::library:
        return new LibraryPagePlaceholder(
            m_store->projects(), m_navigation.selectedLibraryTag, lang,
            [this](const QUuid& id) { open(id, std::nullopt, ReturnDestination::library); },
            [this] { createProject(); }, m_detail);
    }
    return nullptr;
}

void ContentView::refreshPage(bool animated)
{
    const DetailPage page = m_navigation.detailPage();
    const QString key = QString::number(int(page)) + QLatin1Char('|')
        + (page == DetailPage::project ? m_navigation.selectedProjectIDString : QString()) + QLatin1Char('|')
        + (page == DetailPage::library ? m_navigation.selectedLibraryTag.value_or(QString()) : QString());
    if (key == m_lastPageKey && m_page)
        return;
    const DetailPage previous = m_shownPage;
    m_lastPageKey = key;

    PageGhost* ghost = nullptr;
    if (m_page) {
        if (animated && m_detail->isVisible()) {
            ghost = new PageGhost(m_page->grab(), m_detail);
            ghost->setGeometry(m_page->geometry());
        }
        // The page goes at once: nothing hidden keeps observing.
        delete m_page;
    }
    m_page = buildPage(page);
    m_shownPage = page;
    m_page->setGeometry(m_detail->rect());
    m_page->show();
    m_toolbar->raise();
    if (ghost) {
        ghost->show();
        ghost->raise();
        m_toolbar->raise();
        auto* animation = new QVariantAnimation(ghost);
        animation->setDuration(lumaroNavigationSlideDurationMs());
        animation->setEasingCurve(lumaroNavigationSlideCurve());
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        const bool slideOut = previous == DetailPage::project && page != DetailPage::project;
        const int width = m_detail->width();
        connect(animation, &QVariantAnimation::valueChanged, ghost, [ghost, slideOut, width](const QVariant& v) {
            const double progress = v.toDouble();
            if (slideOut)
                ghost->move(int(projectDetailOffsetX(width, progress, false)), 0);
            else
                ghost->setOpacity(1 - progress);
        });
        connect(animation, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
        animation->start();
        if (page == DetailPage::project)
            lumaroProjectDetailTransition(m_page, true);
    }
    Q_EMIT pageChanged(page);
}

void ContentView::rebuildSidebar()
{
    // Keyboard focus stays on the row it was on.
    QString focusedTitle;
    if (m_sidebar) {
        if (auto* focused = qobject_cast<LumaroSidebarRow*>(QApplication::focusWidget());
            focused && m_sidebar->isAncestorOf(focused))
            focusedTitle = focused->title();
    }
    delete m_sidebar;
    MainSidebarPlaceholder::Callbacks callbacks;
    callbacks.createProject = [this] { createProject(); };
    callbacks.openSettings = [this] { openSettings(); };
    callbacks.openLibrary = [this] { selectLibrary(std::nullopt); };
    callbacks.openSearch = [this] { presentSearch(); };
    callbacks.openUsage = [this] { presentUsage(); };
    callbacks.selectTag = [this](const std::optional<QString>& tag) { selectLibrary(tag); };
    m_sidebar = new MainSidebarPlaceholder(m_store->projects(), m_navigation, language(), callbacks, m_sidebarHost);
    m_sidebarHost->layout()->addWidget(m_sidebar);
    if (!focusedTitle.isEmpty()) {
        if (auto* row = static_cast<MainSidebarPlaceholder*>(m_sidebar)->row(focusedTitle))
            row->setFocus(Qt::TabFocusReason);
    }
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
    if (search && wasHidden && isVisible())
        m_searchField->setFocus(Qt::OtherFocusReason);
    m_toolbar->setGeometry(0, 0, m_detail->width(), toolbarHeight);
    m_toolbar->raise();
    if (m_sidebar)
        rebuildSidebar();
}

// ---- playback overlay ----

void ContentView::refreshOverlay()
{
    const auto context = globalPlaybackContext(*m_session, [this](const QUuid& id) { return m_store->project(id); });
    if (m_navigation.isUsagePresented || !context) {
        m_returnCard->hide();
        m_playerBar->hide();
        return;
    }
    const auto project = m_store->project(context->projectID);
    const LumaroLanguage lang = language();
    if (m_navigation.shouldShowPlaybackReturnCard(context->projectID)) {
        m_returnCard->setContent(
            *project, playbackReturnSubtitle(*context, localized(lang, "Full media file"), localized(lang, "Clip")));
        m_returnCard->show();
    } else {
        m_returnCard->hide();
    }
    PlayerBarPlaceholder::Inputs inputs;
    inputs.project = *project;
    inputs.isFullVersionSelected = context->isFullVersionSelected;
    inputs.playback = &m_session->playback();
    inputs.canMovePrevious = m_session->canMovePrevious(*project);
    inputs.canMoveNext = m_session->canMoveNext(*project);
    const QUuid projectID = project->id;
    inputs.onSettingsChange = [this, projectID](const ProjectSettings& settings) {
        m_store->updateProjectSettings(projectID, settings);
        m_session->playback().updateSettings(settings);
    };
    inputs.onPrevious = [this, projectID] {
        if (const auto p = m_store->project(projectID))
            m_session->movePrevious(*p);
    };
    inputs.onNext = [this, projectID] {
        if (const auto p = m_store->project(projectID))
            m_session->moveNext(*p);
    };
    inputs.onPlayPause = [this] { handlePlaybackAction(LumaroPlaybackAction::playPause); };
    m_playerBar->setInputs(std::move(inputs));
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

void ContentView::layoutOverlay()
{
    const QRect detail = m_detail->geometry();
    const int barWidth = std::min(detail.width() - 48, 560);
    const int barHeight = m_playerBar->height();
    const int barTop = height() - 28 - barHeight;
    m_playerBar->setGeometry(detail.left() + (detail.width() - barWidth) / 2, barTop, barWidth, barHeight);
    const QSize card = m_returnCard->sizeHint();
    const int cardBottom = m_playerBar->isVisible() ? barTop - 8 : height() - 28;
    m_returnCard->move(detail.left() + (detail.width() - card.width()) / 2,
        cardBottom - card.height() + GlobalPlaybackReturnCard::shadowRoom);
    m_playerBar->raise();
    m_returnCard->raise();
    if (m_toast->isVisible()) {
        const QSize toast = m_toast->sizeHint();
        m_toast->setGeometry((width() - toast.width()) / 2, 72, toast.width(), toast.height());
        m_toast->raise();
    }
}

void ContentView::storeProjectsChanged()
{
    const QString signature = playbackSyncSignature(m_session->activeProjectID(), activePlaybackProject());
    if (signature != m_playbackSyncSignature) {
        m_playbackSyncSignature = signature;
        m_session->configureIfActive(activePlaybackProject());
        publishCommandAvailability();
    }
    // An import or removal of the open project's media changes what the shell may play.
    if (commandAvailability() != m_publishedAvailability)
        publishCommandAvailability();
    rebuildSidebar();
    // The stand-in pages show the list as it was when built; the study screen follows by itself.
    if (m_shownPage == DetailPage::library || m_shownPage == DetailPage::search
        || m_navigation.detailPage() != m_shownPage)
        m_lastPageKey.clear();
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

void ContentView::beginEditingProject(const QUuid& projectID, EditorMode mode)
{
    const ProjectEditorContext context { projectID, mode };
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
    auto* dialog = new ProjectEditorPlaceholder(
        m_store, m_store->project(projectID), mode == EditorMode::create, language(),
        [this] { finishEditingProject(false); }, [this] { finishEditingProject(true); }, this);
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
    const QUuid id = QUuid::createUuid();
    m_notificationID = id;
    m_toast->setMessage(message);
    m_toast->setKind(kind);
    m_toast->setOpacity(1);
    m_toast->setVisible(!message.isEmpty());
    layoutOverlay();
    QPointer<ContentView> self(this);
    QTimer::singleShot(2400, this, [self, id] {
        if (!self || self->m_notificationID != id)
            return;
        self->m_toast->setMessage(QString());
        self->m_toast->hide();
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
    LumaroStyle::setPrefersJapaneseGlyphs(lang == LumaroLanguage::japanese);
    m_searchField->setPlaceholderText(localized(lang, "Search"));
    m_scopeSwitcher->setLanguage(lang);
    m_lastPageKey.clear();
    refreshPage(false);
    refreshToolbar();
    delete m_returnCard;
    m_returnCard = new GlobalPlaybackReturnCard(lang, this);
    m_returnCard->hide();
    connect(m_returnCard, &QAbstractButton::clicked, this, &ContentView::openPlaybackProject);
    refreshOverlay();
    m_commands->post(CommandName::lumaroLanguageChanged);
}

// ---- layout ----

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlay();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail && event->type() == QEvent::Resize) {
        if (m_page)
            m_page->setGeometry(m_detail->rect());
        m_toolbar->setGeometry(0, 0, m_detail->width(), toolbarHeight);
        layoutOverlay();
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::libraryContentBackground, this));
}

} // namespace lumaro
