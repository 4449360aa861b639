#pragma once

#include "support/RawEnum.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

enum class LumaroImportAction { media, captions, photo };

template <>
struct RawEnumTraits<LumaroImportAction> {
    static constexpr std::array<RawCase<LumaroImportAction>, 3> cases{{
        {LumaroImportAction::media, "media"},
        {LumaroImportAction::captions, "captions"},
        {LumaroImportAction::photo, "photo"},
    }};
};

enum class LumaroPlaybackAction { playPause, previous, next, replay, fullVersion };

template <>
struct RawEnumTraits<LumaroPlaybackAction> {
    static constexpr std::array<RawCase<LumaroPlaybackAction>, 5> cases{{
        {LumaroPlaybackAction::playPause, "playPause"},
        {LumaroPlaybackAction::previous, "previous"},
        {LumaroPlaybackAction::next, "next"},
        {LumaroPlaybackAction::replay, "replay"},
        {LumaroPlaybackAction::fullVersion, "fullVersion"},
    }};
};

// A place or action inside the application that code outside the main window can ask for.
// In-process only: never stored or parsed. Build it with the factories so that equality
// (case and data) holds.
struct LumaroAppRoute {
    enum class Kind { project, editProject, addManualClip, importFile, playback, library, settings, usage, newProject };

    Kind kind = Kind::library;
    std::optional<QUuid> projectId;
    std::optional<LumaroImportAction> importAction;     // importFile only
    std::optional<LumaroPlaybackAction> playbackAction; // playback only

    static LumaroAppRoute project(const QUuid& id) { return {Kind::project, id, {}, {}}; }
    static LumaroAppRoute editProject(const QUuid& id) { return {Kind::editProject, id, {}, {}}; }
    static LumaroAppRoute addManualClip(const QUuid& id) { return {Kind::addManualClip, id, {}, {}}; }
    static LumaroAppRoute importFile(std::optional<QUuid> id, LumaroImportAction action)
    {
        return {Kind::importFile, id, action, {}};
    }
    static LumaroAppRoute playback(std::optional<QUuid> id, LumaroPlaybackAction action)
    {
        return {Kind::playback, id, {}, action};
    }
    static LumaroAppRoute library() { return {Kind::library, {}, {}, {}}; }
    static LumaroAppRoute settings() { return {Kind::settings, {}, {}, {}}; }
    static LumaroAppRoute usage() { return {Kind::usage, {}, {}, {}}; }
    static LumaroAppRoute newProject() { return {Kind::newProject, {}, {}, {}}; }

    bool operator==(const LumaroAppRoute&) const = default;
};

// The one process-wide route center. A route stays set from request() until the observer
// (the main window) has handled it and calls clear(); a second request replaces the first.
// Main thread only.
class LumaroIntentRouter : public QObject {
    Q_OBJECT
public:
    static LumaroIntentRouter& shared();

    const std::optional<LumaroAppRoute>& route() const { return m_route; }
    void request(const LumaroAppRoute& route);
    void clear();

Q_SIGNALS:
    // Emitted on every request() and clear().
    void routeChanged();

private:
    LumaroIntentRouter() = default;
    std::optional<LumaroAppRoute> m_route;
};

// The portable backup's document type.
namespace LumaroBackupType {
inline const QString identifier = QStringLiteral("com.quellor.lumaro.backup");
inline const QString conformsTo = QStringLiteral("public.json");
inline const QString fileExtension = QStringLiteral("lumarobackup");
} // namespace LumaroBackupType

} // namespace lumaro
