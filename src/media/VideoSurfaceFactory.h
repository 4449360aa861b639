#pragma once

#include <functional>

class QWidget;

namespace lumaro {

class VideoSurface;

// Makes the media area of a video project inside `parent`. The application hands one to the
// screens that show video; an empty factory makes none.
using VideoSurfaceFactory = std::function<VideoSurface*(QWidget* parent)>;

} // namespace lumaro
