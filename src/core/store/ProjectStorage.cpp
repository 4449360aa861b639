#include "store/ProjectStorage.h"

#include "ai/LocalEncryptedCredentialStore.h"
#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "model/UsageTaskRecord.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "store/StoragePaths.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <numeric>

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
    m_writer = std::make_shared<ProjectsFileWriter>(projectsFileURL(), journalFileURL(),
        [root](const ClipProject& project) { return storedProjectUnder(project, root); },
        [root](ClipProject project) { return runtimeProjectUnder(std::move(project), root); });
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

QString ProjectStorage::journalFileURL() const
{
    return m_rootPath + u'/' + projectsjournal::kFileName;
}

bool ProjectStorage::isInstanceEntry(const QString& name)
{
    return name == u".lumaro.lock" || name == u".lumaro.socket";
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
// No project is this short, so a file of more elements than its size allows takes the plain road
// (whose cost check refuses it) before a slice list larger than the file is built.
constexpr qsizetype kShortestProjectText = 32;

// The first "\n    }" at or after `from`: line by line with memchr, which is many times faster
// here than a substring search (the text is mostly spaces, which defeats its skip table).
qsizetype indexOfElementEnd(QByteArrayView text, qsizetype from)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (end - p >= 6) {
        p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p - 5)));
        if (!p)
            return -1;
        if (std::memcmp(p + 1, "    }", 5) == 0)
            return p - begin;
        ++p;
    }
    return -1;
}

std::optional<QList<QByteArrayView>> indentedTopLevelObjects(const QByteArray& bytes)
{
    const QByteArrayView text(bytes);
    const qsizetype maxElements = bytes.size() / kShortestProjectText + 1;
    if (!text.startsWith("[\n    {"))
        return std::nullopt;
    QList<QByteArrayView> elements;
    qsizetype pos = 2;
    for (;;) {
        if (text.sliced(pos).size() < 5 || !text.sliced(pos).startsWith("    {"))
            return std::nullopt;
        const qsizetype start = pos + 4;
        const qsizetype close = indexOfElementEnd(text, start);
        if (close < 0)
            return std::nullopt;
        const qsizetype end = close + 6;
        elements.append(text.sliced(start, end - start));
        if (elements.size() > maxElements)
            return std::nullopt;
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
    const qsizetype maxElements = n / kShortestProjectText + 1;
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
                const qsizetype j = jsonStringEnd(p, n, i);
                if (j < 0)
                    return std::nullopt;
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
        if (elements.size() > maxElements)
            return std::nullopt;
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
        // Each project is decoded straight into its place; nothing else is kept per element.
        QList<ClipProject> projects(slices->size());
        std::atomic<bool> failed = false;
        QList<qsizetype> indexes(slices->size());
        std::iota(indexes.begin(), indexes.end(), 0);
        QtConcurrent::blockingMap(indexes, [&](qsizetype i) {
            if (failed.load(std::memory_order_relaxed))
                return;
            try {
                const QByteArray slice = QByteArray::fromRawData(slices->at(i).data(), slices->at(i).size());
                checkJsonDecodingCost(slice);
                QJsonParseError error {};
                const QJsonDocument doc = QJsonDocument::fromJson(slice, &error);
                if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                    failed = true;
                    return;
                }
                projects[i] = convert(ClipProject::fromJson(doc.object()));
            } catch (...) {
                failed = true;
            }
        });
        if (!failed)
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

QList<ClipProject> ProjectStorage::loadProjects(QList<FileIntent>* fileIntents, bool* changesLost) const
{
    if (fileIntents)
        fileIntents->clear();
    // Mapped rather than copied: the file can be tens of megabytes. A later save replaces the
    // file by renaming, which leaves this mapping intact.
    const auto file = readRecordFile(projectsFileURL(), m_rootPath, maxProjectsFileBytes);
    if (!file) {
        m_writer->adoptLoaded(-1, nullptr, -1, 0);
        return {};
    }
    // A journal that is not a regular file inside the root is no journal of ours: a new one
    // replaces it.
    // It is read line by line, never whole.
    std::unique_ptr<QFile> journal;
    try {
        journal = openRecordFile(journalFileURL(), m_rootPath);
    } catch (const Error&) {
    }
    // A journal asks for the file's hash, and so does a file large enough for changes to go into a
    // journal beside it; it is computed while the projects decode.
    std::optional<QFuture<projectsjournal::Base>> base;
    const bool hasJournal = journal && journal->size() > 0;
    if (hasJournal || file->bytes.size() >= ProjectsFileWriter::leastJournalledFileBytes()) {
        const QByteArray bytes = file->bytes;
        base = QtConcurrent::run([bytes] { return projectsjournal::baseOf(bytes); });
    }
    QList<ClipProject> projects;
    try {
        projects
            = decodeProjectsInParallel(file->bytes, [this](ClipProject p) { return runtimeProject(std::move(p)); });
    } catch (...) {
        // The hash reads the mapping, which goes with this function.
        if (base)
            base->waitForFinished();
        // Nothing on disk is known to build on.
        m_writer->adoptLoaded(-1, nullptr, -1, 0);
        throw;
    }
    if (base && !hasJournal) {
        const projectsjournal::Base fileBase = base->result();
        m_writer->adoptLoaded(file->bytes.size(), &fileBase, -1, 0, projects);
    } else if (base) {
        const projectsjournal::Base fileBase = base->result();
        const auto replay = projectsjournal::replay(*journal, fileBase, projects,
            projectsjournal::readLimit(file->bytes.size()),
            [this](ClipProject p) { return runtimeProject(std::move(p)); });
        if (changesLost && replay.refusedRecords)
            *changesLost = true;
        if (fileIntents) {
            for (const projectsjournal::FileIntent& intent : replay.intents) {
                try {
                    fileIntents->append({ intent.action == projectsjournal::FileIntent::Action::write,
                        intent.projectID, containedURL(intent.file, m_rootPath) });
                } catch (const std::exception&) {
                    // A path that leaves the root names no file of ours.
                }
            }
        }
        m_writer->adoptLoaded(file->bytes.size(), &fileBase, replay.matchesBase ? replay.validBytes : -1,
            replay.records, projects);
    } else {
        m_writer->adoptLoaded(file->bytes.size(), nullptr, -1, 0, projects);
    }
    return projects;
}

void ProjectStorage::saveProjects(const QList<ClipProject>& projects) const
{
    if (const auto failure = m_writer->write(projects))
        throw FileError(failure->description);
}

void ProjectStorage::saveProjectsInBackgroundReporting(
    const QList<ClipProject>& projects, std::function<void(const std::optional<StoreFileFailure>&)> onDone) const
{
    m_writer->submit(projects, std::move(onDone));
}

void ProjectStorage::saveClipStudyInBackgroundReporting(const QList<ClipProject>& projects, const QUuid& projectID,
    const QUuid& clipID, std::function<void(const std::optional<StoreFileFailure>&)> onDone) const
{
    m_writer->submitClipStudy(projects, projectID, clipID, std::move(onDone));
}

void ProjectStorage::recordFileIntent(bool written, const QString& path, const QUuid& projectID) const
{
    const auto relative = relativePath(path);
    if (!relative)
        throw FileError::couldNot(QStringLiteral("saved"), path);
    m_writer->recordFileIntent(path,
        projectsjournal::FileIntent {
            written ? projectsjournal::FileIntent::Action::write : projectsjournal::FileIntent::Action::drop,
            projectID, *relative });
}

void ProjectStorage::settleFileIntent(const QString& path) const
{
    m_writer->settleFileIntent(path);
}

QStringList ProjectStorage::carriedFileIntents() const
{
    return m_writer->carriedFileIntents();
}

void ProjectStorage::abandonFolds() const
{
    m_writer->abandonFolds();
}

void ProjectStorage::compactProjects(const QList<ClipProject>& projects, bool foldJournal) const
{
    if (const auto failure = m_writer->compact(projects, foldJournal))
        throw FileError(failure->description);
}

void ProjectStorage::foldJournalOnDisk() const
{
    m_writer->waitForIdle();
    const QFileInfo journal(journalFileURL());
    if (!journal.exists() && !journal.isSymLink())
        return;
    // The list held in memory is newer than the disk's and its save failed: folding the disk's
    // own would write an older library and forget that the newer one is owed.
    if (m_writer->owesWholeList())
        return;
    // Loading applies it and tells the writer what it holds.
    QList<ClipProject> projects;
    try {
        projects = loadProjects();
    } catch (const Error&) {
        // A projects.json that does not load has nothing to fold into.
        return;
    }
    compactProjects(projects);
}

void ProjectStorage::removeLeftovers(const QSet<QString>& referencedFolders) const
{
    // Nothing of this storage's own writer may be in flight.
    m_writer->waitForIdle();
    const QDir root(m_rootPath);
    for (const QFileInfo& entry :
        root.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if ((isAtomicWriteLeftover(name, QStringLiteral("projects.json"))
                || isAtomicWriteLeftover(name, QStringLiteral("usage.json"))
                || isAtomicWriteLeftover(name, projectsjournal::kFileName))
            && (entry.isSymLink() || entry.isFile()))
            QFile::remove(entry.filePath());
        else if (name.startsWith(QStringLiteral(".LumaroImport-")) && entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
    }
    // Whatever the age of projects.json, and also before there is one (a new library's first import
    // stopped half-way): a folder no record names is never shown and never used again.
    const QFileInfo projectsFolder(m_rootPath + QStringLiteral("/Projects"));
    if (projectsFolder.isSymLink() || !projectsFolder.isDir())
        return;
    for (const QFileInfo& entry : QDir(projectsFolder.filePath())
                                      .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (referencedFolders.contains(name) || !parseUuid(name) || uuidText(*parseUuid(name)) != name)
            continue;
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
        else
            QDir(entry.filePath()).removeRecursively();
    }
}

void ProjectStorage::tidyCredentials() const
{
    LocalEncryptedCredentialStore::tidyFolder(m_rootPath + QStringLiteral("/Credentials"));
}

void ProjectStorage::setBeforeProjectsWrite(std::function<void()> hook) const
{
    m_writer->setBeforeWrite(std::move(hook));
}

void ProjectStorage::waitForPendingSaves() const
{
    m_writer->waitForIdle();
}

std::optional<StoreFileFailure> ProjectStorage::waitForNewestProjectsSave() const
{
    return m_writer->waitForNewest();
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
    const auto file = readRecordFile(usageRecordsFileURL(), m_rootPath, maxUsageFileBytes);
    if (!file)
        return {};
    return decodeUsageRecords(file->bytes);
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
    // Should the removal stop half-way, what is left is whole. A fold that fails (a full disk)
    // must not keep the learner from clearing.
    try {
        foldJournalOnDisk();
    } catch (const Error&) {
    }
    // Nothing queued may recreate the folder afterwards.
    m_writer->resetCache();
    // Once cleared, no list whose save failed is owed to the disk any more; a clear that fails
    // keeps it owed.
    const int unwinding = std::uncaught_exceptions();
    const auto cleared = qScopeGuard([&] {
        if (std::uncaught_exceptions() == unwinding)
            m_writer->adoptLoaded(-1, nullptr, -1, 0);
    });
    const QFileInfo info(m_rootPath);
    if (!info.exists() && !info.isSymLink())
        return;
    QDir dir(m_rootPath);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const bool holdsInstance = std::any_of(
        entries.cbegin(), entries.cend(), [](const QFileInfo& e) { return isInstanceEntry(e.fileName()); });
    if (info.isSymLink() || holdsInstance) {
        // A linked root (the learner's own folder) keeps its link; the running program keeps its
        // lock and socket, so that no second instance starts meanwhile.
        bool ok = true;
        for (const QFileInfo& entry : entries) {
            if (isInstanceEntry(entry.fileName()))
                continue;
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
    return runtimeProjectUnder(std::move(project), m_rootPath);
}

ClipProject ProjectStorage::runtimeProjectUnder(ClipProject project, const QString& rootPath)
{
    forEachReference(project, [&rootPath](const std::optional<QString>& ref) -> std::optional<QString> {
        if (!ref || ref->isEmpty())
            return std::nullopt;
        if (ref->startsWith(u'/'))
            return storagepaths::standardized(*ref);
        return storagepaths::contained(*ref, rootPath);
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
