#include "store/ProjectsFileWriter.h"

#include "captions/CaptionTimeText.h"
#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/ProjectsJournal.h"
#include "support/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumaro {

namespace {

struct CachedElement {
    ClipProject runtime;
    QByteArray element;
};

std::atomic<qint64> minimumFoldBytes = qint64(1) << 20;
std::atomic<qint64> leastJournalledFileBytesSetting = qint64(8) << 20;

struct StudyRef {
    QUuid project;
    QUuid clip;
    bool operator==(const StudyRef&) const = default;
};

size_t qHash(const StudyRef& ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.project, ref.clip);
}

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

struct ProjectsFileWriter::State {
    QString path;
    QString journalPath;
    ToStored toStored;
    ToRuntime toRuntime;
    // Used on the writer thread only (or while idle): each project's text until it changes, and
    // the file as its pieces: those texts and what joins them. The file is written piece by piece,
    // never joined: a second copy of a large library would double the memory a save needs.
    QHash<QUuid, std::shared_ptr<const CachedElement>> cache;
    QList<QByteArray> pieces;
    qint64 piecesSize = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QList<ClipProject>> pending;
    // The pending list's changes since the last one handed over go into the journal, unless
    // a list handed over whole is pending.
    bool pendingWhole = false;
    bool pendingFold = false;
    QList<StudyRef> pendingStudies;
    CompletionHandler pendingHandler;
    quint64 submitted = 0; // number of the newest list handed over
    quint64 finished = 0; // number of the newest list written (or replaced)
    std::optional<StoreFileFailure> lastFailure; // of the write numbered `finished`
    bool busy = false;
    bool stopping = false;
    std::function<void()> beforeWrite;
    std::thread thread;
    // An end that leaves the journal for the next start: a fold under way stops, and none starts.
    std::atomic<bool> abandonFolds = false;

    // What is on disk, used on the writer thread only (or while idle). The file's size (-1: no
    // file known) and hash (empty: not computed yet; from `pieces` while they hold the file).
    projectsjournal::Base base;
    bool piecesHoldBase = false;
    // The list the file and its journal hold, when known.
    std::optional<QList<ClipProject>> onDisk;
    // The journal is also written by any thread that records a file intent: its descriptor, valid
    // length and records, and the intents carried, are changed under this lock (taken after
    // `mutex`, never before it).
    std::mutex journalMutex;
    // The files in transit, by absolute path, with their records.
    QHash<QString, QByteArray> intents;
    // The journal: its length on disk that is valid for `base` (-1: none, a new one is made),
    // the open descriptor, and how many records it holds.
    qint64 journalValid = -1;
    int journalFd = -1;
    int journalRecords = 0;
    // What the disk is owed.
    enum class Owed {
        // The file and its journal hold the newest list: a pass or a mark goes into the journal,
        // and a journal that holds records is folded at quit.
        nothing,
        // The next change, written whole: nothing is known of the file on disk (none loaded, or it
        // was replaced by other means), so no journal line can go beside it; but no list is missing.
        nextChangeWhole,
        // The newest list handed over is not on disk (its whole write or its journal line
        // failed): it is written whole with the next change, and at quit.
        wholeList,
    };
    Owed owed = Owed::nextChangeWhole;

    void run();
    // `fold`: the list is the file and the journal together, nothing else.
    std::optional<StoreFileFailure> writeNow(const QList<ClipProject>& projects, bool fold = false);
    // The file on disk is still `base`.
    bool baseOnDisk();
    std::optional<StoreFileFailure> appendStudies(const QList<ClipProject>& projects, const QList<StudyRef>& studies);
    // A list handed over whole: its changed projects go into the journal when they are small
    // beside the file, else it is written whole.
    std::optional<StoreFileFailure> writeChanges(const QList<ClipProject>& projects);
    // The journal record of what `projects` changes of the list on disk: none when that is better
    // written whole, empty when nothing changed.
    std::optional<QByteArray> changeRecord(const QList<ClipProject>& projects);
    // The next start, reading `record` after the list on disk, takes it and gives `projects`.
    bool startTakes(const QByteArray& record, const QList<ClipProject>& projects) const;
    // Appends `count` records that bring the disk to `projects`; writes the list whole should that
    // fail, and folds a journal grown past its share.
    std::optional<StoreFileFailure> appendRecords(
        const QList<ClipProject>& projects, const QByteArray& batch, int count);
    void encode(const QList<ClipProject>& projects);
    void closeJournal();
    // `keepOwedList`: a list that is not on disk stays owed.
    void forgetDisk(bool keepOwedList);
    bool ensureBaseHash();
    void openJournal();
    // Throws FileError (and closes the journal) when it is not a regular file with one link.
    void checkJournalIsOurOwn();
    // Under journalMutex: the records of the intents carried.
    QByteArray intentRecords() const;
    // Under journalMutex, after projects.json was replaced: the intents of files the new list names
    // are spent; the journal becomes one of the rest alone, or goes.
    void replaceJournalAfterWrite(const QList<ClipProject>& projects);
    void waitIdle(std::unique_lock<std::mutex>& lock)
    {
        changed.wait(lock, [&] { return !busy && !pending && finished >= submitted; });
    }
};

void ProjectsFileWriter::State::closeJournal()
{
    if (journalFd >= 0)
        ::close(journalFd);
    journalFd = -1;
}

void ProjectsFileWriter::State::forgetDisk(bool keepOwedList)
{
    std::lock_guard journalLock(journalMutex);
    closeJournal();
    base = {};
    piecesHoldBase = false;
    onDisk.reset();
    journalValid = -1;
    journalRecords = 0;
    if (!keepOwedList || owed != Owed::wholeList)
        owed = Owed::nextChangeWhole;
}

bool ProjectsFileWriter::State::ensureBaseHash()
{
    if (base.size < 0)
        return false;
    if (!base.sha256.isEmpty())
        return true;
    if (piecesHoldBase && piecesSize == base.size) {
        base = projectsjournal::baseOf(pieces);
        return true;
    }
    // The file as loaded: nothing but this writer has replaced it since.
    try {
        const auto file = readRecordFile(path, QString(), std::numeric_limits<qint64>::max());
        if (!file || file->bytes.size() != base.size)
            return false;
        base = projectsjournal::baseOf(file->bytes);
        return true;
    } catch (const Error&) {
        return false;
    }
}

QByteArray ProjectsFileWriter::State::intentRecords() const
{
    QByteArray records;
    for (const QByteArray& record : intents)
        records += record;
    return records;
}

void ProjectsFileWriter::State::replaceJournalAfterWrite(const QList<ClipProject>& projects)
{
    closeJournal();
    journalValid = -1;
    journalRecords = 0;
    if (!intents.isEmpty()) {
        for (const ClipProject& project : projects)
            for (const auto& ref : { project.photoPath, project.mediaFilePath, project.captionFilePath })
                if (ref && !ref->isEmpty())
                    intents.remove(QDir::cleanPath(*ref));
    }
    if (intents.isEmpty()) {
        ::unlink(QFile::encodeName(journalPath).constData());
        return;
    }
    // Should this fail, the journal just replaced still holds them: intents are read from a journal
    // of any file.
    try {
        writeFileAtomically(journalPath, projectsjournal::intentsOnlyHeader() + intentRecords());
    } catch (const Error&) {
    }
}

void ProjectsFileWriter::State::openJournal()
{
    const QByteArray name = QFile::encodeName(journalPath);
    if (journalValid < 0) {
        // A new journal for this file replaces any other, whole; the intents still in transit go
        // with it.
        const QByteArray start = projectsjournal::headerLine(base) + intentRecords();
        writeFileAtomically(journalPath, start);
        journalValid = start.size();
        journalRecords = 0;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw FileError::couldNot(QStringLiteral("saved"), journalPath, reasonOf(errno));
    journalFd = fd;
    checkJournalIsOurOwn();
    // A record torn by an earlier crash goes, so that the next ones follow the last whole one.
    if (::ftruncate(fd, journalValid) != 0 || ::lseek(fd, journalValid, SEEK_SET) != journalValid) {
        const int err = errno;
        closeJournal();
        throw FileError::couldNot(QStringLiteral("saved"), journalPath, reasonOf(err));
    }
}

void ProjectsFileWriter::State::checkJournalIsOurOwn()
{
    // Only our own file is written to: a second link (a hard link to a file outside, or from a
    // backup made with links, also while we run) would carry the lines, and a cut, to the other
    // name.
    struct stat st { };
    if (::fstat(journalFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        closeJournal();
        throw FileError::couldNot(
            QStringLiteral("saved"), journalPath, QStringLiteral("It isn’t a regular file of its own."));
    }
}

std::optional<StoreFileFailure> ProjectsFileWriter::State::appendStudies(
    const QList<ClipProject>& projects, const QList<StudyRef>& studies)
{
    if (owed != Owed::nothing || !ensureBaseHash())
        return writeNow(projects);
    QByteArray batch;
    int count = 0;
    QSet<StudyRef> seen;
    // Newest first: each clip once, with the state it has now.
    for (qsizetype i = studies.size() - 1; i >= 0; --i) {
        const StudyRef& ref = studies[i];
        if (seen.contains(ref))
            continue;
        seen.insert(ref);
        for (const ClipProject& project : projects) {
            if (project.id == ref.project) {
                // Values the start would refuse (a clock years off) go into the file whole.
                if (!projectsjournal::studyRecordReadable(project, ref.clip))
                    return writeNow(projects);
                batch.prepend(projectsjournal::clipStudyRecord(project, ref.clip));
                ++count;
                break;
            }
        }
    }
    return appendRecords(projects, batch, count);
}

namespace {

// Dates are stored to the second: what the file holds of the dates of a clip or a project, which the
// store takes with their milliseconds.
template <typename T> T toTheSecond(T item)
{
    for (QDateTime* date : { &item.createdAt, &item.updatedAt, item.lastStudiedAt ? &*item.lastStudiedAt : nullptr })
        if (date && date->isValid())
            *date = QDateTime::fromSecsSinceEpoch(date->toSecsSinceEpoch(), Qt::UTC);
    return item;
}

// The two stand for the same text in projects.json.
bool sameOnDisk(const ClipEntry& a, const ClipEntry& b)
{
    return a == b || toTheSecond(a) == toTheSecond(b);
}

bool sameOnDisk(const ClipProject& a, const ClipProject& b)
{
    if (a == b)
        return true;
    if (a.clips.size() != b.clips.size()
        || !a.clips.forEachUnshared(b.clips, [&](qsizetype i) { return sameOnDisk(a.clips.at(i), b.clips.at(i)); }))
        return false;
    ClipProject heads[] = { a, b };
    heads[1].clips = heads[0].clips;
    return toTheSecond(heads[0]) == toTheSecond(heads[1]);
}

// `clips` as runs of `old`'s clips and of new ones. Blocks both lists share are kept as they are;
// in the others a clip the old list holds with only its number changed (a clip taken out or put in
// before it renumbers the rest) is kept too, renumbered; so is a caption clip that followed its line
// (another caption type, times moved by the same amount as its neighbours', updated now).
QList<projectsjournal::ClipChanges::Run> clipRuns(const ClipList& clips, const ClipList& old)
{
    using Run = projectsjournal::ClipChanges::Run;
    struct Followed {
        QDateTime updatedAt;
        std::optional<CaptionFileType> captionType;
        qint64 move = 0;
    };
    QList<Run> runs;
    QHash<QUuid, qsizetype> oldAt;
    bool oldIndexed = false;
    const auto appendNew = [&](const ClipEntry& clip) {
        if (runs.isEmpty() || runs.last().from >= 0)
            runs.append(Run {});
        runs.last().clips.append(clip);
    };
    // `count` old clips from `from`, numbered from `index` (0: as they were).
    const auto appendKept = [&](qsizetype from, qsizetype count, qint64 index, const Followed& f = {}) {
        if (!runs.isEmpty()) {
            Run& last = runs.last();
            if (last.from >= 0 && last.from + last.count == from
                && (last.index == 0 ? index == 0 : index == last.index + last.count)
                && last.updatedAt == f.updatedAt && last.captionType == f.captionType && last.move == f.move) {
                last.count += count;
                return;
            }
        }
        runs.append(Run { from, count, index, {}, f.updatedAt, f.captionType, f.move });
    };
    for (const ClipList::Span& span : clips.spansAgainst(old)) {
        if (span.from >= 0) {
            appendKept(span.from, span.count, 0);
            continue;
        }
        if (!oldIndexed) {
            // Only the old clips in blocks the list no longer shares: a clip of a shared block is in
            // that block here (one held twice is written as new).
            oldIndexed = true;
            for (const ClipList::Span& gone : old.spansAgainst(clips))
                if (gone.from < 0)
                    for (qsizetype c = gone.at; c < gone.at + gone.count; ++c)
                        oldAt.insert(old.at(c).id, c);
        }
        for (qsizetype c = span.at; c < span.at + span.count; ++c) {
            const ClipEntry& clip = clips.at(c);
            const qsizetype o = oldAt.value(clip.id, -1);
            if (o < 0) {
                appendNew(clip);
                continue;
            }
            const ClipEntry& was = old.at(o);
            if (was == clip) {
                appendKept(o, 1, 0);
                continue;
            }
            ClipEntry renumbered = was;
            renumbered.index = clip.index;
            if (clip.index > 0 && renumbered == clip) {
                appendKept(o, 1, clip.index);
                continue;
            }
            // A number of 0 can't be recorded: 0 keeps the number a clip had.
            const qint64 index = clip.index == was.index ? 0 : clip.index;
            if (!was.captionType || !clip.captionType || !clip.updatedAt.isValid()
                || (index == 0 && clip.index != was.index)) {
                appendNew(clip);
                continue;
            }
            // The start moves the clip as the editor's file moved its line; the move must give both
            // times exactly. The run's own move is tried first, so that a run goes on.
            const auto moves = [&](qint64 move) {
                const double start = projectsjournal::movedStart(was.startTime, move);
                return start == clip.startTime && projectsjournal::movedEnd(was.endTime, start, move) == clip.endTime;
            };
            qint64 move = 0;
            if (!runs.isEmpty() && runs.last().from >= 0 && runs.last().updatedAt.isValid() && runs.last().move != 0
                && moves(runs.last().move))
                move = runs.last().move;
            else if (was.startTime != clip.startTime || was.endTime != clip.endTime) {
                // By the start, or by the end where the start rests at 0.
                move = captiontime::hundredths(clip.startTime + 1.0) - captiontime::hundredths(was.startTime + 1.0);
                if (move == 0)
                    move = captiontime::hundredths(clip.endTime - 1.0) - captiontime::hundredths(was.endTime - 1.0);
            }
            renumbered.captionType = clip.captionType;
            renumbered.updatedAt = clip.updatedAt;
            renumbered.startTime = clip.startTime;
            renumbered.endTime = clip.endTime;
            const bool timesHold = move == 0 ? was.startTime == clip.startTime && was.endTime == clip.endTime
                                             : std::abs(move) <= projectsjournal::kLongestMove && moves(move);
            if (timesHold && renumbered == clip)
                appendKept(o, 1, index, Followed { clip.updatedAt, clip.captionType, move });
            else
                appendNew(clip);
        }
    }
    return runs;
}

} // namespace

std::optional<QByteArray> ProjectsFileWriter::State::changeRecord(const QList<ClipProject>& projects)
{
    QHash<QUuid, const ClipProject*> before;
    before.reserve(onDisk->size());
    qint64 clipsBefore = 0;
    for (const ClipProject& project : *onDisk) {
        before.insert(project.id, &project);
        clipsBefore += project.clips.size();
    }
    bool sameOrder = projects.size() == onDisk->size() && before.size() == onDisk->size();
    QList<ClipProject> stored;
    QList<projectsjournal::ClipChanges> clipChanges;
    qint64 changedClips = 0;
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const ClipProject& project = projects[i];
        // Two projects of one id (possible in a file, never made here): written whole.
        if (ids.contains(project.id))
            return std::nullopt;
        ids.insert(project.id);
        sameOrder = sameOrder && onDisk->at(i).id == project.id;
        const ClipProject* old = before.value(project.id);
        if (old && *old == project)
            continue;
        // A project most of whose clips stay as they were (a rename, a note, a merge in a long list) is
        // recorded without them: it names the runs it keeps and holds only the others.
        const QList<projectsjournal::ClipChanges::Run> runs
            = old ? clipRuns(project.clips, old->clips) : QList<projectsjournal::ClipChanges::Run>();
        qsizetype newClips = old ? 0 : project.clips.size();
        for (const auto& run : runs)
            newClips += run.clips.size();
        if (old && newClips * 8 <= project.clips.size()) {
            ClipProject head = project;
            head.clips = ClipList();
            stored.append(toStored(head));
            changedClips += newClips;
            clipChanges.append({ project.id, old->clips.size(), runs });
        } else {
            stored.append(toStored(project));
            changedClips += project.clips.size();
        }
        // A change of a large share of the library costs as much either way; the file takes it whole.
        if (changedClips * 8 > clipsBefore)
            return std::nullopt;
    }
    if (stored.isEmpty() && sameOrder)
        return QByteArray();
    std::optional<QList<QUuid>> order;
    if (!sameOrder) {
        order.emplace();
        order->reserve(projects.size());
        for (const ClipProject& project : projects)
            order->append(project.id);
    }
    QByteArray record = projectsjournal::projectsRecord(stored, order, clipChanges);
    if (record.size() > base.size / 8 || !startTakes(record, projects))
        return std::nullopt;
    return record;
}

bool ProjectsFileWriter::State::startTakes(const QByteArray& record, const QList<ClipProject>& projects) const
{
    // The start's own reading of the record, on the list on disk: it must take the record, and
    // give the list handed over, exactly. Applying it shares the blocks it keeps, so this costs
    // what the record changed.
    const projectsjournal::Base any { 0, QByteArray(32, '\0') };
    QList<ClipProject> replayed = *onDisk;
    const QByteArray journal = projectsjournal::headerLine(any) + record;
    const auto taken = projectsjournal::replay(journal, any, replayed, toRuntime);
    if (taken.records != 1 || taken.refusedRecords || replayed.size() != projects.size())
        return false;
    for (qsizetype p = 0; p < projects.size(); ++p)
        if (!sameOnDisk(replayed.at(p), projects.at(p)))
            return false;
    return true;
}

std::optional<StoreFileFailure> ProjectsFileWriter::State::writeChanges(const QList<ClipProject>& projects)
{
    if (owed != Owed::nothing || !onDisk || base.size < leastJournalledFileBytesSetting.load())
        return writeNow(projects);
    const std::optional<QByteArray> record = changeRecord(projects);
    if (!record || !ensureBaseHash())
        return writeNow(projects);
    if (record->isEmpty())
        return std::nullopt;
    return appendRecords(projects, *record, 1);
}

std::optional<StoreFileFailure> ProjectsFileWriter::State::appendRecords(
    const QList<ClipProject>& projects, const QByteArray& batch, int count)
{
    std::unique_lock journalLock(journalMutex);
    try {
        if (journalFd < 0)
            openJournal();
        else
            checkJournalIsOurOwn();
        // A start reads no further than this; the whole list takes the change instead.
        if (journalValid + batch.size() > projectsjournal::readLimit(base.size))
            throw FileError::couldNot(QStringLiteral("saved"), journalPath, QStringLiteral("It is full."));
        if (const int err = writeFully(journalFd, batch))
            throw FileError::couldNot(QStringLiteral("saved"), journalPath, reasonOf(err));
        if (::fdatasync(journalFd) != 0)
            throw FileError::couldNot(QStringLiteral("saved"), journalPath, reasonOf(errno));
    } catch (const Error&) {
        // What may stand half-written at the journal's end is never read past. The change goes
        // into the whole list now, which outdates the journal; should that fail too, it stays
        // owed for the next change and for quit.
        closeJournal();
        owed = Owed::wholeList;
        journalLock.unlock();
        return writeNow(projects);
    }
    journalValid += batch.size();
    journalRecords += count;
    const qint64 journalSize = journalValid;
    journalLock.unlock();
    onDisk = projects;
    if (journalSize > std::max<qint64>(minimumFoldBytes.load(), base.size / 8) && !abandonFolds.load()) {
        // The changes are on disk already; a fold that fails is tried again with the next one.
        writeNow(projects, true);
    }
    return std::nullopt;
}

void ProjectsFileWriter::State::encode(const QList<ClipProject>& projects)
{
    QHash<QUuid, std::shared_ptr<const CachedElement>> next;
    next.reserve(projects.size());
    QList<QByteArray> elements;
    elements.reserve(projects.size());
    for (const ClipProject& project : projects) {
        std::shared_ptr<const CachedElement> entry = next.value(project.id);
        if (!entry || !(entry->runtime == project)) {
            entry = cache.value(project.id);
            if (!entry || !(entry->runtime == project))
                entry = std::make_shared<const CachedElement>(
                    CachedElement { project, encodeProjectElement(toStored(project)) });
        }
        // Two projects with one id (never written by the store, but possible in a file) each
        // keep their own text; only the last one stays cached.
        next.insert(project.id, entry);
        elements.append(entry->element);
    }
    cache = std::move(next);
    // As joinFileElements() joins them.
    static const QByteArray open("[\n"), comma(",\n"), lastLine("\n"), close("]\n");
    pieces.clear();
    pieces.reserve(2 * elements.size() + 2);
    pieces.append(open);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            pieces.append(comma);
        pieces.append(std::move(elements[i]));
    }
    if (!elements.isEmpty())
        pieces.append(lastLine);
    pieces.append(close);
    piecesSize = 0;
    for (const QByteArray& piece : std::as_const(pieces))
        piecesSize += piece.size();
}

std::optional<StoreFileFailure> ProjectsFileWriter::State::writeNow(const QList<ClipProject>& projects, bool fold)
{
    std::optional<StoreFileFailure> failure;
    try {
        if (fold && abandonFolds.load())
            throw FileError::couldNot(QStringLiteral("saved"), path, QStringLiteral("The write was abandoned."));
        createFolder(QFileInfo(path).absolutePath());
        piecesHoldBase = false;
        encode(projects);
        writeFileAtomically(path, pieces, fold ? &abandonFolds : nullptr);
        // The journal belonged to the file just replaced: the new file holds its changes.
        std::lock_guard journalLock(journalMutex);
        base = projectsjournal::Base { piecesSize, {} };
        piecesHoldBase = true;
        onDisk = projects;
        owed = Owed::nothing;
        replaceJournalAfterWrite(projects);
        return std::nullopt;
    } catch (const Error& e) {
        failure = StoreFileFailure { StoreFileFailure::Operation::saveProjects, e.description() };
    } catch (const std::exception& e) {
        failure = StoreFileFailure { StoreFileFailure::Operation::saveProjects, QString::fromLocal8Bit(e.what()) };
    }
    // A list with other changes than the journal's is not on disk: no record may follow it until
    // one is written whole. A failed fold leaves the journal in use while its file is unchanged.
    // An abandoned fold never replaced the file (its temporary is gone): the journal stays in use.
    if (!fold || (!abandonFolds.load() && !baseOnDisk()))
        owed = Owed::wholeList;
    return failure;
}

bool ProjectsFileWriter::State::baseOnDisk()
{
    if (!base.isKnown())
        return false;
    try {
        const auto file = readRecordFile(path, QString(), std::numeric_limits<qint64>::max());
        return file && projectsjournal::baseOf(file->bytes) == base;
    } catch (const Error&) {
        return false;
    }
}

void ProjectsFileWriter::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || pending.has_value(); });
        if (!pending) {
            if (stopping)
                return;
            continue;
        }
        QList<ClipProject> projects = std::move(*pending);
        pending.reset();
        const bool whole = pendingWhole;
        const bool fold = pendingFold;
        const QList<StudyRef> studies = std::move(pendingStudies);
        pendingWhole = false;
        pendingFold = false;
        pendingStudies.clear();
        CompletionHandler handler = std::move(pendingHandler);
        const quint64 number = submitted;
        busy = true;
        const std::function<void()> hold = beforeWrite;
        lock.unlock();
        if (hold)
            hold();
        const std::optional<StoreFileFailure> failure = !whole ? appendStudies(projects, studies)
            : fold                                             ? writeNow(projects, true)
                                                               : writeChanges(projects);
        projects.clear();
        if (handler)
            handler(failure);
        lock.lock();
        busy = false;
        finished = number;
        lastFailure = failure;
        changed.notify_all();
    }
}

ProjectsFileWriter::ProjectsFileWriter(QString path, QString journalPath, ToStored toStored, ToRuntime toRuntime)
    : d(std::make_unique<State>())
{
    d->path = std::move(path);
    d->journalPath = std::move(journalPath);
    d->toStored = std::move(toStored);
    d->toRuntime = std::move(toRuntime);
}

void ProjectsFileWriter::setMinimumFoldBytes(qint64 bytes)
{
    minimumFoldBytes = bytes;
}

void ProjectsFileWriter::setLeastJournalledFileBytes(qint64 bytes)
{
    leastJournalledFileBytesSetting = bytes;
}

qint64 ProjectsFileWriter::leastJournalledFileBytes()
{
    return leastJournalledFileBytesSetting.load();
}

ProjectsFileWriter::~ProjectsFileWriter()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    if (d->thread.joinable())
        d->thread.join();
    d->closeJournal();
}

void ProjectsFileWriter::submit(const QList<ClipProject>& projects, CompletionHandler onDone)
{
    {
        std::lock_guard lock(d->mutex);
        d->pending = projects;
        d->pendingWhole = true;
        d->pendingFold = false;
        d->pendingStudies.clear();
        d->pendingHandler = std::move(onDone);
        ++d->submitted;
        if (!d->thread.joinable())
            d->thread = std::thread([state = d.get()] { state->run(); });
    }
    d->changed.notify_all();
}

void ProjectsFileWriter::submitClipStudy(
    const QList<ClipProject>& projects, const QUuid& projectID, const QUuid& clipID, CompletionHandler onDone)
{
    {
        std::lock_guard lock(d->mutex);
        d->pending = projects;
        // A whole list pending carries this change too.
        if (!d->pendingWhole)
            d->pendingStudies.append(StudyRef { projectID, clipID });
        d->pendingHandler = std::move(onDone);
        ++d->submitted;
        if (!d->thread.joinable())
            d->thread = std::thread([state = d.get()] { state->run(); });
    }
    d->changed.notify_all();
}

std::optional<StoreFileFailure> ProjectsFileWriter::compact(const QList<ClipProject>& projects, bool foldJournal)
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
    // A list whose write failed is tried once more: projects.json at rest should hold it.
    const bool owesList = d->owed == State::Owed::wholeList;
    if ((d->journalRecords == 0 || !foldJournal) && !owesList) {
        // A journal of intents alone, all settled, has nothing more to say.
        std::lock_guard journalLock(d->journalMutex);
        if (foldJournal && d->journalRecords == 0 && d->intents.isEmpty()) {
            d->closeJournal();
            d->journalValid = -1;
            ::unlink(QFile::encodeName(d->journalPath).constData());
        }
        return std::nullopt;
    }
    d->pending = projects;
    d->pendingWhole = true;
    d->pendingFold = !owesList;
    d->pendingStudies.clear();
    d->pendingHandler = {};
    const quint64 number = ++d->submitted;
    if (!d->thread.joinable())
        d->thread = std::thread([state = d.get()] { state->run(); });
    d->changed.notify_all();
    d->changed.wait(lock, [&] { return d->finished >= number; });
    return d->lastFailure;
}

void ProjectsFileWriter::adoptLoaded(qint64 fileSize, const projectsjournal::Base* fileBase, qint64 journalValidBytes,
    int journalRecords, const QList<ClipProject>& loaded)
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
    d->forgetDisk(false);
    {
        // Those of the library loaded were settled by its start.
        std::lock_guard journalLock(d->journalMutex);
        d->intents.clear();
    }
    if (fileSize < 0)
        return;
    d->base = fileBase ? *fileBase : projectsjournal::Base { fileSize, {} };
    d->journalValid = fileBase ? journalValidBytes : -1;
    d->journalRecords = d->journalValid >= 0 ? journalRecords : 0;
    d->onDisk = loaded;
    d->owed = State::Owed::nothing;
}

std::optional<StoreFileFailure> ProjectsFileWriter::write(const QList<ClipProject>& projects)
{
    submit(projects, {});
    std::unique_lock lock(d->mutex);
    const quint64 number = d->submitted;
    d->changed.wait(lock, [&] { return d->finished >= number; });
    // A later list may have been handed over meanwhile (never from this thread); its result
    // then stands for this one too.
    return d->lastFailure;
}

void ProjectsFileWriter::waitForIdle()
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
}

std::optional<StoreFileFailure> ProjectsFileWriter::waitForNewest()
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
    return d->lastFailure;
}

bool ProjectsFileWriter::owesWholeList()
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
    return d->owed == State::Owed::wholeList;
}

void ProjectsFileWriter::abandonFolds()
{
    d->abandonFolds.store(true);
}

void ProjectsFileWriter::setBeforeWrite(std::function<void()> hook)
{
    std::lock_guard lock(d->mutex);
    d->beforeWrite = std::move(hook);
}

void ProjectsFileWriter::recordFileIntent(const QString& path, const projectsjournal::FileIntent& intent)
{
    const QByteArray record = projectsjournal::fileIntentRecord(intent);
    std::lock_guard journalLock(d->journalMutex);
    d->intents.insert(QDir::cleanPath(path), record);
    try {
        if (d->journalFd < 0 && d->journalValid >= 0)
            d->openJournal();
        if (d->journalFd >= 0) {
            d->checkJournalIsOurOwn();
            if (const int err = writeFully(d->journalFd, record))
                throw FileError::couldNot(QStringLiteral("saved"), d->journalPath, reasonOf(err));
            if (::fdatasync(d->journalFd) != 0)
                throw FileError::couldNot(QStringLiteral("saved"), d->journalPath, reasonOf(errno));
            d->journalValid += record.size();
            return;
        }
        // No journal of the file on disk is open: one of the intents alone replaces whatever is
        // there (the writer starts its own, with them, when it next needs one).
        writeFileAtomically(d->journalPath, projectsjournal::intentsOnlyHeader() + d->intentRecords());
    } catch (const Error& e) {
        // What may stand half-written at the end is never read past, and is cut when the journal is
        // opened again.
        d->closeJournal();
        d->intents.remove(QDir::cleanPath(path));
        // The learner is told of the file being saved, and why (a full disk), not of the journal.
        const QString text = e.description();
        const qsizetype quote = text.indexOf(QStringLiteral("”"));
        const qsizetype reason = quote < 0 ? -1 : text.indexOf(QStringLiteral(". "), quote);
        throw FileError::couldNot(QStringLiteral("saved"), path, reason < 0 ? QString() : text.mid(reason + 2));
    }
}

void ProjectsFileWriter::settleFileIntent(const QString& path)
{
    std::lock_guard journalLock(d->journalMutex);
    d->intents.remove(QDir::cleanPath(path));
}

QStringList ProjectsFileWriter::carriedFileIntents()
{
    std::lock_guard journalLock(d->journalMutex);
    QStringList paths = d->intents.keys();
    paths.sort();
    return paths;
}

void ProjectsFileWriter::resetCache()
{
    std::unique_lock lock(d->mutex);
    d->waitIdle(lock);
    d->cache.clear();
    d->pieces.clear();
    d->piecesSize = 0;
    d->forgetDisk(true);
}

} // namespace lumaro
