#include "store/ProjectStorage.h"

#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/ProjectListEncoder.h"
#include "store/StoragePaths.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

namespace lumaro {

QString rawValue(ImportedFileCategory category)
{
    switch (category) {
    case ImportedFileCategory::media:
        return QStringLiteral("media");
    case ImportedFileCategory::captions:
        return QStringLiteral("captions");
    case ImportedFileCategory::photos:
        return QStringLiteral("photos");
    }
    return {};
}

std::optional<ImportedFileCategory> importedFileCategoryFromRaw(QStringView text)
{
    for (auto c : {ImportedFileCategory::media, ImportedFileCategory::captions, ImportedFileCategory::photos})
        if (text == rawValue(c))
            return c;
    return std::nullopt;
}

QString ProjectStorage::defaultRootDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumaro");
}

ProjectStorage::ProjectStorage(const std::optional<QString>& rootDirectory)
    : m_root(rootDirectory && !rootDirectory->isEmpty() ? *rootDirectory : defaultRootDirectory())
    , m_rootPath(storagepaths::standardized(QFileInfo(m_root).absoluteFilePath()))
    , m_encoder(std::make_shared<ProjectListEncoder>())
{
}

ProjectStorage::~ProjectStorage() = default;
ProjectStorage::ProjectStorage(const ProjectStorage&) = default;
ProjectStorage& ProjectStorage::operator=(const ProjectStorage&) = default;

QString ProjectStorage::projectDirectory(const QUuid& projectID) const
{
    return m_rootPath + QStringLiteral("/Projects/") + uuidText(projectID);
}

QString ProjectStorage::directory(ImportedFileCategory category, const QUuid& projectID) const
{
    return projectDirectory(projectID) + u'/' + rawValue(category);
}

QString ProjectStorage::projectsFileURL() const
{
    return m_rootPath + QStringLiteral("/projects.json");
}

QString ProjectStorage::usageRecordsFileURL() const
{
    return m_rootPath + QStringLiteral("/usage.json");
}

QString ProjectStorage::aiCacheDirectory() const
{
    return m_rootPath + QStringLiteral("/AICache");
}

QString ProjectStorage::speechCacheFileURL(const QString& cacheKey, const QString& fileExtension) const
{
    return aiCacheDirectory() + QStringLiteral("/Speech/") + cacheKey + u'.' + fileExtension;
}


QList<ClipProject> ProjectStorage::decodeProjects(const QByteArray& bytes)
{
    const QJsonArray array = decodeJsonArray(bytes);
    QList<ClipProject> projects;
    projects.reserve(array.size());
    for (const QJsonValue& v : array)
        projects.append(ClipProject::fromJson(json::asObject(v, QLatin1StringView("projects"))));
    return projects;
}


QByteArray ProjectStorage::encodeStoredProjects(const QList<ClipProject>& storedProjects)
{
    QJsonArray array;
    for (const ClipProject& p : storedProjects)
        array.append(p.toJson());
    return json::encodePretty(array);
}


QList<ClipProject> ProjectStorage::loadProjects() const
{
    const auto bytes = readFileIfPresent(projectsFileURL());
    if (!bytes)
        return {};
    QList<ClipProject> projects = decodeProjects(*bytes);
    for (ClipProject& p : projects)
        p = runtimeProject(std::move(p));
    return projects;
}


void ProjectStorage::saveProjects(const QList<ClipProject>& projects) const
{
    createFolder(m_rootPath);
    const QList<QByteArray> pieces =
        m_encoder->encode(projects, [this](const ClipProject& p) { return storedProject(p); });
    writeFileAtomically(projectsFileURL(), pieces);
}

void ProjectStorage::writeProjects(const QList<ClipProject>& storedProjects, const QString& path) const
{
    createFolder(QFileInfo(path).absolutePath());
    writeFileAtomically(path, encodeStoredProjects(storedProjects));
}


QList<UsageTaskRecord> ProjectStorage::decodeUsageRecords(const QByteArray& bytes)
{
    const QJsonArray array = decodeJsonArray(bytes);
    QList<UsageTaskRecord> records;
    records.reserve(array.size());
    for (const QJsonValue& v : array)
        records.append(UsageTaskRecord::fromJson(json::asObject(v, QLatin1StringView("usage"))));
    return records;
}

QByteArray ProjectStorage::encodeUsageRecords(const QList<UsageTaskRecord>& records)
{
    QJsonArray array;
    for (const UsageTaskRecord& r : records)
        array.append(r.toJson());
    return json::encodePretty(array);
}

QList<UsageTaskRecord> ProjectStorage::loadUsageRecords() const
{
    const auto bytes = readFileIfPresent(usageRecordsFileURL());
    if (!bytes)
        return {};
    return decodeUsageRecords(*bytes);
}

void ProjectStorage::saveUsageRecords(const QList<UsageTaskRecord>& records) const
{
    createFolder(m_rootPath);
    writeFileAtomically(usageRecordsFileURL(), encodeUsageRecords(records));
}

void ProjectStorage::deleteProjectData(const QUuid& projectID) const
{
    const QString folder = projectDirectory(projectID);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return;
    // A linked "Projects" folder or project folder is unlinked, never emptied.
    if (storagepaths::passesThroughSymlink(folder, m_rootPath)) {
        if (info.isSymLink() && !QFile::remove(folder))
            throw FileError(QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
        return;
    }
    if (!QDir(folder).removeRecursively())
        throw FileError(QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
}

void ProjectStorage::clearAllData() const
{
    const QFileInfo info(m_rootPath);
    if (!info.exists() && !info.isSymLink())
        return;
    m_encoder->clear();
    if (info.isSymLink()) {
        // The root is a link to the learner's own folder: remove what is in it, keep the link.
        QDir dir(m_rootPath);
        bool ok = true;
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            ok = (entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                     : QFile::remove(entry.filePath()))
                && ok;
        }
        if (!ok)
            throw FileError(QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
        return;
    }
    if (!QDir(m_rootPath).removeRecursively())
        throw FileError(QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
}

// --- Path forms ---------------------------------------------------------------------------

std::optional<QString> ProjectStorage::relativePath(const QString& absolutePath) const
{
    const QString path = storagepaths::standardized(absolutePath);
    if (!storagepaths::isInside(path, m_rootPath))
        return std::nullopt;
    return path.mid(m_rootPath.size() + 1);
}

QString ProjectStorage::containedURL(const QString& relativePath, const QString& folder)
{
    auto resolved = storagepaths::contained(relativePath, folder);
    if (!resolved)
        throw LumaroError(LumaroError::Kind::failedToImportData);
    return *resolved;
}

namespace {

template <typename F>
void forEachReference(ClipProject& project, F&& convert)
{
    project.photoPath = convert(project.photoPath);
    project.mediaFilePath = convert(project.mediaFilePath);
    project.captionFilePath = convert(project.captionFilePath);
}

} // namespace

ClipProject ProjectStorage::runtimeProject(ClipProject project) const
{
    forEachReference(project, [this](const std::optional<QString>& ref) -> std::optional<QString> {
        if (!ref || ref->isEmpty())
            return std::nullopt;
        if (ref->startsWith(u'/'))
            return storagepaths::standardized(*ref);
        return storagepaths::contained(*ref, m_rootPath);
    });
    return project;
}

ClipProject ProjectStorage::storedProject(ClipProject project) const
{
    forEachReference(project, [this](const std::optional<QString>& ref) -> std::optional<QString> {
        if (!ref || ref->isEmpty())
            return std::nullopt;
        if (ref->startsWith(u'/'))
            return relativePath(*ref);
        const auto resolved = storagepaths::contained(*ref, m_rootPath);
        if (!resolved)
            return std::nullopt;
        return relativePath(*resolved);
    });
    return project;
}

ClipProject ProjectStorage::restoredProject(ClipProject project) const
{
    forEachReference(project, [this](const std::optional<QString>& ref) -> std::optional<QString> {
        if (!ref || ref->isEmpty() || ref->startsWith(u'/'))
            return std::nullopt;
        return storagepaths::contained(*ref, m_rootPath);
    });
    return project;
}

QString ProjectStorage::rootParent() const
{
    return QFileInfo(m_rootPath).absolutePath();
}

QString ProjectStorage::rootName() const
{
    return QFileInfo(m_rootPath).fileName();
}

} // namespace lumaro
