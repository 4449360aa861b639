#pragma once

#include <optional>

namespace lumaro {

// Whether a top-level window of this session can have see-through parts (rounded corners, a soft
// shadow). On X11 that needs a running compositing manager: without one, whatever a window leaves
// transparent shows black. Wayland and the offscreen platform always composite. Asked anew on each
// call, since a compositor may start or stop while the application runs.
bool lumaroTranslucentWindowsAvailable();

// Tests fix the answer; std::nullopt asks the session again.
void setLumaroTranslucentWindowsAvailableForTesting(std::optional<bool> available);

} // namespace lumaro
