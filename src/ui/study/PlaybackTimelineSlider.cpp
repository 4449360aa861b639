/*
 * Maps a range of seconds onto the fixed integer range 0 to steps. It turns slider positions back
 * into seconds for the moved signal and times into positions for display. setBounds fixes the
 * mapping and key step sizes; setSeconds clamps a time and moves the handle with signals blocked,
 * so moved comes only from the learner's actions.
 */
#include "ui/study/PlaybackTimelineSlider.h"

#include "ui/kit/LumaroStyle.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace lumaro {

PlaybackTimelineSlider::PlaybackTimelineSlider(QWidget* parent)
    : LumaroSlider(Qt::Horizontal, parent)
{
    setRange(0, steps);
    QPalette p = palette();
    p.setColor(QPalette::Highlight, LumaroStyle::accent());
    setPalette(p);
    // Drags report through sliderMoved; actionTriggered covers keys, clicks on the groove and the
    // wheel, and skips SliderMove because a drag has already been reported.
    connect(this, &QSlider::sliderMoved, this, [this](int step) { Q_EMIT moved(secondsForStep(step)); });
    connect(this, &QSlider::actionTriggered, this, [this](int action) {
        if (action != SliderMove && action != SliderNoAction)
            Q_EMIT moved(secondsForStep(sliderPosition()));
    });
}

void PlaybackTimelineSlider::setBounds(const PlayerBarRules::Range& bounds)
{
    // Given again with every position report.
    if (m_hasBounds && bounds == m_bounds)
        return;
    m_hasBounds = true;
    m_bounds = bounds;
    // An arrow key moves a second, Page Up and Down five (never less than one step).
    const double span = bounds.upper - bounds.lower;
    // Over a 20 s span a second is 500 steps and a page 2500; over a 50000 s span a second rounds
    // to 0 steps and is raised to 1.
    setSingleStep(span > 0 ? std::clamp(int(std::lround(steps / span)), 1, steps) : 1);
    setPageStep(span > 0 ? std::clamp(int(std::lround(5 * steps / span)), 1, steps) : 1);
    // Re-maps the stored time so the handle matches the new bounds.
    setSeconds(m_seconds);
}

void PlaybackTimelineSlider::setSeconds(double seconds, bool playing)
{
    m_seconds = PlayerBarRules::clampedValue(seconds, m_bounds);
    const double span = m_bounds.upper - m_bounds.lower;
    // With bounds 10–30 s, 15 s gives (5 / 20) × 10000 = 2500.
    const int step = span > 0 ? int(std::lround((m_seconds - m_bounds.lower) / span * steps)) : 0;
    // The handle is left alone while the learner holds it, so a position report can't pull it away
    // mid-drag.
    if (isSliderDown() || step == value())
        return;
    if (playing && m_lastMove.isValid() && m_lastMove.elapsed() < leastMoveIntervalMs)
        return; // the next report moves it
    // The interval timer restarts only when the handle really moves.
    m_lastMove.start();
    const QSignalBlocker block(this);
    setValue(step);
}

double PlaybackTimelineSlider::seconds() const
{
    return m_seconds;
}

double PlaybackTimelineSlider::secondsForStep(int step) const
{
    return m_bounds.lower + (m_bounds.upper - m_bounds.lower) * double(step) / steps;
}

} // namespace lumaro
