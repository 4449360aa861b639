#pragma once

#include "support/RawEnum.h"

#include <QString>
#include <optional>

// Enumerations stored with projects and clips as their raw texts (see support/RawEnum.h for
// rawValue / fromRaw / allCases and the JSON readers).
namespace lumaro {

// The learner's mark on a clip. `new` is a keyword here, hence `new_` (raw text "new").
enum class ClipStatus { new_, difficult, learned };

template <>
struct RawEnumTraits<ClipStatus> {
    static constexpr std::array<RawCase<ClipStatus>, 3> cases{{
        {ClipStatus::new_, "new"},
        {ClipStatus::difficult, "difficult"},
        {ClipStatus::learned, "learned"},
    }};
};

// State of a project's caption processing.
enum class ProcessStatus { notReady, readyToProcess, processing, completed, failed };

template <>
struct RawEnumTraits<ProcessStatus> {
    static constexpr std::array<RawCase<ProcessStatus>, 5> cases{{
        {ProcessStatus::notReady, "notReady"},
        {ProcessStatus::readyToProcess, "readyToProcess"},
        {ProcessStatus::processing, "processing"},
        {ProcessStatus::completed, "completed"},
        {ProcessStatus::failed, "failed"},
    }};
};

enum class MediaFileType { audio, video };

template <>
struct RawEnumTraits<MediaFileType> {
    static constexpr std::array<RawCase<MediaFileType>, 2> cases{{
        {MediaFileType::audio, "audio"},
        {MediaFileType::video, "video"},
    }};
};

enum class CaptionFileType { lrc, srt, vtt };

template <>
struct RawEnumTraits<CaptionFileType> {
    static constexpr std::array<RawCase<CaptionFileType>, 3> cases{{
        {CaptionFileType::lrc, "lrc"},
        {CaptionFileType::srt, "srt"},
        {CaptionFileType::vtt, "vtt"},
    }};
};

// English display names: "New", "Difficult", "Learned"; "Not Ready", "Ready to Process",
// "Processing", "Completed", "Failed"; "Audio", "Video"; "LRC", "SRT", "VTT".
QString displayName(ClipStatus status);
QString displayName(ProcessStatus status);
QString displayName(MediaFileType type);
QString displayName(CaptionFileType type);

// Extension without the dot, any case: mp3/m4a/wav are audio, mp4/mov/webm video.
std::optional<MediaFileType> mediaFileTypeFromFileExtension(QStringView extension);
// lrc/srt/vtt, any case.
std::optional<CaptionFileType> captionFileTypeFromFileExtension(QStringView extension);

} // namespace lumaro
