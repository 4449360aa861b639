#pragma once

#include <QMargins>
#include <functional>

class QAbstractScrollArea;
class QScrollArea;

namespace lumaro {

class LumaroForegroundScrimOverlay;

// A top scrim of `topHeight` and a bottom one of `bottomHeight` over the scroll view's viewport
// (the scroll bars stay uncovered and clickable); the scrims take no clicks. Calling it again on
// the same view changes the heights.
LumaroForegroundScrimOverlay* lumaroScrollEdgeScrims(QAbstractScrollArea* scrollView, int topHeight, int bottomHeight);

// Keeps `height` pixels free at the bottom of the vertical scroll bar, so a floating bar over the
// view's bottom does not cover it; the content does not move. 0 or less gives the room back.
void lumaroScrollIndicatorBottomReserve(QAbstractScrollArea* scrollView, int height);
// The same at the top, for a header floating over the view's top: the bar starts below it.
void lumaroScrollIndicatorTopReserve(QAbstractScrollArea* scrollView, int height);
// The room currently kept by lumaroScrollIndicatorBottomReserve (0 when none).
int lumaroScrollIndicatorBottomReserveHeight(const QAbstractScrollArea* scrollView);

// Keeps the control that takes the focus clear of what floats over the scroll view's edges (a
// header over its top, the player bar over its bottom): the view scrolls it into the part those
// leave free, with room for its focus ring. `covered` answers how much of the viewport's top and
// bottom is covered now (left and right are not used).
void lumaroKeepFocusInTheClear(QScrollArea* scrollView, std::function<QMargins()> covered);

} // namespace lumaro
