#include "ui/study/StudyPlaybackPanel.h"

#include "ai/AIProviderSettingsStore.h"
#include "media/MpvVideoWidget.h"
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/Uuid.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/TagChip.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/LearningAnalysisRequests.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/PronunciationRequests.h"
#include "ui/study/StudyScreenController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lumaro {

GlassBackdrop::GlassBackdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassBackdrop::capture(QWidget* source, const QRect& area)
{
    // Drawn at a sixth of its size and stretched back smoothly when painted: a soft blur for
    // little work.
    constexpr double scale = 1.0 / 6.0;
    QImage blur;
    QRect target = m_target;
    const QRect visible = area.intersected(source->rect());
    if (!visible.isEmpty()) {
        const QSize small(std::max(1, int(std::ceil(visible.width() * scale))),
            std::max(1, int(std::ceil(visible.height() * scale))));
        blur = QImage(small, QImage::Format_ARGB32_Premultiplied);
        blur.fill(Qt::transparent);
        QPainter painter(&blur);
        painter.scale(scale, scale);
        source->render(&painter, QPoint(), QRegion(visible), QWidget::DrawChildren);
        painter.end();
        target = QRect(visible.topLeft() - area.topLeft(), visible.size());
    }
    // The same copy again (the content beneath did not change): nothing to draw anew, and the
    // glass over it need not be drawn again either.
    if (blur == m_blur && target == m_target)
        return;
    m_blur = blur;
    m_target = target;
    update();
}

void GlassBackdrop::paintEvent(QPaintEvent*)
{
    if (m_blur.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(glassShapePath(QRectF(rect()), GlassShape::rounded(12)));
    // The copy is drawn over the panel's own colour: the sharp content beneath never shows through
    // where the copy is clear.
    painter.fillRect(rect(), LumaroStyle::detailContentBackground(LumaroStyle::colorScheme(this)));
    painter.drawImage(m_target, m_blur);
}

namespace {

TagChip* chip(const QString& title, QWidget* parent)
{
    const ColorScheme scheme = LumaroStyle::colorScheme(parent);
    return new TagChip(title, LumaroStyle::primaryText(scheme), LumaroStyle::chip(scheme), parent);
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = makeStudyLabel(text, font, parent, 1);
    label->setWordWrap(false);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, LumaroStyle::secondaryText(LumaroStyle::colorScheme(parent)));
    label->setPalette(p);
    return label;
}

// The header panel's content height for its width.
class HeaderContent : public QWidget {
public:
    using QWidget::QWidget;
};

} // namespace

StudyPlaybackPanel::StudyPlaybackPanel(StudyScreenController& controller, bool showsControls, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_showsControls(showsControls)
{
    // It fills its whole rectangle: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setSpacing(12);
    m_scroll->setWidget(m_content);
    // The scroll area fills its widget with the window colour; the screen's own colour shows.
    m_content->setAutoFillBackground(false);
    lumaroScrollIndicatorBottomReserve(m_scroll, 80);
    // The header floats over the top and the player bar (with its card) over the bottom.
    lumaroKeepFocusInTheClear(m_scroll, [this] {
        const int top = m_header && m_header->isVisible()
            ? m_header->geometry().bottom() + 1 - m_header->surfaceMargins().bottom()
            : m_topSafeArea;
        return QMargins(0, std::max(0, top - m_scroll->geometry().top()), 0,
            std::max(0, m_bottomCover - (height() - m_scroll->geometry().bottom() - 1)));
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &StudyPlaybackPanel::scheduleBackdrop);
    lumaroForegroundScrim(m_scroll, 0, 88);

    m_topScrim = new LumaroForegroundScrim(ScrimEdge::top, this);
    m_topScrim->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_backdrop = new GlassBackdrop(this);
    m_header = new LumaroGlassPanel(12, true, nullptr, this);
    m_headerContent = new HeaderContent(m_header);
    m_header->setContent(m_headerContent);
    new QVBoxLayout(m_headerContent);
    // The header's height follows its text (a new line, a wrap at a new width).
    m_headerContent->installEventFilter(this);
    m_content->installEventFilter(this);
    m_headerContent->layout()->setContentsMargins(0, 0, 0, 0);
    m_headerContent->layout()->setSpacing(8);

    connect(&m_controller.session().playback(), &PlaybackLoopController::playerChanged, this,
        &StudyPlaybackPanel::updateVideo);

    if (m_showsControls) {
        CompactPlaybackControls::Inputs inputs;
        inputs.playback = &m_controller.session().playback();
        m_controls = new CompactPlaybackControls(inputs, this);
    }
    refresh();
}

QWidget* StudyPlaybackPanel::topEdgeScrim() const
{
    return m_topScrim;
}

StudyPanelRules::Inputs StudyPlaybackPanel::rulesInputs() const
{
    StudyPanelRules::Inputs inputs;
    const auto clip = m_controller.selectedClip();
    inputs.isFullVersionSelected = m_controller.isFullVersionSelected();
    inputs.defaultAIProvider = m_controller.store().aiProviderSettings().defaultProvider(AIProviderPurpose::wordClips);
    inputs.isGeneratingLearning = m_controller.learning().isGenerating(clip);
    inputs.learningGenerationError = m_controller.learning().errorFor(clip);
    inputs.language = m_controller.inputs().language;
    return inputs;
}

double StudyPlaybackPanel::contentTopInset() const
{
    return StudyPanelRules::contentTopInset(m_controller.isFullVersionSelected(), m_headerPanelHeight);
}

void StudyPlaybackPanel::setTopSafeArea(int height)
{
    if (m_topSafeArea == height)
        return;
    m_topSafeArea = height;
    applyContentMargins();
    placeOverlays();
}

void StudyPlaybackPanel::setBottomCover(int height)
{
    if (m_bottomCover == height)
        return;
    m_bottomCover = height;
    applyContentMargins();
}

void StudyPlaybackPanel::applyContentMargins()
{
    const int top = m_topSafeArea + int(std::lround(contentTopInset()));
    // The last control can scroll clear of the player bar, its ring included.
    m_contentLayout->setContentsMargins(sideInset, top, sideInset, std::max(88, m_bottomCover + 8));
}

void StudyPlaybackPanel::updateOverlayPanelHeights(std::optional<double> header, std::optional<double> controls)
{
    const double oldHeader = m_headerPanelHeight;
    m_headerPanelHeight = StudyPanelRules::updatedHeight(m_headerPanelHeight, header);
    m_controlsPanelHeight = StudyPanelRules::updatedHeight(m_controlsPanelHeight, controls);
    if (oldHeader != m_headerPanelHeight)
        applyContentMargins();
}

QString StudyPlaybackPanel::renderKey() const
{
    // Everything the panel draws, so a render that would change nothing rebuilds nothing.
    const auto project = m_controller.project();
    if (!project)
        return QString();
    const auto clip = m_controller.selectedClip();
    const StudyPanelRules::Inputs inputs = rulesInputs();
    QStringList key;
    key << m_controller.selectedClipIDString() << QString::number(showsVideo()) << QString::number(int(inputs.language))
        << QString::number(inputs.isGeneratingLearning) << inputs.learningGenerationError
        << m_controller.pronunciation().speakingLearningItemIDString()
        << m_controller.pronunciation().speechGenerationError()
        << QString::number(m_controller.inputs().isMainWindowFullScreen);
    if (inputs.defaultAIProvider)
        key << uuidText(inputs.defaultAIProvider->id) << inputs.defaultAIProvider->model
            << inputs.defaultAIProvider->name << QString::number(inputs.defaultAIProvider->credentialStorageVersion);
    for (const auto& provider : m_controller.store().aiProviderSettings().providers(AIProviderPurpose::textToSpeech))
        key << uuidText(provider.id) << provider.name;
    if (clip) {
        key << clip->text << clip->translation << clip->note << QString::number(clip->startTime)
            << QString::number(clip->endTime)
            << QString::number(m_controller.selection().selectedClipPosition(*project))
            << QString::number(project->clips.size());
        if (const auto analysis = StudyPanelRules::activeLearningAnalysis(*clip, inputs))
            key << uuidText(analysis->id) << analysis->updatedAt.toString(Qt::ISODateWithMs);
    } else {
        key << project->name << project->tags.join(QChar(0x1f)) << QString::number(int(project->processStatus))
            << QString::number(project->mediaFileType ? int(*project->mediaFileType) : -1)
            << QString::number(project->captionFileType ? int(*project->captionFileType) : -1)
            << project->photoPath.value_or(QString());
    }
    return key.join(QChar(0x1e));
}

void StudyPlaybackPanel::refresh()
{
    const QString key = renderKey();
    if (key == m_lastKey && !key.isEmpty())
        return;
    m_lastKey = key;
    // A change to the clip on show (a word pronounced, its analysis regenerated) keeps the
    // learner's place in it; another clip starts at the top.
    const auto clip = m_controller.selectedClip();
    const QString clipID = clip ? uuidText(clip->id) : QString();
    const bool sameClip = !clipID.isEmpty() && clipID == m_shownClipID;
    m_shownClipID = clipID;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int kept = sameClip ? bar->value() : 0;
    m_topScrim->setVisible(!m_controller.inputs().isMainWindowFullScreen);
    // A focused control that the new content replaces (Regenerate by its Cancel, a pronunciation
    // button by its spinning self) hands the keyboard to its replacement. Taken away first, it
    // would hand it to the window's next stop.
    enum class Kept { none, status, pronunciation };
    Kept focused = Kept::none;
    int keptPanel = -1;
    bool keptRing = false;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_content->isAncestorOf(focus)) {
        if (focus == m_statusButton) {
            focused = Kept::status;
            keptRing = m_statusButton->showsFocusRing();
        } else if (m_details) {
            const auto panels = m_details->panels();
            for (int i = 0; i < panels.size(); ++i) {
                if (panels[i]->pronounceButton() == focus) {
                    focused = Kept::pronunciation;
                    keptPanel = i;
                    // Reached by Tab only: a click does not focus it.
                    keptRing = true;
                }
            }
        }
        if (focused != Kept::none)
            focus->clearFocus();
    }
    rebuildHeader();
    rebuildContent();
    placeOverlays();
    QWidget* replacement = nullptr;
    if (focused == Kept::status)
        replacement = m_statusButton;
    else if (focused == Kept::pronunciation && m_details && keptPanel < m_details->panels().size())
        replacement = m_details->panels()[keptPanel]->pronounceButton();
    if (replacement)
        replacement->setFocus(keptRing ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    // The scroll range follows the new content now, not on a later turn: a layout of the content
    // before its new widgets were shown found it empty and scrolled to the top (a busy machine
    // runs the queued work in that order).
    m_contentLayout->activate();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &relayout);
    // Taking away the content moves the focus from a pressed button to the next one, and the
    // scroll area scrolls that into view: the position goes back to where it was.
    bar->setValue(kept);
}

void StudyPlaybackPanel::clearLayout(QVBoxLayout* layout, int from)
{
    while (QLayoutItem* item = layout->takeAt(from)) {
        if (QWidget* w = item->widget(); w && w != m_video)
            w->deleteLater(), w->hide();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget())
                    w->deleteLater(), w->hide();
                delete inner;
            }
        }
        delete item;
    }
}

void StudyPlaybackPanel::rebuildHeader()
{
    auto* layout = static_cast<QVBoxLayout*>(m_headerContent->layout());
    const auto project = m_controller.project();
    const bool fullVersion = m_controller.isFullVersionSelected();
    m_header->setVisible(project && !fullVersion);
    if (!project || fullVersion)
        return;
    const LumaroLanguage lang = m_controller.inputs().language;
    QList<QWidget*> made;
    // The panel's label and the line stay from one clip to the next: only their texts change.
    const QString title = localized(lang, "Now Playing").toUpper();
    if (!m_headerTitle) {
        m_headerTitle = static_cast<FittedTextLabel*>(
            secondaryLabel(title, LumaroStyle::font(TextStyle::caption, QFont::DemiBold), m_headerContent));
        m_headerTitle->setObjectName(QStringLiteral("panelLabel"));
        layout->insertWidget(0, m_headerTitle);
        made << m_headerTitle;
    }
    m_headerTitle->setFullText(title);
    QPalette titlePalette = m_headerTitle->palette();
    titlePalette.setColor(QPalette::WindowText, LumaroStyle::secondaryText(LumaroStyle::colorScheme(m_headerContent)));
    m_headerTitle->setPalette(titlePalette);
    const auto clip = m_controller.selectedClip();
    // The line's Han characters in the forms of its own language.
    const auto lineFont = [&](const ClipEntry& entry) {
        return LumaroStyle::fontForText(LumaroStyle::systemFont(34, QFont::Bold), entry.text, projectHanForms(*project));
    };
    if (clip && m_headerLine) {
        m_headerLine->setFullText(clip->text, lineFont(*clip));
        return;
    }
    // What follows the label changes with it: the line, or the import prompt and the chips.
    clearLayout(layout, 1);
    m_headerLine = nullptr;
    if (clip) {
        m_headerLine = new FittedTextLabel(clip->text, lineFont(*clip), 4, 0.72, m_headerContent);
        m_headerLine->setObjectName(QStringLiteral("line"));
        layout->addWidget(m_headerLine);
        made << m_headerLine;
    } else {
        auto* prompt = new FittedTextLabel(localized(lang, "Import media and captions to build the playlist."),
            LumaroStyle::systemFont(26, QFont::Bold), 3, 0.78, m_headerContent);
        prompt->setObjectName(QStringLiteral("importPrompt"));
        layout->addWidget(prompt);
        made << prompt;
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        for (const QString& title : StudyPanelRules::projectChips(*project, lang)) {
            made << chip(title, m_headerContent);
            chips->addWidget(made.last());
        }
        chips->addStretch(1);
        layout->addLayout(chips);
    }
    // New children of a shown panel stay hidden (and take no room) until shown.
    for (QWidget* child : made)
        child->setVisible(true);
}

void StudyPlaybackPanel::rebuildContent()
{
    buildContent();
    // New children of a shown panel stay hidden (and take no room) until a later turn shows them.
    for (int i = 0; i < m_contentLayout->count(); ++i) {
        QWidget* w = m_contentLayout->itemAt(i)->widget();
        if (w && w != m_video && w->isHidden())
            w->setVisible(true);
    }
}

void StudyPlaybackPanel::buildContent()
{
    clearLayout(m_contentLayout);
    m_statusButton = nullptr;
    m_details = nullptr;
    applyContentMargins();
    const auto project = m_controller.project();
    if (!project) {
        m_contentLayout->addStretch(1);
        return;
    }
    const LumaroLanguage lang = m_controller.inputs().language;
    updateVideo();
    if (m_controller.isFullVersionSelected()) {
        auto* overview = new QWidget(m_content);
        auto* column = new QVBoxLayout(overview);
        column->setSpacing(18);
        column->addStretch(1);
        auto* cover = new ProjectMediaCover(*project, QSizeF(210, 315), lang, overview);
        cover->setAccessibleName(project->name);
        column->addWidget(cover, 0, Qt::AlignHCenter);
        if (!project->tags.isEmpty()) {
            auto* tags = new QHBoxLayout;
            tags->setSpacing(6);
            tags->addStretch(1);
            for (const QString& tag : project->tags)
                tags->addWidget(chip(tag, overview));
            tags->addStretch(1);
            column->addLayout(tags);
        }
        column->addStretch(1);
        overview->setMinimumHeight(int(StudyPanelRules::fullVersionMinimumHeight(height() - m_topSafeArea)));
        m_contentLayout->addWidget(overview);
        m_contentLayout->addStretch(1);
        return;
    }
    const auto clip = m_controller.selectedClip();
    if (!clip) {
        m_contentLayout->addStretch(1);
        return;
    }
    const StudyPanelRules::Inputs inputs = rulesInputs();
    const auto analysis = StudyPanelRules::activeLearningAnalysis(*clip, inputs);
    StudyScreenController* controller = &m_controller;
    if (analysis) {
        m_details = new LearningSentenceDetailsView(
            *analysis,
            [controller](const LearningWordItem& item) { return controller->pronunciation().provider(item); },
            m_controller.pronunciation().speakingLearningItemIDString(),
            m_controller.pronunciation().speechGenerationError(),
            [controller](const LearningWordItem& item) { controller->speakLearningItem(item); }, lang, m_content);
        m_contentLayout->addWidget(m_details);
    }

    // Position, times and the analysis status with its one action.
    auto* metadata = new QWidget(m_content);
    auto* metadataColumn = new QVBoxLayout(metadata);
    metadataColumn->setContentsMargins(0, 0, 0, 0);
    metadataColumn->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(chip(StudyPanelRules::positionChip(
                            m_controller.selection().selectedClipPosition(*project), int(project->clips.size()), lang),
        metadata));
    row->addWidget(chip(StudyPanelRules::timeChip(*clip), metadata));
    row->addStretch(1);
    row->addSpacing(16);
    const LearningStatus status = StudyPanelRules::learningStatusAction(analysis, inputs);
    if (status.showsProgress) {
        auto* spinner = new BusySpinner(14, metadata);
        spinner->setObjectName(QStringLiteral("statusProgress"));
        row->addWidget(spinner);
    }
    if (!status.label.isEmpty()) {
        // A label: its symbol, then its title.
        auto* labelRow = new QHBoxLayout;
        labelRow->setSpacing(4);
        const QFont font = LumaroStyle::font(
            TextStyle::caption, status.rule == LearningStatus::Rule::keyToUpdate ? QFont::DemiBold : QFont::Normal);
        if (!status.symbol.isEmpty()) {
            const int side = QFontMetrics(font).height();
            auto* symbol = new QLabel(metadata);
            symbol->setObjectName(QStringLiteral("statusSymbol"));
            symbol->setPixmap(LumaroIcons::pixmap(status.symbol, QSize(side, side),
                LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)), devicePixelRatioF()));
            labelRow->addWidget(symbol);
        }
        auto* label = secondaryLabel(status.label, font, metadata);
        label->setObjectName(QStringLiteral("statusLabel"));
        labelRow->addWidget(label);
        row->addLayout(labelRow);
    }
    m_statusButton = new LumaroGlassButton(status.buttonTitle, metadata);
    m_statusButton->setObjectName(QStringLiteral("statusButton"));
    if (status.action == LearningStatus::Action::cancel)
        m_statusButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_statusButton, &QAbstractButton::clicked, this, [controller, action = status.action] {
        switch (action) {
        case LearningStatus::Action::openSettings:
            CommandCenter::defaultCenter().post(CommandName::lumaroSettingsRequested);
            break;
        case LearningStatus::Action::cancel:
            controller->learning().cancelLearningGeneration();
            break;
        case LearningStatus::Action::generate:
            controller->learning().generateLearningAnalysis(false, true);
            break;
        case LearningStatus::Action::regenerate:
            controller->learning().generateLearningAnalysis(true, true);
            break;
        }
    });
    row->addWidget(m_statusButton);
    metadataColumn->addLayout(row);
    if (const auto error = StudyPanelRules::learningErrorLine(inputs)) {
        auto* line = makeStudyLabel(*error, LumaroStyle::font(TextStyle::caption, QFont::DemiBold), metadata, 3);
        line->setObjectName(QStringLiteral("learningError"));
        QPalette p = line->palette();
        p.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(this)));
        line->setPalette(p);
        metadataColumn->addWidget(line);
    }
    m_contentLayout->addWidget(metadata);

    const QString translation = StudyPanelRules::trimmedTranslation(*clip);
    const QString note = StudyPanelRules::trimmedNote(*clip);
    if (!translation.isEmpty() || !note.isEmpty()) {
        auto* texts = new QWidget(m_content);
        texts->setObjectName(QStringLiteral("supplementalText"));
        auto* textRow = new QHBoxLayout(texts);
        textRow->setContentsMargins(0, 0, 0, 0);
        textRow->setSpacing(18);
        if (!translation.isEmpty())
            textRow->addWidget(new StudyTextBlock(localized(lang, "Translation"), translation, texts), 1);
        if (!note.isEmpty())
            textRow->addWidget(new StudyTextBlock(localized(lang, "Note"), note, texts), 1);
        if (translation.isEmpty() || note.isEmpty())
            textRow->addStretch(1);
        m_contentLayout->addWidget(texts);
    }
    m_contentLayout->addStretch(1);
}

void StudyPlaybackPanel::placeOverlays()
{
    m_scroll->setGeometry(rect());
    // The toolbar's band is covered whole; the fade runs over the 54 points below it.
    m_topScrim->setGeometry(0, 0, width(), m_topSafeArea + 54);
    m_topScrim->setSolidExtent(m_topSafeArea);
    // Bottom to top: the scrim, the header's backdrop and glass, the controls. Each raise draws the
    // raised widget again: only when they are not in that order already.
    QList<QWidget*> order { m_topScrim };
    if (m_header->isVisible())
        order << m_backdrop << m_header;
    if (m_controls)
        order << m_controls;
    const QObjectList& stack = children();
    bool stacked = stack.size() >= order.size();
    for (qsizetype i = 0; stacked && i < order.size(); ++i)
        stacked = stack[stack.size() - order.size() + i] == order[i];
    if (!stacked) {
        for (QWidget* overlay : std::as_const(order))
            overlay->raise();
    }
    const int panelWidth = std::max(0, width() - 2 * sideInset);
    if (m_header->isVisible()) {
        // The glass itself sits at the insets; its shadow reaches past them.
        const QMargins shadow = m_header->surfaceMargins();
        const int outerWidth = panelWidth + shadow.left() + shadow.right();
        const int h
            = m_header->hasHeightForWidth() ? m_header->heightForWidth(outerWidth) : m_header->sizeHint().height();
        m_header->setGeometry(sideInset - shadow.left(), m_topSafeArea + 12 - shadow.top(), outerWidth, h);
        updateOverlayPanelHeights(double(h - shadow.top() - shadow.bottom()), std::nullopt);
    }
    scheduleBackdrop();
    if (m_controls) {
        const bool reserves = m_controller.session().isVisible();
        const int h = m_controls->sizeHint().height();
        m_controls->setGeometry(sideInset, height() - h - (reserves ? 28 : 0), panelWidth, h);
        updateOverlayPanelHeights(std::nullopt, double(h));
    }
}

bool StudyPlaybackPanel::showsBackdrop() const
{
    return isVisible() && m_header->isVisible() && !(m_video && m_video->isVisible());
}

void StudyPlaybackPanel::scheduleBackdrop()
{
    // Without the header (or over a video) it goes at once; the copy is taken once per turn of the
    // event loop, however many moves and layouts asked for it.
    if (!showsBackdrop()) {
        m_backdrop->hide();
        return;
    }
    if (m_backdropPending)
        return;
    m_backdropPending = true;
    QMetaObject::invokeMethod(this, &StudyPlaybackPanel::updateBackdrop, Qt::QueuedConnection);
}

void StudyPlaybackPanel::updateBackdrop()
{
    m_backdropPending = false;
    // Glass blurs what lies beneath it; the header's glass shows a blurred copy of the content
    // under it (a playing video changes too often for a copy: then none).
    if (!showsBackdrop()) {
        m_backdrop->hide();
        return;
    }
    const QRect surface = m_header->surfaceRect().toRect().translated(m_header->pos());
    QWidget* viewport = m_scroll->viewport();
    const QRect source(viewport->mapFrom(this, surface.topLeft()), surface.size());
    m_backdrop->setGeometry(surface);
    m_backdrop->capture(viewport, source);
    m_backdrop->show();
}

bool StudyPlaybackPanel::showsVideo() const
{
    const auto project = m_controller.project();
    return project && project->mediaFileType == MediaFileType::video
        && m_controller.session().activeProjectID() == std::optional<QUuid>(project->id)
        && (m_controller.selectedClip() || m_controller.isFullVersionSelected());
}

void StudyPlaybackPanel::updateVideo()
{
    if (!showsVideo()) {
        if (m_video) {
            m_video->setPlayer(nullptr);
            m_video->hide();
        }
        return;
    }
    if (!m_video) {
        if (!m_videoSurfaces)
            return;
        m_video = m_videoSurfaces(m_content);
        if (!m_video)
            return;
        m_video->setObjectName(QStringLiteral("videoSurface"));
    }
    m_video->setPlayer(m_controller.session().playback().player());
    const int width = std::max(0, this->width() - 2 * sideInset);
    m_video->setFixedHeight(std::min(width * 9 / 16, 360));
    if (m_video->parentWidget() == m_content && m_contentLayout->indexOf(m_video) < 0)
        m_contentLayout->insertWidget(0, m_video);
    m_video->show();
}

bool StudyPlaybackPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headerContent && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &StudyPlaybackPanel::placeOverlays, Qt::QueuedConnection);
    // New or moved content under the header: its blurred copy follows on the next turn.
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        scheduleBackdrop();
    return QWidget::eventFilter(watched, event);
}

void StudyPlaybackPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleBackdrop();
}

void StudyPlaybackPanel::resizeEvent(QResizeEvent*)
{
    placeOverlays();
    if (m_video && m_video->isVisible())
        m_video->setFixedHeight(std::min(std::max(0, width() - 2 * sideInset) * 9 / 16, 360));
}

void StudyPlaybackPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), LumaroStyle::detailContentBackground(LumaroStyle::colorScheme(this)));
}

} // namespace lumaro
