/*
 * Builds the project screen: a stack showing either the workspace (study panel beside a
 * fixed-width clip list) or a not-found view, two toolbar buttons used in full screen, a media
 * notice card floating over the study panel, and a clip editor sheet. A StudyScreenController
 * owned by the view holds the screen's state; its changed signal drives refresh, which rebuilds
 * the clip list's inputs, the toolbar titles and the notice from the controller and m_inputs.
 * Playback session signals update the notice and which row is read as playing. The setters store
 * into m_inputs, forward to the controller, then refresh. Command observers are installed on show
 * and removed on hide.
 */
#include "ui/study/ProjectDetailsView.h"

#include "ui/kit/LineBreaks.h"

#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/ClipEditorSheet.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/DimmableButton.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPainter>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// Copies the fields the controller reads; videoSurfaces goes to the study panel instead.
StudyScreenController::Inputs controllerInputs(const ProjectDetailsView::Inputs& inputs)
{
    StudyScreenController::Inputs c;
    c.store = inputs.store;
    c.playbackSession = inputs.playbackSession;
    c.projectID = inputs.projectID;
    c.clipSelectionRequest = inputs.clipSelectionRequest;
    c.isMainWindowFullScreen = inputs.isMainWindowFullScreen;
    c.language = inputs.language;
    c.openSettings = inputs.openSettings;
    c.onEditProject = inputs.onEditProject;
    c.onOpenCaptionEditor = inputs.onOpenCaptionEditor;
    c.onShowNotification = inputs.onShowNotification;
    return c;
}

// The platform's content-unavailable view: a symbol over a title, centred.
QWidget* makeUnavailableView(const QString& title, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* symbol = new QLabel(view);
    symbol->setObjectName(QStringLiteral("unavailableSymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(LumaroIcons::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(44, 44),
        LumaroStyle::secondaryText(LumaroStyle::colorScheme(parent)), parent ? parent->devicePixelRatioF() : 1.0));
    auto* label = new QLabel(title, view);
    label->setObjectName(QStringLiteral("unavailableTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(LumaroStyle::font(TextStyle::title2, QFont::DemiBold));
    layout->addWidget(symbol);
    layout->addWidget(label);
    layout->addStretch(1);
    return view;
}

// Says why the project's media can't play and offers to import it again; lies over the study panel.
class MediaNoticeCard : public QWidget {
public:
    // Clear of the player bar and of a save failure line above it.
    static constexpr int bottomInset = 144;
    static constexpr int maximumWidth = 440;

    explicit MediaNoticeCard(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("mediaNotice"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(12);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("mediaNoticeText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setFont(LumaroStyle::font(TextStyle::callout, QFont::Medium));
        m_button = new LumaroButton(QString(), LumaroButtonVariant::primary, 120, this);
        m_button->setObjectName(QStringLiteral("mediaNoticeImport"));
        layout->addWidget(m_text);
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
        hide();
        // The card watches its parent's resizes through eventFilter to stay placed; it starts
        // hidden until refreshMediaNotice has a text.
        parent->installEventFilter(this);
    }

    LumaroButton* button() const { return m_button; }

    void setTexts(const QString& text, const QString& buttonTitle)
    {
        setWrappedText(m_text, text);
        // At least 120 wide; the button grows to its whole title in every language.
        m_button->setTitle(buttonTitle);
        // Placed again because the new text changes the height the card needs.
        place();
    }

    void place()
    {
        QWidget* host = parentWidget();
        // A host 600 wide gives min(440, max(160, 552)) = 440; one 300 wide gives 252, centred at
        // (300 - 252) / 2 = 24; below 208 it stays 160 wide and can spill past the host's edges.
        const int width = std::min(maximumWidth, std::max(160, host->width() - 48));
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        // The bottom edge sits bottomInset above the host's bottom; a short host pins the top at
        // 0. raise keeps the card above the panel's other children.
        setGeometry((host->width() - width) / 2, std::max(0, host->height() - bottomInset - height), width, height);
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only while shown; a hidden card is placed again when refreshMediaNotice shows it.
        if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        painter.fillPath(shape, LumaroStyle::elevatedSurface(scheme));
        painter.setPen(QPen(LumaroStyle::hairline(scheme), 1));
        painter.drawPath(shape);
    }

private:
    QLabel* m_text;
    LumaroButton* m_button;
};

} // namespace

ProjectDetailsView::ProjectDetailsView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    // Both are dereferenced later without checks.
    Q_ASSERT(inputs.store && inputs.playbackSession);
    // It fills its whole rectangle: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The controller is a child of the view and lives as long as it.
    m_controller = new StudyScreenController(controllerInputs(inputs), this);
    m_controller->setObjectName(QStringLiteral("studyScreenController"));

    m_stack = new QStackedLayout(this);
    m_workspace = new QWidget(this);
    auto* row = new QHBoxLayout(m_workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_studyPanel = new StudyPlaybackPanel(*m_controller, false, m_workspace);
    m_studyPanel->setVideoSurfaceFactory(inputs.videoSurfaces);
    m_contents = new ClipListPanel(m_workspace);
    m_contents->setFixedWidth(contentsPanelWidth);
    row->addWidget(m_studyPanel, 1);
    row->addWidget(m_contents);
    // The workspace asks for its full width of the main window (which lets its sidebar go for
    // it); a window smaller still, on a small screen, narrows the study panel.
    m_workspace->setMinimumWidth(compactWorkspaceWidth);
    // setLanguage finds the title by the object name unavailableTitle, so that name must not
    // change.
    m_unavailable = makeUnavailableView(localized(inputs.language, "Project not found"), this);
    m_stack->addWidget(m_workspace);
    m_stack->addWidget(m_unavailable);

    // Made here, shown in the main window's toolbar (which takes it into its own row) and only
    // while the window is in full screen; it goes with the screen.
    m_toolbarItem = new QWidget(this);
    m_toolbarItem->hide();
    // A toolbar adopting the item arrives in eventFilter as ParentChange, which then recomputes
    // its visibility.
    m_toolbarItem->installEventFilter(this);
    m_toolbarItem->setObjectName(QStringLiteral("projectDetailToolbarActions"));
    auto* actions = new QHBoxLayout(m_toolbarItem);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // The item stays at its buttons' size wherever a toolbar puts it.
    actions->setSizeConstraint(QLayout::SetFixedSize);
    m_toolbarCaptionButton = new DimmableToolbarCircleButton(
        QStringLiteral("Caption Editor"), QStringLiteral("text.bubble"), {}, m_toolbarItem);
    m_toolbarEditButton = new LumaroToolbarCircleButton(
        QStringLiteral("Edit Project"), QStringLiteral("square.and.pencil"), QPointF(0, -1), m_toolbarItem);
    actions->addWidget(m_toolbarCaptionButton);
    actions->addWidget(m_toolbarEditButton);
    connect(m_toolbarCaptionButton, &QAbstractButton::clicked, m_controller,
        &StudyScreenController::openCaptionEditorOrNotify);
    connect(m_toolbarEditButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onEditProject)
            m_inputs.onEditProject();
    });

    // A child of the study panel, so place() centres it over that panel rather than the whole
    // view.
    auto* notice = new MediaNoticeCard(m_studyPanel);
    m_mediaNotice = notice;
    connect(notice->button(), &QAbstractButton::clicked, m_controller,
        [this] { m_controller->presentMediaImporter(window()); });
    // A media load failure and a session change can each add or clear the notice.
    connect(&inputs.playbackSession->playback(), &PlaybackLoopController::mediaLoadFailedChanged, this,
        &ProjectDetailsView::refreshMediaNotice);
    connect(inputs.playbackSession, &ProjectPlaybackSession::sessionChanged, this,
        &ProjectDetailsView::refreshMediaNotice);
    // Play, pause and a file that cannot play change which row is read as playing, nothing else.
    const auto followPlaying = [this] {
        // Returns early when the row's state already matches, so play and pause don't rebuild the
        // clip list; without a project there is no list to update.
        if (!m_controller->project() || m_contents->model()->contents().selectionPlays == selectionPlays())
            return;
        ClipListPanel::Inputs panel = m_contents->inputs();
        panel.selectionPlays = selectionPlays();
        m_contents->setInputs(panel);
    };
    connect(&inputs.playbackSession->playback(), &PlaybackLoopController::isPlayingChanged, this, followPlaying);
    connect(&inputs.playbackSession->playback(), &PlaybackLoopController::mediaLoadFailedChanged, this, followPlaying);

    connect(m_controller, &StudyScreenController::changed, this, &ProjectDetailsView::refresh);
    connect(m_controller, &StudyScreenController::clipEditorDraftChanged, this, &ProjectDetailsView::renderSheet);
    refresh();
}

ProjectDetailsView::~ProjectDetailsView()
{
    // The toolbar that holds the item does not own it.
    delete m_toolbarItem.data();
}

bool ProjectDetailsView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the toolbar item is watched this way.
    if (watched == m_toolbarItem && event->type() == QEvent::ParentChange)
        updateToolbarItem();
    return QWidget::eventFilter(watched, event);
}

void ProjectDetailsView::orderTabStops()
{
    // Part 0 is the clip list's top bar, 1 the study panel, 2 the rest of the clip list, -1
    // anything else; the top bar is tested before m_contents, so widgets in it get part 0 even if
    // m_contents also contains them.
    orderTabStopsByPart(this, 3, [this](QWidget* w) {
        if (m_contents->topBar()->isAncestorOf(w))
            return 0;
        if (m_studyPanel->isAncestorOf(w))
            return 1;
        if (m_contents->isAncestorOf(w))
            return 2;
        return -1;
    });
}

bool ProjectDetailsView::focusNextPrevChild(bool next)
{
    // The order is rebuilt on every Tab, so widgets added since the last one are placed too.
    orderTabStops();
    return QWidget::focusNextPrevChild(next);
}

void ProjectDetailsView::updateToolbarItem()
{
    if (!m_toolbarItem)
        return;
    // Only a toolbar shows the item: left in the screen it would cover the contents panel.
    m_toolbarItem->setVisible(m_inputs.isMainWindowFullScreen && m_toolbarItem->parentWidget() != this);
}

ClipEditorSheet* ProjectDetailsView::clipEditorSheet() const
{
    return m_sheet;
}

void ProjectDetailsView::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    // setMainWindowFullScreen and setLanguage each call refresh, so a full set of inputs refreshes
    // twice.
    setClipSelectionRequest(inputs.clipSelectionRequest);
    setMainWindowFullScreen(inputs.isMainWindowFullScreen);
    setLanguage(inputs.language);
}

void ProjectDetailsView::setClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request)
{
    m_inputs.clipSelectionRequest = request;
    m_controller->setClipSelectionRequest(request);
}

void ProjectDetailsView::setMainWindowFullScreen(bool fullScreen)
{
    m_inputs.isMainWindowFullScreen = fullScreen;
    m_controller->setMainWindowFullScreen(fullScreen);
    refresh();
}

void ProjectDetailsView::setLanguage(LumaroLanguage language)
{
    m_inputs.language = language;
    if (auto* title = m_unavailable->findChild<QLabel*>(QStringLiteral("unavailableTitle")))
        title->setText(localized(language, "Project not found"));
    m_controller->setLanguage(language);
    refresh();
}

QSize ProjectDetailsView::sizeHint() const
{
    return { idealWorkspaceWidth, 600 };
}

void ProjectDetailsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Installed on every show, including a spontaneous one, to pair with the removal in hideEvent.
    m_controller->installCommandObservers();
    // The workspace appears each time the main window shows the screen again (not when the
    // window itself comes back from being minimised).
    if (!event->spontaneous() || !m_shownOnce) {
        m_shownOnce = true;
        m_controller->appear();
    }
}

void ProjectDetailsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_controller->removeCommandObservers();
}

void ProjectDetailsView::refresh()
{
    const auto project = m_controller->project();
    // The toolbar's project actions: full screen only (in a window the contents panel has them).
    const LumaroLanguage lang = m_inputs.language;
    // Without a project there is no media either, so the caption button is dimmed.
    const bool hasMedia = project && project->hasExistingMediaFile();
    updateToolbarItem();
    if (m_toolbarCaptionButton && m_toolbarEditButton) {
        m_toolbarCaptionButton->setTitle(localized(lang, "Caption Editor"));
        m_toolbarCaptionButton->setToolTip(
            hasMedia ? localized(lang, "Caption Editor") : localized(lang, "Add media before editing captions."));
        // Dimmed, not disabled: a click still reaches openCaptionEditorOrNotify.
        m_toolbarCaptionButton->setOpacity(hasMedia ? 1.0 : 0.34);
        m_toolbarEditButton->setTitle(localized(lang, "Edit Project"));
        m_toolbarEditButton->setToolTip(localized(lang, "Edit Project"));
    }
    // In full screen the window's toolbar stands in a band of its own above the screen.
    m_workspace->layout()->setContentsMargins(0, m_inputs.isMainWindowFullScreen ? windowToolbarHeight : 0, 0, 0);
    m_studyPanel->setTopSafeArea(m_inputs.isMainWindowFullScreen ? 0 : windowToolbarHeight);
    m_stack->setCurrentWidget(project ? m_workspace : m_unavailable);
    // With no project only the toolbar and margins are updated; the clip list, panel and notice
    // keep their last state.
    if (!project)
        return;
    const auto selected = m_controller->selectedClip();
    ClipListPanel::Inputs panel;
    panel.project = *project;
    panel.selectedClipID = selected ? std::optional<QUuid>(selected->id) : std::nullopt;
    panel.isFullVersionSelected = m_controller->isFullVersionSelected();
    panel.showsInspectorActions = !m_inputs.isMainWindowFullScreen;
    panel.isFullScreenToolbarMode = m_inputs.isMainWindowFullScreen;
    panel.language = m_inputs.language;
    panel.selectionPlays = selectionPlays();
    panel.onEditProject = m_inputs.onEditProject;
    // The callbacks capture this; the controller and the clip list are both the view's children.
    panel.onOpenCaptionEditor = [this] { m_controller->openCaptionEditorOrNotify(); };
    panel.onSelectFullVersion = [this] { m_controller->selectFullVersion(); };
    panel.onSelect = [this](const ClipEntry& clip) { m_controller->selectClip(clip); };
    m_contents->setInputs(panel);
    m_studyPanel->refresh();
    refreshMediaNotice();
}

bool ProjectDetailsView::selectionPlays() const
{
    const ProjectPlaybackSession& session = *m_inputs.playbackSession;
    const PlaybackLoopController& playback = session.playback();
    // Not playing when the session holds another project, is paused or its media failed to load.
    if (session.activeProjectID() != m_inputs.projectID || !playback.isPlaying() || playback.hasMediaLoadFailed())
        return false;
    // Full version: any full-version selection counts; a clip counts only when the session's
    // selection is that clip's id.
    if (m_controller->isFullVersionSelected())
        return session.selection().kind == ProjectPlaybackSelectionState::Kind::fullVersion;
    const auto clip = m_controller->selectedClip();
    return clip && session.selection() == ProjectPlaybackSelectionState::clip(clip->id);
}

void ProjectDetailsView::refreshMediaNotice()
{
    // m_mediaNotice is only ever assigned the card made in the constructor.
    auto* notice = static_cast<MediaNoticeCard*>(m_mediaNotice);
    const auto text = m_controller->mediaNotice();
    if (!text) {
        notice->hide();
        return;
    }
    notice->setTexts(localized(m_inputs.language, *text), localized(m_inputs.language, "Import Media..."));
    notice->show();
    // Placed once more after showing, since the resize filter skips a hidden card.
    notice->place();
}

void ProjectDetailsView::renderSheet()
{
    const auto& draft = m_controller->clipEditorDraft();
    if (!draft) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    // A sheet for the same draft id is left as it is, open and unchanged.
    if (m_sheet && m_sheet->draft().id == draft->id)
        return;
    if (m_sheet)
        m_sheet->close();
    // The callbacks check the guarded pointer, so a sheet outliving the controller does not call
    // into it.
    const QPointer<StudyScreenController> controller(m_controller);
    m_sheet = new ClipEditorSheet(
        *draft, m_inputs.language,
        [controller](const ClipEditorDraft& saved) {
            if (controller)
                controller->saveClipDraft(saved);
        },
        this);
    // finished is emitted however the sheet closes, so the controller hears of every dismissal.
    connect(m_sheet, &QDialog::finished, m_controller, [controller] {
        if (controller)
            controller->dismissClipEditor();
    });
    // open() shows the sheet window-modal and returns at once.
    m_sheet->open();
}

void ProjectDetailsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole rectangle is filled because WA_OpaquePaintEvent skips drawing what lies beneath.
    painter.fillRect(rect(), LumaroStyle::detailContentBackground(LumaroStyle::colorScheme(this)));
}

} // namespace lumaro
