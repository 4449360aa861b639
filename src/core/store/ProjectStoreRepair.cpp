// The repair of a project's file references after loading: re-point, adopt, fill in, drop.
#include "store/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace lumaro {

void reindexProjectClips(ClipProject& project); // ProjectStoreClips.cpp
void dropProjectMedia(ClipProject& project); // ProjectStore.cpp
void dropProjectCaption(ClipProject& project); // ProjectStore.cpp

namespace {

using ExtensionTest = std::function<bool(const QString& path)>;

bool isPhotoFile(const QString& path)
{
    static const QSet<QString> extensions { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif"),
        QStringLiteral("webp") };
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

bool isMediaFile(const QString& path)
{
    return mediaFileTypeFromFileExtension(QFileInfo(path).suffix()).has_value();
}

bool isCaptionFile(const QString& path)
{
    return fromRaw<CaptionFileType>(QFileInfo(path).suffix().toLower()).has_value();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The one acceptable regular file directly in the folder; none when there are none or several.
std::optional<QString> singleRecoverableImportedFile(const QString& folder, const ExtensionTest& isSupported)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    std::optional<QString> found;
    // QDir skips hidden names unless asked; entries come sorted by name.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isSymLink() || !entry.isFile() || !isSupported(entry.filePath()))
            continue;
        if (found)
            return std::nullopt;
        found = entry.absoluteFilePath();
    }
    return found;
}

// Steps of the search for one kind of file.
std::optional<QString> repairedPath(
    const std::optional<QString>& reference, const QString& folder, const ExtensionTest& isSupported)
{
    if (reference && !reference->isEmpty()) {
        const QString& path = *reference;
        if (exists(path) && isSupported(path))
            return path;
        const QString sameName = folder + u'/' + QFileInfo(path).fileName();
        if (exists(sameName) && isSupported(sameName))
            return sameName;
        return std::nullopt;
    }
    return singleRecoverableImportedFile(folder, isSupported);
}

} // namespace

QList<QUuid> ProjectStore::reconcileStoredFileReferences()
{
    bool changed = false;
    QList<QUuid> ready;
    for (ClipProject& p : m_projects) {
        // 1. Cover image.
        const auto photo
            = repairedPath(p.photoPath, m_storage.directory(ImportedFileCategory::photos, p.id), isPhotoFile);
        if (photo && p.photoPath != photo) {
            p.photoPath = photo;
            changed = true;
        }
        // 2. Media.
        bool needsProcessing = false;
        if (const auto media
            = repairedPath(p.mediaFilePath, m_storage.directory(ImportedFileCategory::media, p.id), isMediaFile)) {
            const auto type = mediaFileTypeFromFileExtension(QFileInfo(*media).suffix());
            if (p.mediaFilePath != media) {
                p.mediaFilePath = media;
                changed = needsProcessing = true;
            }
            if (!p.mediaFileName) {
                p.mediaFileName = QFileInfo(*media).fileName();
                changed = true;
            }
            if (p.mediaFileType != type) {
                p.mediaFileType = type;
                changed = true;
            }
        }
        // 3. Caption.
        if (const auto caption = repairedPath(
                p.captionFilePath, m_storage.directory(ImportedFileCategory::captions, p.id), isCaptionFile)) {
            const auto type = fromRaw<CaptionFileType>(QFileInfo(*caption).suffix().toLower());
            if (p.captionFilePath != caption) {
                p.captionFilePath = caption;
                changed = needsProcessing = true;
            }
            if (!p.captionFileName) {
                p.captionFileName = QFileInfo(*caption).fileName();
                changed = true;
            }
            if (p.captionFileType != type) {
                p.captionFileType = type;
                changed = needsProcessing = true;
            }
        }
        // 4.-6. References whose file is gone.
        if (p.photoPath && !exists(*p.photoPath)) {
            p.photoPath.reset();
            changed = true;
        }
        if (p.mediaFilePath && !exists(*p.mediaFilePath)) {
            dropProjectMedia(p);
            changed = true;
        }
        if (p.captionFilePath && !exists(*p.captionFilePath)) {
            dropProjectCaption(p);
            changed = true;
        }
        // 7. Numbering, without counting as a change.
        reindexProjectClips(p);
        // 8. Ready again.
        if (needsProcessing && p.clips.isEmpty() && p.mediaFilePath && exists(*p.mediaFilePath) && p.captionFilePath
            && exists(*p.captionFilePath)) {
            p.processStatus = ProcessStatus::readyToProcess;
            p.processError.reset();
            ready.append(p.id);
            changed = true;
        }
    }
    if (changed) {
        publishProjects();
        persist();
    }
    return ready;
}

} // namespace lumaro
