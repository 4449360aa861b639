#pragma once

#include <QRect>
#include <QSize>

namespace lumaro {

// Where a newly opened caption-editor window goes: centred in the screen's available area, each later one
// 28 px right and down, starting over after nine, always pushed back inside (screen coordinates, y down).
namespace LumaroCaptionEditorWindowPlacement {

inline constexpr int cascadeOffset = 28;
inline constexpr int cascadeCycleLength = 9;

QRect frame(int openingIndex, QSize windowSize, QRect visibleFrame);

} // namespace LumaroCaptionEditorWindowPlacement

} // namespace lumaro
