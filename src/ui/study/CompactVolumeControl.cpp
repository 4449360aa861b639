/*
 * Drives the bar's volume control: a speaker button that, while the control is open, is joined by
 * a slider to its left on a drawn capsule. Whether it is open lives in m_state. Each path that can
 * change it (a speaker click, hover in and out with a delayed close, Escape, tabbing away, the
 * speed menu) reads isOpen() first, changes the state, and lets apply() show or hide the slider,
 * resize the widget and emit openChanged when the openness flipped. The slider maps 0 to 1000 onto
 * the controller's volume, and refreshVolume mirrors the controller back without echoing it.
 */
#include "ui/study/CompactVolumeControl.h"

#include "playback/PlaybackLoopController.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <cmath>

namespace lumaro {

CompactVolumeControl::CompactVolumeControl(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    m_speaker = LumaroPlayerControlButton::iconButton(
        QStringLiteral("speaker.wave.2.fill"), false, 23, 20, QSizeF(32, 24), 0, this);
    connect(m_speaker, &QAbstractButton::clicked, this, [this] {
        // Focus is read before toggle, because apply may move it.
        const bool byKey = m_speaker->hasFocus();
        toggle();
        // Opened from the keyboard: the slider takes the arrows at once.
        if (byKey && isOpen())
            m_slider->setFocus(Qt::TabFocusReason);
    });
    m_slider = new LumaroSlider(Qt::Horizontal, this);
    // The value is the volume in thousandths: 0.35 shows as 350; an arrow moves 50 (5 percent),
    // Page Up or Down 100.
    m_slider->setRange(0, 1000);
    m_slider->setSingleStep(50);
    m_slider->setPageStep(100);
    // The filter catches Escape and focus leaving the slider.
    m_slider->installEventFilter(this);
    m_slider->hide();
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_playback)
            m_playback->setVolume(value / 1000.0);
    });
    lumaroHoverTip(this, QStringLiteral("Volume"), LumaroHoverTipPlacement::above);
    setLanguage(LumaroLanguage::english);
    // Closed, the widget is the closed size plus the speaker's hover margins, the same size apply
    // gives it.
    resize(closedSize.grownBy(closedOverhang()));
}

QMargins CompactVolumeControl::closedOverhang() const
{
    return m_speaker->frameMargins();
}

void CompactVolumeControl::setPlayback(PlaybackLoopController* playback)
{
    if (m_playback == playback)
        return;
    disconnect(m_volumeConnection);
    m_playback = playback;
    if (playback)
        m_volumeConnection
            = connect(playback, &PlaybackLoopController::volumeChanged, this, [this] { refreshVolume(); });
    refreshVolume();
}

void CompactVolumeControl::setLanguage(LumaroLanguage language)
{
    const QString title = localized(language, "Volume");
    setToolTip(title);
    m_speaker->setAccessibleName(title);
    m_slider->setAccessibleName(title);
    if (auto* tip = findChild<LumaroHoverTipAttachment*>())
        tip->setTitle(title);
}

void CompactVolumeControl::refreshVolume()
{
    // With no controller the control shows full volume.
    const double volume = m_playback ? m_playback->volume() : 1.0;
    m_speaker->setSystemImage(VolumeControlState::isMuted(volume) ? QStringLiteral("speaker.slash.fill")
                                                                  : QStringLiteral("speaker.wave.2.fill"));
    // The blocker keeps the new value from firing valueChanged and writing the volume back to the
    // controller.
    const QSignalBlocker block(m_slider);
    // The volume is rounded to the nearest thousandth: 0.4996 becomes 500.
    m_slider->setValue(int(std::lround(volume * 1000)));
}

void CompactVolumeControl::toggle()
{
    const bool wasOpen = isOpen();
    m_state.toggle();
    apply(wasOpen);
}

bool CompactVolumeControl::eventFilter(QObject* watched, QEvent* event)
{
    // Escape closes the open capsule and gives the focus back to the speaker.
    if (watched == m_slider && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isOpen()) {
        m_speaker->setFocus(Qt::TabFocusReason);
        toggle();
        return true;
    }
    // Tabbing on past the slider closes the capsule it opened, as the pointer leaving it does.
    if (watched == m_slider && event->type() == QEvent::FocusOut && isOpen()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !m_speaker->hasFocus())
            QTimer::singleShot(0, this, [this] {
                if (isOpen() && !m_slider->hasFocus() && !m_speaker->hasFocus())
                    toggle();
            });
    }
    return QWidget::eventFilter(watched, event);
}

void CompactVolumeControl::updateHover(bool inside)
{
    // Only some hover changes hand back a nonce; that nonce is passed back to delayedClose after
    // closeDelayMs, and m_state decides what it does with it.
    const auto nonce = m_state.hoverChanged(inside);
    if (!nonce)
        return;
    QTimer::singleShot(VolumeControlState::closeDelayMs, this, [this, n = *nonce] {
        const bool wasOpen = isOpen();
        m_state.delayedClose(n);
        apply(wasOpen);
    });
}

void CompactVolumeControl::closeForSpeedMenu()
{
    const bool wasOpen = isOpen();
    m_state.closeForSpeedMenu();
    apply(wasOpen);
}

void CompactVolumeControl::apply(bool wasOpen)
{
    const bool open = isOpen();
    // Focus moves to the speaker before the slider is hidden, so the keyboard stays in the
    // control.
    if (!open && m_slider->hasFocus())
        m_speaker->setFocus(Qt::OtherFocusReason);
    m_slider->setVisible(open);
    m_speaker->setHoverSuppressed(open);
    // The resize runs resizeEvent, which places the speaker and slider for the new state.
    resize(open ? openSize : closedSize.grownBy(closedOverhang()));
    update();
    if (open != wasOpen)
        Q_EMIT openChanged(open);
}

void CompactVolumeControl::resizeEvent(QResizeEvent*)
{
    const QSize hint = m_speaker->sizeHint();
    const QMargins margins = m_speaker->frameMargins();
    if (isOpen()) {
        // Slider, 20 of spacing, speaker; 12 of padding; the speaker sits 3 to the right.
        const int speakerX = width() - 12 - closedSize.width() + 3;
        const int speakerY = (height() - closedSize.height()) / 2;
        m_speaker->setGeometry(QRect(QPoint(speakerX - margins.left(), speakerY - margins.top()), hint));
        const int sliderRight = width() - 12 - closedSize.width() - 20;
        // The width is clamped to 0 if the open size leaves no room.
        m_slider->setGeometry(12, (height() - 20) / 2, std::max(0, sliderRight - 12), 20);
    } else {
        // Closed, the widget already includes the hover margins, so the speaker fills it from the
        // origin.
        m_speaker->setGeometry(QRect(QPoint(0, 0), hint));
    }
}

void CompactVolumeControl::enterEvent(QEnterEvent* event)
{
    updateHover(true);
    QWidget::enterEvent(event);
}

void CompactVolumeControl::leaveEvent(QEvent* event)
{
    updateHover(false);
    QWidget::leaveEvent(event);
}

void CompactVolumeControl::paintEvent(QPaintEvent*)
{
    // Closed, nothing is drawn here; the speaker button draws itself.
    if (!isOpen())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // The capsule stops 2 short of the bottom, leaving room for the shadow drawn 2 lower.
    const QRectF capsule = QRectF(rect()).adjusted(0, 0, 0, -2);
    paintCachedShadow(painter, capsule.translated(0, 2), GlassShape::capsule(), { 8, 0, QColor(0, 0, 0, 13) }, true);
    const QColor fill = scheme == ColorScheme::dark ? QColor(35, 34, 33) : LumaroStyle::surface(scheme);
    painter.fillPath(glassShapePath(capsule, GlassShape::capsule()), fill);
}

} // namespace lumaro
