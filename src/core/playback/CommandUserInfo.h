#pragma once

#include "playback/PlaybackCommandRouting.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <optional>

namespace lumaro {

// User-info keys of the commands and state reports.
namespace UserInfoKey {
inline const QString projectID = QStringLiteral("projectID");
inline const QString openInNewFullScreen = QStringLiteral("openInNewFullScreen");
inline const QString hasActiveProject = QStringLiteral("hasActiveProject");
inline const QString hasExistingMediaFile = QStringLiteral("hasExistingMediaFile");
inline const QString hasPlaybackSession = QStringLiteral("hasPlaybackSession");
inline const QString canPlayPause = QStringLiteral("canPlayPause");
inline const QString isPlaybackPlaying = QStringLiteral("isPlaybackPlaying");
inline const QString playbackProjectID = QStringLiteral("playbackProjectID");
} // namespace UserInfoKey

// Reading rules shared by every observer: a Bool that is missing (or not a Bool) reads as
// false; a project id is a UUID value or UUID text of either case.
bool userInfoBool(const std::optional<QVariantMap>& userInfo, const QString& key, bool fallback = false);
std::optional<QUuid> userInfoUuid(const std::optional<QVariantMap>& userInfo, const QString& key);
// The three playback flags; a missing "canPlayPause" takes the value of "hasPlaybackSession".
LumaroPlaybackSurfaceState userInfoSurfaceState(const std::optional<QVariantMap>& userInfo);

// "LumaroOpenCaptionEditorRequested".
struct OpenCaptionEditorRequest {
    QUuid projectID;
    bool openInNewFullScreen = false;

    QVariantMap userInfo() const;
    static std::optional<OpenCaptionEditorRequest> fromUserInfo(const std::optional<QVariantMap>& userInfo);
};

// "LumaroActiveProjectChanged": what the main window's commands can act on.
struct ActiveProjectReport {
    bool hasActiveProject = false;
    std::optional<QUuid> projectID;
    bool hasExistingMediaFile = false;
    LumaroPlaybackSurfaceState playback;
    std::optional<QUuid> playbackProjectID;

    QVariantMap userInfo() const;
    static ActiveProjectReport fromUserInfo(const std::optional<QVariantMap>& userInfo);
    friend bool operator==(const ActiveProjectReport&, const ActiveProjectReport&) = default;
};

// "LumaroCaptionEditorPlaybackChanged": one caption editor's playback state.
struct CaptionEditorPlaybackReport {
    std::optional<QUuid> projectID;
    LumaroPlaybackSurfaceState playback;

    QVariantMap userInfo() const;
    static CaptionEditorPlaybackReport fromUserInfo(const std::optional<QVariantMap>& userInfo);
    friend bool operator==(const CaptionEditorPlaybackReport&, const CaptionEditorPlaybackReport&) = default;
};

} // namespace lumaro
