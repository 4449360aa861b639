#pragma once

#include <QMargins>
#include <QRect>
#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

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

// Marks `overlay` as floating over its window's content (the player bar, the card above it):
// `drawn` gives the part of it that hides what lies beneath, in its own coordinates (its shape,
// not the room for its shadow). Only while it is shown.
void lumaroFloatOverContent(QWidget* overlay, std::function<QRect()> drawn);
// Marks a fade at the bottom of a list or page (a foreground scrim): what lies under it is washed
// out, so the control with the keyboard is kept above it as above a floating overlay.
void lumaroFadeOverContent(QWidget* fade);
// How far up from its bottom `area` is hidden now by the floating overlays of its window that lie
// over it (and the fades, unless `withFades` is false), measured on their real rectangles: a column
// beside the bar is not covered, one the bar reaches into is. 0 when nothing covers it.
int lumaroFloatingCoverBottom(const QWidget* area, bool withFades = true);

// Keeps the control that takes the focus clear of what floats over the scroll view's edges (a
// header over its top, the player bar over its bottom): the view scrolls it into the part those
// leave free, with room for its focus ring. `covered` answers how much of the viewport's top and
// bottom is covered now (left and right are not used); the floating overlays over the viewport
// count as well.
void lumaroKeepFocusInTheClear(QScrollArea* scrollView, std::function<QMargins()> covered);

} // namespace lumaro
