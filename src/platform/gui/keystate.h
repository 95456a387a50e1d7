// The state of the Ctrl key, for the IsCtrlPressed hook that the application installs.
#pragma once

namespace ov {

// Asks the window system (on X11 also before any window exists; on Wayland only what our
// windows saw).
bool QueryCtrlPressed();

}  // namespace ov
