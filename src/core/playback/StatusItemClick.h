#pragma once

#include <QEvent>
#include <QString>
#include <optional>

namespace lumaro {

// What a click on the status item does.
enum class LumaroStatusItemClickAction { togglePlayback, showMenu };

// The mouse event behind a status-item click.
struct StatusItemEvent {
    QEvent::Type type = QEvent::None;
    Qt::MouseButton button = Qt::NoButton;
};

namespace LumaroMenuItems {
// "pause.circle.fill" while playing, "play.circle" otherwise.
QString playbackStatusSymbolName(bool isPlaying);
// The menu for a right-button release; play/pause for any other event and for none.
LumaroStatusItemClickAction statusItemClickAction(const std::optional<StatusItemEvent>& event);
} // namespace LumaroMenuItems

} // namespace lumaro
