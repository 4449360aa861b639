#include "ui/editor/CaptionEditorBottomControls.h"

#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/HoverTip.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QSlider>
#include <cmath>

namespace lumaro {

CaptionEditorBottomControls::CaptionEditorBottomControls(CaptionEditorController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    const LumaroLanguage language = controller->language();
    const auto text = [language](const char* english) { return localized(language, english); };

    m_play = LumaroPlayerControlButton::primaryButton(
        QStringLiteral("play.fill"), QSizeF(22, 26), QSizeF(36, 32), -2, this);
    m_play->setToolTip(text("Play/Pause"));
    lumaroHoverTip(m_play, text("Play/Pause"), LumaroHoverTipPlacement::above);
    m_play->setAccessibleName(text("Play/Pause"));
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setRange(0, positionSteps);
    m_position->setFixedWidth(288);
    m_volumeButton = LumaroPlayerControlButton::iconButton(
        QStringLiteral("speaker.wave.2.fill"), false, 23, 20, QSizeF(32, 24), 0, this);
    m_volumeButton->setToolTip(text("Volume"));
    lumaroHoverTip(m_volumeButton, text("Volume"), LumaroHoverTipPlacement::above);
    m_volumeButton->setAccessibleName(text("Volume"));
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setRange(0, 1000);
    m_volume->setFixedWidth(84);
    m_resetZoom = LumaroPlayerControlButton::iconButton(
        QStringLiteral("plus.magnifyingglass"), false, 20, 20, QSizeF(32, 24), 0, this);
    m_resetZoom->setToolTip(text("Reset Zoom"));
    lumaroHoverTip(m_resetZoom, text("Reset Zoom"), LumaroHoverTipPlacement::above);
    m_resetZoom->setAccessibleName(text("Reset Zoom"));
    m_zoom = new QSlider(Qt::Horizontal, this);
    m_zoom->setRange(100, 2000); // thousandths
    m_zoom->setFixedWidth(84);

    m_undo = new LumaroToolbarCircleButton(text("Undo"), QStringLiteral("arrow.uturn.backward"), {}, this);
    m_redo = new LumaroToolbarCircleButton(text("Redo"), QStringLiteral("arrow.uturn.forward"), {}, this);
    m_addCaption = new LumaroToolbarCircleButton(text("Add Caption"), QStringLiteral("plus"), {}, this);
    m_addCaptions = new LumaroToolbarCircleButton(text("Add Captions"), QStringLiteral("captions.bubble"), {}, this);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(20);
    transport->setContentsMargins(20, 6, 20, 6);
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
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_undo);
    actions->addWidget(m_redo);
    actions->addWidget(m_addCaption);
    actions->addWidget(m_addCaptions);
    m_arrangement = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_arrangement->setContentsMargins(0, 0, 0, 0);
    m_arrangement->setSpacing(8);
    m_arrangement->addLayout(transport);
    m_arrangement->addLayout(actions);
    m_arrangement->addStretch(1);
    m_transport = transport;
    m_actions = actions;

    CaptionEditorAudioController* audio = controller->audio();
    connect(m_play, &QAbstractButton::clicked, controller, &CaptionEditorController::toggleSelectedSegmentPlayback);
    connect(m_position, &QSlider::valueChanged, this, [this, audio](int value) {
        if (!m_updating && audio)
            audio->seek(positionUpperBound() * value / positionSteps);
    });
    connect(m_volumeButton, &QAbstractButton::clicked, this, [audio] {
        if (audio)
            audio->setVolume(audio->volume() <= 0.01 ? 1.0 : 0.0);
    });
    connect(m_volume, &QSlider::valueChanged, this, [this, audio](int value) {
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
    connect(controller, &CaptionEditorController::segmentsChanged, this, &CaptionEditorBottomControls::refreshAudio);
    connect(controller, &CaptionEditorController::historyChanged, this, &CaptionEditorBottomControls::refreshHistory);
    connect(controller, &CaptionEditorController::zoomScaleChanged, this, &CaptionEditorBottomControls::refreshZoom);
    refreshAudio();
    refreshHistory();
    refreshZoom();
}

void CaptionEditorBottomControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Side by side when both fit, else the transport above the actions.
    const int needed = m_transport->sizeHint().width() + 8 + m_actions->sizeHint().width();
    const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_arrangement->direction() != direction)
        m_arrangement->setDirection(direction);
}

double CaptionEditorBottomControls::positionUpperBound() const
{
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
    m_updating = true;
    m_zoom->setValue(int(std::llround(m_controller->zoomScale() * 1000)));
    m_updating = false;
}

} // namespace lumaro
