/*
 * Builds the caption editor's bottom bar: a transport capsule (play, position, volume and zoom)
 * and four round action buttons, placed by hand. arrangement(width) computes the capsule, the
 * button rectangles and the total height, putting the buttons beside the capsule when both fit and
 * below it otherwise. applyArrangement applies that layout on every resize and narrows the sliders
 * to the capsule. The refresh methods copy audio, history and zoom state into the controls with
 * m_updating set, so the sliders' valueChanged handlers do not send those values back as seeks or
 * settings.
 */
#include "ui/editor/CaptionEditorBottomControls.h"

#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace lumaro {

void CaptionEditorBottomControls::retranslate()
{
    const LumaroLanguage language = m_controller->language();
    const auto text = [language](const char* english) { return localized(language, english); };
    // Each of the three icon buttons gets the same localized title as its tooltip, its hover tip
    // and its accessible name.
    for (auto [button, title] : { std::pair { m_play, "Play/Pause" }, std::pair { m_volumeButton, "Volume" },
             std::pair { m_resetZoom, "Reset Zoom" } }) {
        button->setToolTip(text(title));
        lumaroHoverTip(button, text(title), LumaroHoverTipPlacement::above);
        button->setAccessibleName(text(title));
    }
    m_undo->setTitle(text("Undo"));
    m_redo->setTitle(text("Redo"));
    m_addCaption->setTitle(text("Add Caption"));
    m_addCaptions->setTitle(text("Add Captions"));
    // Japanese titles both buttons alike: a reader hears what the second one adds from.
    m_addCaptions->setAccessibleName(text("Add Captions from Text or File"));
    m_position->setAccessibleName(text("Position"));
    m_volume->setAccessibleName(text("Volume"));
    m_zoom->setAccessibleName(text("Zoom"));
}

CaptionEditorBottomControls::CaptionEditorBottomControls(CaptionEditorController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    m_play = LumaroPlayerControlButton::primaryButton(
        QStringLiteral("play.fill"), QSizeF(22, 26), QSizeF(36, 32), -2, this);
    m_position = new LumaroSlider(Qt::Horizontal, this);
    // The single step is one two-hundredth of the range and the page step one twentieth, each at
    // least 1 so that a small step count still moves.
    m_position->setRange(0, positionSteps);
    m_position->setSingleStep(std::max(1, positionSteps / 200));
    m_position->setPageStep(std::max(1, positionSteps / 20));
    m_position->setFixedWidth(positionWidth);
    m_volumeButton = LumaroPlayerControlButton::iconButton(
        QStringLiteral("speaker.wave.2.fill"), false, 23, 20, QSizeF(32, 24), 0, this);
    m_volume = new LumaroSlider(Qt::Horizontal, this);
    // Volume is kept in thousandths of full scale, so 1000 is 1.0. A single step is 5% and a page
    // step 10%.
    m_volume->setRange(0, 1000);
    m_volume->setSingleStep(50);
    m_volume->setPageStep(100);
    m_volume->setFixedWidth(sliderWidth);
    m_resetZoom = LumaroPlayerControlButton::iconButton(
        QStringLiteral("plus.magnifyingglass"), false, 20, 20, QSizeF(32, 24), 0, this);
    m_zoom = new LumaroSlider(Qt::Horizontal, this);
    // Zoom runs from 0.1 to 2.0.
    m_zoom->setRange(100, 2000); // thousandths
    m_zoom->setSingleStep(100);
    m_zoom->setPageStep(250);
    m_zoom->setFixedWidth(sliderWidth);

    m_undo = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.uturn.backward"), {}, this);
    m_redo = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.uturn.forward"), {}, this);
    m_addCaption = new LumaroToolbarCircleButton(QString(), QStringLiteral("plus"), {}, this);
    m_addCaptions = new LumaroToolbarCircleButton(QString(), QStringLiteral("captions.bubble"), {}, this);

    // The transport sits on the player-bar background, 640 x 52 (its shadow around that).
    m_transportBar = new LumaroMusicPlayerBarBackground(this);
    m_transportBar->setPadding(QMargins(20, 6, 20, 6));
    const QMargins shadow = m_transportBar->surfaceMargins();
    // The bar widget is the capsule plus its shadow on every side, so the drawn capsule itself is
    // capsuleWidth by 52.
    m_transportBar->setFixedSize(capsuleWidth + shadow.left() + shadow.right(), 52 + shadow.top() + shadow.bottom());
    // Until told otherwise, the shadow stays inside the bar.
    m_insets = shadow;
    auto* transport = new QHBoxLayout(m_transportBar);
    transport->setSpacing(20);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->addWidget(m_play);
    transport->addWidget(m_position);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->setSpacing(6);
    volumeRow->addWidget(m_volumeButton);
    volumeRow->addWidget(m_volume);
    transport->addLayout(volumeRow);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(6);
    zoomRow->addWidget(m_resetZoom);
    zoomRow->addWidget(m_zoom);
    transport->addLayout(zoomRow);
    // Kept so fullTransportWidth can read the layout's size hint.
    m_transport = transport;
    retranslate();
    connect(controller, &CaptionEditorController::languageChanged, this, &CaptionEditorBottomControls::retranslate);
    for (LumaroToolbarCircleButton* button : actionButtons())
        button->raise(); // over the transport's shadow where the two meet
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height-for-width lets a parent layout ask for the height at a given width, since a narrow
    // width stacks the buttons below the capsule and makes the bar taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    CaptionEditorAudioController* audio = controller->audio();
    connect(m_play, &QAbstractButton::clicked, controller, &CaptionEditorController::toggleSelectedSegmentPlayback);
    // The slider value maps to a fraction of the upper bound: half of positionSteps on a 120 s
    // timeline seeks to 60 s.
    connect(m_position, &QSlider::valueChanged, this, [this, audio](int value) {
        if (!m_updating && audio)
            audio->seek(positionUpperBound() * value / positionSteps);
    });
    connect(m_volumeButton, &QAbstractButton::clicked, this, [audio] {
        // Acts as a mute toggle: a volume at or below 0.01 goes to full 1.0, anything else to 0,
        // so the previous level is not restored.
        if (audio)
            audio->setVolume(audio->volume() <= 0.01 ? 1.0 : 0.0);
    });
    connect(m_volume, &QSlider::valueChanged, this, [this, audio](int value) {
        // For example, a slider value of 350 sets a volume of 0.35.
        if (!m_updating && audio)
            audio->setVolume(value / 1000.0);
    });
    connect(m_resetZoom, &QAbstractButton::clicked, controller, [controller] { controller->setZoomScale(1.0); });
    connect(m_zoom, &QSlider::valueChanged, this, [this, controller](int value) {
        if (!m_updating)
            controller->setZoomScale(value / 1000.0);
    });
    connect(m_undo, &QAbstractButton::clicked, controller, &CaptionEditorController::undoCaptionEdit);
    connect(m_redo, &QAbstractButton::clicked, controller, &CaptionEditorController::redoCaptionEdit);
    connect(m_addCaption, &QAbstractButton::clicked, controller, &CaptionEditorController::addSegmentAtPlayhead);
    connect(m_addCaptions, &QAbstractButton::clicked, this, &CaptionEditorBottomControls::addCaptionsRequested);

    // Without an audio controller, nothing from audio triggers a refresh, and refreshAudio keeps
    // the transport disabled.
    if (audio) {
        connect(audio, &CaptionEditorAudioController::playerChanged, this, &CaptionEditorBottomControls::refreshAudio);
        connect(
            audio, &CaptionEditorAudioController::isPlayingChanged, this, &CaptionEditorBottomControls::refreshAudio);
        connect(
            audio, &CaptionEditorAudioController::currentTimeChanged, this, &CaptionEditorBottomControls::refreshAudio);
        connect(audio, &CaptionEditorAudioController::volumeChanged, this, &CaptionEditorBottomControls::refreshAudio);
        connect(
            audio, &CaptionEditorAudioController::durationChanged, this, &CaptionEditorBottomControls::refreshAudio);
    }
    // Segment edits can change timelineDuration, which is the position slider's upper bound, so
    // the slider is placed again.
    connect(controller, &CaptionEditorController::segmentsChanged, this, &CaptionEditorBottomControls::refreshAudio);
    connect(controller, &CaptionEditorController::historyChanged, this, &CaptionEditorBottomControls::refreshHistory);
    connect(controller, &CaptionEditorController::zoomScaleChanged, this, &CaptionEditorBottomControls::refreshZoom);
    refreshAudio();
    refreshHistory();
    refreshZoom();
}

QList<LumaroToolbarCircleButton*> CaptionEditorBottomControls::actionButtons() const
{
    return { m_undo, m_redo, m_addCaption, m_addCaptions };
}

// Placed by hand: the transport's capsule and the round buttons are spaced by what is drawn, while their widgets
// keep room around it for the shadow and the hover growth, which may overlap (and reach into the insets).
CaptionEditorBottomControls::Arrangement CaptionEditorBottomControls::arrangement(int width) const
{
    // drawn is the visible circle: the button's size hint less its frame margins, which hold its
    // shadow and hover growth. Four circles with three gaps of 8 give actionsWidth; for a drawn
    // width of 32 that is 152.
    const QMargins frame = m_undo->frameMargins();
    const QSize button = m_undo->sizeHint();
    const QSize drawn(button.width() - frame.left() - frame.right(), button.height() - frame.top() - frame.bottom());
    const int actionsWidth = 4 * drawn.width() + 3 * 8;
    Arrangement a;
    const int room = width - m_insets.left() - m_insets.right();
    // The capsule is clamped between minimumTransportWidth and capsuleWidth and is always 52 high.
    // At width 0, which minimumSizeHint asks for, it takes the minimum.
    a.capsule = QRect(m_insets.left(), m_insets.top(), std::clamp(room, minimumTransportWidth(), capsuleWidth), 52);
    // Side by side needs room for the full capsuleWidth plus 8 and all four buttons, even when a
    // narrower capsule would fit.
    a.sideBySide = capsuleWidth + 8 + actionsWidth <= width - m_insets.left() - m_insets.right();
    QPoint first; // the first button's drawn top left
    int bottom;
    if (a.sideBySide) {
        // capsule.center().y() gives top+25 for a 52-pixel height, so the +1 gives the true
        // middle; subtracting half the drawn height centres the circles on it.
        first = QPoint(a.capsule.right() + 1 + 8, a.capsule.center().y() + 1 - drawn.height() / 2);
        bottom = a.capsule.bottom() + 1;
    } else {
        // Stacked: the buttons start at the capsule's left edge, 8 below it.
        first = QPoint(a.capsule.left(), a.capsule.bottom() + 1 + 8);
        bottom = first.y() + drawn.height();
    }
    a.height = bottom + m_insets.bottom();
    for (int i = 0; i < 4; ++i)
        a.buttons << QRect(first + QPoint(i * (drawn.width() + 8) - frame.left(), -frame.top()), button);
    return a;
}

int CaptionEditorBottomControls::fullTransportWidth() const
{
    // What the transport's contents take with the sliders at their full widths, less its shadow.
    const QMargins shadow = m_transportBar->surfaceMargins();
    // Adds back what the sliders are currently narrowed by: a position slider 100 below
    // positionWidth adds 100.
    return m_transport->sizeHint().width() - shadow.left() - shadow.right() + (positionWidth - m_position->maximumWidth())
        + (sliderWidth - m_volume->maximumWidth()) + (sliderWidth - m_zoom->maximumWidth());
}

int CaptionEditorBottomControls::minimumTransportWidth() const
{
    // shrinkable is the total the three sliders can give up. The result is the full width less
    // that amount, never above capsuleWidth.
    const int shrinkable = positionWidth - minimumPositionWidth + 2 * (sliderWidth - minimumSliderWidth);
    return std::min(capsuleWidth, std::max(fullTransportWidth(), capsuleWidth) - shrinkable);
}

void CaptionEditorBottomControls::setInsets(const QMargins& insets)
{
    // Equal insets do nothing. Otherwise the size hints, which depend on the insets, change and
    // the children are placed again.
    if (insets == m_insets)
        return;
    m_insets = insets;
    updateGeometry();
    applyArrangement();
}

QSize CaptionEditorBottomControls::sizeHint() const
{
    // Its height at another width is heightForWidth's: the hint never reads its own size.
    return { 800, arrangement(800).height };
}

QSize CaptionEditorBottomControls::minimumSizeHint() const
{
    // Uses the narrowest capsule, and arrangement(0) gives the stacked height, since nothing fits
    // side by side at width 0.
    return { m_insets.left() + minimumTransportWidth() + m_insets.right(), arrangement(0).height };
}

int CaptionEditorBottomControls::heightForWidth(int width) const
{
    return arrangement(width).height;
}

void CaptionEditorBottomControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyArrangement();
}

void CaptionEditorBottomControls::applyArrangement()
{
    // Side by side when both fit, else the transport above the actions.
    const Arrangement a = arrangement(width());
    const QMargins shadow = m_transportBar->surfaceMargins();
    // A narrow window narrows the sliders, the position first, down to what still drags well.
    const int over = std::max(0, fullTransportWidth() - a.capsule.width());
    const int position = std::max(minimumPositionWidth, positionWidth - over);
    const int rest = over - (positionWidth - position);
    m_position->setFixedWidth(position);
    m_volume->setFixedWidth(std::max(minimumSliderWidth, sliderWidth - (rest + 1) / 2));
    m_zoom->setFixedWidth(std::max(minimumSliderWidth, sliderWidth - rest / 2));
    m_transportBar->setFixedSize(
        a.capsule.width() + shadow.left() + shadow.right(), a.capsule.height() + shadow.top() + shadow.bottom());
    // Shifting up and left by the shadow puts the drawn capsule exactly on a.capsule.
    m_transportBar->move(a.capsule.topLeft() - QPoint(shadow.left(), shadow.top()));
    const QList<LumaroToolbarCircleButton*> buttons = actionButtons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(a.buttons[i]);
    // updateGeometry is called only when the arrangement flips, since only then does the preferred
    // height jump.
    if (a.sideBySide != m_sideBySide) {
        m_sideBySide = a.sideBySide;
        updateGeometry();
    }
}

double CaptionEditorBottomControls::positionUpperBound() const
{
    // The bound is at least 1, so the slider mapping never divides by zero, even on an empty
    // timeline.
    return std::max(m_controller->timelineDuration(), 1.0);
}

void CaptionEditorBottomControls::refreshAudio()
{
    CaptionEditorAudioController* audio = m_controller->audio();
    const bool hasPlayer = audio && audio->player();
    m_play->setEnabled(hasPlayer);
    m_position->setEnabled(hasPlayer);
    m_volumeButton->setEnabled(hasPlayer);
    m_volume->setEnabled(hasPlayer);
    const QString playSymbol = audio && audio->isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    if (m_play->systemImage() != playSymbol)
        m_play->setSystemImage(playSymbol);
    const double volume = audio ? audio->volume() : 1.0;
    const QString volumeSymbol
        = volume <= 0.01 ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
    if (m_volumeButton->systemImage() != volumeSymbol)
        m_volumeButton->setSystemImage(volumeSymbol);
    // With m_updating set, the setValue calls below do not seek or change the volume. The time is
    // clamped to [0, upper], and not-a-number fails t > 0 and shows as 0. For example, 30 s of 120
    // s sets a quarter of positionSteps.
    m_updating = true;
    const double upper = positionUpperBound();
    const double t = audio ? audio->currentTime() : 0;
    const double shown = t > 0 ? std::min(t, upper) : 0;
    m_position->setValue(int(std::llround(shown / upper * positionSteps)));
    m_volume->setValue(int(std::llround(volume * 1000)));
    m_updating = false;
}

void CaptionEditorBottomControls::refreshHistory()
{
    m_undo->setEnabled(m_controller->history().canUndo());
    m_redo->setEnabled(m_controller->history().canRedo());
}

void CaptionEditorBottomControls::refreshZoom()
{
    // The same guard keeps setValue from calling setZoomScale back; a zoom of 1.25 sets the slider
    // to 1250.
    m_updating = true;
    m_zoom->setValue(int(std::llround(m_controller->zoomScale() * 1000)));
    m_updating = false;
}

} // namespace lumaro
