#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <functional>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace lumaro {

// One libmpv handle of a player: created with the settings every player of ours starts with (no
// user configuration, scripts, key bindings, terminal or window of mpv's own, no playlists that
// could open other files) and the player's own, then initialised. mpv's wake-ups are coalesced
// into one queued call on this object's thread, which hands every waiting event to `onEvent`
// (without one, the caller waits for events itself).
// The caller has set LC_NUMERIC to "C" (main does, before any player): libmpv refuses to start
// otherwise.
class MpvHandle final : public QObject {
    Q_OBJECT
public:
    struct Setting {
        const char* name;
        QByteArray value; // empty: not set
        bool required = true; // refused: the handle is not fit to use
    };

    MpvHandle(const std::vector<Setting>& settings, std::function<void(const mpv_event&)> onEvent);
    // After this no event is handed over and no wake-up is running or will run.
    ~MpvHandle() override;

    // Null when libmpv could not be started or refused a required setting.
    mpv_handle* get() const { return m_mpv; }
    explicit operator bool() const { return m_mpv != nullptr; }

private:
    static void onWakeup(void* context);
    void drainEvents();

    mpv_handle* m_mpv = nullptr;
    std::function<void(const mpv_event&)> m_onEvent;
    std::atomic_bool m_wakeupPosted { false };
};

} // namespace lumaro
