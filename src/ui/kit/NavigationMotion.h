#pragma once

#include <QEasingCurve>

class QPropertyAnimation;
class QWidget;

namespace lumaro {

// A spring moving from 0 towards 1, started at rest.
struct SpringParameters {
    double mass = 1;
    double stiffness = 320;
    double damping = 34;
    double initialVelocity = 0;
};

// Position of the spring `seconds` after it started.
double springValue(const SpringParameters& spring, double seconds);
// Time after which the spring stays within `tolerance` of its end.
double springSettlingTime(const SpringParameters& spring, double tolerance = 0.001);

// The main window's page movement: the spring above (mass 1, stiffness 320, damping 34) as an
// easing curve over its settling time.
SpringParameters lumaroNavigationSlideSpring();
QEasingCurve lumaroNavigationSlideCurve();
int lumaroNavigationSlideDurationMs();

// The study screen's entry and exit: it moves in from the trailing edge and out towards it.
// Horizontal offset of the page at `progress` (0…1) of the transition, for a page `width` wide.
double projectDetailOffsetX(double width, double progress, bool inserting, Qt::LayoutDirection direction = Qt::LeftToRight);

} // namespace lumaro
