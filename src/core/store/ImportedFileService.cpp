#include "store/ImportedFileService.h"

#include "store/AtomicFile.h"
#include "store/StoragePaths.h"
#include "support/Error.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <unistd.h>

namespace lumaro {

namespace {

// Linux file systems take at most 255 bytes in one name.
constexpr qsizetype maximumNameBytes = 255;

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The longest start of `text` within `bytes` UTF-8 bytes, never ending inside a surrogate pair.
QString cutToBytes(const QString& text, qsizetype bytes)
{
    qsizetype end = 0;
    qsizetype used = 0;
    while (end < text.size()) {
        const qsizetype width = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype size = utf8Size(QStringView(text).sliced(end, width));
        if (used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return text.left(end);
}

} // namespace

QString ImportedFileService::uniqueFileName(const QString& name)
{
    const QString prefix = uuidText(QUuid::createUuid()).left(8) + u'-';
    const QString given = name.isEmpty() ? QStringLiteral("imported-file") : name;
    const qsizetype room = maximumNameBytes - utf8Size(prefix);
    if (utf8Size(given) <= room)
        return prefix + given;
    // A name too long once prefixed is shortened in its middle part; a short extension stays, since the
    // media player and the readers go by it. The learner still sees the full name.
    const qsizetype dot = given.lastIndexOf(u'.');
    const QString extension = dot > 0 && utf8Size(QStringView(given).sliced(dot)) <= 16 ? given.sliced(dot) : QString();
    return prefix + cutToBytes(given.first(given.size() - extension.size()), room - utf8Size(extension)) + extension;
}

ImportedFileRecord ImportedFileService::copyImportedFile(const QString& sourcePath, const QUuid& projectID,
    ImportedFileCategory category, const std::atomic<bool>* cancel) const
{
    const auto fail = [] { return LumaroError(LumaroError::Kind::failedToCopyImportedFile); };
    const QString folder = m_storage.directory(category, projectID);
    // A project folder (or one above it) that is a link leading out of the root is not written to.
    if (!storagepaths::staysInside(folder, m_storage.rootPath()))
        throw fail();
    try {
        createFolderDurably(folder);
    } catch (const Error&) {
        throw fail();
    }
    // The name the learner sees is the last path component as given, even for a folder-like path.
    const QString sourceName = sourcePath.endsWith(u'/') ? QString() : QFileInfo(sourcePath).fileName();
    const QString name = uniqueFileName(sourceName);
    const QString destination = folder + u'/' + name;
    // Short, so that it fits wherever the name does (the name's prefix is its own fresh one).
    const QString partial = folder + u'/' + u'.' + name.left(8) + QStringLiteral(".copying");
    // Only a regular file is copied.
    QFile source(sourcePath);
    if (!QFileInfo(sourcePath).isFile() || !source.open(QIODevice::ReadOnly))
        throw fail();
    QFile copy(partial);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw fail();
    bool whole = false;
    const auto removePartial = qScopeGuard([&] {
        if (!whole) {
            copy.close();
            QFile::remove(partial);
        }
    });
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw fail();
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            throw fail();
        if (n == 0)
            break;
        if (copy.write(buffer.constData(), n) != n)
            throw fail();
    }
    // On disk before a record can name it; QFile::rename never replaces an existing file.
    if (!copy.flush() || ::fdatasync(copy.handle()) != 0)
        throw fail();
    copy.close();
    // Before the name stands, the journal says whose it is: a start after a kill removes it unless a
    // record names it.
    try {
        m_storage.recordFileIntent(true, destination, projectID);
    } catch (const Error&) {
        throw fail();
    }
    if (!QFile::rename(partial, destination)) {
        m_storage.settleFileIntent(destination);
        throw fail();
    }
    whole = true;
    // The new name is on disk too before any record names it.
    try {
        syncFolder(folder);
    } catch (const Error&) {
        QFile::remove(destination);
        m_storage.settleFileIntent(destination);
        throw fail();
    }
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
    if (QFile::remove(target) || !QFileInfo::exists(target))
        m_storage.settleFileIntent(target);
}

} // namespace lumaro
