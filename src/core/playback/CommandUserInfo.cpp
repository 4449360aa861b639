/*
 * Reads and writes the user-info maps of the caption-editor request and the two playback state
 * reports. The typed readers accept only values of the exact expected type and fall back rather
 * than convert, so fields that are absent read as defaults. Writers store UUIDs as text through
 * uuidText and omit absent optional ids, while the readers accept either a QUuid or text, so each
 * report round-trips through its userInfo().
 */
#include "playback/CommandUserInfo.h"

#include "support/Uuid.h"

namespace lumaro {

bool userInfoBool(const std::optional<QVariantMap>& userInfo, const QString& key, bool fallback)
{
    if (!userInfo)
        return fallback;
    const auto it = userInfo->constFind(key);
    // Only a genuine Bool counts: a string "true" or an int 1 returns the fallback.
    if (it == userInfo->constEnd() || it->typeId() != QMetaType::Bool)
        return fallback;
    return it->toBool();
}

std::optional<QUuid> userInfoUuid(const std::optional<QVariantMap>& userInfo, const QString& key)
{
    if (!userInfo)
        return std::nullopt;
    // value() gives an invalid QVariant for a missing key, which matches neither type below and
    // yields nullopt.
    const QVariant value = userInfo->value(key);
    if (value.typeId() == QMetaType::QUuid)
        return value.toUuid();
    // Text is handed to parseUuid, and its result is returned as is.
    if (value.typeId() == QMetaType::QString)
        return parseUuid(value.toString());
    return std::nullopt;
}

LumaroPlaybackSurfaceState userInfoSurfaceState(const std::optional<QVariantMap>& userInfo)
{
    const bool hasSession = userInfoBool(userInfo, UserInfoKey::hasPlaybackSession);
    // A map holding only hasPlaybackSession true gives (true, true, false); an explicit
    // canPlayPause false still wins.
    return { hasSession, userInfoBool(userInfo, UserInfoKey::canPlayPause, hasSession),
        userInfoBool(userInfo, UserInfoKey::isPlaybackPlaying) };
}

QVariantMap OpenCaptionEditorRequest::userInfo() const
{
    return { { UserInfoKey::projectID, uuidText(projectID) },
        { UserInfoKey::openInNewFullScreen, openInNewFullScreen } };
}

std::optional<OpenCaptionEditorRequest> OpenCaptionEditorRequest::fromUserInfo(
    const std::optional<QVariantMap>& userInfo)
{
    const auto id = userInfoUuid(userInfo, UserInfoKey::projectID);
    if (!id)
        return std::nullopt;
    // A request without a readable projectID is dropped as a whole; the full-screen flag defaults
    // to false.
    return OpenCaptionEditorRequest { *id, userInfoBool(userInfo, UserInfoKey::openInNewFullScreen) };
}

namespace {
void putPlayback(QVariantMap& info, const LumaroPlaybackSurfaceState& state)
{
    info.insert(UserInfoKey::hasPlaybackSession, state.hasPlaybackSession);
    info.insert(UserInfoKey::canPlayPause, state.canPlayPause);
    info.insert(UserInfoKey::isPlaybackPlaying, state.isPlaying);
}
} // namespace

QVariantMap ActiveProjectReport::userInfo() const
{
    QVariantMap info { { UserInfoKey::hasActiveProject, hasActiveProject },
        { UserInfoKey::hasExistingMediaFile, hasExistingMediaFile } };
    if (projectID)
        info.insert(UserInfoKey::projectID, uuidText(*projectID));
    if (playbackProjectID)
        info.insert(UserInfoKey::playbackProjectID, uuidText(*playbackProjectID));
    // All three flags are written every time, so the canPlayPause fallback matters only for maps
    // built elsewhere.
    putPlayback(info, playback);
    return info;
}

ActiveProjectReport ActiveProjectReport::fromUserInfo(const std::optional<QVariantMap>& userInfo)
{
    ActiveProjectReport report;
    report.hasActiveProject = userInfoBool(userInfo, UserInfoKey::hasActiveProject);
    // An absent or unreadable id stays nullopt, matching the key that userInfo() omits.
    report.projectID = userInfoUuid(userInfo, UserInfoKey::projectID);
    report.hasExistingMediaFile = userInfoBool(userInfo, UserInfoKey::hasExistingMediaFile);
    report.playback = userInfoSurfaceState(userInfo);
    report.playbackProjectID = userInfoUuid(userInfo, UserInfoKey::playbackProjectID);
    return report;
}

QVariantMap CaptionEditorPlaybackReport::userInfo() const
{
    QVariantMap info;
    if (projectID)
        info.insert(UserInfoKey::projectID, uuidText(*projectID));
    putPlayback(info, playback);
    return info;
}

CaptionEditorPlaybackReport CaptionEditorPlaybackReport::fromUserInfo(const std::optional<QVariantMap>& userInfo)
{
    return { userInfoUuid(userInfo, UserInfoKey::projectID), userInfoSurfaceState(userInfo) };
}

} // namespace lumaro
