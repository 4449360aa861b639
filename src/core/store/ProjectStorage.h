#pragma once

#include "store/StoreFileFailure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

struct ClipProject;
struct UsageTaskRecord;
class ProjectsFileWriter;

// Sub-folders of a project's folder; the raw value is the folder name.
enum class ImportedFileCategory { media, captions, photos };
QString rawValue(ImportedFileCategory category);
std::optional<ImportedFileCategory> importedFileCategoryFromRaw(QStringView text);

// The storage folder: where it is, its layout, the two record files, and the path forms of the
// project records (relative to the root on disk, absolute in memory). Copies share one cache of
// encoded projects, so saving an unchanged project costs nothing.
class ProjectStorage {
public:
    // No root: the XDG data folder + "/Lumaro". Creates no folder.
    explicit ProjectStorage(const std::optional<QString>& rootDirectory = std::nullopt);
    ~ProjectStorage();
    ProjectStorage(const ProjectStorage&);
    ProjectStorage& operator=(const ProjectStorage&);

    static QString defaultRootDirectory();
    // Larger record files are not read: decoding stays within a few times the file's size.
    static constexpr qint64 maxProjectsFileBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr qint64 maxUsageFileBytes = qint64(128) * 1024 * 1024;
    static QString portableBackupFileExtension() { return QStringLiteral("lumarobackup"); }

    // The root as given, and standardised ("." and ".." and a trailing slash resolved).
    const QString& rootDirectory() const { return m_root; }
    const QString& rootPath() const { return m_rootPath; }

    QString projectDirectory(const QUuid& projectID) const; // root/Projects/<ID>
    QString directory(ImportedFileCategory category, const QUuid& projectID) const;
    QString projectsFileURL() const;
    // The change journal beside projects.json (store/ProjectsJournal.h).
    QString journalFileURL() const;
    QString usageRecordsFileURL() const;
    QString aiCacheDirectory() const;
    QString speechCacheFileURL(const QString& cacheKey, const QString& fileExtension) const;

    // Missing file: an empty list. Read and decoding failures are thrown unchanged; so is a file
    // that is not a regular file inside the root, or is over its size cap. The changes of the
    // journal that belongs to this projects.json are applied; any other journal is left alone.
    // `fileIntents`: the files the journal says were in transit (ProjectsJournal.h), whatever file
    // the journal belongs to, as absolute paths with their project; the next start settles them.
    struct FileIntent {
        bool written = true; // false: dropped
        QUuid projectID;
        QString path;
    };
    // `changesLost`: the journal held records the start could not take (set, never cleared).
    QList<ClipProject> loadProjects(QList<FileIntent>* fileIntents = nullptr, bool* changesLost = nullptr) const;
    QList<UsageTaskRecord> loadUsageRecords() const;
    // Whole file, atomically; failures thrown unchanged. Waits for the file to be written.
    void saveProjects(const QList<ClipProject>& projects) const;
    // The same on the writer's thread: returns at once; every outcome is reported to `onDone` on
    // that thread (none when the write succeeded, else the failure). A newer list handed over
    // before the write starts replaces the older one.
    void saveProjectsInBackgroundReporting(const QList<ClipProject>& projects,
        std::function<void(const std::optional<StoreFileFailure>& failure)> onDone) const;
    // The same for a list whose only change since the last one handed over is the study state of
    // one clip (status, pass count, dates) and its project's dates: that change alone goes to the
    // journal, synced, rather than the whole file.
    void saveClipStudyInBackgroundReporting(const QList<ClipProject>& projects, const QUuid& projectID,
        const QUuid& clipID, std::function<void(const std::optional<StoreFileFailure>& failure)> onDone) const;
    // Folds the journal into projects.json (writes `projects`, the list handed over last, whole)
    // when it holds changes; throws FileError when that fails, the journal then stays in use.
    // `foldJournal` false: only a list whose write failed is written; the journal stays.
    void compactProjects(const QList<ClipProject>& projects, bool foldJournal = true) const;
    // Before a file that a record will name is written (`written`), or one that a record stops naming
    // is dropped, its intent is written to the journal, synced, so that a start after a kill knows
    // it; throws FileError when it can't be. Any thread. A start removes such a file unless a record
    // names it.
    void recordFileIntent(bool written, const QString& path, const QUuid& projectID) const;
    // The file is gone, or a record names it again: its intent need not be carried further.
    void settleFileIntent(const QString& path) const;
    QStringList carriedFileIntents() const;
    // Called on the writer's thread before each write of projects.json (tests hold the writer there).
    void setBeforeProjectsWrite(std::function<void()> hook) const;
    // Returns once every list handed over is on disk.
    void waitForPendingSaves() const;
    // An end that leaves the journal for the next start: a fold under way stops, none starts.
    void abandonFolds() const;
    // The same, with the outcome of the newest list: its failure, none when it was written.
    std::optional<StoreFileFailure> waitForNewestProjectsSave() const;
    void saveUsageRecords(const QList<UsageTaskRecord>& records) const;

    // Removes what an interrupted run left inside the root: temporary files of the record files,
    // staging folders of an import into a linked root, and project folders that no record refers to
    // (`referencedFolders`: names under Projects, and those of imports under way). Links are removed,
    // never followed. Only for a projects.json that loaded (or that is not there).
    void removeLeftovers(const QSet<QString>& referencedFolders) const;
    // At start, whatever the record files hold: the temporary files of API keys saved as a run was
    // killed go, and the master key and every saved key that became readable by others are made
    // private again (LocalEncryptedCredentialStore::tidyFolder).
    void tidyCredentials() const;
    // Removes root/Projects/<ID> (a missing folder is no error); speech audio stays.
    void deleteProjectData(const QUuid& projectID) const;
    // Removes the whole root, except the running instance's lock and socket (isInstanceEntry).
    void clearAllData() const;

    // Names in the root that belong to the running program rather than to the library: its
    // lock file and socket. Never archived, restored or removed by a backup or a clear-all.
    static bool isInstanceEntry(const QString& name);

    // Backups: "zip" (any case) makes a zip archive, anything else a portable backup.
    void exportBackup(const QString& destination) const;
    // By extension: json (bare projects.json), lumarobackup, zip; otherwise portable, then zip.
    void importBackup(const QString& source) const;

    // Path forms.
    ClipProject runtimeProject(ClipProject project) const;
    ClipProject storedProject(ClipProject project) const;
    // The stored form for a standardised root path (usable on any thread).
    static ClipProject storedProjectUnder(ClipProject project, const QString& rootPath);
    static ClipProject runtimeProjectUnder(ClipProject project, const QString& rootPath);
    std::optional<QString> relativePath(const QString& absolutePath) const;
    // Throws LumaroError(failedToImportData) when the text is empty, absolute or leaves `folder`.
    static QString containedURL(const QString& relativePath, const QString& folder);

    // The exact bytes of projects.json for a list of projects in stored form.
    static QByteArray encodeStoredProjects(const QList<ClipProject>& storedProjects);
    static QList<ClipProject> decodeProjects(const QByteArray& bytes);
    // The same result, each project decoded (and passed through `convert`) on the thread pool.
    static QList<ClipProject> decodeProjectsInParallel(
        const QByteArray& bytes, const std::function<ClipProject(ClipProject)>& convert);
    static QByteArray encodeUsageRecords(const QList<UsageTaskRecord>& records);
    static QList<UsageTaskRecord> decodeUsageRecords(const QByteArray& bytes);

private:
    void writeProjects(const QList<ClipProject>& storedProjects, const QString& path) const;
    ClipProject restoredProject(ClipProject project) const;

    void exportPortableBackup(const QString& destination) const;
    void exportZipBackup(const QString& destination) const;
    void importProjectsJSON(const QString& source) const;
    void importPortableBackup(const QString& source) const;
    void importZipBackup(const QString& source) const;
    void replaceRoot(const QString& newRoot, const QString& previousRoot) const;
    void replaceRootContents(const QString& newRoot, const QString& previousRoot) const;
    // Where staging folders go: beside the root, or inside the target of a linked root.
    QString workingFolderParent() const;
    // Throws LumaroError(failedToImportData) unless the folder's projects.json and usage.json load.
    void checkImportCandidate(const QString& folder) const;
    // Folds a journal found on disk (one this storage's writer did not fold) before the folder is
    // archived, replaced or cleared; throws FileError when that fails.
    void foldJournalOnDisk() const;
    QString rootParent() const;
    QString rootName() const;

    QString m_root;
    QString m_rootPath;
    std::shared_ptr<ProjectsFileWriter> m_writer;
};

} // namespace lumaro
