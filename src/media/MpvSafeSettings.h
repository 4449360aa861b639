#pragma once

struct mpv_handle;

namespace lumaro {

// The settings every player of ours starts with, before mpv_initialize: no user configuration,
// scripts, key bindings, terminal or window of mpv's own, and no playlists that could open other
// files. False when mpv refused one it must take; the handle is then not fit to use.
bool applySafeMpvSettings(mpv_handle* mpv);

} // namespace lumaro
