#pragma once

#include "support/LumaroLanguage.h"
#include "ui/study/PlayerBarRules.h"

#include <QPointer>
#include <QWidget>

class QSlider;

namespace lumaro {

class LumaroPlayerControlButton;
class PlaybackLoopController;

// The player bar's volume: a speaker in a 23 × 20 slot that opens, on a click, a 164 × 36
// capsule with a slider bound to the loop controller's volume. It closes on a second click,
// shortly after the pointer leaves it, or when the speed button is pressed.
class CompactVolumeControl : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize closedSize { 23, 20 };
    static constexpr QSize openSize { 164, 36 };
    static constexpr int openShift = 12;

    explicit CompactVolumeControl(QWidget* parent = nullptr);

    void setPlayback(PlaybackLoopController* playback);
    void setLanguage(LumaroLanguage language);
    const VolumeControlState& state() const { return m_state; }
    bool isOpen() const { return m_state.isVolumeControlVisible; }
    QSlider* slider() const { return m_slider; }
    LumaroPlayerControlButton* speakerButton() const { return m_speaker; }
    // Closed, the control reaches past its 23 × 20 slot by the speaker's hover capsule and
    // glow, so neither they nor the focus ring around them are cut off.
    QMargins closedOverhang() const;

    void toggle();
    void updateHover(bool inside);
    void closeForSpeedMenu();

Q_SIGNALS:
    // Opened or closed: the bar places the control again.
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool wasOpen);
    void refreshVolume();

    VolumeControlState m_state;
    QPointer<PlaybackLoopController> m_playback;
    QMetaObject::Connection m_volumeConnection;
    LumaroPlayerControlButton* m_speaker = nullptr;
    QSlider* m_slider = nullptr;
};

} // namespace lumaro
