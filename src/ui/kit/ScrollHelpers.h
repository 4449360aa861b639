#pragma once

class QAbstractScrollArea;

namespace lumaro {

class LumaroForegroundScrimOverlay;

// A top scrim of `topHeight` and a bottom one of `bottomHeight` over the scroll view's viewport
// (the scroll bars stay uncovered and clickable); the scrims take no clicks. Calling it again on
// the same view changes the heights.
LumaroForegroundScrimOverlay* lumaroScrollEdgeScrims(QAbstractScrollArea* scrollView, int topHeight, int bottomHeight);

// Keeps `height` pixels free at the bottom of the vertical scroll bar, so a floating bar over the
// view's bottom does not cover it; the content does not move. 0 or less gives the room back.
void lumaroScrollIndicatorBottomReserve(QAbstractScrollArea* scrollView, int height);
// The room currently kept by lumaroScrollIndicatorBottomReserve (0 when none).
int lumaroScrollIndicatorBottomReserveHeight(const QAbstractScrollArea* scrollView);

} // namespace lumaro
