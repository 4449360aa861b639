#pragma once

#include "ai/AITextToSpeechProvider.h"
#include "ai/AIWordClipProvider.h"
#include "captions/CaptionDraftSegment.h"
#include "captions/CaptionParser.h"
#include "model/AIProviderConfig.h"
#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "store/ClipRebuild.h"
#include "store/ImportedFileService.h"
#include "store/LostChanges.h"
#include "store/ProjectStorage.h"
#include "store/StoreFileFailure.h"

#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class AIHttpSession;
class AIProviderSettingsStore;
class Clock;
struct AIProviderConfig;
struct ParsedCaption;

// The one model object of the application: every project with its clips, the usage records of
// the analysis requests, and the last failure to show. Lives on the GUI thread; every change is
// published by a signal and saved at once, atomically.
class ProjectStore : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Not owned; none: the store builds the standard one (which loads its providers at once).
        AIProviderSettingsStore* aiProviderSettings = nullptr;
        // Empty: the application's factories.
        AIWordClipProviderFactory aiProviderFactory;
        AITextToSpeechProviderFactory aiSpeechProviderFactory;
        // None: the shared session.
        AIHttpSession* httpSession = nullptr;
        // None: the wall clock.
        const Clock* clock = nullptr;
        // Reads and parses a caption file on a worker thread; empty: CaptionParser::parseFile.
        std::function<QList<ParsedCaption>(const QString& path, CaptionFileType type)> captionReader;
        // Whether a media file can be played, asked on the copy's worker thread before it is copied
        // in; it returns soon after `cancel` is set (a quit, a newer import). Empty: every file with
        // a media extension is taken.
        std::function<bool(const QString& path, const std::atomic<bool>& cancel)> mediaProbe;
    };

    // Loads projects.json (with the repair of file references) and usage.json at once; caption
    // processing for the projects the repair made ready, or that a stopped run left waiting,
    // starts after the constructor returns. Pending saves are flushed when the application is
    // about to quit.
    explicit ProjectStore(ProjectStorage storage, Services services, QObject* parent = nullptr);
    explicit ProjectStore(ProjectStorage storage = ProjectStorage(), QObject* parent = nullptr);
    ~ProjectStore() override;

    // The end comes on a termination signal and must be quick whatever the library's size: the
    // processing under way is cancelled, and the journal is left for the next start to apply
    // rather than folded at the end (the owed writes are still made).
    void endPromptly();
    // For that end, once the application is done with the store: cancels the imports under way, and
    // true when all the disk is still owed is the outcome of processing runs (the lists under way
    // hold nothing else that is not on disk already). Each such project is on disk as being
    // processed, with both of its files, and the next start processes it again: the store may then
    // be left to the process's end rather than destroyed, which would wait for those writes. False
    // (and the store is ended as usual) otherwise.
    bool endLeavingOnlyProcessingOwed();

    // Published state.
    const QList<ClipProject>& projects() const { return m_projects; }
    const QList<UsageTaskRecord>& usageRecords() const { return m_usageRecords; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The failure with a record file that lastError shows; none when it shows anything else.
    const std::optional<StoreFileFailure>& lastFileFailure() const { return m_lastFileFailure; }
    // lastError is a failed save of a record file (not a load, not a picker's message).
    bool lastErrorIsSaveFailure() const { return m_lastFileFailure && m_lastFileFailure->isSave(); }
    // What lastError shows when the start could not take every change the journal held; none when it
    // shows anything else.
    const std::optional<LostChanges>& lostChanges() const { return m_lostChanges; }
    // Screens put a file picker's failure here too.
    void setLastError(const std::optional<QString>& message);
    // lastError becomes the failure's message.
    void setLastError(const StoreFileFailure& failure);
    void setLastError(const LostChanges& lost);

    // Saves of projects.json run on the storage's writer thread; this returns once all are on disk
    // (and the files they stopped naming are gone).
    void waitForPendingSaves();
    // Waits for the newest save of projects.json: its failure, none when the list is on disk.
    // (lastError may hold an older or unrelated message; this is the outcome of the latest change.)
    std::optional<StoreFileFailure> waitForNewestProjectsSave();
    // The number of the newest project list handed to the writer. projectsSaveLanded tells each
    // write's outcome with the number it wrote, which holds every earlier change too.
    quint64 projectsSaveGeneration() const { return m_savedGeneration; }

    AIProviderSettingsStore& aiProviderSettings() const { return *m_aiProviderSettings; }
    const ProjectStorage& storage() const { return m_storage; }

    std::optional<ClipProject> project(const QUuid& id) const;

    // Projects and their files.
    QUuid createProject(const std::optional<QString>& name = std::nullopt);
    void deleteProject(const QUuid& id);
    void updateProjectName(const QUuid& id, const QString& name);
    void updateProjectTags(const QUuid& id, const QStringList& tags);
    void updateProjectSettings(const QUuid& id, const ProjectSettings& settings);
    void setProjectPhoto(const QString& sourcePath, const QUuid& id);
    void removeProjectPhoto(const QUuid& id);
    // Copies on a worker thread: the project shows as processing meanwhile, and the result arrives
    // on the GUI thread. A newer import, a removal or a deletion of the project ends the copy.
    void importMedia(const QString& sourcePath, const QUuid& id);
    bool isImportingMedia(const QUuid& id) const;
    // Waits for the media copies under way and applies their results.
    void waitForImports();
    void removeMedia(const QUuid& id);
    // Reads, checks and copies on a worker thread (a file that is no caption, or too large, changes
    // nothing); the result arrives on the GUI thread. A newer import, a removal, a caption-editor
    // save or a deletion of the project ends the copy. waitForImports waits for it too.
    void importCaption(const QString& sourcePath, const QUuid& id);
    bool isImportingCaption(const QUuid& id) const { return m_captionImports.contains(id); }
    // Throws LumaroError(failedToCopyImportedFile) for a project that is gone, FileError when the
    // file can't be written. `fromClips`: what the learner did in the editor's draft, by clip id; the
    // clips take it on with the new text (ClipRebuild::savedDraft). Returns the clip each line of
    // `fromClips` is now (none without it).
    QList<QUuid> replaceCaptionContent(const QString& content, CaptionFileType type, const QUuid& id,
        const std::optional<ClipDraftLines>& fromClips = std::nullopt);
    void removeCaption(const QUuid& id);
    // The caption editor's save, as replaceCaptionContent of the LRC text of `segments` (lines in
    // `freelyTimed` may overlap), with the heavy part off the GUI thread: the text is made, written
    // and read back on a worker; once it is on disk the project takes the file and the clips take the
    // draft on the GUI thread, and `done` is called there with the outcome. Throws
    // LumaroError(failedToCopyImportedFile) at once for a project that is gone. A later save, an import
    // or removal of the project's captions and a deletion of the project made while a save is under way
    // wait their turn on the event loop (afterEditorSave); waitForPendingSaves, the other waits and the
    // store's end wait for it.
    struct EditorSaveOutcome {
        // The save failed and nothing changed (the failure thrown).
        std::exception_ptr error;
        // The clip each line of `fromClips` is now (none without it).
        QList<QUuid> lineClips;
        // A failure the store raised while handing the list over (lastError).
        std::optional<QString> raised;
        // The number of the list that holds the save; none when nothing was handed over.
        std::optional<quint64> generation;
    };
    void saveEditorDraft(const QUuid& id, const QList<CaptionDraftSegment>& segments, const QSet<QUuid>& freelyTimed,
        const std::optional<ClipDraftLines>& fromClips, std::function<void(const EditorSaveOutcome&)> done);
    bool isSavingEditorDraft(const QUuid& id) const { return m_editorSaves.contains(id); }
    bool isSavingEditorDrafts() const { return !m_editorSaves.isEmpty(); }
    // Runs `then` at once when no editor save of the project is under way, else on the event loop once it
    // has landed (after its `done`), in the order they were asked for; one that starts another save of the
    // project has the rest follow that one. Dropped at an end by a signal.
    void afterEditorSave(const QUuid& id, std::function<void()> then);
    // The same, once no editor save of any project is under way.
    void afterEditorSaves(std::function<void()> then);
    // Waits for the project's editor saves under way and those that follow them, and applies them (their
    // `done` is called). Only the store's own waits do so (waitForPendingSaves and the like, backups,
    // replaceCaptionContent, its end); nothing a screen does.
    void finishEditorSave(const QUuid& id);
    // How often the GUI thread waited for an editor save to land rather than let it land on the event loop.
    quint64 editorSaveWaits() const { return m_editorSaveWaits; }

    // Clips.
    std::optional<QUuid> addManualClip(const QUuid& projectID, double startTime, double endTime, const QString& text,
        const QString& translation, const QString& note, ClipStatus status);
    void updateClip(const QUuid& clipID, const QUuid& projectID, double startTime, double endTime, const QString& text,
        const QString& translation, const QString& note, ClipStatus status);
    void markClip(const QUuid& clipID, const QUuid& projectID, ClipStatus status);
    // Counts one completed pass of a clip; saves the project list.
    void recordLumaro(const QUuid& clipID, const QUuid& projectID);
    void deleteClip(const QUuid& clipID, const QUuid& projectID);
    void mergeClipWithNext(const QUuid& clipID, const QUuid& projectID);
    void splitClip(const QUuid& clipID, const QUuid& projectID);

    // Vocabulary analysis. The generating operations throw to the screen that started them.
    QCoro::Task<std::optional<ClipLearningAnalysis>> generateAnalysis(const QUuid& clipID, const QUuid& projectID,
        std::optional<QUuid> providerID, LumaroLanguage explanationLanguage, bool allowsKeychainInteraction = true,
        CancellationToken cancellation = {});
    QCoro::Task<std::optional<ClipLearningAnalysis>> regenerateAnalysis(const QUuid& clipID, const QUuid& projectID,
        std::optional<QUuid> providerID, LumaroLanguage explanationLanguage, bool allowsKeychainInteraction = true,
        CancellationToken cancellation = {});
    std::optional<ClipLearningAnalysis> analysis(const QUuid& clipID, const QUuid& projectID) const;
    std::optional<ClipLearningAnalysis> analysis(const QUuid& clipID, const QUuid& projectID,
        const AIProviderConfig& provider, LumaroLanguage explanationLanguage) const;
    void saveAnalysis(const ClipLearningAnalysis& analysis, const QUuid& clipID, const QUuid& projectID);
    bool cancelProgressingUsageRecord(const QUuid& recordID);
    bool cancelProgressingUsageRecord(const QUuid& projectID, const QUuid& clipID);

    // Speech audio: the path of a cached or freshly synthesised file.
    QCoro::Task<QString> generateSpeechAudio(QString text, std::optional<QUuid> providerID,
        std::optional<TextToSpeechLanguage> language, bool regenerate, bool allowsKeychainInteraction = true,
        CancellationToken cancellation = {});
    QString speechCacheKey(
        const QString& text, const AIProviderConfig& provider, std::optional<TextToSpeechLanguage> language) const;

    // Backups; they throw, and no screen calls them.
    void exportBackup(const QString& destination);
    void importBackup(const QString& source);
    void clearAllData();

    // "Untitled Project", else "Untitled Project 2", 3, …
    QString nextDefaultProjectName() const;
    static QStringList normalizedProjectTags(const QStringList& tags);
    // The message of a LumaroError, the description of a file error (what failed and why);
    // "Couldn’t process clips." for any other failure.
    static QString userFacingMessage(const std::exception& error);

Q_SIGNALS:
    void projectsChanged();
    void usageRecordsChanged();
    void lastErrorChanged();
    // An import that changed nothing failed (the project keeps its file); the message is in lastError.
    void importFailed(const QUuid& projectID, const QString& message);
    void projectsSaveLanded(quint64 generation, const std::optional<StoreFileFailure>& failure);

private:
    struct ParseOutcome;

    QDateTime now() const;
    QDateTime wholeSecondNow() const;
    qsizetype indexOfProject(const QUuid& id) const;
    // Applies the change to the project, stamps its updatedAt and saves; false when no project has the id.
    // `studiedClip`: the change is that clip's study state alone (a pass, a mark), saved as such.
    bool mutateProject(const QUuid& id, const std::function<void(ClipProject&)>& mutation,
        const std::optional<QUuid>& studiedClip = std::nullopt);
    // These clips of the project changed (or came, or went) while its captions are processed.
    void noteClipsChanged(const QUuid& projectID, std::initializer_list<QUuid> clipIDs);
    // A clip deleted (no pieces) or split into `pieces` while captions are taken in: `before` is the
    // clip as it was. A caption clip split stands as the learner left it.
    void noteClipReshaped(const QUuid& projectID, const ClipEntry& before, std::initializer_list<QUuid> pieces);
    // What the project kept for the next run goes, from memory and from its record.
    void dropClipsBeforeRun(const QUuid& id);
    // The project's record holds what it keeps for the next run.
    void recordClipsBeforeRun(const QUuid& id);
    // At the start: a run that goes on takes what its record kept; other records drop it.
    void resumeClipsBeforeRun(const QList<QUuid>& ready);
    // Once no import or run of the project is under way, what it kept for the next run goes.
    void forgetClipsBeforeRunIfIdle(const QUuid& id);
    void publishProjects();
    void publishUsageRecords();
    // `studied`: (project, clip) when the only change since the last save is that clip's study state.
    void persist(const std::optional<std::pair<QUuid, QUuid>>& studied = std::nullopt);
    // Folds the journal of small changes into projects.json (at quit, before backups); throws FileError.
    // `foldJournal` false: only a list whose write failed is written.
    void compactProjects(bool foldJournal = true);
    // The processing under way stops, and the owed writes are made (at quit and destruction).
    void end();
    void persistUsageRecords();
    // An unreadable record file is moved aside before the first save that would replace it.
    bool setAsideUnreadable(const QString& path, bool& pending);

    void loadProjects(bool atStart = false);
    void loadUsageRecords();
    // A project left processing or ready by a run that stopped goes on, or becomes not ready.
    void resumeInterruptedProcessing(QList<QUuid>& ready);
    // Deletes a project's file unless another record refers to the same file, once the record that
    // stops naming it is on disk (the change is saved next). Its intent is in the journal first:
    // throws FileError when it can't be (nothing is changed then).
    void removeOwnFileOnceSaved(const std::optional<QString>& path, const QUuid& id);
    void keepFile(const QString& path);
    // Deletes the files and folders waiting for a save up to `generation`, unless a record names
    // them again.
    void removeFilesSavedAway(quint64 generation);
    bool isReferencedByRecord(const QString& path) const;
    bool isProjectFolderInUse(const QUuid& id) const;
    void projectsSaveFinished(
        quint64 errorSerialAtSave, quint64 generation, const std::optional<StoreFileFailure>& failure);
    QList<QUuid> reconcileStoredFileReferences();
    void failProject(const QUuid& id, const QString& message);
    // A failed import: a project that already has a file of that kind keeps it and stays as it was.
    void failImport(const QUuid& id, std::optional<QString> ClipProject::*path, const QString& message);
    // At the start: the files the journal says were being written or dropped when the last run ended
    // go unless a record names them.
    void settleFilesInTransit(const QList<ProjectStorage::FileIntent>& intents);
    // A start that stopped at a damaged record may keep a project whose caption file is gone: it
    // names the newest caption file whose write the journal took and no drop followed, which is
    // still there, and its clips are cut again from it.
    void nameCaptionsSavedInTransit(const QList<ProjectStorage::FileIntent>& intents);
    // Deletes what no record names in a project's file folders: copies an interrupted import left,
    // and files a replacement stopped naming when the program ended before deleting them.
    void removeUnreferencedFiles();
    // Rebuilds, off the GUI thread's way, the clips of projects whose caption file changed since.
    void checkClipsMatchCaptions();
    void updateReadinessAndStartIfPossible(const QUuid& id);
    // Points the project at the copy (the file `path` named before goes once that is saved);
    // processing starts once both files are there.
    void referToImportedFile(const QUuid& id, std::optional<QString> ClipProject::*path, const ImportedFileRecord& copy,
        const std::function<void(ClipProject&, const ImportedFileRecord&)>& refer);
    // Removes the file `path` names and lets `drop` clear the project's reference to it.
    void removeProjectFile(const QUuid& id, std::optional<QString> ClipProject::*path, void (*drop)(ClipProject&));
    QString authoredCaptionFileURL(const QUuid& projectID, CaptionFileType type) const;
    std::optional<ClipEntry> clipEntry(const QUuid& clipID, const QUuid& projectID) const;

    // Editor saves under way, by project: the file is being written on a worker.
    struct EditorWrite;
    struct EditorSave {
        quint64 serial = 0;
        QString target;
        std::optional<ClipDraftLines> fromClips;
        QFutureWatcher<EditorWrite>* watcher = nullptr;
        std::function<void(const EditorSaveOutcome&)> done;
        // What waits for this save to land (afterEditorSave).
        QList<std::function<void()>> then;
    };
    // The checks before a caption file of the editor is written, and the file it is written to;
    // throws as replaceCaptionContent.
    QString editorCaptionTarget(const QUuid& id, CaptionFileType type);
    // Writes an editor's caption file where a record will name it (its intent first, so a start after a
    // kill removes it unless the record came) and, with `readBack`, reads its lines back; any thread.
    static QList<ParsedCaption> writeEditorCaption(const ProjectStorage& storage, const QString& target,
        const QUuid& id, const QString& content, CaptionFileType type, bool readBack);
    // The clips a save made of the draft on a worker, from the project's clips `from`.
    struct DraftClips {
        ClipList from;
        ClipList clips;
        QList<QUuid> lineClips;
    };
    // The rest of replaceCaptionContent once `target` is on disk (`lines`: its lines read back). `made`:
    // the clips already made of the draft, taken when the project's clips are still those they came from.
    QList<QUuid> takeWrittenCaption(const QUuid& id, const QString& target, CaptionFileType type,
        const QList<ParsedCaption>& lines, const std::optional<ClipDraftLines>& fromClips,
        const std::optional<DraftClips>& made = std::nullopt);
    void finishEditorSaves();
    void applyEditorSave(const QUuid& id, quint64 serial);
    // Runs what waited for a save of the project that has landed; what a new save of it would change
    // waits for that one.
    void runAfterEditorSave(const QUuid& id, QList<std::function<void()>> waiting);

    // Caption imports: the file is read and checked before it is copied, off the GUI thread.
    struct CaptionCopyOutcome;
    void startCaptionImport(const QString& sourcePath, const QUuid& id, CaptionFileType type);
    void finishCaptionImport(const QUuid& id, quint64 serial, const CaptionCopyOutcome& outcome);
    // Ends a check or copy under way; what it made is removed.
    void cancelCaptionImport(const QUuid& id);
    void endCaptionImports();
    void waitForCaptionImports();

    // The standard settings store, factories and session for those not handed in.
    void makeDefaultAIServicesIfNeeded();
    struct MediaCopyOutcome;
    void finishMediaImport(const QUuid& id, quint64 serial, const MediaCopyOutcome& outcome);
    // Ends a copy under way; what it made is removed.
    void cancelMediaImport(const QUuid& id);
    void endMediaImports();
    struct MediaImport;
    // A project shown as processing only for its media copy gets back the state it had before;
    // false when nothing changed.
    bool restoreStateBeforeImport(ClipProject& p, const MediaImport& import) const;
    struct CaptionImport;
    bool restoreStateBeforeImport(ClipProject& p, const CaptionImport& import) const;
    // The list as it is saved: a project whose media or captions are being taken in keeps its state
    // from before.
    QList<ClipProject> projectsToSave() const;
    // A change of a project's files makes every earlier processing run of it stale. `keepClipsBefore`:
    // the change is the import whose run comes next.
    void invalidateProcessing(const QUuid& id, bool keepClipsBefore = false);
    void startCaptionProcessing(const QUuid& id);
    void processCaptions(const QUuid& id);
    void finishCaptionProcessing(
        const QUuid& id, quint64 run, const QString& captionPath, CaptionFileType type, ParseOutcome outcome);

    AIProviderConfig selectedAIProvider(std::optional<QUuid> providerID, AIProviderPurpose purpose) const;
    QCoro::Task<std::optional<ClipLearningAnalysis>> generateLearningAnalysis(QUuid clipID, QUuid projectID,
        std::optional<QUuid> providerID, LumaroLanguage explanationLanguage, bool replacesExisting,
        CancellationToken cancellation);
    void fileAnalysis(const ClipLearningAnalysis& analysis, const QUuid& clipID, const QUuid& projectID);
    bool isUsageRecordProgressing(const QUuid& id) const;
    void finishUsageRecord(
        const QUuid& id, const ClipLearningAnalysis& analysis, const std::optional<AITokenUsage>& tokenUsage);
    bool cancelUsageRecord(const QUuid& id);
    void cancelStaleProgressingUsageRecords();

    QList<ClipProject> m_projects;
    QList<UsageTaskRecord> m_usageRecords;
    std::optional<QString> m_lastError;
    std::optional<StoreFileFailure> m_lastFileFailure;
    std::optional<LostChanges> m_lostChanges;

    ProjectStorage m_storage;
    ImportedFileService m_fileService;
    std::shared_ptr<AIProviderSettingsStore> m_ownedSettings;
    AIProviderSettingsStore* m_aiProviderSettings = nullptr;
    AIWordClipProviderFactory m_aiProviderFactory;
    AITextToSpeechProviderFactory m_aiSpeechProviderFactory;
    AIHttpSession* m_httpSession = nullptr;
    const Clock* m_clock = nullptr;

    // The newest processing run of each project; only it may apply its result. The clips the
    // learner changed, added or deleted meanwhile go onto that result by id.
    struct ProcessingRun {
        quint64 serial = 0;
        QSet<QUuid> changedClips;
        // Caption clips split meanwhile (both pieces): they stand as the learner left them.
        QSet<QUuid> splitClips;
    };
    QHash<QUuid, ProcessingRun> m_processingRuns;
    // From the start of an import that ends in a run: the caption clips the learner deleted or split
    // since, as they were. The run finds their lines on them, so a deleted line stays deleted and a
    // split stays split, whichever step of the import or run the change came in.
    struct ClipsBeforeRun {
        QHash<QUuid, ClipEntry> clips;
        QSet<QUuid> pieces; // the clips splits made or cut short
    };
    QHash<QUuid, ClipsBeforeRun> m_clipsBeforeRun;
    quint64 m_nextRun = 0;
    // Set when the store ends: processing and checks on worker threads stop soon after.
    std::shared_ptr<std::atomic<bool>> m_ending = std::make_shared<std::atomic<bool>>(false);
    bool m_foldsJournalAtEnd = true;
    bool m_projectsFileUnreadable = false;
    // Over the size limit: kept as it is, and nothing is saved over it.
    bool m_projectsFileTooLarge = false;
    // Numbers the lists handed to the writer; files wait for the save that stops naming them
    // (ProjectStoreDeletions.h).
    struct PendingRemoval;
    QList<PendingRemoval> m_pendingRemovals;
    // A deleted project's folder goes once the list without it is on disk.
    struct PendingFolderRemoval;
    QList<PendingFolderRemoval> m_pendingFolderRemovals;
    quint64 m_savedGeneration = 0;
    // The newest list on disk (reported by the writer's thread), and the newest list handed over that
    // holds more than what processing runs made.
    std::atomic<quint64> m_landedGeneration = 0;
    quint64 m_newestOwnChangeGeneration = 0;
    // The list being handed over only adds a processing run's outcome.
    bool m_savingProcessingOutcome = false;
    bool m_endingPromptly = false;
    // Copies under way (ProjectStoreMediaImport.h).
    QHash<QUuid, MediaImport> m_mediaImports;
    // Copies ended before they finished, with their project.
    QHash<QFutureWatcher<MediaCopyOutcome>*, QUuid> m_endingImports;
    quint64 m_nextImport = 0;
    struct CaptionImport {
        quint64 serial = 0;
        CaptionFileType type = CaptionFileType::srt;
        // Shown processing while the file is checked and copied; saved, and put back if it fails,
        // as it was.
        ProcessStatus statusBefore = ProcessStatus::notReady;
        std::optional<QString> errorBefore;
        std::shared_ptr<std::atomic<bool>> cancel;
        QFutureWatcher<CaptionCopyOutcome>* watcher = nullptr;
    };
    QHash<QUuid, CaptionImport> m_captionImports;
    // Caption copies ended before they finished, with their project.
    QHash<QFutureWatcher<CaptionCopyOutcome>*, QUuid> m_endingCaptionImports;
    quint64 m_nextCaptionImport = 0;
    QHash<QUuid, EditorSave> m_editorSaves;
    quint64 m_nextEditorSave = 0;
    quint64 m_editorSaveWaits = 0;
    bool m_usageFileUnreadable = false;
    std::function<QList<ParsedCaption>(const QString&, CaptionFileType)> m_captionReader;
    std::function<bool(const QString&, const std::atomic<bool>&)> m_mediaProbe;
    // Counts every change of lastError, so that a save's late report never hides a newer
    // message, and a later successful save clears only the failure message it stands for.
    quint64 m_errorSerial = 0;
    quint64 m_projectsSaveFailureSerial = 0;
    quint64 m_usageSaveFailureSerial = 0;
};

} // namespace lumaro
