#include "store/ImportedFileService.h"

#include "store/StoragePaths.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumaro {

QString ImportedFileService::uniqueFileName(const QString& name)
{
    const QString prefix = uuidText(QUuid::createUuid()).left(8);
    return prefix + u'-' + (name.isEmpty() ? QStringLiteral("imported-file") : name);
}

ImportedFileRecord ImportedFileService::copyImportedFile(
    const QString& sourcePath, const QUuid& projectID, ImportedFileCategory category) const
{
    const QString folder = m_storage.directory(category, projectID);
    // A project folder (or one above it) that is a link leading out of the root is not written to.
    if (!storagepaths::staysInside(folder, m_storage.rootPath()) || !QDir().mkpath(folder))
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    // The name the learner sees is the last path component as given, even for a folder-like path.
    const QString sourceName = sourcePath.endsWith(u'/') ? QString() : QFileInfo(sourcePath).fileName();
    const QString destination = folder + u'/' + uniqueFileName(sourceName);
    const QFileInfo source(sourcePath);
    // Only a regular file is copied; QFile::copy refuses an existing destination.
    if (!source.isFile() || !QFile::copy(sourcePath, destination))
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    return { sourceName, destination };
}

void ImportedFileService::removeFile(const std::optional<QString>& path, const QUuid& projectID) const
{
    if (!path || path->isEmpty())
        return;
    const QString target = storagepaths::standardized(*path);
    const QString projectFolder = m_storage.projectDirectory(projectID);
    if (!storagepaths::isInside(target, projectFolder))
        return;
    if (storagepaths::passesThroughSymlink(target, m_storage.rootPath()))
        return;
    const QFileInfo info(target);
    if (info.isDir())
        return;
    QFile::remove(target);
}

} // namespace lumaro
