#include "store/ProjectStorage.h"

#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "model/UsageTaskRecord.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/ProjectsFileWriter.h"
#include "store/StoragePaths.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <cstring>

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
    for (auto c : { ImportedFileCategory::media, ImportedFileCategory::captions, ImportedFileCategory::photos })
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
{
    const QString root = m_rootPath;
    m_writer = std::make_shared<ProjectsFileWriter>(
        projectsFileURL(), [root](const ClipProject& project) { return storedProjectUnder(project, root); });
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

namespace {

// The elements of a top-level JSON array as byte ranges, found by counting brackets outside
// strings; none when the text is not such an array of objects. Decoding the slices on several
// threads makes loading a large library fast; a doubtful file takes the plain road.
// The layout this program writes: "[\n" and elements indented by four spaces, so each element
// ends at the first line that is four spaces and "}". JSON text can't hold a raw line break, and
// deeper levels are indented further, so that line can't be anything else; a slice cut wrongly
// from another layout fails to decode on its own and the caller takes the plain road.
std::optional<QList<QByteArrayView>> indentedTopLevelObjects(const QByteArray& bytes)
{
    const QByteArrayView text(bytes);
    if (!text.startsWith("[\n    {"))
        return std::nullopt;
    QList<QByteArrayView> elements;
    qsizetype pos = 2;
    for (;;) {
        if (text.sliced(pos).size() < 5 || !text.sliced(pos).startsWith("    {"))
            return std::nullopt;
        const qsizetype start = pos + 4;
        const qsizetype close = text.indexOf(QByteArrayView("\n    }"), start);
        if (close < 0)
            return std::nullopt;
        const qsizetype end = close + 6;
        elements.append(text.sliced(start, end - start));
        const QByteArrayView rest = text.sliced(end);
        if (rest.startsWith(",\n")) {
            pos = end + 2;
            continue;
        }
        if (rest == "\n]\n" || rest == "\n]")
            return elements;
        return std::nullopt;
    }
}

std::optional<QList<QByteArrayView>> topLevelObjects(const QByteArray& bytes)
{
    if (auto fast = indentedTopLevelObjects(bytes))
        return fast;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < n && (p[i] == ' ' || p[i] == '\n' || p[i] == '\r' || p[i] == '\t'))
            ++i;
    };
    skipSpace();
    if (i >= n || p[i] != '[')
        return std::nullopt;
    ++i;
    QList<QByteArrayView> elements;
    skipSpace();
    if (i < n && p[i] == ']') {
        ++i;
        skipSpace();
        return i == n ? std::optional(elements) : std::nullopt;
    }
    for (;;) {
        skipSpace();
        if (i >= n || p[i] != '{')
            return std::nullopt;
        const qsizetype start = i;
        int depth = 0;
        while (i < n) {
            const char c = p[i];
            if (c == '"') {
                // Jump to the closing quote: one not preceded by an odd run of backslashes.
                qsizetype j = i + 1;
                for (;;) {
                    const void* q = std::memchr(p + j, '"', size_t(n - j));
                    if (!q)
                        return std::nullopt;
                    j = static_cast<const char*>(q) - p;
                    qsizetype slashes = 0;
                    while (j - 1 - slashes > i && p[j - 1 - slashes] == '\\')
                        ++slashes;
                    if (slashes % 2 == 0)
                        break;
                    ++j;
                }
                i = j + 1;
                continue;
            }
            ++i;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    break;
            }
        }
        if (depth != 0)
            return std::nullopt;
        elements.append(QByteArrayView(p + start, i - start));
        skipSpace();
        if (i < n && p[i] == ',') {
            ++i;
            continue;
        }
        if (i < n && p[i] == ']') {
            ++i;
            skipSpace();
            return i == n ? std::optional(elements) : std::nullopt;
        }
        return std::nullopt;
    }
}

} // namespace

QList<ClipProject> ProjectStorage::decodeProjectsInParallel(
    const QByteArray& bytes, const std::function<ClipProject(ClipProject)>& convert)
{
    const auto slices = topLevelObjects(bytes);
    if (slices && slices->size() > 1) {
        struct Decoded {
            std::optional<ClipProject> project;
        };
        const QList<Decoded> decoded = QtConcurrent::blockingMapped<QList<Decoded>>(*slices, [&](QByteArrayView slice) {
            try {
                QJsonParseError error {};
                const QJsonDocument doc
                    = QJsonDocument::fromJson(QByteArray::fromRawData(slice.data(), slice.size()), &error);
                if (error.error != QJsonParseError::NoError || !doc.isObject())
                    return Decoded {};
                return Decoded { convert(ClipProject::fromJson(doc.object())) };
            } catch (...) {
                return Decoded {};
            }
        });
        QList<ClipProject> projects;
        projects.reserve(decoded.size());
        for (const Decoded& d : decoded) {
            if (!d.project)
                break;
            projects.append(*d.project);
        }
        if (projects.size() == decoded.size())
            return projects;
    }
    // One failed slice: the plain decoder reports the file's first fault.
    QList<ClipProject> projects = decodeProjects(bytes);
    for (ClipProject& p : projects)
        p = convert(std::move(p));
    return projects;
}

QList<ClipProject> ProjectStorage::decodeProjects(const QByteArray& bytes)
{
    return projectsFromJson(decodeJsonArray(bytes));
}

QByteArray ProjectStorage::encodeStoredProjects(const QList<ClipProject>& storedProjects)
{
    return encodeProjectsFile(storedProjects);
}

QList<ClipProject> ProjectStorage::loadProjects() const
{
    // Mapped rather than copied: the file can be tens of megabytes. A later save replaces the
    // file by renaming, which leaves this mapping intact.
    QFile file(projectsFileURL());
    if (file.exists() && file.open(QIODevice::ReadOnly) && file.size() > 0) {
        if (uchar* mapped = file.map(0, file.size())) {
            const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
            return decodeProjectsInParallel(bytes, [this](ClipProject p) { return runtimeProject(std::move(p)); });
        }
    }
    const auto bytes = readFileIfPresent(projectsFileURL());
    if (!bytes)
        return {};
    return decodeProjectsInParallel(*bytes, [this](ClipProject p) { return runtimeProject(std::move(p)); });
}

void ProjectStorage::saveProjects(const QList<ClipProject>& projects) const
{
    if (const auto failure = m_writer->write(projects))
        throw FileError(*failure);
}

void ProjectStorage::saveProjectsInBackground(
    const QList<ClipProject>& projects, std::function<void(const QString&)> onFailure) const
{
    m_writer->submit(projects, std::move(onFailure));
}

void ProjectStorage::waitForPendingSaves() const
{
    m_writer->waitForIdle();
}

void ProjectStorage::writeProjects(const QList<ClipProject>& storedProjects, const QString& path) const
{
    createFolder(QFileInfo(path).absolutePath());
    writeFileAtomically(path, encodeStoredProjects(storedProjects));
}

QList<UsageTaskRecord> ProjectStorage::decodeUsageRecords(const QByteArray& bytes)
{
    return usageRecordsFromJson(decodeJsonArray(bytes));
}

QByteArray ProjectStorage::encodeUsageRecords(const QList<UsageTaskRecord>& records)
{
    return encodeUsageFile(records);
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
            throw FileError(
                QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
        return;
    }
    if (!QDir(folder).removeRecursively())
        throw FileError(QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
}

void ProjectStorage::clearAllData() const
{
    // Nothing queued may recreate the folder afterwards.
    m_writer->resetCache();
    const QFileInfo info(m_rootPath);
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isSymLink()) {
        // The root is a link to the learner's own folder: remove what is in it, keep the link.
        QDir dir(m_rootPath);
        bool ok = true;
        for (const QFileInfo& entry :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            ok = (entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                      : QFile::remove(entry.filePath()))
                && ok;
        }
        if (!ok)
            throw FileError(
                QStringLiteral("The folder “") + info.fileName() + QStringLiteral("” couldn’t be removed."));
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

template <typename F> void forEachReference(ClipProject& project, F&& convert)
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
    return storedProjectUnder(std::move(project), m_rootPath);
}

ClipProject ProjectStorage::storedProjectUnder(ClipProject project, const QString& rootPath)
{
    const auto relativeTo = [&rootPath](const QString& absolute) -> std::optional<QString> {
        const QString path = storagepaths::standardized(absolute);
        if (!storagepaths::isInside(path, rootPath))
            return std::nullopt;
        return path.mid(rootPath.size() + 1);
    };
    forEachReference(project, [&](const std::optional<QString>& ref) -> std::optional<QString> {
        if (!ref || ref->isEmpty())
            return std::nullopt;
        if (ref->startsWith(u'/'))
            return relativeTo(*ref);
        const auto resolved = storagepaths::contained(*ref, rootPath);
        if (!resolved)
            return std::nullopt;
        return relativeTo(*resolved);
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
