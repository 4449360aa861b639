#include "store/ProjectStore.h"

#include "captions/CaptionParser.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/StoragePaths.h"
#include "support/Clock.h"
#include "support/Dates.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace lumaro {

namespace {

const QString kUntitledProject = QStringLiteral("Untitled Project");

QString errorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->description();
    return QString::fromLocal8Bit(error.what());
}

bool fileExists(const std::optional<QString>& path)
{
    return path && !path->isEmpty() && QFileInfo::exists(*path);
}

QString lowerExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

// The result of reading and parsing a caption file off the GUI thread.
struct ProjectStore::ParseOutcome {
    std::optional<QList<ParsedCaption>> captions;
    QString failure; // the learner's message when captions is none
};

// --- Construction and loading -------------------------------------------------------------

ProjectStore::ProjectStore(ProjectStorage storage, QObject* parent)
    : ProjectStore(std::move(storage), Services {}, parent)
{
}

ProjectStore::ProjectStore(ProjectStorage storage, Services services, QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_fileService(m_storage)
    , m_aiProviderSettings(services.aiProviderSettings)
    , m_aiProviderFactory(std::move(services.aiProviderFactory))
    , m_aiSpeechProviderFactory(std::move(services.aiSpeechProviderFactory))
    , m_httpSession(services.httpSession)
    , m_clock(services.clock ? services.clock : &Clock::system())
    , m_captionReader(std::move(services.captionReader))
    , m_mediaProbe(std::move(services.mediaProbe))
{
    makeDefaultAIServicesIfNeeded();
    loadProjects(true);
    loadUsageRecords();
    // An exit that never destroys the store still gets the last change onto the disk.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { m_storage.waitForPendingSaves(); });
}

ProjectStore::~ProjectStore()
{
    // The last change reaches the disk, and no failure report arrives for a store that is gone.
    m_storage.waitForPendingSaves();
}

std::optional<StoreFileFailure> ProjectStore::waitForNewestProjectsSave() const
{
    return m_storage.waitForNewestProjectsSave();
}

void ProjectStore::waitForPendingSaves() const
{
    m_storage.waitForPendingSaves();
}

QDateTime ProjectStore::now() const
{
    return m_clock->now().toUTC();
}

QDateTime ProjectStore::wholeSecondNow() const
{
    const qint64 ms = now().toMSecsSinceEpoch();
    // The floor, also before 1970.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

void ProjectStore::setLastError(const std::optional<QString>& message)
{
    m_lastError = message;
    m_lastFileFailure.reset();
    ++m_errorSerial;
    Q_EMIT lastErrorChanged();
}

void ProjectStore::setLastError(const StoreFileFailure& failure)
{
    m_lastError = failure.message();
    m_lastFileFailure = failure;
    ++m_errorSerial;
    Q_EMIT lastErrorChanged();
}

void ProjectStore::publishProjects()
{
    Q_EMIT projectsChanged();
}

void ProjectStore::publishUsageRecords()
{
    Q_EMIT usageRecordsChanged();
}

void ProjectStore::loadProjects(bool atStart)
{
    try {
        m_projects = m_storage.loadProjects();
        m_projectsFileUnreadable = false;
    } catch (const std::exception& e) {
        m_projects.clear();
        // Kept as it is until a save would replace it (then set aside, never overwritten).
        m_projectsFileUnreadable = true;
        publishProjects();
        setLastError(StoreFileFailure { StoreFileFailure::Operation::loadProjects, errorText(e) });
        return;
    }
    if (atStart) {
        // Before any save of this run: the writer's own temporary file must not be taken for one.
        QSet<QString> referenced;
        const QString projectsFolder = m_storage.rootPath() + QStringLiteral("/Projects");
        for (const ClipProject& p : m_projects) {
            referenced.insert(uuidText(p.id));
            for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
                if (ref && storagepaths::isInside(*ref, projectsFolder))
                    referenced.insert(storagepaths::firstComponent(ref->mid(projectsFolder.size() + 1)));
        }
        m_storage.removeLeftovers(referenced);
    }
    publishProjects();
    // Cleared before the repair's save, so that a failed save stays visible.
    setLastError(std::nullopt);
    QList<QUuid> ready = reconcileStoredFileReferences();
    resumeInterruptedProcessing(ready);
    for (const QUuid& id : ready)
        startCaptionProcessing(id);
}

void ProjectStore::resumeInterruptedProcessing(QList<QUuid>& ready)
{
    bool changed = false;
    for (ClipProject& p : m_projects) {
        if (p.processStatus != ProcessStatus::processing && p.processStatus != ProcessStatus::readyToProcess)
            continue;
        if (ready.contains(p.id))
            continue;
        if (fileExists(p.mediaFilePath) && fileExists(p.captionFilePath) && p.captionFileType) {
            p.processStatus = ProcessStatus::readyToProcess;
            ready.append(p.id);
        } else {
            p.processStatus = ProcessStatus::notReady;
            p.clips.clear();
        }
        p.processError.reset();
        changed = true;
    }
    if (changed) {
        publishProjects();
        persist();
    }
}

void ProjectStore::loadUsageRecords()
{
    try {
        m_usageRecords = m_storage.loadUsageRecords();
        m_usageFileUnreadable = false;
    } catch (const std::exception& e) {
        m_usageRecords.clear();
        m_usageFileUnreadable = true;
        publishUsageRecords();
        setLastError(StoreFileFailure { StoreFileFailure::Operation::loadUsageRecords, errorText(e) });
        return;
    }
    publishUsageRecords();
    cancelStaleProgressingUsageRecords();
}

// --- Saving -------------------------------------------------------------------------------

bool ProjectStore::setAsideUnreadable(const QString& path, bool& pending)
{
    if (!pending)
        return true;
    if (!QFileInfo::exists(path)) {
        pending = false;
        return true;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        return false;
    pending = false;
    return true;
}

void ProjectStore::persist()
{
    try {
        if (!setAsideUnreadable(m_storage.projectsFileURL(), m_projectsFileUnreadable))
            throw FileError::couldNot(QStringLiteral("moved aside"), m_storage.projectsFileURL());
    } catch (const std::exception& e) {
        setLastError(StoreFileFailure { StoreFileFailure::Operation::saveProjects, errorText(e) });
        return;
    }
    // Written on the storage's own thread; the outcome comes back here.
    const quint64 serial = m_errorSerial;
    const quint64 generation = ++m_savedGeneration;
    m_storage.saveProjectsInBackgroundReporting(
        m_projects, [this, serial, generation](const std::optional<StoreFileFailure>& failure) {
            QMetaObject::invokeMethod(
                this, [this, serial, generation, failure] { projectsSaveFinished(serial, generation, failure); },
                Qt::QueuedConnection);
        });
}

void ProjectStore::projectsSaveFinished(
    quint64 errorSerialAtSave, quint64 generation, const std::optional<StoreFileFailure>& failure)
{
    // Told once the store's own message is settled.
    const auto landed = qScopeGuard([&] { Q_EMIT projectsSaveLanded(generation, failure); });
    const bool showsSaveFailure = m_lastError && m_errorSerial == m_projectsSaveFailureSerial;
    if (failure) {
        // A message set after this save was handed over is newer and stays.
        if (m_errorSerial != errorSerialAtSave && !showsSaveFailure)
            return;
        setLastError(*failure);
        m_projectsSaveFailureSerial = m_errorSerial;
    } else if (showsSaveFailure) {
        // The list on disk is the newest again: the old failure no longer holds.
        setLastError(std::nullopt);
    }
}

void ProjectStore::persistUsageRecords()
{
    try {
        if (!setAsideUnreadable(m_storage.usageRecordsFileURL(), m_usageFileUnreadable))
            throw FileError::couldNot(QStringLiteral("moved aside"), m_storage.usageRecordsFileURL());
        m_storage.saveUsageRecords(m_usageRecords);
    } catch (const std::exception& e) {
        setLastError(StoreFileFailure { StoreFileFailure::Operation::saveUsageRecords, errorText(e) });
        m_usageSaveFailureSerial = m_errorSerial;
        return;
    }
    if (m_lastError && m_errorSerial == m_usageSaveFailureSerial)
        setLastError(std::nullopt);
}

// --- Lookups ------------------------------------------------------------------------------

qsizetype ProjectStore::indexOfProject(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_projects.size(); ++i)
        if (m_projects[i].id == id)
            return i;
    return -1;
}

std::optional<ClipProject> ProjectStore::project(const QUuid& id) const
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return std::nullopt;
    return m_projects[i];
}

std::optional<ClipEntry> ProjectStore::clipEntry(const QUuid& clipID, const QUuid& projectID) const
{
    const qsizetype i = indexOfProject(projectID);
    if (i < 0)
        return std::nullopt;
    for (const ClipEntry& clip : m_projects[i].clips)
        if (clip.id == clipID)
            return clip;
    return std::nullopt;
}

QString ProjectStore::userFacingMessage(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const LumaroError*>(&error))
        return e->description();
    return LumaroError(LumaroError::Kind::failedToProcessClips).description();
}

// --- Projects -----------------------------------------------------------------------------

QString ProjectStore::nextDefaultProjectName() const
{
    QSet<QString> names;
    for (const ClipProject& p : m_projects)
        names.insert(p.name);
    if (!names.contains(kUntitledProject))
        return kUntitledProject;
    for (qint64 n = 2;; ++n) {
        const QString candidate = kUntitledProject + u' ' + QString::number(n);
        if (!names.contains(candidate))
            return candidate;
    }
}

QStringList ProjectStore::normalizedProjectTags(const QStringList& tags)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& tag : tags) {
        QString t = trimmed(tag);
        qsizetype start = 0, end = t.size();
        while (start < end && t[start] == u'#')
            ++start;
        while (end > start && t[end - 1] == u'#')
            --end;
        t = t.mid(start, end - start);
        if (t.isEmpty())
            continue;
        const QString key = t.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(t);
    }
    return result;
}

QUuid ProjectStore::createProject(const std::optional<QString>& name)
{
    const QString given = name ? trimmed(*name) : QString();
    ClipProject project;
    project.id = QUuid::createUuid();
    project.name = given.isEmpty() ? nextDefaultProjectName() : given;
    project.processStatus = ProcessStatus::notReady;
    project.settings = ProjectSettings::defaultsFromUserPreferences();
    project.createdAt = now();
    project.updatedAt = now();
    m_projects.prepend(project);
    publishProjects();
    persist();
    return project.id;
}

bool ProjectStore::isReferencedByAnotherRecord(const QString& path, const ClipProject* owner) const
{
    const QString target = storagepaths::standardized(path);
    for (const ClipProject& p : m_projects) {
        if (&p == owner)
            continue;
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            if (ref && storagepaths::standardized(*ref) == target)
                return true;
    }
    return false;
}

void ProjectStore::removeOwnFile(const std::optional<QString>& path, const QUuid& id)
{
    if (!path)
        return;
    const qsizetype i = indexOfProject(id);
    if (isReferencedByAnotherRecord(*path, i >= 0 ? &m_projects[i] : nullptr))
        return;
    m_fileService.removeFile(path, id);
}

void ProjectStore::invalidateProcessing(const QUuid& id)
{
    m_processingRuns.remove(id);
}

void ProjectStore::deleteProject(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    const ClipProject removed = m_projects.takeAt(i);
    // Another record with this id, or one whose files lie in this folder, keeps the folder.
    const QString folder = m_storage.projectDirectory(id);
    bool folderInUse = false;
    for (const ClipProject& p : m_projects) {
        folderInUse = p.id == id;
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            folderInUse = folderInUse || (ref && storagepaths::isInside(*ref, folder));
        if (folderInUse)
            break;
    }
    try {
        if (!folderInUse)
            m_storage.deleteProjectData(id);
    } catch (const std::exception& e) {
        m_projects.insert(i, removed);
        setLastError(userFacingMessage(e));
        return;
    }
    m_processingRuns.remove(id);
    publishProjects();
    persist();
}

bool ProjectStore::mutateProject(const QUuid& id, const std::function<void(ClipProject&)>& mutation)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return false;
    ClipProject& project = m_projects[i];
    mutation(project);
    project.updatedAt = now();
    publishProjects();
    persist();
    return true;
}

void ProjectStore::updateProjectName(const QUuid& id, const QString& name)
{
    const QString t = trimmed(name);
    mutateProject(id, [&](ClipProject& p) { p.name = t.isEmpty() ? kUntitledProject : t; });
}

void ProjectStore::updateProjectTags(const QUuid& id, const QStringList& tags)
{
    const QStringList normalized = normalizedProjectTags(tags);
    mutateProject(id, [&](ClipProject& p) { p.tags = normalized; });
}

void ProjectStore::updateProjectSettings(const QUuid& id, const ProjectSettings& settings)
{
    ProjectSettings s = settings;
    // A non-finite rate counts as invalid and becomes the normal speed.
    s.playbackRate = std::isfinite(s.playbackRate) ? std::clamp(s.playbackRate, 0.5, 1.5) : 1.0;
    mutateProject(id, [&](ClipProject& p) { p.settings = s; });
}

void ProjectStore::setProjectPhoto(const QString& sourcePath, const QUuid& id)
{
    static const QSet<QString> kImageExtensions { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif"),
        QStringLiteral("webp") };
    if (!kImageExtensions.contains(lowerExtension(sourcePath))) {
        setLastError(LumaroError(LumaroError::Kind::unsupportedPhotoFile).description());
        return;
    }
    ImportedFileRecord copy;
    try {
        copy = m_fileService.copyImportedFile(sourcePath, id, ImportedFileCategory::photos);
    } catch (const std::exception& e) {
        setLastError(userFacingMessage(e));
        return;
    }
    // Cleared before the save, so that a failed save stays visible.
    setLastError(std::nullopt);
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    removeOwnFile(m_projects[i].photoPath, id);
    mutateProject(id, [&](ClipProject& p) { p.photoPath = copy.filePath; });
}

void ProjectStore::removeProjectPhoto(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    removeOwnFile(m_projects[i].photoPath, id);
    mutateProject(id, [](ClipProject& p) { p.photoPath.reset(); });
}

void ProjectStore::failProject(const QUuid& id, const QString& message)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0) {
        setLastError(message);
        return;
    }
    ClipProject& p = m_projects[i];
    p.processStatus = ProcessStatus::failed;
    p.processError = message;
    p.updatedAt = now();
    publishProjects();
    setLastError(message);
    persist();
}

void dropProjectMedia(ClipProject& p)
{
    p.mediaFileName.reset();
    p.mediaFilePath.reset();
    p.mediaFileType.reset();
    p.clips.clear();
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

void dropProjectCaption(ClipProject& p)
{
    p.captionFileName.reset();
    p.captionFilePath.reset();
    p.captionFileType.reset();
    p.clips.clear();
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

void ProjectStore::importProjectFile(const QString& sourcePath, const QUuid& id, ImportedFileCategory category,
    std::optional<QString> ClipProject::*path,
    const std::function<void(ClipProject&, const ImportedFileRecord&)>& refer)
{
    ImportedFileRecord copy;
    try {
        copy = m_fileService.copyImportedFile(sourcePath, id, category);
    } catch (const std::exception& e) {
        failProject(id, userFacingMessage(e));
        return;
    }
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    invalidateProcessing(id);
    removeOwnFile(m_projects[i].*path, id);
    ClipProject& p = m_projects[i];
    refer(p, copy);
    p.clips.clear();
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    updateReadinessAndStartIfPossible(id);
}

void ProjectStore::removeProjectFile(
    const QUuid& id, std::optional<QString> ClipProject::*path, void (*drop)(ClipProject&))
{
    invalidateProcessing(id);
    const qsizetype i = indexOfProject(id);
    if (i < 0) {
        setLastError(std::nullopt);
        return;
    }
    removeOwnFile(m_projects[i].*path, id);
    ClipProject& p = m_projects[i];
    drop(p);
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    persist();
}

void ProjectStore::importMedia(const QString& sourcePath, const QUuid& id)
{
    const auto type = mediaFileTypeFromFileExtension(QFileInfo(sourcePath).suffix());
    // A file that can't play is refused like a wrong extension, before anything is copied.
    if (!type || (m_mediaProbe && !m_mediaProbe(sourcePath))) {
        failProject(id, LumaroError(LumaroError::Kind::unsupportedMediaFile).description());
        return;
    }
    importProjectFile(sourcePath, id, ImportedFileCategory::media, &ClipProject::mediaFilePath,
        [&type](ClipProject& p, const ImportedFileRecord& copy) {
            p.mediaFileName = copy.fileName;
            p.mediaFilePath = copy.filePath;
            p.mediaFileType = type;
        });
}

void ProjectStore::removeMedia(const QUuid& id)
{
    removeProjectFile(id, &ClipProject::mediaFilePath, dropProjectMedia);
}

void ProjectStore::importCaption(const QString& sourcePath, const QUuid& id)
{
    const auto type = fromRaw<CaptionFileType>(lowerExtension(sourcePath));
    if (!type) {
        failProject(id, LumaroError(LumaroError::Kind::unsupportedCaptionFile).description());
        return;
    }
    importProjectFile(sourcePath, id, ImportedFileCategory::captions, &ClipProject::captionFilePath,
        [&type](ClipProject& p, const ImportedFileRecord& copy) {
            p.captionFileName = copy.fileName;
            p.captionFilePath = copy.filePath;
            p.captionFileType = type;
        });
}

void ProjectStore::removeCaption(const QUuid& id)
{
    removeProjectFile(id, &ClipProject::captionFilePath, dropProjectCaption);
}

QString ProjectStore::authoredCaptionFileURL(const QUuid& projectID, CaptionFileType type) const
{
    return m_storage.directory(ImportedFileCategory::captions, projectID) + QStringLiteral("/caption-editor.")
        + rawValue(type);
}

void ProjectStore::replaceCaptionContent(const QString& content, CaptionFileType type, const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    const QString target = authoredCaptionFileURL(id, type);
    try {
        // Never written through a link that leads out of the root.
        if (!storagepaths::staysInside(QFileInfo(target).absolutePath(), m_storage.rootPath()))
            throw FileError::couldNot(QStringLiteral("saved"), target);
        createFolder(QFileInfo(target).absolutePath());
        writeFileAtomically(target, content.toUtf8());
    } catch (const Error&) {
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    }
    invalidateProcessing(id);
    ClipProject& p = m_projects[i];
    if (p.captionFilePath && *p.captionFilePath != target)
        removeOwnFile(p.captionFilePath, id);
    p.captionFileName = QFileInfo(target).fileName();
    p.captionFilePath = target;
    p.captionFileType = type;
    p.clips.clear();
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    updateReadinessAndStartIfPossible(id);
}

void ProjectStore::updateReadinessAndStartIfPossible(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    ClipProject& p = m_projects[i];
    p.updatedAt = now();
    const bool ready = fileExists(p.mediaFilePath) && fileExists(p.captionFilePath);
    p.processStatus = ready ? ProcessStatus::readyToProcess : ProcessStatus::notReady;
    p.processError.reset();
    if (!ready)
        p.clips.clear();
    publishProjects();
    persist();
    if (ready)
        startCaptionProcessing(id);
}

// --- Caption processing -------------------------------------------------------------------

void ProjectStore::startCaptionProcessing(const QUuid& id)
{
    // Runs after the caller has returned; the store may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, id] { processCaptions(id); }, Qt::QueuedConnection);
}

void ProjectStore::processCaptions(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    ClipProject& p = m_projects[i];
    if (!p.captionFilePath || !p.captionFileType || !fileExists(p.mediaFilePath))
        return;
    const QString captionPath = *p.captionFilePath;
    const CaptionFileType type = *p.captionFileType;
    const quint64 run = ++m_nextRun;
    m_processingRuns.insert(id, run);

    p.processStatus = ProcessStatus::processing;
    p.processError.reset();
    p.updatedAt = now();
    publishProjects();
    persist();

    auto* watcher = new QFutureWatcher<ParseOutcome>(this);
    connect(watcher, &QFutureWatcher<ParseOutcome>::finished, this, [this, watcher, id, run, captionPath, type] {
        watcher->deleteLater();
        finishCaptionProcessing(id, run, captionPath, type, watcher->result());
    });
    // Only the path and the type cross to the worker; the parse shares nothing with the store.
    const auto reader = m_captionReader;
    watcher->setFuture(QtConcurrent::run([captionPath, type, reader]() -> ParseOutcome {
        try {
            return { reader ? reader(captionPath, type) : CaptionParser::parseFile(captionPath, type), {} };
        } catch (const std::exception& e) {
            return { std::nullopt, userFacingMessage(e) };
        } catch (...) {
            return { std::nullopt, LumaroError(LumaroError::Kind::failedToProcessClips).description() };
        }
    }));
}

void ProjectStore::finishCaptionProcessing(
    const QUuid& id, quint64 run, const QString& captionPath, CaptionFileType type, const ParseOutcome& outcome)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    // Only the newest run of a project applies its result, success or failure.
    if (m_processingRuns.value(id) != run)
        return;
    m_processingRuns.remove(id);
    ClipProject& p = m_projects[i];

    if (!outcome.captions) {
        p.clips.clear();
        p.processStatus = ProcessStatus::failed;
        p.processError = outcome.failure;
        p.updatedAt = now();
        publishProjects();
        persist();
        return;
    }
    if (!p.captionFilePath || *p.captionFilePath != captionPath)
        return;
    if (!fileExists(p.mediaFilePath)) {
        // The media vanished while parsing: the project can't be ready, and never stays "processing".
        if (p.processStatus == ProcessStatus::processing) {
            p.clips.clear();
            p.processStatus = ProcessStatus::notReady;
            p.processError.reset();
            p.updatedAt = now();
            publishProjects();
            persist();
        }
        return;
    }

    QList<ClipEntry> clips;
    clips.reserve(outcome.captions->size());
    for (qsizetype n = 0; n < outcome.captions->size(); ++n) {
        const ParsedCaption& line = outcome.captions->at(n);
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.projectId = id;
        clip.index = n + 1;
        clip.startTime = std::max(0.0, line.startTime - 1.0);
        clip.endTime = std::max(line.endTime + 1.0, clip.startTime + 0.05);
        clip.text = line.text;
        clip.status = ClipStatus::new_;
        clip.captionType = type;
        clip.createdAt = now();
        clip.updatedAt = now();
        clips.append(std::move(clip));
    }
    p.clips = std::move(clips);
    p.processStatus = ProcessStatus::completed;
    p.processError.reset();
    p.updatedAt = now();
    publishProjects();
    persist();
}

// --- Backups ------------------------------------------------------------------------------

void ProjectStore::exportBackup(const QString& destination)
{
    m_storage.exportBackup(destination);
}

void ProjectStore::importBackup(const QString& source)
{
    m_storage.importBackup(source);
    m_processingRuns.clear();
    loadProjects();
    // The imported usage history replaces the one in memory.
    loadUsageRecords();
}

void ProjectStore::clearAllData()
{
    m_storage.clearAllData();
    m_processingRuns.clear();
    m_projectsFileUnreadable = false;
    m_usageFileUnreadable = false;
    m_projects.clear();
    m_usageRecords.clear();
    publishProjects();
    publishUsageRecords();
    setLastError(std::nullopt);
}

} // namespace lumaro
