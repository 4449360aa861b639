/*
 * Maps the project enums to English display names, and lower-cased file extensions to media and
 * caption kinds. An extension that is not recognised gives nullopt.
 */
#include "model/ProjectEnums.h"

namespace lumaro {

QString displayName(ClipStatus status)
{
    // There is no default case. A value outside the listed ones falls through to "New", just like
    // new_.
    switch (status) {
    case ClipStatus::difficult:
        return QStringLiteral("Difficult");
    case ClipStatus::learned:
        return QStringLiteral("Learned");
    case ClipStatus::new_:
        break;
    }
    return QStringLiteral("New");
}

QString displayName(ProcessStatus status)
{
    switch (status) {
    case ProcessStatus::readyToProcess:
        return QStringLiteral("Ready to Process");
    case ProcessStatus::processing:
        return QStringLiteral("Processing");
    case ProcessStatus::completed:
        return QStringLiteral("Completed");
    case ProcessStatus::failed:
        return QStringLiteral("Failed");
    case ProcessStatus::notReady:
        break;
    }
    return QStringLiteral("Not Ready");
}

QString displayName(MediaFileType type)
{
    // Every kind other than video is shown as "Audio".
    return type == MediaFileType::video ? QStringLiteral("Video") : QStringLiteral("Audio");
}

QString displayName(CaptionFileType type)
{
    // A caption kind is shown as its raw value in upper case.
    return rawValue(type).toUpper();
}

std::optional<MediaFileType> mediaFileTypeFromFileExtension(QStringView extension)
{
    // Lower-cased, so "MP4" matches. The extension is expected without a dot: ".mp4" gives
    // nullopt.
    const QString ext = extension.toString().toLower();
    if (ext == u"mp3" || ext == u"m4a" || ext == u"wav")
        return MediaFileType::audio;
    if (ext == u"mp4" || ext == u"mov" || ext == u"webm")
        return MediaFileType::video;
    return std::nullopt;
}

std::optional<CaptionFileType> captionFileTypeFromFileExtension(QStringView extension)
{
    return fromRaw<CaptionFileType>(extension.toString().toLower());
}

} // namespace lumaro
