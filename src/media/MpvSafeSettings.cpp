#include "media/MpvSafeSettings.h"

#include <mpv/client.h>

namespace lumaro {

bool applySafeMpvSettings(mpv_handle* mpv)
{
    struct Setting {
        const char* name;
        const char* value;
        bool required;
    };
    static constexpr Setting settings[] = {
        { "config", "no", true },
        { "load-scripts", "no", true },
        { "ytdl", "no", true },
        // mpv's built-in Lua scripts would each start a thread per player for nothing. An older
        // or newer mpv may not know these names.
        { "load-stats-overlay", "no", false },
        { "load-osd-console", "no", false },
        { "load-auto-profiles", "no", false },
        { "input-default-bindings", "no", true },
        { "load-unsafe-playlists", "no", true },
        { "idle", "yes", true },
        { "terminal", "no", true },
        { "force-window", "no", true },
        // Never a cover picture as a video track.
        { "audio-display", "no", true },
        { "audio-client-name", "Lumaro", false },
    };
    for (const auto& setting : settings) {
        if (mpv_set_option_string(mpv, setting.name, setting.value) < 0 && setting.required)
            return false;
    }
    return true;
}

} // namespace lumaro
