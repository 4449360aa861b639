#pragma once

#include "ui/study/PlayerBarRules.h"

#include "ui/kit/KeyboardAccess.h"

#include <QElapsedTimer>

namespace lumaro {

// The player bar's position slider over a range of seconds. Shows a value; reports the learner's
// movements only (not the values it is given).
class PlaybackTimelineSlider : public LumaroSlider {
    Q_OBJECT
public:
    static constexpr int steps = 10000;

    explicit PlaybackTimelineSlider(QWidget* parent = nullptr);

    void setBounds(const PlayerBarRules::Range& bounds);
    PlayerBarRules::Range bounds() const { return m_bounds; }
    // Playing, the handle moves on every other position report at most (about 12 times a
    // second): each move repaints a strip of the bar and of what lies under it, which costs more
    // than the playing does. Stopped, it goes where it is told at once.
    void setSeconds(double seconds, bool playing = false);
    static constexpr int leastMoveIntervalMs = 60;
    double seconds() const;

Q_SIGNALS:
    void moved(double seconds);

private:
    double secondsForStep(int step) const;
    PlayerBarRules::Range m_bounds;
    bool m_hasBounds = false;
    double m_seconds = 0;
    QElapsedTimer m_lastMove;
};

} // namespace lumaro
