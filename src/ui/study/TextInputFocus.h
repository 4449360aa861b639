#pragma once

namespace lumaro {

// Whether the keyboard focus sits in a control that takes typed text, where the player's plain
// keys (space, arrows, letters) belong to the text.
bool textInputHasFocus();

} // namespace lumaro
