/*
 * Places a newly opened editor window centred in the visible frame, shifted diagonally by its
 * opening index, then clamped back inside the frame.
 */
#include "ui/editor/LumaroCaptionEditorWindowPlacement.h"

#include <algorithm>

namespace lumaro::LumaroCaptionEditorWindowPlacement {

QRect frame(int openingIndex, QSize windowSize, QRect visibleFrame)
{
    // Index 10 gives 10 % 9 = 1, so a 28 px shift; a negative index counts as 0.
    const int offset = (std::max(openingIndex, 0) % cascadeCycleLength) * cascadeOffset;
    const int w = windowSize.width();
    const int h = windowSize.height();
    const int left = visibleFrame.x();
    const int top = visibleFrame.y();
    const int right = visibleFrame.x() + visibleFrame.width();
    const int bottom = visibleFrame.y() + visibleFrame.height();
    int x = left + (visibleFrame.width() - w) / 2 + offset;
    // When the window is wider than the frame, the upper bound falls to left, so x is pinned to
    // the left edge.
    x = std::min(std::max(x, left), std::max(left, right - w));
    int y = top + (visibleFrame.height() - h) / 2 + offset;
    y = std::min(std::max(y, top), std::max(top, bottom - h));
    return QRect(x, y, w, h);
}

} // namespace lumaro::LumaroCaptionEditorWindowPlacement
