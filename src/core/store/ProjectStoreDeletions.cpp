// Deferred deletions of the store: a file or a project folder that a record stops naming goes only
// once the list without it is on disk.
#include "store/ProjectStore.h"

#include "store/ProjectStoreDeletions.h"
#include "store/StoragePaths.h"

#include <QFileInfo>

#include <algorithm>

namespace lumaro {

void ProjectStore::removeOwnFileOnceSaved(const std::optional<QString>& path, const QUuid& id)
{
    if (!path || path->isEmpty())
        return;
    // Deleted now, a kill before the new record lands would leave a record naming a file that is gone;
    // kept, the next start must know it was dropped.
    if (QFileInfo::exists(*path) && storagepaths::isInside(*path, m_storage.projectDirectory(id)))
        m_storage.recordFileIntent(false, *path, id);
    m_pendingRemovals.append({ *path, id, m_savedGeneration + 1 });
}

void ProjectStore::keepFile(const QString& path)
{
    // Named again: a record on disk may soon name it, so an earlier wait for its removal is void.
    m_pendingRemovals.removeIf([&](const PendingRemoval& r) { return r.path == path; });
}

void ProjectStore::removeFilesSavedAway(quint64 generation)
{
    for (qsizetype i = 0; i < m_pendingRemovals.size();) {
        const PendingRemoval& r = m_pendingRemovals[i];
        if (r.generation > generation) {
            ++i;
            continue;
        }
        if (!isReferencedByRecord(r.path))
            m_fileService.removeFile(r.path, r.projectID);
        m_pendingRemovals.removeAt(i);
    }
    bool putBack = false;
    for (qsizetype i = 0; i < m_pendingFolderRemovals.size();) {
        if (m_pendingFolderRemovals[i].generation > generation) {
            ++i;
            continue;
        }
        const PendingFolderRemoval removal = m_pendingFolderRemovals.takeAt(i);
        const QUuid id = removal.project.id;
        if (isProjectFolderInUse(id))
            continue;
        try {
            m_storage.deleteProjectData(id);
        } catch (const std::exception& e) {
            m_projects.insert(std::min(removal.index, m_projects.size()), removal.project);
            setLastError(userFacingMessage(e));
            putBack = true;
        }
    }
    if (putBack) {
        publishProjects();
        persist();
    }
}

bool ProjectStore::isProjectFolderInUse(const QUuid& id) const
{
    // Another record with this id, one whose files lie in this folder, or an import under way.
    if (isImportingMedia(id))
        return true;
    const QString folder = m_storage.projectDirectory(id);
    for (const ClipProject& p : m_projects) {
        if (p.id == id)
            return true;
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            if (ref && storagepaths::isInside(*ref, folder))
                return true;
    }
    return false;
}

bool ProjectStore::isReferencedByRecord(const QString& path) const
{
    const QString target = storagepaths::standardized(path);
    for (const ClipProject& p : m_projects) {
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            if (ref && storagepaths::standardized(*ref) == target)
                return true;
    }
    return false;
}

} // namespace lumaro
