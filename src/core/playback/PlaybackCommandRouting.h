#pragma once

#include "playback/CommandCenter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <optional>

class QObject;

namespace lumaro {

// What one playback surface (the main window, one caption editor) can do now.
struct LumaroPlaybackSurfaceState {
    bool hasPlaybackSession = false;
    bool canPlayPause = false;
    bool isPlaying = false;

    LumaroPlaybackSurfaceState() = default;
    LumaroPlaybackSurfaceState(bool hasPlaybackSession, bool canPlayPause, bool isPlaying)
        : hasPlaybackSession(hasPlaybackSession)
        , canPlayPause(canPlayPause)
        , isPlaying(isPlaying)
    {
    }
    static LumaroPlaybackSurfaceState inactive() { return {}; }
    friend bool operator==(const LumaroPlaybackSurfaceState&, const LumaroPlaybackSurfaceState&) = default;
};

// Over all surfaces; its `isPlaying` is what the status item shows.
struct LumaroPlaybackAggregateState {
    bool hasPlaybackSession = false;
    bool canPlayPause = false;
    bool isPlaying = false;

    LumaroPlaybackAggregateState(
        const LumaroPlaybackSurfaceState& main, const QList<LumaroPlaybackSurfaceState>& captionEditors);
    friend bool operator==(const LumaroPlaybackAggregateState&, const LumaroPlaybackAggregateState&) = default;
};

// The playback window that last had focus.
struct LumaroPlaybackFocusTarget {
    enum class Kind { captionEditor, main };
    Kind kind = Kind::main;
    QUuid projectID; // caption editor only

    static LumaroPlaybackFocusTarget main() { return {}; }
    static LumaroPlaybackFocusTarget captionEditor(const QUuid& projectID)
    {
        return { Kind::captionEditor, projectID };
    }
    friend bool operator==(const LumaroPlaybackFocusTarget& a, const LumaroPlaybackFocusTarget& b)
    {
        return a.kind == b.kind && (a.kind == Kind::main || a.projectID == b.projectID);
    }
};

// The receiver named in a play/pause request, written as its raw text.
class LumaroPlaybackCommandTarget {
public:
    enum Value { main, captionEditor };

    static inline const QString targetUserInfoKey = QStringLiteral("playbackCommandTarget");
    static inline const QString projectIDUserInfoKey = QStringLiteral("projectID");

    LumaroPlaybackCommandTarget(Value value)
        : m_value(value)
    {
    }
    Value value() const { return m_value; }
    QString rawValue() const;
    static std::optional<LumaroPlaybackCommandTarget> fromRawValue(const QString& raw);

    // "playbackCommandTarget" with the raw value and, when given, "projectID" as upper-case UUID text.
    QVariantMap userInfo(const std::optional<QUuid>& projectID = std::nullopt) const;

    static std::optional<LumaroPlaybackCommandTarget> target(const CommandNotification& notification);
    // The main window acts on a play/pause request only when this holds.
    static bool isMainRequest(const CommandNotification& notification);
    // A caption-editor window acts only when this holds for its own project.
    static bool isCaptionEditorRequest(const CommandNotification& notification, const QUuid& projectID);

    friend bool operator==(LumaroPlaybackCommandTarget a, LumaroPlaybackCommandTarget b)
    {
        return a.m_value == b.m_value;
    }

private:
    Value m_value;
};

inline size_t qHash(LumaroPlaybackCommandTarget target, size_t seed = 0)
{
    return ::qHash(int(target.value()), seed);
}

// Where the global play/pause command goes: to the focused surface or nowhere.
namespace LumaroPlaybackCommandResolver {
std::optional<LumaroPlaybackFocusTarget> preferredTarget(const LumaroPlaybackFocusTarget& focusedTarget,
    const LumaroPlaybackSurfaceState& main, const QHash<QUuid, LumaroPlaybackSurfaceState>& captionEditors,
    const QSet<QUuid>& controllableCaptionEditorProjectIDs);
bool canControl(const LumaroPlaybackFocusTarget& focusedTarget, const LumaroPlaybackSurfaceState& main,
    const QHash<QUuid, LumaroPlaybackSurfaceState>& captionEditors,
    const QSet<QUuid>& controllableCaptionEditorProjectIDs);
} // namespace LumaroPlaybackCommandResolver

namespace LumaroMainStudyCommandContext {
// The study screen's keyboard commands may act: a project is active, the main window is the
// key window (both absent counts as the same) and no text input has the focus.
bool isAvailable(
    bool hasActiveProject, const QObject* keyWindow, const QObject* mainWindow, const QObject* firstResponder);
} // namespace LumaroMainStudyCommandContext

} // namespace lumaro
