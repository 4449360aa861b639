/*
 * Combines the playback states of all surfaces, encodes and decodes which window a play/pause
 * request is aimed at, picks the focused surface as the only receiver of the global play/pause,
 * and decides when the study screen's keyboard commands may act. Targets travel in a
 * notification's user info under "playbackCommandTarget" as the text "main" or "captionEditor",
 * with an optional project id; a notification without that key counts as meant for the main
 * window.
 */
#include "playback/PlaybackCommandRouting.h"

#include "support/Uuid.h"

#include <QObject>

namespace lumaro {

LumaroPlaybackAggregateState::LumaroPlaybackAggregateState(
    const LumaroPlaybackSurfaceState& main, const QList<LumaroPlaybackSurfaceState>& captionEditors)
{
    auto take = [this](const LumaroPlaybackSurfaceState& state) {
        hasPlaybackSession = hasPlaybackSession || state.hasPlaybackSession;
        isPlaying = isPlaying || state.isPlaying;
        // Each flag is an OR over all surfaces, and a playing surface counts as controllable even
        // if it reports canPlayPause false: main (false, false, true) with no editors gives
        // (false, true, true).
        canPlayPause = canPlayPause || state.canPlayPause || state.isPlaying;
    };
    take(main);
    for (const auto& state : captionEditors)
        take(state);
}

QString LumaroPlaybackCommandTarget::rawValue() const
{
    // Any value other than main is written as "captionEditor".
    return m_value == main ? QStringLiteral("main") : QStringLiteral("captionEditor");
}

std::optional<LumaroPlaybackCommandTarget> LumaroPlaybackCommandTarget::fromRawValue(const QString& raw)
{
    // Case-sensitive: any other text, such as "Main", gives nullopt.
    if (raw == QLatin1String("main"))
        return LumaroPlaybackCommandTarget(main);
    if (raw == QLatin1String("captionEditor"))
        return LumaroPlaybackCommandTarget(captionEditor);
    return std::nullopt;
}

QVariantMap LumaroPlaybackCommandTarget::userInfo(const std::optional<QUuid>& projectID) const
{
    QVariantMap info { { targetUserInfoKey, rawValue() } };
    if (projectID)
        info.insert(projectIDUserInfoKey, uuidText(*projectID));
    return info;
}

namespace {
std::optional<QString> targetText(const CommandNotification& notification)
{
    if (!notification.userInfo)
        return std::nullopt;
    const auto it = notification.userInfo->constFind(LumaroPlaybackCommandTarget::targetUserInfoKey);
    // A target stored as anything but a QString reads as absent, which isMainRequest treats as
    // main.
    if (it == notification.userInfo->constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}
} // namespace

std::optional<LumaroPlaybackCommandTarget> LumaroPlaybackCommandTarget::target(const CommandNotification& notification)
{
    const auto text = targetText(notification);
    return text ? fromRawValue(*text) : std::nullopt;
}

bool LumaroPlaybackCommandTarget::isMainRequest(const CommandNotification& notification)
{
    const auto text = targetText(notification);
    // No target means the main window; an unknown text such as "other" means no window.
    return !text || *text == QLatin1String("main");
}

bool LumaroPlaybackCommandTarget::isCaptionEditorRequest(
    const CommandNotification& notification, const QUuid& projectID)
{
    const auto text = targetText(notification);
    if (!text || *text != QLatin1String("captionEditor"))
        return false;
    // userInfo is present here, since targetText returned a value.
    const QVariant value = notification.userInfo->value(projectIDUserInfoKey);
    std::optional<QUuid> requested;
    if (value.typeId() == QMetaType::QUuid)
        requested = value.toUuid();
    else if (value.typeId() == QMetaType::QString)
        requested = parseUuid(value.toString());
    // A missing or unreadable projectID gives false.
    return requested && *requested == projectID;
}

namespace LumaroPlaybackCommandResolver {

std::optional<LumaroPlaybackFocusTarget> preferredTarget(const LumaroPlaybackFocusTarget& focusedTarget,
    const LumaroPlaybackSurfaceState& main, const QHash<QUuid, LumaroPlaybackSurfaceState>& captionEditors,
    const QSet<QUuid>& controllableCaptionEditorProjectIDs)
{
    // No fallback from the focused surface to another one.
    if (focusedTarget.kind == LumaroPlaybackFocusTarget::Kind::main) {
        // A playing main window is accepted even when its canPlayPause is false.
        if (main.canPlayPause || main.isPlaying)
            return focusedTarget;
        return std::nullopt;
    }
    // Once listed as controllable, the editor is accepted whatever its reported state, and even
    // with no state reported.
    if (controllableCaptionEditorProjectIDs.contains(focusedTarget.projectID))
        return focusedTarget;
    const auto it = captionEditors.constFind(focusedTarget.projectID);
    // An editor that is neither in the set nor in the hash gets nothing.
    if (it != captionEditors.constEnd() && (it->canPlayPause || it->isPlaying))
        return focusedTarget;
    return std::nullopt;
}

bool canControl(const LumaroPlaybackFocusTarget& focusedTarget, const LumaroPlaybackSurfaceState& main,
    const QHash<QUuid, LumaroPlaybackSurfaceState>& captionEditors,
    const QSet<QUuid>& controllableCaptionEditorProjectIDs)
{
    return preferredTarget(focusedTarget, main, captionEditors, controllableCaptionEditorProjectIDs).has_value();
}

} // namespace LumaroPlaybackCommandResolver

namespace LumaroMainStudyCommandContext {

bool isAvailable(
    bool hasActiveProject, const QObject* keyWindow, const QObject* mainWindow, const QObject* firstResponder)
{
    // Two null pointers compare equal, so having neither a key window nor a main window passes
    // this check.
    if (!hasActiveProject || keyWindow != mainWindow)
        return false;
    // Nothing focused counts as no text input.
    if (!firstResponder)
        return true;
    // Every editable text input counts, as the field editor of any text field does on the Mac.
    for (const char* textInput : { "QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox" }) {
        // inherits() walks the meta-object chain, so subclasses of these widgets also block the
        // commands.
        if (firstResponder->inherits(textInput))
            return false;
    }
    return true;
}

} // namespace LumaroMainStudyCommandContext

} // namespace lumaro
