#pragma once

namespace lumaro {

// libmpv and the hundreds of libraries under it are loaded on first use, not when the program
// starts: a start without playback never pays for them. Every mpv_* function this program calls
// is defined in MpvLibrary.cpp and forwards to the loaded library.

// Loads libmpv now (the first caller does the work; others wait for it). False when it can't be
// loaded: then mpv_create() answers null, as it does when mpv can't start.
bool loadMpvLibrary();
// Starts loading libmpv on a worker thread, so the first player doesn't wait for it.
void preloadMpvLibraryInBackground();
// At the end of a run: a preload not yet begun is dropped; one under way is waited for, so that the
// application is never torn down while the loader sets up libmpv's libraries on another thread,
// unless the process is to leave without tearing anything down (a termination signal).
void endMpvLibraryPreload(bool waitForLoadUnderWay = true);

} // namespace lumaro
