#include "store/ProjectStore.h"

#include "captions/CaptionParser.h"
#include "store/AtomicFile.h"
#include "store/ClipRebuild.h"
#include "store/FileError.h"
#include "store/ProjectStoreDeletions.h"
#include "store/ProjectStoreMediaImport.h"
#include "store/StoragePaths.h"
#include "support/Clock.h"
#include "support/Dates.h"
#include "support/LumaroError.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace lumaro {

void reindexProjectClips(ClipProject& project); // ProjectStoreClips.cpp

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

// Without a caption file, a project whose media is there and that has clips plays them: it is
// completed, as after Add Clip. Otherwise it is not ready.
ProcessStatus statusWithoutCaptionFile(const ClipProject& p)
{
    return fileExists(p.mediaFilePath) && !p.clips.isEmpty() ? ProcessStatus::completed : ProcessStatus::notReady;
}

} // namespace

// The result of reading and parsing a caption file off the GUI thread.
struct ProjectStore::ParseOutcome {
    // The new clip list, rebuilt on the worker from the clips as the run started.
    std::optional<ClipList> rebuilt;
    QString captionHash; // of the file's bytes
    QString failure; // the learner's message when there is no list
    ClipRebuild::Folds folds; // old clips that new ones took in (lines merged), by the new clip's id
};

static QString captionFileHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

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
    m_storage.tidyCredentials();
    loadProjects(true);
    loadUsageRecords();
    // An exit that never destroys the store still gets the last change onto the disk, and
    // projects.json at rest holds every change.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // An end by a signal waits for no processing's outcome: the owner leaves the store.
            if (!(m_endingPromptly && endLeavingOnlyProcessingOwed()))
                end();
        });
}

ProjectStore::~ProjectStore()
{
    // The last change reaches the disk, and no failure report arrives for a store that is gone.
    end();
}

void ProjectStore::end()
{
    // A save of the editor under way is the learner's change: it lands first.
    finishEditorSaves();
    // A run's result would never be applied: it stops rather than hold the end.
    m_ending->store(true);
    endMediaImports();
    endCaptionImports();
    // The files replaced or removed go first: their intents are settled then, and the fold leaves none.
    if (m_foldsJournalAtEnd)
        waitForPendingSaves();
    try {
        compactProjects(m_foldsJournalAtEnd);
    } catch (const std::exception&) {
        // The journal stays and is applied at the next start.
    }
    waitForPendingSaves();
}

void ProjectStore::endPromptly()
{
    m_endingPromptly = true;
    m_foldsJournalAtEnd = false;
    m_ending->store(true);
    // What the journal holds is on disk: a fold, even one under way, waits for the next start.
    m_storage.abandonFolds();
}

bool ProjectStore::endLeavingOnlyProcessingOwed()
{
    finishEditorSaves();
    m_ending->store(true);
    // An import ended now takes its partial copy with it (and may save).
    endMediaImports();
    endCaptionImports();
    return m_landedGeneration.load() >= m_newestOwnChangeGeneration;
}

void ProjectStore::compactProjects(bool foldJournal)
{
    finishEditorSaves();
    m_storage.waitForPendingSaves();
    // Nothing unsaved can hide behind the journal when projects.json could not be set aside.
    if (m_projectsFileUnreadable)
        return;
    m_storage.compactProjects(projectsToSave(), foldJournal);
}

std::optional<StoreFileFailure> ProjectStore::waitForNewestProjectsSave()
{
    finishEditorSaves();
    const auto failure = m_storage.waitForNewestProjectsSave();
    if (!failure) {
        const quint64 saved = m_savedGeneration;
        removeFilesSavedAway(saved);
        // A project put back because its folder stayed is saved again.
        if (m_savedGeneration != saved)
            return m_storage.waitForNewestProjectsSave();
    }
    return failure;
}

void ProjectStore::waitForPendingSaves()
{
    finishEditorSaves();
    m_storage.waitForPendingSaves();
    if ((!m_pendingRemovals.isEmpty() || !m_pendingFolderRemovals.isEmpty())
        && !m_storage.waitForNewestProjectsSave()) {
        const quint64 saved = m_savedGeneration;
        removeFilesSavedAway(saved);
        if (m_savedGeneration != saved)
            m_storage.waitForPendingSaves();
    }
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
    m_lostChanges.reset();
    ++m_errorSerial;
    Q_EMIT lastErrorChanged();
}

void ProjectStore::setLastError(const StoreFileFailure& failure)
{
    m_lastError = failure.message();
    m_lastFileFailure = failure;
    m_lostChanges.reset();
    ++m_errorSerial;
    Q_EMIT lastErrorChanged();
}

void ProjectStore::setLastError(const LostChanges& lost)
{
    m_lastError = lost.message();
    m_lastFileFailure.reset();
    m_lostChanges = lost;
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
    QList<ProjectStorage::FileIntent> inTransit;
    bool changesLost = false;
    try {
        m_projects = m_storage.loadProjects(&inTransit, &changesLost);
        m_projectsFileUnreadable = false;
        m_projectsFileTooLarge = false;
    } catch (const std::exception& e) {
        m_projects.clear();
        // Kept as it is until a save would replace it (then set aside, never overwritten). A library
        // too large to open is never replaced by a smaller one: nothing is saved over it.
        const QFileInfo file(m_storage.projectsFileURL());
        m_projectsFileTooLarge = file.isFile() && file.size() > ProjectStorage::maxProjectsFileBytes;
        m_projectsFileUnreadable = !m_projectsFileTooLarge;
        publishProjects();
        setLastError(StoreFileFailure { StoreFileFailure::Operation::loadProjects, errorText(e) });
        return;
    }
    // Dated by the changes the start took, before the repair changes anything.
    const std::optional<LostChanges> lost = changesLost ? std::optional(LostChanges::after(m_projects)) : std::nullopt;
    if (atStart) {
        // Before any save of this run: the writer's own temporary file must not be taken for one.
        QSet<QString> referenced;
        for (auto it = m_mediaImports.cbegin(); it != m_mediaImports.cend(); ++it)
            referenced.insert(uuidText(it.key()));
        const QString projectsFolder = m_storage.rootPath() + QStringLiteral("/Projects");
        for (const ClipProject& p : m_projects) {
            referenced.insert(uuidText(p.id));
            for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
                if (ref && storagepaths::isInside(*ref, projectsFolder))
                    referenced.insert(storagepaths::firstComponent(ref->mid(projectsFolder.size() + 1)));
        }
        m_storage.removeLeftovers(referenced);
        // Before the files in transit are settled: a caption file the learner saved is never one of
        // those that go.
        nameCaptionsSavedInTransit(inTransit);
        // Before the repair looks for files to adopt: such a file is never one.
        settleFilesInTransit(inTransit);
    }
    publishProjects();
    // Cleared before the repair's save, so that a failed save stays visible.
    setLastError(std::nullopt);
    QList<QUuid> ready = reconcileStoredFileReferences();
    if (atStart)
        removeUnreferencedFiles();
    resumeInterruptedProcessing(ready);
    resumeClipsBeforeRun(ready);
    for (const QUuid& id : ready)
        startCaptionProcessing(id);
    checkClipsMatchCaptions();
    if (lost && !m_lastError)
        setLastError(*lost);
}

void ProjectStore::resumeInterruptedProcessing(QList<QUuid>& ready)
{
    bool changed = false;
    for (ClipProject& p : m_projects) {
        const bool filesThere = fileExists(p.mediaFilePath) && fileExists(p.captionFilePath) && p.captionFileType;
        // Not ready with both files there is never left so: they are processed (the clips keep
        // the learner's work).
        const bool stuck = p.processStatus == ProcessStatus::notReady && filesThere;
        if (p.processStatus != ProcessStatus::processing && p.processStatus != ProcessStatus::readyToProcess && !stuck)
            continue;
        if (ready.contains(p.id))
            continue;
        if (filesThere) {
            p.processStatus = ProcessStatus::readyToProcess;
            ready.append(p.id);
        } else {
            // The clips stay for when the missing file comes back.
            p.processStatus = ProcessStatus::notReady;
        }
        p.processError.reset();
        changed = true;
    }
    if (changed) {
        publishProjects();
        persist();
    }
}

void ProjectStore::resumeClipsBeforeRun(const QList<QUuid>& ready)
{
    bool changed = false;
    for (ClipProject& p : m_projects) {
        if (p.clipsBeforeRun.isEmpty() && p.clipsSplitSinceRun.isEmpty())
            continue;
        if (ready.contains(p.id)) {
            // The run that goes on finds the lines of what the learner deleted or split before the kill.
            ClipsBeforeRun kept;
            for (const ClipEntry& clip : std::as_const(p.clipsBeforeRun))
                kept.clips.insert(clip.id, clip);
            for (const QUuid& piece : std::as_const(p.clipsSplitSinceRun))
                kept.pieces.insert(piece);
            m_clipsBeforeRun.insert(p.id, kept);
            continue;
        }
        // No run is owed: the clips already stand as the learner left them.
        p.clipsBeforeRun.clear();
        p.clipsSplitSinceRun.clear();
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

void ProjectStore::persist(const std::optional<std::pair<QUuid, QUuid>>& studied)
{
    try {
        if (m_projectsFileTooLarge)
            throw FileError(
                QStringLiteral("The library file “projects.json” is too large to open, so it is left as it is."));
        if (!setAsideUnreadable(m_storage.projectsFileURL(), m_projectsFileUnreadable))
            throw FileError::couldNot(QStringLiteral("moved aside"), m_storage.projectsFileURL());
    } catch (const std::exception& e) {
        setLastError(StoreFileFailure { StoreFileFailure::Operation::saveProjects, errorText(e) });
        return;
    }
    // Written on the storage's own thread; the outcome comes back here.
    const quint64 serial = m_errorSerial;
    const quint64 generation = ++m_savedGeneration;
    if (!m_savingProcessingOutcome)
        m_newestOwnChangeGeneration = generation;
    const QList<ClipProject> saved = projectsToSave();
    auto onDone = [this, serial, generation](const std::optional<StoreFileFailure>& failure) {
        // On the writer's thread, in the order the lists were written.
        if (!failure && generation > m_landedGeneration.load())
            m_landedGeneration.store(generation);
        QMetaObject::invokeMethod(
            this, [this, serial, generation, failure] { projectsSaveFinished(serial, generation, failure); },
            Qt::QueuedConnection);
    };
    // A pass or a mark costs a line in the journal, not the whole file.
    if (studied)
        m_storage.saveClipStudyInBackgroundReporting(saved, studied->first, studied->second, std::move(onDone));
    else
        m_storage.saveProjectsInBackgroundReporting(saved, std::move(onDone));
}

void ProjectStore::projectsSaveFinished(
    quint64 errorSerialAtSave, quint64 generation, const std::optional<StoreFileFailure>& failure)
{
    // Told once the store's own message is settled.
    const auto landed = qScopeGuard([&] { Q_EMIT projectsSaveLanded(generation, failure); });
    if (!failure)
        removeFilesSavedAway(generation);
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
    // A file error names the file, what could not be done with it and why (a full disk).
    if (const auto* e = dynamic_cast<const FileError*>(&error); e && !e->description().isEmpty())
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

void ProjectStore::invalidateProcessing(const QUuid& id, bool keepClipsBefore)
{
    m_processingRuns.remove(id);
    if (!keepClipsBefore)
        dropClipsBeforeRun(id);
}

void ProjectStore::dropClipsBeforeRun(const QUuid& id)
{
    m_clipsBeforeRun.remove(id);
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    ClipProject& p = m_projects[i];
    p.clipsBeforeRun.clear();
    p.clipsSplitSinceRun.clear();
}

void ProjectStore::recordClipsBeforeRun(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    const auto kept = m_clipsBeforeRun.constFind(id);
    if (i < 0 || kept == m_clipsBeforeRun.cend())
        return;
    // In the record, so that a run resumed after a kill finds them too; in a fixed order, so that an
    // unchanged project encodes the same.
    ClipProject& p = m_projects[i];
    p.clipsBeforeRun = kept->clips.values();
    std::sort(p.clipsBeforeRun.begin(), p.clipsBeforeRun.end(), [](const ClipEntry& a, const ClipEntry& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.id < b.id;
    });
    p.clipsSplitSinceRun = kept->pieces.values();
    std::sort(p.clipsSplitSinceRun.begin(), p.clipsSplitSinceRun.end());
}

void ProjectStore::deleteProject(const QUuid& id)
{
    // An editor save under way is written into the project's folder: the project goes once it has landed.
    if (isSavingEditorDraft(id)) {
        afterEditorSave(id, [this, id] { deleteProject(id); });
        return;
    }
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    cancelMediaImport(id);
    cancelCaptionImport(id);
    const ClipProject removed = m_projects.takeAt(i);
    // Removed now, a kill before the list without it lands would leave a record naming a folder
    // that is gone; the next start removes a folder that no record names.
    if (!isProjectFolderInUse(id))
        m_pendingFolderRemovals.append({ removed, i, m_savedGeneration + 1 });
    m_processingRuns.remove(id);
    m_clipsBeforeRun.remove(id);
    publishProjects();
    persist();
}

bool ProjectStore::mutateProject(
    const QUuid& id, const std::function<void(ClipProject&)>& mutation, const std::optional<QUuid>& studiedClip)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return false;
    ClipProject& project = m_projects[i];
    mutation(project);
    if (studiedClip)
        noteClipsChanged(id, { *studiedClip });
    project.updatedAt = now();
    publishProjects();
    persist(studiedClip ? std::optional(std::pair(id, *studiedClip)) : std::nullopt);
    return true;
}

void ProjectStore::noteClipsChanged(const QUuid& projectID, std::initializer_list<QUuid> clipIDs)
{
    const auto run = m_processingRuns.find(projectID);
    if (run == m_processingRuns.end())
        return;
    for (const QUuid& clip : clipIDs)
        run->changedClips.insert(clip);
}

void ProjectStore::noteClipReshaped(
    const QUuid& projectID, const ClipEntry& before, std::initializer_list<QUuid> pieces)
{
    noteClipsChanged(projectID, { before.id });
    noteClipsChanged(projectID, pieces);
    // A clip made by hand is no caption line: whatever became of it stands as it is.
    if (!before.captionType)
        return;
    if (const auto run = m_processingRuns.find(projectID); run != m_processingRuns.end())
        for (const QUuid& piece : pieces)
            run->splitClips.insert(piece);
    auto kept = m_clipsBeforeRun.find(projectID);
    if (kept == m_clipsBeforeRun.end()) {
        // A run under way has the clip in its own copy; a run resumed after a kill needs it too.
        if (!m_processingRuns.contains(projectID))
            return;
        kept = m_clipsBeforeRun.insert(projectID, {});
    }
    // Only a clip that was there when the import began stands for a line: the first state kept.
    if (!kept->pieces.contains(before.id) && !kept->clips.contains(before.id))
        kept->clips.insert(before.id, before);
    for (const QUuid& piece : pieces)
        kept->pieces.insert(piece);
    // Saved with the change itself: acknowledged, it survives a kill before the run lands.
    recordClipsBeforeRun(projectID);
}

void ProjectStore::forgetClipsBeforeRunIfIdle(const QUuid& id)
{
    if (!m_captionImports.contains(id) && !m_mediaImports.contains(id) && !m_processingRuns.contains(id))
        dropClipsBeforeRun(id);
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
    if (i < 0) {
        m_fileService.removeFile(copy.filePath, id);
        return;
    }
    try {
        removeOwnFileOnceSaved(m_projects[i].photoPath, id);
    } catch (const std::exception& e) {
        m_fileService.removeFile(copy.filePath, id);
        setLastError(userFacingMessage(e));
        return;
    }
    mutateProject(id, [&](ClipProject& p) { p.photoPath = copy.filePath; });
}

void ProjectStore::removeProjectPhoto(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    try {
        removeOwnFileOnceSaved(m_projects[i].photoPath, id);
    } catch (const std::exception& e) {
        setLastError(userFacingMessage(e));
        return;
    }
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

void ProjectStore::failImport(const QUuid& id, std::optional<QString> ClipProject::*path, const QString& message)
{
    const qsizetype i = indexOfProject(id);
    if (i >= 0 && m_projects[i].*path) {
        // A replacement that failed changes nothing: the project keeps its file, clips and state.
        setLastError(message);
        Q_EMIT importFailed(id, message);
        forgetClipsBeforeRunIfIdle(id);
        return;
    }
    failProject(id, message);
    forgetClipsBeforeRunIfIdle(id);
}

// The clips stay with everything on them, as when the file goes missing, for the media imported again.
// Removed on purpose, it is not missing.
void dropProjectMedia(ClipProject& p)
{
    p.mediaFileMissing = false;
    p.mediaFileName.reset();
    p.mediaFilePath.reset();
    p.mediaFileType.reset();
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

// The clips cut from the caption file go with it; those made by hand stay with everything on them.
void dropProjectCaption(ClipProject& p)
{
    p.captionFileName.reset();
    p.captionFilePath.reset();
    p.captionFileType.reset();
    if (p.clips.removeIf([](const ClipEntry& clip) { return clip.captionType.has_value(); }) > 0)
        reindexProjectClips(p);
    p.processStatus = ProcessStatus::notReady;
    p.processError.reset();
}

void ProjectStore::referToImportedFile(const QUuid& id, std::optional<QString> ClipProject::*path,
    const ImportedFileRecord& copy, const std::function<void(ClipProject&, const ImportedFileRecord&)>& refer)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    try {
        removeOwnFileOnceSaved(m_projects[i].*path, id);
    } catch (const std::exception& e) {
        // The project keeps its file; the copy is not wanted.
        m_fileService.removeFile(copy.filePath, id);
        failImport(id, path, userFacingMessage(e));
        return;
    }
    // The run this import starts begins from the clips as the import found them.
    invalidateProcessing(id, true);
    ClipProject& p = m_projects[i];
    refer(p, copy);
    // The clips stay until processing rebuilds them, keeping the learner's work on them.
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    updateReadinessAndStartIfPossible(id);
}

void ProjectStore::removeProjectFile(
    const QUuid& id, std::optional<QString> ClipProject::*path, void (*drop)(ClipProject&))
{
    const qsizetype i = indexOfProject(id);
    if (i < 0) {
        invalidateProcessing(id);
        setLastError(std::nullopt);
        return;
    }
    try {
        removeOwnFileOnceSaved(m_projects[i].*path, id);
    } catch (const std::exception& e) {
        // Nothing changed: the file and its clips stay.
        setLastError(userFacingMessage(e));
        return;
    }
    invalidateProcessing(id);
    ClipProject& p = m_projects[i];
    drop(p);
    if (!p.captionFilePath)
        p.processStatus = statusWithoutCaptionFile(p);
    p.clipsCaptionHash.reset();
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    persist();
}

void ProjectStore::removeMedia(const QUuid& id)
{
    cancelMediaImport(id);
    removeProjectFile(id, &ClipProject::mediaFilePath, dropProjectMedia);
}

void ProjectStore::importCaption(const QString& sourcePath, const QUuid& id)
{
    const auto type = fromRaw<CaptionFileType>(lowerExtension(sourcePath));
    if (!type) {
        failImport(
            id, &ClipProject::captionFilePath, LumaroError(LumaroError::Kind::unsupportedCaptionFile).description());
        return;
    }
    startCaptionImport(sourcePath, id, *type);
}

void ProjectStore::removeCaption(const QUuid& id)
{
    // The newest change of the captions wins: an editor save under way lands first.
    if (isSavingEditorDraft(id)) {
        afterEditorSave(id, [this, id] { removeCaption(id); });
        return;
    }
    cancelCaptionImport(id);
    removeProjectFile(id, &ClipProject::captionFilePath, dropProjectCaption);
}

QString ProjectStore::authoredCaptionFileURL(const QUuid& projectID, CaptionFileType type) const
{
    // Never the file a record names, on disk or soon: a save written over it would stand under the
    // old record's clips should the run end before the new record lands. So the editor's files take
    // turns: "caption-editor.lrc", "caption-editor.2.lrc", …
    const QString folder = m_storage.directory(ImportedFileCategory::captions, projectID);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("caption-editor.") + rawValue(type)
                                    : QStringLiteral("caption-editor.%1.").arg(n) + rawValue(type);
        const QString path = folder + u'/' + name;
        const bool awaitsRemoval = std::any_of(m_pendingRemovals.cbegin(), m_pendingRemovals.cend(),
            [&](const PendingRemoval& r) { return storagepaths::standardized(r.path) == storagepaths::standardized(path); });
        if (!isReferencedByRecord(path) && !awaitsRemoval)
            return path;
    }
}

QString ProjectStore::editorCaptionTarget(const QUuid& id, CaptionFileType type)
{
    if (indexOfProject(id) < 0)
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    // The newest change of the captions wins: an import still being checked is not applied after it.
    cancelCaptionImport(id);
    const QString target = authoredCaptionFileURL(id, type);
    // A failure says what failed and why (a full disk): the learner copied nothing.
    // Never written through a link that leads out of the root.
    if (!storagepaths::staysInside(QFileInfo(target).absolutePath(), m_storage.rootPath()))
        throw FileError::couldNot(QStringLiteral("saved"), target);
    return target;
}

QList<QUuid> ProjectStore::replaceCaptionContent(
    const QString& content, CaptionFileType type, const QUuid& id, const std::optional<ClipDraftLines>& fromClips)
{
    // Written here and now: an editor save under way lands first.
    finishEditorSave(id);
    const QString target = editorCaptionTarget(id, type);
    const QList<ParsedCaption> lines = writeEditorCaption(m_storage, target, id, content, type, fromClips.has_value());
    return takeWrittenCaption(id, target, type, lines, fromClips);
}

QList<ParsedCaption> ProjectStore::writeEditorCaption(const ProjectStorage& storage, const QString& target,
    const QUuid& id, const QString& content, CaptionFileType type, bool readBack)
{
    createFolderDurably(QFileInfo(target).absolutePath());
    storage.recordFileIntent(true, target, id);
    writeFileAtomically(target, content.toUtf8());
    if (readBack) {
        try {
            return CaptionParser::parse(content, type);
        } catch (const std::exception&) {
            // Processing reports what is wrong with the text.
        }
    }
    return {};
}

QList<QUuid> ProjectStore::takeWrittenCaption(const QUuid& id, const QString& target, CaptionFileType type,
    const QList<ParsedCaption>& lines, const std::optional<ClipDraftLines>& fromClips,
    const std::optional<DraftClips>& made)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
    invalidateProcessing(id);
    keepFile(target);
    ClipProject& p = m_projects[i];
    if (p.captionFilePath && *p.captionFilePath != target)
        removeOwnFileOnceSaved(p.captionFilePath, id);
    p.captionFileName = QFileInfo(target).fileName();
    p.captionFilePath = target;
    p.captionFileType = type;
    // An editor's draft says what the learner did to the clips: they change with the file that names
    // them, in this one change of the record, and a run of the file then finds each on its line.
    // Without it the clips stay until processing rebuilds them from the new text.
    QList<QUuid> lineClips;
    // The file holds one line per line of the draft, in its order.
    if (fromClips && lines.size() == fromClips->lines.size()) {
        if (made && p.clips.isSharedWith(made->from)) {
            p.clips = made->clips;
            lineClips = made->lineClips;
        } else {
            p.clips = ClipRebuild::savedDraft(p.clips, lines, *fromClips, id, type, now(), &lineClips);
        }
    }
    p.updatedAt = now();
    publishProjects();
    setLastError(std::nullopt);
    updateReadinessAndStartIfPossible(id);
    return lineClips;
}

void ProjectStore::updateReadinessAndStartIfPossible(const QUuid& id)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    ClipProject& p = m_projects[i];
    p.updatedAt = now();
    const bool ready = fileExists(p.mediaFilePath) && fileExists(p.captionFilePath);
    p.processStatus = ready ? ProcessStatus::readyToProcess
        : p.captionFilePath ? ProcessStatus::notReady
                            : statusWithoutCaptionFile(p);
    p.processError.reset();
    // Not ready, the clips stay for when the missing file comes.
    publishProjects();
    persist();
    if (ready)
        startCaptionProcessing(id);
    else
        forgetClipsBeforeRunIfIdle(id);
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
    if (!p.captionFilePath || !p.captionFileType || !fileExists(p.mediaFilePath)) {
        forgetClipsBeforeRunIfIdle(id);
        return;
    }
    const QString captionPath = *p.captionFilePath;
    const CaptionFileType type = *p.captionFileType;
    const quint64 run = ++m_nextRun;
    // Deleted and split caption clips since the import began go back to what they were for the
    // rebuild, and are seen as changed meanwhile.
    ProcessingRun record { run, {}, {} };
    QList<ClipEntry> before;
    QSet<QUuid> pieces;
    if (const auto kept = m_clipsBeforeRun.constFind(id); kept != m_clipsBeforeRun.cend()) {
        before = kept->clips.values();
        pieces = kept->pieces;
        for (auto it = kept->clips.cbegin(); it != kept->clips.cend(); ++it)
            record.changedClips.insert(it.key());
        record.changedClips.unite(pieces);
        record.splitClips = pieces;
    }
    m_processingRuns.insert(id, record);

    p.processStatus = ProcessStatus::processing;
    p.processError.reset();
    p.updatedAt = now();
    publishProjects();
    persist();

    auto* watcher = new QFutureWatcher<ParseOutcome>(this);
    connect(watcher, &QFutureWatcher<ParseOutcome>::finished, this, [this, watcher, id, run, captionPath, type] {
        watcher->deleteLater();
        // Taken, not copied: the rebuilt list is changed in place and must be the only one.
        QFuture<ParseOutcome> future = watcher->future();
        finishCaptionProcessing(id, run, captionPath, type, future.takeResult());
    });
    // Only the path, the type and the old clips cross to the worker; it shares nothing with the store.
    // Rebuilding hundreds of thousands of clips would hold the GUI thread: the worker rebuilds them
    // from a copy of the list as it is now, stamped with the run's start. What the learner changes
    // meanwhile is noted by clip id and goes onto the result when it comes.
    const auto reader = m_captionReader;
    const std::shared_ptr<std::atomic<bool>> ending = m_ending;
    watcher->setFuture(QtConcurrent::run([captionPath, type, reader, current = p.clips, before, pieces, started = now(),
                                             id, ending]() -> ParseOutcome {
        // The store's end stops the run between its steps and within the parse.
        const auto stopIfEnding = [&] {
            if (ending->load())
                throw LumaroError(LumaroError::Kind::failedToProcessClips);
        };
        try {
            const ClipList snapshot = ClipRebuild::beforeReshaping(current, before, pieces);
            ParseOutcome outcome;
            QList<ParsedCaption> lines;
            if (reader) {
                lines = reader(captionPath, type);
                outcome.captionHash = captionFileHash(CaptionParser::readFile(captionPath));
            } else {
                const QByteArray bytes = CaptionParser::readFile(captionPath);
                const auto text = CaptionParser::decodeText(bytes);
                if (!text)
                    throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
                lines = CaptionParser::parse(*text, type, ending.get());
                outcome.captionHash = captionFileHash(bytes);
            }
            stopIfEnding();
            // A line saved from a clip made by hand is that clip, which stays as it is.
            const QList<ClipLine> newLines
                = ClipRebuild::cutLines(ClipRebuild::withoutHandMadeLines(snapshot, std::move(lines)));
            stopIfEnding();
            // A clip made by hand is no caption line: no new line takes over its work, and it stays as it is.
            QList<ClipLine> oldLines;
            QList<qsizetype> oldRows;
            oldLines.reserve(snapshot.size());
            oldRows.reserve(snapshot.size());
            for (qsizetype n = 0; n < snapshot.size(); ++n) {
                const ClipEntry& clip = snapshot[n];
                if (!clip.captionType)
                    continue;
                oldLines.append({ clip.text, clip.startTime, clip.endTime });
                oldRows.append(n);
            }
            QList<qsizetype> rows = ClipRebuild::match(oldLines, newLines);
            stopIfEnding();
            for (qsizetype& row : rows)
                row = row >= 0 ? oldRows[row] : -1;
            outcome.rebuilt = ClipRebuild::rebuilt(snapshot, newLines, rows, id, type, started, &outcome.folds);
            return outcome;
        } catch (const std::exception& e) {
            return { std::nullopt, {}, userFacingMessage(e), {} };
        } catch (...) {
            return { std::nullopt, {}, LumaroError(LumaroError::Kind::failedToProcessClips).description(), {} };
        }
    }));
}

void ProjectStore::finishCaptionProcessing(
    const QUuid& id, quint64 run, const QString& captionPath, CaptionFileType type, ParseOutcome outcome)
{
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    // Only the newest run of a project applies its result, success or failure.
    const auto newest = m_processingRuns.constFind(id);
    if (newest == m_processingRuns.cend() || newest->serial != run)
        return;
    const QSet<QUuid> changedMeanwhile = newest->changedClips;
    const QSet<QUuid> splitMeanwhile = newest->splitClips;
    m_processingRuns.remove(id);
    // Whichever way this run ends, what it kept for itself goes (an import under way keeps it).
    const auto forget = qScopeGuard([&] { forgetClipsBeforeRunIfIdle(id); });
    ClipProject& p = m_projects[i];

    if (!outcome.rebuilt) {
        // The clips and the learner's work on them stay for the next caption file that reads.
        p.processStatus = ProcessStatus::failed;
        p.processError = outcome.failure;
        forgetClipsBeforeRunIfIdle(id);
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
            p.processStatus = ProcessStatus::notReady;
            p.processError.reset();
            p.updatedAt = now();
            publishProjects();
            persist();
        }
        return;
    }

    // The worker rebuilt the clips as they were; what the learner did since goes onto them.
    ClipRebuild::ChangesMeanwhile changes = ClipRebuild::applyChangesMeanwhile(
        *outcome.rebuilt, p.clips, changedMeanwhile, splitMeanwhile, outcome.folds);
    if (!changes.isEmpty()) {
        // Clips to take out or put in move the whole list: that is done on a worker too, and what
        // the learner does meanwhile goes onto its result in turn.
        m_processingRuns.insert(id, { run, {}, {} });
        auto* watcher = new QFutureWatcher<ParseOutcome>(this);
        connect(watcher, &QFutureWatcher<ParseOutcome>::finished, this, [this, watcher, id, run, captionPath, type] {
            watcher->deleteLater();
            QFuture<ParseOutcome> future = watcher->future();
            finishCaptionProcessing(id, run, captionPath, type, future.takeResult());
        });
        watcher->setFuture(
            QtConcurrent::run([rebuilt = std::move(*outcome.rebuilt), changes = std::move(changes),
                                  hash = outcome.captionHash, folds = std::move(outcome.folds), id]() mutable {
                return ParseOutcome { ClipRebuild::withChangesMeanwhile(rebuilt, std::move(changes), id), hash, {},
                    std::move(folds) };
            }));
        return;
    }
    p.clips = std::move(*outcome.rebuilt);
    p.clipsCaptionHash = outcome.captionHash;
    p.processStatus = ProcessStatus::completed;
    p.processError.reset();
    // In the same record as the clips that now hold those changes.
    forgetClipsBeforeRunIfIdle(id);
    p.updatedAt = now();
    publishProjects();
    // The project is on disk as being processed, with both of its files: should this list not reach
    // the disk, the next start processes it again and comes to these clips.
    m_savingProcessingOutcome = true;
    persist();
    m_savingProcessingOutcome = false;
}

void ProjectStore::checkClipsMatchCaptions()
{
    struct Check {
        QUuid id;
        QString captionPath;
        QString hash;
    };
    QList<Check> checks;
    for (const ClipProject& p : std::as_const(m_projects))
        if (p.processStatus == ProcessStatus::completed && p.clipsCaptionHash && p.captionFilePath && p.captionFileType
            && !m_processingRuns.contains(p.id))
            checks.append({ p.id, *p.captionFilePath, *p.clipsCaptionHash });
    if (checks.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<QList<QUuid>>(this);
    connect(watcher, &QFutureWatcher<QList<QUuid>>::finished, this, [this, watcher, checks] {
        watcher->deleteLater();
        for (const QUuid& id : watcher->result()) {
            const qsizetype i = indexOfProject(id);
            if (i < 0 || m_processingRuns.contains(id) || m_projects[i].processStatus != ProcessStatus::completed)
                continue;
            const auto check = std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return c.id == id; });
            if (m_projects[i].captionFilePath != check->captionPath || m_projects[i].clipsCaptionHash != check->hash)
                continue;
            // Killed between a caption save and the clips cut from it: cut them again, keeping the work.
            updateReadinessAndStartIfPossible(id);
        }
    });
    watcher->setFuture(QtConcurrent::run([checks, ending = m_ending]() {
        QList<QUuid> changed;
        for (const Check& c : checks) {
            // The store's end does not wait for the rest.
            if (ending->load())
                break;
            try {
                if (captionFileHash(CaptionParser::readFile(c.captionPath)) != c.hash)
                    changed.append(c.id);
            } catch (...) {
                changed.append(c.id); // processing reports what is wrong with the file
            }
        }
        return changed;
    }));
}

// --- Backups ------------------------------------------------------------------------------

void ProjectStore::exportBackup(const QString& destination)
{
    // The archive holds every change: the journal is folded into projects.json first.
    compactProjects();
    m_storage.exportBackup(destination);
}

void ProjectStore::importBackup(const QString& source)
{
    endMediaImports();
    endCaptionImports();
    // The library being replaced is whole should the import fail; a failed fold keeps the
    // journal, which is applied to the library it belongs to and to no other.
    try {
        compactProjects();
    } catch (const std::exception&) {
    }
    m_storage.importBackup(source);
    m_processingRuns.clear();
    m_clipsBeforeRun.clear();
    // The files waiting to go belonged to the library that was replaced.
    m_pendingRemovals.clear();
    m_pendingFolderRemovals.clear();
    loadProjects();
    // The imported usage history replaces the one in memory.
    loadUsageRecords();
}

void ProjectStore::clearAllData()
{
    endMediaImports();
    endCaptionImports();
    try {
        compactProjects();
    } catch (const std::exception&) {
    }
    m_storage.clearAllData();
    m_processingRuns.clear();
    m_clipsBeforeRun.clear();
    m_projectsFileUnreadable = false;
    m_projectsFileTooLarge = false;
    m_usageFileUnreadable = false;
    m_pendingRemovals.clear();
    m_pendingFolderRemovals.clear();
    m_projects.clear();
    m_usageRecords.clear();
    publishProjects();
    publishUsageRecords();
    setLastError(std::nullopt);
}

} // namespace lumaro
