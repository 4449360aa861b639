/*
 * Maps the playing state to the status item's symbol name and a status-item mouse event to its
 * action: only a right-button release opens the menu.
 */
#include "playback/StatusItemClick.h"

namespace lumaro::LumaroMenuItems {

QString playbackStatusSymbolName(bool isPlaying)
{
    return isPlaying ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle");
}

LumaroStatusItemClickAction statusItemClickAction(const std::optional<StatusItemEvent>& event)
{
    if (event && event->type == QEvent::MouseButtonRelease && event->button == Qt::RightButton)
        return LumaroStatusItemClickAction::showMenu;
    return LumaroStatusItemClickAction::togglePlayback;
}

} // namespace lumaro::LumaroMenuItems
