#pragma once

#include "model/ClipEntry.h"
#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/GlassSurface.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QShortcut;

namespace lumaro {

class LumaroPlayerControlButton;
class PlaybackLoopController;
class PlaybackTimelineSlider;
class SpeedControl;
class CompactVolumeControl;

// The player bar: one floating capsule that drives the loop controller of one project. It keeps
// no playback logic beyond play/pause and seeking; clip moves and changed settings go out through
// the callbacks. Its keys (space, left, right, "l") act in its window, never while a text field
// has focus.
class CompactPlaybackControls : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ClipProject project;
        std::optional<ClipEntry> clip;
        bool isFullVersionSelected = false;
        int clipCount = 0;
        PlaybackLoopController* playback = nullptr;
        ProjectSettings settings;
        bool canMovePrevious = false;
        bool canMoveNext = false;
        std::function<void(const ProjectSettings&)> onSettingsChange;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
        std::function<void()> onSelectFirstClip;
        LumaroLanguage language = LumaroLanguage::english;
    };

    static constexpr int barWidth = 492;
    static constexpr int barHeight = 52;
    static constexpr int timelineWidth = 156;

    explicit CompactPlaybackControls(const Inputs& inputs, QWidget* parent = nullptr);
    ~CompactPlaybackControls() override;

    const Inputs& inputs() const { return m_inputs; }
    // Rebuilds what the bar shows from new inputs; its own view state (volume, speed menu) stays.
    void setInputs(const Inputs& inputs);

    // The actions of the controls, also reached by their keys.
    void togglePlayPause();
    void previous();
    void next();
    void toggleRepeat();
    // Seeks within the slider's range and plays.
    void scrub(double seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The drawn capsule, centred in the widget.
    QRectF capsuleRect() const;

    LumaroPlayerControlButton* previousButton() const { return m_previous; }
    LumaroPlayerControlButton* playPauseButton() const { return m_playPause; }
    LumaroPlayerControlButton* nextButton() const { return m_next; }
    LumaroPlayerControlButton* repeatButton() const { return m_repeat; }
    PlaybackTimelineSlider* timeline() const { return m_timeline; }
    SpeedControl* speedControl() const { return m_speed; }
    CompactVolumeControl* volumeControl() const { return m_volume; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void layoutControls();
    void bindController();
    void refresh();
    void refreshTimeline();
    void installShortcut(const QKeySequence& key, std::function<void()> action, LumaroPlayerControlButton* button);

    Inputs m_inputs;
    QPointer<PlaybackLoopController> m_boundController;
    QList<QMetaObject::Connection> m_controllerConnections;
    LumaroPlayerControlButton* m_previous = nullptr;
    LumaroPlayerControlButton* m_playPause = nullptr;
    LumaroPlayerControlButton* m_next = nullptr;
    LumaroPlayerControlButton* m_repeat = nullptr;
    PlaybackTimelineSlider* m_timeline = nullptr;
    SpeedControl* m_speed = nullptr;
    CompactVolumeControl* m_volume = nullptr;
    GlassSurfaceCache m_glass;
};

} // namespace lumaro
