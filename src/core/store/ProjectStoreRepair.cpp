// The repair of a project's file references after loading: re-point, adopt, fill in, drop.
#include "store/ProjectStore.h"

#include "store/AtomicFile.h"
#include "store/StoragePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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

// The caption editor's own files: "caption-editor." and the type, or "caption-editor.2." and the type
// (and further numbers), written in turn so that a save never writes over the file a record names.
bool isAuthoredCaptionName(const QString& name)
{
    static const QString prefix = QStringLiteral("caption-editor.");
    if (!name.startsWith(prefix) || !isCaptionFile(name))
        return false;
    const QStringView middle = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - 3);
    if (middle.isEmpty())
        return true;
    if (!middle.endsWith(u'.') || middle.size() < 2)
        return false;
    for (const QChar c : middle.chopped(1))
        if (!c.isDigit())
            return false;
    return true;
}

// What an atomic write of the caption editor's file leaves when the run is killed before its
// rename ("caption-editor.lrc.Ab3xYz"): never a whole caption file.
bool isAuthoredCaptionLeftover(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QString file = name.left(dot);
    return isAuthoredCaptionName(file) && isAtomicWriteLeftover(name, file);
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

// The one acceptable regular file directly in the folder; none when there are none or several.
// (Files the store had in transit when a run ended are gone before this looks: by their intents.)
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

// Steps of the search for one kind of file. A referenced file that is gone is replaced by the
// newest file of its kind that no record names: the one a replacement wrote before it was recorded.
std::optional<QString> repairedPath(const std::optional<QString>& reference, const QString& folder,
    const ExtensionTest& isSupported, const QSet<QString>& referenced, bool* adopted = nullptr)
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
    return singleRecoverableImportedFile(folder, isSupported);
}

} // namespace

QList<QUuid> ProjectStore::reconcileStoredFileReferences()
{
    bool changed = false;
    QList<QUuid> ready;
    const QSet<QString> referenced = referencedFiles(m_projects);
    for (ClipProject& p : m_projects) {
        // 1. Cover image.
        const auto photo = repairedPath(
            p.photoPath, m_storage.directory(ImportedFileCategory::photos, p.id), isPhotoFile, referenced);
        if (photo && p.photoPath != photo) {
            p.photoPath = photo;
            changed = true;
        }
        // 2. Media.
        bool needsProcessing = false;
        if (const auto media = repairedPath(
                p.mediaFilePath, m_storage.directory(ImportedFileCategory::media, p.id), isMediaFile, referenced)) {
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
        const auto caption = repairedPath(p.captionFilePath, captionFolder, isCaptionFile, referenced, &captionAdopted);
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
        bool captionForgotten = false;
        if (p.captionFilePath && !exists(*p.captionFilePath)) {
            forgetCaption(p);
            changed = captionForgotten = true;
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
        } else if ((needsProcessing || captionForgotten) && !p.captionFilePath
            && p.processStatus == ProcessStatus::notReady && !p.clips.isEmpty() && p.mediaFilePath
            && exists(*p.mediaFilePath)) {
            // Clips with media and no caption file (the media found, or the caption file gone for good):
            // they play, as after an import or Add Clip.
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

void ProjectStore::settleFilesInTransit(const QList<ProjectStorage::FileIntent>& intents)
{
    // A file the store was writing whose record never came goes (as before the change); one it was
    // dropping whose record came goes too (as after it); one a record names stays. Never by times.
    const QSet<QString> referenced = referencedFiles(m_projects);
    for (const ProjectStorage::FileIntent& intent : intents)
        if (!referenced.contains(QFileInfo(intent.path).absoluteFilePath()))
            m_fileService.removeFile(intent.path, intent.projectID);
}

void ProjectStore::nameCaptionsSavedInTransit(const QList<ProjectStorage::FileIntent>& intents)
{
    // The last intent of each file, in the journal's order: a file dropped after it was written was
    // dropped on purpose, and is never named again.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < intents.size(); ++i)
        last.insert(QFileInfo(intents[i].path).absoluteFilePath(), i);
    // Of each project, the caption file written last that is still there.
    QHash<QUuid, qsizetype> written;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const ProjectStorage::FileIntent& intent = intents[it.value()];
        if (!intent.written || !isCaptionFile(it.key()))
            continue;
        const QFileInfo file(it.key());
        if (file.isSymLink() || !file.isFile()
            || !storagepaths::isInside(it.key(), m_storage.directory(ImportedFileCategory::captions, intent.projectID)))
            continue;
        const auto found = written.find(intent.projectID);
        if (found == written.end())
            written.insert(intent.projectID, it.value());
        else if (*found < it.value())
            *found = it.value();
    }
    if (written.isEmpty())
        return;
    const QSet<QString> referenced = referencedFiles(m_projects);
    for (ClipProject& p : m_projects) {
        const auto found = written.constFind(p.id);
        if (found == written.cend() || !p.captionFilePath || p.captionFilePath->isEmpty())
            continue;
        // Only where the file the kept record names is gone, under its path or its name in the folder:
        // the record that named the newer file was lost, and the old file went after it.
        const QString folder = m_storage.directory(ImportedFileCategory::captions, p.id);
        if (exists(*p.captionFilePath) || exists(folder + u'/' + QFileInfo(*p.captionFilePath).fileName()))
            continue;
        const QString path = QFileInfo(intents[*found].path).absoluteFilePath();
        if (referenced.contains(path))
            continue;
        p.captionFilePath = path;
        p.captionFileName = QFileInfo(path).fileName();
        p.captionFileType = fromRaw<CaptionFileType>(QFileInfo(path).suffix().toLower());
        // Its clips are cut again from it, each keeping the learner's work as after a caption import
        // (or once the media file is there again).
        p.processStatus = ProcessStatus::readyToProcess;
        p.processError.reset();
    }
}

void ProjectStore::removeUnreferencedFiles()
{
    const QSet<QString> referenced = referencedFiles(m_projects);
    const auto sweep = [&](const ClipProject& p, ImportedFileCategory category, const std::optional<QString>& inUse,
                           const ExtensionTest& isSupported) {
        // Only beside a file that is in use: a folder whose file is gone is where adoption looks.
        const bool replaced = inUse && exists(*inUse);
        const QDir folder(m_storage.directory(category, p.id));
        for (const QFileInfo& entry :
            folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            if (referenced.contains(entry.absoluteFilePath()))
                continue;
            if (isPartialCopy(name) || isAuthoredCaptionLeftover(name)
                || (replaced && !name.startsWith(u'.') && isSupported(entry.filePath())))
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
