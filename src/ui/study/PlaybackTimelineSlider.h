#pragma once

#include "ui/study/PlayerBarRules.h"

#include "ui/kit/KeyboardAccess.h"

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
    void setSeconds(double seconds);
    double seconds() const;

Q_SIGNALS:
    void moved(double seconds);

private:
    double secondsForStep(int step) const;
    PlayerBarRules::Range m_bounds;
    double m_seconds = 0;
};

} // namespace lumaro
