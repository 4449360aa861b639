#pragma once

#include <QString>

// User-defaults key names of the application.
namespace lumaro::DefaultsKey {

inline const QString appLanguage = QStringLiteral("defaults.appLanguage");
inline const QString aiProviders = QStringLiteral("defaults.aiProviders");
inline const QString lastPlaybackSession = QStringLiteral("defaults.lastPlaybackSession");

} // namespace lumaro::DefaultsKey
