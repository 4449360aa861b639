#pragma once

#include "store/StoreFileFailure.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

struct ClipProject;
namespace projectsjournal {
struct Base;
struct FileIntent;
}

// Writes projects.json on its own thread, so that a save never holds up the interface: the GUI
// thread hands over the list (a cheap shared copy) and goes on. Each write is whole and atomic; a
// list handed over while another waits replaces it, so a burst of changes costs one write. Each
// project's encoded text is kept until it changes, so a small change re-encodes one project.
// A change of one clip's study state (a pass, a mark) is appended to the change journal beside the
// file instead (ProjectsJournal.h), synced like a save. So is, once the file is large (8 MiB), any
// other change of at most an eighth of the library's clips whose record is at most an eighth of the
// file, whatever the changed project's share of the library: a project is recorded whole, or as
// the runs of clips it kept and the clips it changed. A record is written only when the start,
// reading it after the list on disk, takes it and gives exactly the list handed over; any other
// change is a whole write. The journal is folded into the file once it outgrows an eighth of the
// file (at least 1 MiB), and whenever compact() is asked.
class ProjectsFileWriter {
public:
    using ToStored = std::function<ClipProject(const ClipProject&)>;
    // A project as the start reads it from its stored form (none: as it is).
    using ToRuntime = std::function<ClipProject(ClipProject)>;
    // Called on the writer's thread once the list (or a newer one that replaced it) is written:
    // none on success, else the failure.
    using CompletionHandler = std::function<void(const std::optional<StoreFileFailure>& failure)>;

    ProjectsFileWriter(QString path, QString journalPath, ToStored toStored, ToRuntime toRuntime = {});
    // Finishes what was handed over, then stops.
    ~ProjectsFileWriter();
    ProjectsFileWriter(const ProjectsFileWriter&) = delete;
    ProjectsFileWriter& operator=(const ProjectsFileWriter&) = delete;

    // Queues the list (in runtime form). The outcome is reported on the writer's thread; the
    // handler of a list replaced before its write is dropped.
    void submit(const QList<ClipProject>& projects, CompletionHandler onDone);
    // The same for a list that differs from the one handed over before only in the study state of
    // one clip (status, pass count, dates) and its project's dates: only that change is written.
    void submitClipStudy(
        const QList<ClipProject>& projects, const QUuid& projectID, const QUuid& clipID, CompletionHandler onDone);
    // Folds the journal: writes the list whole when the journal holds changes, or when the last
    // list handed over could not be written, whole or as a journal line (otherwise nothing is
    // written). The failure
    // when it fails; the journal then stays as it was. `foldJournal` false: only a list that could
    // not be written is written, and the journal stays for the next start to apply.
    std::optional<StoreFileFailure> compact(const QList<ClipProject>& projects, bool foldJournal = true);
    // What a load found on disk: projects.json's size (-1: none), its base when known and, when a
    // journal was read, the length of its valid part (-1: none, or it belongs to another file) and
    // the records applied, and the list the file and journal hold (in runtime form); waits for idle.
    void adoptLoaded(qint64 fileSize, const projectsjournal::Base* fileBase, qint64 journalValidBytes,
        int journalRecords, const QList<ClipProject>& loaded = {});
    // Writes the list now, after anything queued; the failure when it fails.
    std::optional<StoreFileFailure> write(const QList<ClipProject>& projects);
    // Returns once nothing is queued or being written.
    void waitForIdle();
    // Returns once the newest list handed over is written: its failure, none when it is on disk.
    std::optional<StoreFileFailure> waitForNewest();
    // Forgets the encoded texts and what is known of the file and journal on disk (they were
    // replaced by other means); waits for idle first. The next change is written whole; a list
    // whose write failed stays owed (compact() writes it).
    void resetCache();
    // The newest list handed over is not on disk (its write failed); waits for idle.
    bool owesWholeList();
    // From any thread, for an end that leaves the journal to the next start: a fold under way stops
    // (its temporary removed, projects.json and the journal as they were) and none starts from then
    // on; changes are still written, as records or whole.
    void abandonFolds();
    // Called on the writer's thread before each write; tests hold the writer there.
    void setBeforeWrite(std::function<void()> hook);

    // Before the store writes a file a record will name, or drops one a record stops naming: the
    // intent (`intent` in stored form, `path` the absolute path) is on disk, synced, when this
    // returns; it throws FileError when it can't be. Any thread; it never waits for a save. Each
    // journal written from then on carries it, until a list that names the file is written (for a
    // file written) or its fate is settled.
    void recordFileIntent(const QString& path, const projectsjournal::FileIntent& intent);
    // The file is gone, or named again by a record on disk: its intent is no longer carried.
    void settleFileIntent(const QString& path);
    // The paths whose intents are carried now (for tests).
    QStringList carriedFileIntents();

    // The least journal size that is folded (default 1 MiB); for tests and measurements.
    static void setMinimumFoldBytes(qint64 bytes);
    // The least size of projects.json beside which changed projects go into the journal (default
    // 8 MiB: a smaller file is written whole in a few tens of milliseconds); for tests.
    static void setLeastJournalledFileBytes(qint64 bytes);
    static qint64 leastJournalledFileBytes();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace lumaro
