/*
 * Gathers every mpv option, property and command name the players, the probe and the video surface
 * pass to libmpv, as inline constexpr char arrays. Each name has one spelling shared by every file
 * that includes this one. The names are handed as is to option setters, property reads and writes,
 * and the argument arrays of mpv_command.
 */
#pragma once

// Every mpv option, property and command name the players and the video surface use.
namespace lumaro::mpvName {

// Options set before a handle is initialised.
inline constexpr char config[] = "config";
inline constexpr char loadScripts[] = "load-scripts";
inline constexpr char ytdl[] = "ytdl";
inline constexpr char loadStatsOverlay[] = "load-stats-overlay";
inline constexpr char loadOsdConsole[] = "load-osd-console";
inline constexpr char loadAutoProfiles[] = "load-auto-profiles";
inline constexpr char inputDefaultBindings[] = "input-default-bindings";
inline constexpr char loadUnsafePlaylists[] = "load-unsafe-playlists";
inline constexpr char idle[] = "idle";
inline constexpr char terminal[] = "terminal";
inline constexpr char forceWindow[] = "force-window";
inline constexpr char audioDisplay[] = "audio-display";
inline constexpr char audioClientName[] = "audio-client-name";
// With keep-open, mpv rests at the end of the file instead of unloading it; the study player stops
// at its end boundary this way.
inline constexpr char keepOpen[] = "keep-open";
inline constexpr char gaplessAudio[] = "gapless-audio";
inline constexpr char audioFallbackToNull[] = "audio-fallback-to-null";
inline constexpr char audioStreamSilence[] = "audio-stream-silence";
inline constexpr char inputVoKeyboard[] = "input-vo-keyboard";
inline constexpr char osc[] = "osc";
inline constexpr char ao[] = "ao";
inline constexpr char vo[] = "vo";
// The video surface sets this to "no" and then "auto" to restart the video chain on a new output;
// the speech player sets "no".
inline constexpr char vid[] = "vid";
// The speech player sets this to "file" only.
inline constexpr char protocolWhitelist[] = "protocol-whitelist";

// Properties.
inline constexpr char timePos[] = "time-pos";
inline constexpr char audioPts[] = "audio-pts";
inline constexpr char duration[] = "duration";
inline constexpr char eofReached[] = "eof-reached";
inline constexpr char pause[] = "pause";
inline constexpr char speed[] = "speed";
inline constexpr char volume[] = "volume";
// The end boundary of a pass, where mpv stops by itself.
inline constexpr char end[] = "end";
inline constexpr char containerFps[] = "container-fps";
inline constexpr char currentAo[] = "current-ao";
inline constexpr char audioDelay[] = "audio-delay";
inline constexpr char hrSeekDemuxerOffset[] = "hr-seek-demuxer-offset";
inline constexpr char currentDemuxer[] = "current-demuxer";
// Read as an INT64 by the probe before it reads each track's type.
inline constexpr char trackListCount[] = "track-list/count";
// "track-list/<n>/type" names the kind of track n.
inline constexpr char trackListPrefix[] = "track-list/";
inline constexpr char typeSuffix[] = "/type";

// Commands.
inline constexpr char loadfile[] = "loadfile";
inline constexpr char seek[] = "seek";
inline constexpr char stop[] = "stop";
// Reopens the audio output, for playing again after it was released.
inline constexpr char aoReload[] = "ao-reload";

} // namespace lumaro::mpvName
