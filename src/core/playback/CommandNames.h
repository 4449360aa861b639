/*
 * Holds the name strings under which commands and state reports are posted to and observed on
 * CommandCenter, plus all(), which lists every one of them so they can be checked or iterated
 * together.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace lumaro {

// The names of the in-process commands ("…Requested") and state reports ("…Changed").
struct CommandName {
    // Each value is its member name with the first letter upper-cased; observers match names by
    // exact string equality, so changing a value silently separates posters from observers.
    static inline const QString lumaroNewProjectRequested = QStringLiteral("LumaroNewProjectRequested");
    static inline const QString lumaroImportMediaRequested = QStringLiteral("LumaroImportMediaRequested");
    static inline const QString lumaroImportCaptionsRequested = QStringLiteral("LumaroImportCaptionsRequested");
    // Its user info is written and read by OpenCaptionEditorRequest.
    static inline const QString lumaroOpenCaptionEditorRequested = QStringLiteral("LumaroOpenCaptionEditorRequested");
    static inline const QString lumaroEditProjectRequested = QStringLiteral("LumaroEditProjectRequested");
    static inline const QString lumaroAddManualClipRequested = QStringLiteral("LumaroAddManualClipRequested");
    static inline const QString lumaroToggleAutoRepeatRequested = QStringLiteral("LumaroToggleAutoRepeatRequested");
    static inline const QString lumaroToggleDifficultOnlyRequested
        = QStringLiteral("LumaroToggleDifficultOnlyRequested");
    static inline const QString lumaroPlayPauseRequested = QStringLiteral("LumaroPlayPauseRequested");
    static inline const QString lumaroPreviousClipRequested = QStringLiteral("LumaroPreviousClipRequested");
    static inline const QString lumaroNextClipRequested = QStringLiteral("LumaroNextClipRequested");
    static inline const QString lumaroReplayClipRequested = QStringLiteral("LumaroReplayClipRequested");
    static inline const QString lumaroSelectFullVersionRequested = QStringLiteral("LumaroSelectFullVersionRequested");
    static inline const QString lumaroMarkDifficultRequested = QStringLiteral("LumaroMarkDifficultRequested");
    static inline const QString lumaroMarkLearnedRequested = QStringLiteral("LumaroMarkLearnedRequested");
    static inline const QString lumaroToggleContentsPanelRequested
        = QStringLiteral("LumaroToggleContentsPanelRequested");
    static inline const QString lumaroReturnToLibraryRequested = QStringLiteral("LumaroReturnToLibraryRequested");
    // A state report, placed among the commands in both declaration order and the list below.
    static inline const QString lumaroDetailChromeChanged = QStringLiteral("LumaroDetailChromeChanged");
    static inline const QString lumaroSettingsRequested = QStringLiteral("LumaroSettingsRequested");
    // Its user info is written and read by ActiveProjectReport.
    static inline const QString lumaroActiveProjectChanged = QStringLiteral("LumaroActiveProjectChanged");
    // Its user info is written and read by CaptionEditorPlaybackReport.
    static inline const QString lumaroCaptionEditorPlaybackChanged
        = QStringLiteral("LumaroCaptionEditorPlaybackChanged");
    static inline const QString lumaroLanguageChanged = QStringLiteral("LumaroLanguageChanged");

    // All 22, in declaration order.
    static QStringList all()
    {
        // A new constant must also be added here, at its declaration position, or all() will leave
        // it out; the list is built anew on each call.
        return { lumaroNewProjectRequested, lumaroImportMediaRequested, lumaroImportCaptionsRequested,
            lumaroOpenCaptionEditorRequested, lumaroEditProjectRequested, lumaroAddManualClipRequested,
            lumaroToggleAutoRepeatRequested, lumaroToggleDifficultOnlyRequested, lumaroPlayPauseRequested,
            lumaroPreviousClipRequested, lumaroNextClipRequested, lumaroReplayClipRequested,
            lumaroSelectFullVersionRequested, lumaroMarkDifficultRequested, lumaroMarkLearnedRequested,
            lumaroToggleContentsPanelRequested, lumaroReturnToLibraryRequested, lumaroDetailChromeChanged,
            lumaroSettingsRequested, lumaroActiveProjectChanged, lumaroCaptionEditorPlaybackChanged,
            lumaroLanguageChanged };
    }
};

} // namespace lumaro
