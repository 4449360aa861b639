// The repair of a project's file references after loading: re-point, adopt, fill in, drop.
#include "store/ProjectStore.h"

#include "store/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace lumaro {

void reindexProjectClips(ClipProject& project); // ProjectStoreClips.cpp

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

// Every file a record names, as absolute paths.
QSet<QString> referencedFiles(const QList<ClipProject>& projects)
{
    QSet<QString> referenced;
    for (const ClipProject& p : projects)
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            if (ref && !ref->isEmpty())
                referenced.insert(QFileInfo(*ref).absoluteFilePath());
    return referenced;
}

// A copy that an import was still making ("." + its name + ".copying"), never a file of the project.
bool isPartialCopy(const QString& name)
{
    return name.startsWith(u'.') && name.endsWith(QStringLiteral(".copying"));
}

// The caption editor's own file: the learner's text, found nowhere else.
bool isAuthoredCaptionFile(const QString& name)
{
    return name.startsWith(QStringLiteral("caption-editor."));
}

// What an atomic write of the caption editor's file leaves when the run is killed before its
// rename ("caption-editor.lrc.Ab3xYz"): never a whole caption file.
bool isAuthoredCaptionLeftover(const QString& name)
{
    for (const auto type : { CaptionFileType::lrc, CaptionFileType::srt, CaptionFileType::vtt })
        if (isAtomicWriteLeftover(name, QStringLiteral("caption-editor.") + rawValue(type)))
            return true;
    return false;
}

// The newest acceptable regular file directly in the folder that no record names.
std::optional<QString> newestUnreferencedFile(
    const QString& folder, const ExtensionTest& isSupported, const QSet<QString>& referenced)
{
    std::optional<QFileInfo> found;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isSymLink() || !entry.isFile() || !isSupported(entry.filePath())
            || referenced.contains(entry.absoluteFilePath()))
            continue;
        if (!found || entry.lastModified() > found->lastModified())
            found = entry;
    }
    return found ? std::optional(found->absoluteFilePath()) : std::nullopt;
}

// A reference whose file is gone is dropped; the clips and the learner's work on them stay.
void forgetMedia(ClipProject& p)
{
    // The study screen says the file is missing, not that the project has none.
    p.mediaFileMissing = true;
    p.mediaFileName.reset();
    p.mediaFilePath.reset();
    p.mediaFileType.reset();
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

void forgetCaption(ClipProject& p)
{
    p.captionFileName.reset();
    p.captionFilePath.reset();
    p.captionFileType.reset();
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

// A file no record names that is older than its project's last change was there when the record
// was written without it: the learner removed it (a kill came before it was deleted). One written
// since is a copy or a save whose record never came. The record keeps whole seconds, and a file
// written within the second of a change counts as older.
QDateTime writtenSince(const ClipProject& p)
{
    return p.updatedAt.addSecs(1);
}

bool isDroppedOnPurpose(const QFileInfo& file, const QDateTime& since)
{
    return file.lastModified() < since;
}

// The one acceptable regular file directly in the folder, written since `since`; none when there
// are none or several.
std::optional<QString> singleRecoverableImportedFile(
    const QString& folder, const ExtensionTest& isSupported, const QDateTime& since)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    std::optional<QString> found;
    // QDir skips hidden names unless asked; entries come sorted by name.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isSymLink() || !entry.isFile() || !isSupported(entry.filePath()) || isDroppedOnPurpose(entry, since))
            continue;
        if (found)
            return std::nullopt;
        found = entry.absoluteFilePath();
    }
    return found;
}

// The caption editor's file that a kill kept from its record: newer than the caption file the
// record names.
std::optional<QString> newerAuthoredCaption(
    const QString& folder, const QString& inUse, const QSet<QString>& referenced)
{
    const auto authored = newestUnreferencedFile(
        folder,
        [](const QString& path) { return isCaptionFile(path) && isAuthoredCaptionFile(QFileInfo(path).fileName()); },
        referenced);
    if (authored && QFileInfo(*authored).lastModified() > QFileInfo(inUse).lastModified())
        return authored;
    return std::nullopt;
}

// Steps of the search for one kind of file. A referenced file that is gone is replaced by the
// newest file of its kind that no record names: the one a replacement wrote before it was recorded.
std::optional<QString> repairedPath(const std::optional<QString>& reference, const QString& folder,
    const ExtensionTest& isSupported, const QSet<QString>& referenced, const QDateTime& since, bool* adopted = nullptr)
{
    if (reference && !reference->isEmpty()) {
        const QString& path = *reference;
        if (exists(path) && isSupported(path))
            return path;
        const QString sameName = folder + u'/' + QFileInfo(path).fileName();
        if (exists(sameName) && isSupported(sameName))
            return sameName;
        const auto newest = newestUnreferencedFile(folder, isSupported, referenced);
        if (newest && adopted)
            *adopted = true;
        return newest;
    }
    return singleRecoverableImportedFile(folder, isSupported, since);
}

} // namespace

QList<QUuid> ProjectStore::reconcileStoredFileReferences()
{
    bool changed = false;
    QList<QUuid> ready;
    const QSet<QString> referenced = referencedFiles(m_projects);
    for (ClipProject& p : m_projects) {
        // 1. Cover image.
        const QDateTime since = writtenSince(p);
        const auto photo = repairedPath(
            p.photoPath, m_storage.directory(ImportedFileCategory::photos, p.id), isPhotoFile, referenced, since);
        if (photo && p.photoPath != photo) {
            p.photoPath = photo;
            changed = true;
        }
        // 2. Media.
        bool needsProcessing = false;
        if (const auto media = repairedPath(p.mediaFilePath, m_storage.directory(ImportedFileCategory::media, p.id),
                isMediaFile, referenced, since)) {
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
            if (p.mediaFileMissing) {
                p.mediaFileMissing = false;
                changed = true;
            }
        }
        // 3. Caption. Clips cut from another caption file are cut again from the adopted one.
        bool captionAdopted = false;
        const QString captionFolder = m_storage.directory(ImportedFileCategory::captions, p.id);
        auto caption
            = repairedPath(p.captionFilePath, captionFolder, isCaptionFile, referenced, since, &captionAdopted);
        if (caption) {
            if (const auto authored = newerAuthoredCaption(captionFolder, *caption, referenced)) {
                caption = authored;
                captionAdopted = true;
                // As the save would have recorded it.
                p.captionFileName = QFileInfo(*authored).fileName();
            }
        }
        if (caption) {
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
            forgetMedia(p);
            changed = true;
        }
        if (p.captionFilePath && !exists(*p.captionFilePath)) {
            forgetCaption(p);
            changed = true;
        }
        // 7. Numbering, without counting as a change.
        reindexProjectClips(p);
        // 8. Ready again.
        if (needsProcessing && (p.clips.isEmpty() || captionAdopted) && p.mediaFilePath && exists(*p.mediaFilePath)
            && p.captionFilePath && exists(*p.captionFilePath)) {
            p.processStatus = ProcessStatus::readyToProcess;
            p.processError.reset();
            ready.append(p.id);
            changed = true;
        } else if (needsProcessing && !p.captionFilePath && p.processStatus == ProcessStatus::notReady
            && !p.clips.isEmpty() && p.mediaFilePath && exists(*p.mediaFilePath)) {
            // Media found for clips with no caption file: they play, as after an import.
            p.processStatus = ProcessStatus::completed;
            changed = true;
        }
    }
    if (changed) {
        publishProjects();
        persist();
    }
    return ready;
}

void ProjectStore::removeUnreferencedFiles()
{
    const QSet<QString> referenced = referencedFiles(m_projects);
    const auto sweep = [&](const ClipProject& p, ImportedFileCategory category, const std::optional<QString>& inUse,
                           const ExtensionTest& isSupported) {
        // Only beside a file that is in use: a folder whose file is gone is where adoption looks. With
        // no reference, a file older than the record was removed by the learner, and goes.
        const bool replaced = inUse && exists(*inUse);
        const QDateTime since = writtenSince(p);
        const QDir folder(m_storage.directory(category, p.id));
        for (const QFileInfo& entry :
            folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            if (referenced.contains(entry.absoluteFilePath()))
                continue;
            // An editor's file older than the caption in use was replaced by it (a newer one was
            // adopted above).
            const bool dropped = !inUse && isDroppedOnPurpose(entry, since);
            if (isPartialCopy(name) || isAuthoredCaptionLeftover(name)
                || ((replaced || dropped) && !name.startsWith(u'.') && isSupported(entry.filePath())))
                m_fileService.removeFile(entry.absoluteFilePath(), p.id);
        }
    };
    for (const ClipProject& p : std::as_const(m_projects)) {
        sweep(p, ImportedFileCategory::photos, p.photoPath, isPhotoFile);
        sweep(p, ImportedFileCategory::media, p.mediaFilePath, isMediaFile);
        sweep(p, ImportedFileCategory::captions, p.captionFilePath, isCaptionFile);
    }
}

} // namespace lumaro
