/*
 * Pure functions that derive the player bar's slider range, button states, tip keys, settings
 * copies and the speed menu's titles and popup position from their arguments alone; nothing is
 * kept between calls.
 */
#include "ui/study/PlayerBarRules.h"

#include <algorithm>
#include <cmath>

namespace lumaro {

PlayerBarRules::Range PlayerBarRules::timelineBounds(
    const std::optional<ClipEntry>& clip, bool isFullVersionSelected, double duration)
{
    if (!isFullVersionSelected && clip) {
        // Negative times count as 0 and an end before the start is raised to it.
        const double start = std::max(clip->startTime, 0.0);
        const double end = std::max(clip->endTime, start);
        // Clip 2–8 s with a 5 s duration: limit is min(8, max(2, 5)) = 5, giving {2, 5}. Clip 3–6
        // s with a 1 s duration: limit is 3, giving {3, 3.05}. An unknown duration (0) keeps the
        // clip's own end.
        const double limit = duration > 0 ? std::min(end, std::max(start, duration)) : end;
        return { start, std::max(start + 0.05, limit) };
    }
    // Full version or no clip: the whole media, never under 1 s, so an unknown duration still
    // gives a nonzero span.
    return { 0.0, std::max(duration, 1.0) };
}

double PlayerBarRules::clampedValue(double currentTime, const Range& range)
{
    // If lower exceeded upper, the upper bound would win.
    return std::min(std::max(currentTime, range.lower), range.upper);
}

bool PlayerBarRules::isPreviousEnabled(bool isFullVersionSelected, bool canMovePrevious)
{
    return !isFullVersionSelected && canMovePrevious;
}

bool PlayerBarRules::isNextEnabled(bool isFullVersionSelected, int clipCount, bool canMoveNext)
{
    // In the full version Next leads to the first clip, so it needs only a clip to exist.
    return isFullVersionSelected ? clipCount > 0 : canMoveNext;
}

QString PlayerBarRules::nextTitle(bool isFullVersionSelected)
{
    return isFullVersionSelected ? QStringLiteral("First clip") : QStringLiteral("Next clip");
}

ProjectSettings PlayerBarRules::withAutoRepeat(const ProjectSettings& settings, bool enabled)
{
    ProjectSettings next = settings;
    next.autoRepeatEnabled = enabled;
    return next;
}

ProjectSettings PlayerBarRules::withRate(const ProjectSettings& settings, double rate)
{
    ProjectSettings next = settings;
    next.playbackRate = rate;
    return next;
}

QString SpeedMenuRules::speedTitle(double speed)
{
    // Exact comparisons: only these exact values get the short forms; anything else, such as 0.75,
    // takes two decimals.
    if (speed == 1.0)
        return QStringLiteral("1x");
    // QString::asprintf is locale-independent: the separator is always a full stop.
    if (speed == 0.5 || speed == 1.5)
        return QString::asprintf("%.1fx", speed);
    return QString::asprintf("%.2fx", speed);
}

bool SpeedMenuRules::isSelected(double selectedSpeed, double option)
{
    return std::abs(selectedSpeed - option) < 0.001;
}

QPoint SpeedMenuRules::popupTopLeft(
    const QRect& button, const QSize& menu, const QRect& window, const QRect& screen, int leftShift, int gap)
{
    // Sideways it stays on the screen; the side it opens on is chosen by height alone.
    int left = button.left() - leftShift;
    if (!screen.isEmpty())
        left = std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - menu.width()));
    const int below = button.bottom() + 1 + gap;
    const int above = button.top() - gap - menu.height();
    // An empty rectangle constrains nothing, so a missing window or screen always counts as
    // fitting.
    const auto fits = [&](const QRect& area, int top) {
        return area.isEmpty() || (top >= area.top() && top + menu.height() - 1 <= area.bottom());
    };
    // Order: below if it fits window and screen; else above if that fits both; else above if only
    // the screen has room above and none below; else, with no room below on the screen, below
    // pushed back onto it. Otherwise it stays below even past the window. Screen 0–1079, button
    // bottom 1040, gap 4 and a 200-high menu: 1045 does not fit, so the menu opens above.
    int top = below;
    if (fits(window, below) && fits(screen, below))
        top = below;
    else if (fits(window, above) && fits(screen, above))
        top = above;
    else if (!fits(screen, below) && fits(screen, above))
        top = above;
    else if (!screen.isEmpty() && !fits(screen, below))
        top = std::clamp(below, screen.top(), std::max(screen.top(), screen.bottom() + 1 - menu.height()));
    return { left, top };
}

} // namespace lumaro
