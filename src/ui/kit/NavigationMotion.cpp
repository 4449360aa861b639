/*
 * Models a damped spring moving from 0 to 1 and turns it into the navigation slide's Qt easing
 * curve and duration. The duration is the spring's settling time, computed once and cached. The
 * custom easing maps Qt's 0–1 progress onto seconds of that duration, so the curve and the
 * reported duration agree. projectDetailOffsetX turns progress into the sliding page's horizontal
 * offset.
 */
#include "ui/kit/NavigationMotion.h"

#include <QPropertyAnimation>
#include <algorithm>
#include <QWidget>
#include <cmath>

namespace lumaro {

double springValue(const SpringParameters& s, double t)
{
    // The closed-form solution per damping ratio: below 1 it oscillates, at exactly 1 it is
    // critically damped, above 1 it is the sum of two decaying exponentials. Time zero or earlier
    // returns the start, 0.
    if (t <= 0)
        return 0;
    const double w0 = std::sqrt(s.stiffness / s.mass);
    const double zeta = s.damping / (2.0 * std::sqrt(s.stiffness * s.mass));
    // Displacement from the end, starting at -1 with the given velocity.
    const double x0 = -1.0;
    const double v0 = s.initialVelocity;
    double x;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        x = std::exp(-zeta * w0 * t) * (x0 * std::cos(wd * t) + (v0 + zeta * w0 * x0) / wd * std::sin(wd * t));
    } else if (zeta == 1) {
        x = std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    } else {
        const double r1 = -w0 * (zeta - std::sqrt(zeta * zeta - 1));
        const double r2 = -w0 * (zeta + std::sqrt(zeta * zeta - 1));
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1.0 + x;
}

double springSettlingTime(const SpringParameters& spring, double tolerance)
{
    // Walk back from a long time to the last moment the spring was outside the tolerance.
    const double step = 0.001;
    double last = 0;
    // About 10,000 spring evaluations; the 10 s cap bounds the result for slow springs.
    for (double t = 0; t < 10.0; t += step) {
        if (std::abs(springValue(spring, t) - 1.0) > tolerance)
            last = t;
    }
    // One step past the last sample outside the tolerance. The start value 0 is always outside any
    // tolerance below 1, so the result is at least 1 ms.
    return last + step;
}

SpringParameters lumaroNavigationSlideSpring()
{
    return SpringParameters{1, 320, 34, 0};
}

namespace {

double slideDurationSeconds()
{
    static const double seconds = springSettlingTime(lumaroNavigationSlideSpring());
    return seconds;
}

qreal slideEasing(qreal progress)
{
    // The spring at its settling time is only within tolerance of 1, so the final frame is pinned
    // to exactly 1; progress 0.5 samples the spring at half the settling time.
    if (progress >= 1)
        return 1;
    return springValue(lumaroNavigationSlideSpring(), progress * slideDurationSeconds());
}

} // namespace

QEasingCurve lumaroNavigationSlideCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&slideEasing);
    return curve;
}

int lumaroNavigationSlideDurationMs()
{
    return int(std::lround(slideDurationSeconds() * 1000));
}

double projectDetailOffsetX(double width, double progress, bool inserting, Qt::LayoutDirection direction)
{
    // Clamping keeps an overshooting easing value from moving the page past its end. At width 400
    // and progress 0.25, inserting gives 300 and removing gives 100; right-to-left negates either.
    const double p = std::clamp(progress, 0.0, 1.0);
    const double offset = inserting ? width * (1 - p) : width * p;
    // The trailing edge is on the left in right-to-left layouts.
    return direction == Qt::RightToLeft ? -offset : offset;
}

} // namespace lumaro
