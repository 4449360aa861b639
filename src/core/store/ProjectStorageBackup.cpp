// Backups of the storage folder: the portable JSON document, zip archives and a bare projects.json.
#include "store/ProjectStorage.h"

#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "store/StoragePaths.h"
#include "store/ZipArchive.h"
#include "support/Dates.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <unistd.h>

namespace lumaro {

namespace {

constexpr int kPortableSchemaVersion = 1;

struct FilePayload {
    QString relativePath;
    QByteArray data;
};

// Removes a working folder on every way out.
class FolderGuard {
public:
    explicit FolderGuard(QString path)
        : m_path(std::move(path))
    {
    }
    ~FolderGuard()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

QString freshName(const QString& parent, const QString& prefix)
{
    return parent + u'/' + prefix + uuidText(QUuid::createUuid());
}

void removeIfPresent(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const bool ok = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!ok)
        throw FileError::couldNot(QStringLiteral("removed"), path);
}

// Removes every direct entry named "Credentials" (any case, any diacritics), and the lock and
// socket of a running program, which an archive must never bring into the live folder.
void removeCredentialEntries(const QString& folder)
{
    const QDir dir(folder);
    for (const QFileInfo& entry :
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (storagepaths::namesCredentials(entry.fileName()) || ProjectStorage::isInstanceEntry(entry.fileName()))
            removeIfPresent(entry.filePath());
}

// What the running program keeps in the root and no archive carries: its lock and socket, and
// the journal with its temporary files (folded into projects.json before any archive is made).
bool isTransientRootEntry(const QString& name)
{
    return ProjectStorage::isInstanceEntry(name) || name == projectsjournal::kFileName
        || isAtomicWriteLeftover(name, projectsjournal::kFileName);
}

bool isHiddenName(const QString& name)
{
    return name.startsWith(u'.');
}

// Regular files and folders only; links are never followed or copied.
void copyTree(const QString& from, const QString& to)
{
    createFolder(to);
    const QDir dir(from);
    for (const QFileInfo& entry :
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            continue;
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else if (entry.isFile() && !QFile::copy(entry.filePath(), target))
            throw FileError::couldNot(QStringLiteral("copied"), entry.filePath());
    }
}

bool containsProjectsFile(const QString& folder)
{
    const QFileInfo info(folder + QStringLiteral("/projects.json"));
    return info.isFile() && !info.isSymLink();
}

} // namespace

// --- Export -------------------------------------------------------------------------------

void ProjectStorage::exportBackup(const QString& destination) const
{
    // The backup reads projects.json from disk: every handed-over list must be there first, and
    // every change of the journal in it.
    m_writer->waitForIdle();
    foldJournalOnDisk();
    if (QFileInfo(destination).suffix().toLower() == u"zip")
        exportZipBackup(destination);
    else
        exportPortableBackup(destination);
}

namespace {

QList<FilePayload> backupFiles(const ProjectStorage& storage, const QString& excluding)
{
    const QString root = storage.rootPath();
    const QString projectsFile = storage.projectsFileURL();
    const QString excluded = storagepaths::standardized(QFileInfo(excluding).absoluteFilePath());
    QList<FilePayload> files;
    if (!QFileInfo(root).isDir())
        return files;
    // Hidden items are skipped, folders entered by hand so that links and hidden folders are not.
    QStringList pending { root };
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (isHiddenName(entry.fileName()) || entry.isSymLink())
                continue;
            const QString path = storagepaths::standardized(entry.absoluteFilePath());
            if (path == projectsFile || path == excluded)
                continue;
            const auto relative = storage.relativePath(path);
            if (!relative || relative->isEmpty())
                continue;
            if (storagepaths::namesCredentials(storagepaths::firstComponent(*relative)))
                continue;
            if (entry.isDir()) {
                pending.append(path);
                continue;
            }
            if (!entry.isFile())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw FileError::couldNot(QStringLiteral("opened"), path, file.errorString());
            QByteArray data = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw FileError::couldNot(QStringLiteral("read"), path, file.errorString());
            files.append({ *relative, std::move(data) });
        }
    }
    std::stable_sort(files.begin(), files.end(),
        [](const FilePayload& a, const FilePayload& b) { return a.relativePath < b.relativePath; });
    return files;
}

} // namespace

void ProjectStorage::exportPortableBackup(const QString& destination) const
{
    createFolder(m_rootPath);
    removeIfPresent(destination);
    QJsonArray projects;
    for (const ClipProject& project : loadProjects())
        projects.append(storedProject(project).toJson());
    const QList<FilePayload> files = backupFiles(*this, destination);

    try {
        QJsonArray fileArray;
        for (const FilePayload& f : files)
            fileArray.append(QJsonObject { { QStringLiteral("relativePath"), f.relativePath },
                { QStringLiteral("data"), QString::fromLatin1(f.data.toBase64()) } });
        const QJsonObject document {
            { QStringLiteral("schemaVersion"), kPortableSchemaVersion },
            { QStringLiteral("createdAt"), isoDateText(QDateTime::currentDateTimeUtc()) },
            { QStringLiteral("projects"), projects },
            { QStringLiteral("files"), fileArray },
        };
        createFolder(QFileInfo(destination).absolutePath());
        writeFileAtomically(destination, json::encodePretty(document));
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToExportData);
    }
}

void ProjectStorage::exportZipBackup(const QString& destination) const
{
    createFolder(m_rootPath);
    removeIfPresent(destination);
    const auto destinationInside = relativePath(QFileInfo(destination).absoluteFilePath());
    try {
        ziparchive::createZip(m_rootPath, rootName(), destination, [&](const QString& relative) {
            if (storagepaths::namesCredentials(storagepaths::firstComponent(relative))
                || (!relative.contains(u'/') && isTransientRootEntry(relative)))
                return true;
            // The archive being written is never put into itself.
            return destinationInside && relative == *destinationInside;
        });
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToExportData);
    }
}

// --- Import -------------------------------------------------------------------------------

void ProjectStorage::importBackup(const QString& source) const
{
    // The library being replaced is whole first: it stays should the import fail. A fold that
    // fails leaves its journal in use, which a failed import keeps too.
    try {
        foldJournalOnDisk();
    } catch (const Error&) {
    }
    // Nothing queued may overwrite the restored file, and no kept text describes it.
    m_writer->resetCache();
    const QString extension = QFileInfo(source).suffix().toLower();
    if (extension == u"json") {
        importProjectsJSON(source);
    } else if (extension == portableBackupFileExtension()) {
        importPortableBackup(source);
    } else if (extension == u"zip") {
        importZipBackup(source);
    } else {
        try {
            importPortableBackup(source);
        } catch (const Error&) {
            importZipBackup(source);
        }
    }
}

void ProjectStorage::importProjectsJSON(const QString& source) const
{
    // Only a regular file within the cap is read: a pipe or a device never ends.
    const auto file = readRecordFile(source, QString(), maxProjectsFileBytes);
    if (!file)
        throw FileError::couldNot(QStringLiteral("opened"), source, QStringLiteral("It doesn’t exist."));
    // A file that would load as "Couldn’t load projects." is refused before it replaces anything.
    try {
        decodeProjectsInParallel(file->bytes, [](ClipProject p) { return p; });
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToImportData);
    }
    createFolder(m_rootPath);
    writeFileAtomically(projectsFileURL(), file->bytes);
}

void ProjectStorage::checkImportCandidate(const QString& folder) const
{
    try {
        const auto projects = readRecordFile(folder + QStringLiteral("/projects.json"), folder, maxProjectsFileBytes);
        if (!projects)
            throw LumaroError(LumaroError::Kind::failedToImportData);
        decodeProjectsInParallel(projects->bytes, [](ClipProject p) { return p; });
        if (const auto usage = readRecordFile(folder + QStringLiteral("/usage.json"), folder, maxUsageFileBytes))
            decodeUsageRecords(usage->bytes);
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToImportData);
    }
}

void ProjectStorage::importPortableBackup(const QString& source) const
{
    const auto refuse = [] { return LumaroError(LumaroError::Kind::failedToImportData); };
    QList<ClipProject> projects;
    QList<FilePayload> files;
    try {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw refuse();
        const QJsonValue value = json::parse(file.readAll());
        if (!value.isObject())
            throw refuse();
        const QJsonObject document = value.toObject();
        if (json::requireInt(document, QLatin1StringView("schemaVersion")) != kPortableSchemaVersion)
            throw refuse();
        json::requireIsoDate(document, QLatin1StringView("createdAt"));
        for (const QJsonValue& p : json::requireArray(document, QLatin1StringView("projects")))
            projects.append(ClipProject::fromJson(json::asObject(p, QLatin1StringView("projects"))));
        for (const QJsonValue& f : json::requireArray(document, QLatin1StringView("files"))) {
            const QJsonObject payload = json::asObject(f, QLatin1StringView("files"));
            const QString relative = json::requireString(payload, QLatin1StringView("relativePath"));
            const QString text = json::requireString(payload, QLatin1StringView("data"));
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw refuse();
            files.append({ relative, std::move(*decoded) });
        }
    } catch (const Error&) {
        throw refuse();
    }

    QString parent;
    try {
        parent = workingFolderParent();
    } catch (const Error&) {
        throw refuse();
    }
    const QString staging = freshName(parent, QStringLiteral(".LumaroImport-"));
    const QString previous = freshName(parent, QStringLiteral(".LumaroPrevious-"));
    if (!QDir().mkpath(staging))
        throw refuse();
    FolderGuard guard(staging);
    try {
        for (const FilePayload& f : files) {
            if (storagepaths::namesCredentials(storagepaths::firstComponent(f.relativePath)))
                continue;
            const QString target = containedURL(f.relativePath, staging);
            if (QFileInfo(target).absolutePath() == staging && isInstanceEntry(QFileInfo(target).fileName()))
                continue;
            createFolder(QFileInfo(target).absolutePath());
            writeFileAtomically(target, f.data);
        }
        QList<ClipProject> stored;
        stored.reserve(projects.size());
        for (const ClipProject& p : projects)
            stored.append(storedProject(restoredProject(p)));
        writeProjects(stored, staging + QStringLiteral("/projects.json"));
        // The usage history among the files must load too.
        checkImportCandidate(staging);
        replaceRoot(staging, previous);
    } catch (const Error&) {
        throw refuse();
    }
    guard.release();
}

void ProjectStorage::importZipBackup(const QString& source) const
{
    const QString unpack = freshName(QDir::tempPath(), QStringLiteral("LumaroImport-"));
    createFolder(unpack);
    FolderGuard unpackGuard(unpack);
    try {
        ziparchive::extractZip(source, unpack);
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToImportData);
    }

    // The folder that holds projects.json: the root's own name first, then the unpacking folder,
    // then the first listed entry that has one.
    QString extracted;
    if (const QString named = unpack + u'/' + rootName(); containsProjectsFile(named)) {
        extracted = named;
    } else if (containsProjectsFile(unpack)) {
        extracted = unpack;
    } else {
        const QDir dir(unpack);
        for (const QFileInfo& entry :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink() && containsProjectsFile(entry.filePath())) {
                extracted = entry.filePath();
                break;
            }
        }
    }
    if (extracted.isEmpty())
        throw LumaroError(LumaroError::Kind::failedToImportData);

    // Nothing is replaced by a library that would not load.
    checkImportCandidate(extracted);
    removeCredentialEntries(extracted);
    const QString parent = workingFolderParent();
    const QString staging = freshName(parent, QStringLiteral(".LumaroImport-"));
    FolderGuard stagingGuard(staging);
    copyTree(extracted, staging);
    replaceRoot(staging, freshName(parent, QStringLiteral(".LumaroPrevious-")));
    stagingGuard.release();
}

QString ProjectStorage::workingFolderParent() const
{
    // A linked root is replaced inside its target, on the target's disk.
    if (QFileInfo(m_rootPath).isSymLink()) {
        const QString target = QFileInfo(m_rootPath).canonicalFilePath();
        if (target.isEmpty() || !QFileInfo(target).isDir())
            throw FileError::couldNot(QStringLiteral("opened"), m_rootPath);
        return target;
    }
    createFolder(rootParent());
    return rootParent();
}

void ProjectStorage::replaceRootContents(const QString& newRoot, const QString& previousRoot) const
{
    // The link stays, and nothing is deleted through it: the library's own items and those the
    // backup brings are swapped inside the target; the learner's other items there stay.
    const QString target = QFileInfo(m_rootPath).canonicalFilePath();
    if (target.isEmpty())
        throw FileError::couldNot(QStringLiteral("opened"), m_rootPath);
    QStringList names { QStringLiteral("projects.json"), QStringLiteral("usage.json"), QStringLiteral("Projects"),
        QStringLiteral("AICache"), projectsjournal::kFileName };
    const QDir incoming(newRoot);
    for (const QString& name :
        incoming.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!names.contains(name))
            names.append(name);
    createFolder(previousRoot);
    QStringList movedAside;
    QStringList movedIn;
    const auto rollBack = [&] {
        for (const QString& name : movedIn)
            QDir().rename(target + u'/' + name, newRoot + u'/' + name);
        for (const QString& name : movedAside)
            QDir().rename(previousRoot + u'/' + name, target + u'/' + name);
        QDir().rmdir(previousRoot);
    };
    for (const QString& name : names) {
        if (storagepaths::namesCredentials(name) || isInstanceEntry(name))
            continue;
        const QFileInfo item(target + u'/' + name);
        if (!item.exists() && !item.isSymLink())
            continue;
        if (!QDir().rename(item.filePath(), previousRoot + u'/' + name)) {
            rollBack();
            throw FileError::couldNot(QStringLiteral("moved"), item.filePath());
        }
        movedAside.append(name);
    }
    for (const QString& name :
        incoming.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (storagepaths::namesCredentials(name) || isInstanceEntry(name))
            continue;
        if (!QDir().rename(newRoot + u'/' + name, target + u'/' + name)) {
            rollBack();
            throw FileError::couldNot(QStringLiteral("moved"), newRoot + u'/' + name);
        }
        movedIn.append(name);
    }
    QDir(newRoot).removeRecursively();
    // A real folder inside the target, reached without the link; links in it are not followed.
    QDir(previousRoot).removeRecursively();
}

void ProjectStorage::replaceRoot(const QString& newRoot, const QString& previousRoot) const
{
    if (QFileInfo(m_rootPath).isSymLink()) {
        replaceRootContents(newRoot, previousRoot);
        return;
    }
    createFolder(rootParent());
    const QFileInfo rootInfo(m_rootPath);
    const bool moved = rootInfo.exists() || rootInfo.isSymLink();
    // The running program's lock and socket come along, linked (the same files, so the lock stays
    // held and the socket answers) before the swap, so that the root never stands without them.
    QStringList carried;
    if (moved) {
        for (const QString& name : QDir(m_rootPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
            if (!isInstanceEntry(name))
                continue;
            const QString to = newRoot + u'/' + name;
            QFile::remove(to);
            if (::link(QFile::encodeName(m_rootPath + u'/' + name).constData(), QFile::encodeName(to).constData()) == 0)
                carried.append(name);
        }
    }
    if (moved && !QDir().rename(m_rootPath, previousRoot))
        throw FileError::couldNot(QStringLiteral("moved"), m_rootPath);
    if (!QDir().rename(newRoot, m_rootPath)) {
        const QFileInfo now(m_rootPath);
        if (moved && !now.exists() && !now.isSymLink() && QFileInfo::exists(previousRoot))
            QDir().rename(previousRoot, m_rootPath);
        throw FileError::couldNot(QStringLiteral("moved"), newRoot);
    }
    if (!moved)
        return;
    // The live API keys stay: backups never carry them, and losing them is not what a restore means.
    // So do a lock and socket that could not be linked.
    bool keysKept = true;
    const QDir previous(previousRoot);
    for (const QFileInfo& entry :
        previous.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (isInstanceEntry(entry.fileName()) && !carried.contains(entry.fileName())) {
            QDir().rename(entry.filePath(), m_rootPath + u'/' + entry.fileName());
            continue;
        }
        if (!storagepaths::namesCredentials(entry.fileName()))
            continue;
        const QString target = m_rootPath + u'/' + entry.fileName();
        keysKept = !QFileInfo::exists(target) && QDir().rename(entry.filePath(), target) && keysKept;
    }
    // Keys that could not be moved back stay in the previous folder rather than being deleted.
    if (keysKept)
        QDir(previousRoot).removeRecursively();
}

} // namespace lumaro
