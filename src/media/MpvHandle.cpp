#include "media/MpvHandle.h"

#include "media/MpvNames.h"

#include <mpv/client.h>

namespace lumaro {

MpvHandle::MpvHandle(const std::vector<Setting>& settings, std::function<void(const mpv_event&)> onEvent)
    : m_onEvent(std::move(onEvent))
{
    m_mpv = mpv_create();
    if (!m_mpv)
        return;
    const Setting safe[] = {
        { mpvName::config, "no" },
        { mpvName::loadScripts, "no" },
        { mpvName::ytdl, "no" },
        // mpv's built-in Lua scripts would each start a thread per player for nothing. An older
        // or newer mpv may not know these names.
        { mpvName::loadStatsOverlay, "no", false },
        { mpvName::loadOsdConsole, "no", false },
        { mpvName::loadAutoProfiles, "no", false },
        { mpvName::inputDefaultBindings, "no" },
        { mpvName::loadUnsafePlaylists, "no" },
        { mpvName::idle, "yes" },
        { mpvName::terminal, "no" },
        { mpvName::forceWindow, "no" },
        // Never a cover picture as a video track.
        { mpvName::audioDisplay, "no" },
        { mpvName::audioClientName, "Lumaro", false },
    };
    bool usable = true;
    const auto apply = [&](const Setting& setting) {
        if (!setting.value.isEmpty() && mpv_set_option_string(m_mpv, setting.name, setting.value.constData()) < 0
            && setting.required)
            usable = false;
    };
    for (const Setting& setting : safe)
        apply(setting);
    for (const Setting& setting : settings)
        apply(setting);
    if (!usable || mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    if (m_onEvent)
        mpv_set_wakeup_callback(m_mpv, &MpvHandle::onWakeup, this);
}

MpvHandle::~MpvHandle()
{
    if (!m_mpv)
        return;
    // After this returns no wakeup is running or will run.
    if (m_onEvent)
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_handle* mpv = m_mpv;
    m_mpv = nullptr;
    mpv_terminate_destroy(mpv);
}

void MpvHandle::onWakeup(void* context)
{
    // Called on one of mpv's threads: only post a call to this object's thread.
    auto* self = static_cast<MpvHandle*>(context);
    if (!self->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvHandle::drainEvents, Qt::QueuedConnection);
}

void MpvHandle::drainEvents()
{
    m_wakeupPosted = false;
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (m_onEvent)
            m_onEvent(*event);
    }
}

} // namespace lumaro
