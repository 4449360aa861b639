#pragma once

#include "store/ProjectStorage.h"

#include <QString>
#include <QUuid>
#include <atomic>
#include <optional>

namespace lumaro {

// The result of copying a picked file into a project's folder.
struct ImportedFileRecord {
    QString fileName; // the source's own last path component
    QString filePath; // absolute path of the copy
};

// Copies the files a learner picks into the project's folder under a fresh name, and deletes them.
class ImportedFileService {
public:
    explicit ImportedFileService(ProjectStorage storage)
        : m_storage(std::move(storage))
    {
    }

    const ProjectStorage& storage() const { return m_storage; }

    // Throws LumaroError(failedToCopyImportedFile) on every failure, also when the folder would be
    // reached through a link that leads out of the storage root, and when `cancel` is set while it
    // copies. The bytes go to a hidden file (".<prefix>.copying") that takes its name only once whole
    // and on disk, so no partial copy ever stands under a file's name. Safe on any thread.
    ImportedFileRecord copyImportedFile(const QString& sourcePath, const QUuid& projectID,
        ImportedFileCategory category, const std::atomic<bool>* cancel = nullptr) const;

    // Deletes the file only when it lies inside that project's own folder under the storage root and
    // is not reached through a symbolic link; anything else is left where it is. Never fails.
    void removeFile(const std::optional<QString>& path, const QUuid& projectID) const;

    // The first 8 characters of a fresh upper-case UUID, "-", the name ("imported-file" when empty),
    // shortened before its extension where the whole would pass 255 bytes.
    static QString uniqueFileName(const QString& name);

private:
    ProjectStorage m_storage;
};

} // namespace lumaro
