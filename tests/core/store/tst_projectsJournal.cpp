// The change journal of passes and marks: what a start after a kill loads, torn and foreign
// journals, folding at quit and before backups; the running program's lock and socket across
// backups; and the syncs that make a save survive a power cut.
#include "StoreTestKit.h"

#include "model/ClipProject.h"
#include "store/AtomicFile.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "store/ZipArchive.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumaro;
using storetest::Fixture;

// Every fsync and fdatasync of this process, by the path of what was synced, in order.
namespace {
// A function-local static, so the log exists on first use whatever the order of static
// construction. It is returned by reference so a test can clear it before the writes it measures
// and read it afterwards.
QStringList& syncLog()
{
    static QStringList log;
    return log;
}
// The switch is atomic because the store's writer thread reads it inside fsync while the test
// thread turns it on and off. It starts off, so syncs made while a library is being set up are
// never logged.
std::atomic<bool>& logging()
{
    static std::atomic<bool> on = false;
    return on;
}
// Records one sync as "<kind> <path>", the exact form that savesSurviveAPowerCut matches its
// expected entries against. When logging is off it returns before touching /proc, so unlogged
// syncs cost only the flag check.
void noteSync(int fd, const char* kind)
{
    if (!logging())
        return;
    // On Linux each open descriptor appears under /proc/self/fd as a symbolic link to what it
    // names. Reading that link gives the kernel's resolved path of the synced file, or of the
    // folder when a directory descriptor is synced.
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    // The writer thread and an import's copy sync at the same time.
    static std::mutex mutex;
    // The path is resolved before the lock is taken; only the append to the shared list is
    // serialised.
    std::lock_guard lock(mutex);
    syncLog().append(QString::fromLatin1(kind) + u' ' + link);
}
} // namespace

// Defining fsync with C linkage in the test binary takes precedence over the C library's symbol
// for every caller in this process, including Qt and the store. Each call is noted first and then
// handed on.
extern "C" int fsync(int fd)
{
    noteSync(fd, "fsync");
    // RTLD_NEXT finds the next definition of fsync after this one in symbol lookup order, the C
    // library's. The static is resolved once, on the first call, and C++ guarantees that
    // initialisation is thread-safe.
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    // The real call's return value and errno reach the caller unchanged, so the hook cannot alter
    // how a failed sync is handled.
    return real(fd);
}

// The same interposition for fdatasync, the call the store's syncs are expected to use for journal
// lines and file data in savesSurviveAPowerCut.
extern "C" int fdatasync(int fd)
{
    noteSync(fd, "fdatasync");
    // Resolved once, exactly as the fsync lookup above.
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

namespace {

// A library of one project with three clips, and the learner's study of it.
struct Library {
    // Every helper of Library goes through this fixture: its home folder, its test clock and its
    // store. Resetting f.store stands for a quit.
    Fixture f;
    // The id of the single project the constructor creates.
    QUuid project;
    // The three clip ids, in the order they were added.
    QList<QUuid> clips;

    // Builds a library through a real store, so projects.json is written the way the program
    // writes it, with no journal yet to apply.
    Library()
    {
        ProjectStore& store = f.open();
        // The project every test here studies; its name "Journal" is also the text that
        // startAfterKill rewrites in projects.json.
        project = store.createProject(QStringLiteral("Journal"));
        for (int i = 0; i < 3; ++i)
            clips.append(*store.addManualClip(
                project, i * 2, i * 2 + 1.5, QStringLiteral("line %1").arg(i), {}, {}, ClipStatus::new_));
        // Waits until the three clips are saved, so projects.json on disk already holds them
        // before any test copies it.
        store.waitForPendingSaves();
    }
    // The storage folder that holds projects.json and the journal.
    QString root() const { return f.home.root(); }
    // The journal lives beside projects.json under its fixed name.
    QString journal() const { return root() + u'/' + projectsjournal::kFileName; }

    // Three passes of the first clip and a mark of the second, each acknowledged.
    void study()
    {
        // The store stays open, so every change below goes to the journal rather than through a
        // quit.
        ProjectStore& store = *f.store;
        for (int i = 0; i < 2; ++i) {
            // Each change happens 2000 clock units after the one before it, so every record
            // carries a later time than the last.
            f.clock.advance(2000);
            // A pass of the first clip; after this loop its loop count is 2.
            store.recordLumaro(clips[0], project);
            // Waiting after every change makes each one its own acknowledged record, which is why
            // passesWriteLinesNotTheLibrary counts exactly four lines after the header.
            store.waitForPendingSaves();
        }
        f.clock.advance(2000);
        // The mark sits between the passes, so a journal cut after its second record loses both
        // the mark and the third pass.
        store.markClip(clips[1], project, ClipStatus::learned);
        store.waitForPendingSaves();
        f.clock.advance(2000);
        // The third pass: a whole journal leaves loopCount 3 on the first clip and the second clip
        // learned.
        store.recordLumaro(clips[0], project);
        store.waitForPendingSaves();
    }

    // The storage folder's record files as a kill would leave them now: copied elsewhere.
    QString afterKill(const QString& name) const
    {
        // Each test names its own copy folder under the fixture's base, so several copies can
        // coexist beside the live root.
        const QString copy = f.home.base() + QStringLiteral("/killed-") + name;
        QDir().mkpath(copy);
        // Only these two files are copied, since they are what a start reads to rebuild the list.
        for (const QString& file : { QStringLiteral("projects.json"), QString(projectsjournal::kFileName) }) {
            // QFile::copy never overwrites an existing target, so any earlier copy of the same
            // name is removed first.
            QFile::remove(copy + u'/' + file);
            // After a fold, or a change saved whole, the journal is gone; the copy then lacks it
            // too, just as a kill at that moment would leave things.
            if (QFileInfo::exists(root() + u'/' + file))
                QFile::copy(root() + u'/' + file, copy + u'/' + file);
        }
        // A folder that a ProjectStorage can load as if the program had been killed just now while
        // the store keeps running.
        return copy;
    }
};

// A linear search over every project. The pointer points into `projects` and holds only while that
// list lives and stays unchanged; it is null when no clip has the id.
const ClipEntry* clipIn(const QList<ClipProject>& projects, const QUuid& id)
{
    for (const ClipProject& p : projects)
        for (const ClipEntry& c : p.clips)
            if (c.id == id)
                return &c;
    return nullptr;
}

// The projects of a projects.json alone, without any journal.
QList<ClipProject> projectsInFile(const QString& path)
{
    return ProjectStorage::decodeProjects(TempStorageRoot::readFile(path));
}

// Where two lists of projects first differ, for a failure's message; empty when they are equal.
QString firstDifference(const QList<ClipProject>& a, const QList<ClipProject>& b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 projects, not %2").arg(a.size()).arg(b.size());
    for (qsizetype p = 0; p < a.size(); ++p) {
        if (a[p].clips.size() != b[p].clips.size())
            return QStringLiteral("project %1: %2 clips, not %3").arg(p).arg(a[p].clips.size()).arg(b[p].clips.size());
        for (qsizetype c = 0; c < a[p].clips.size(); ++c)
            if (!(a[p].clips.at(c) == b[p].clips.at(c)))
                return QStringLiteral("project %1, clip %2:\n%3\n%4")
                    .arg(p)
                    .arg(c)
                    .arg(QString::fromUtf8(QJsonDocument(a[p].clips.at(c).toJson()).toJson()),
                        QString::fromUtf8(QJsonDocument(b[p].clips.at(c).toJson()).toJson()));
    }
    return {};
}

// A record of projects as `record`, its first change of clips holding `runs` (and `follows`, what
// those runs took) instead.
QByteArray withRuns(const QByteArray& record, const QJsonArray& runs, const QJsonArray& follows = {})
{
    // The frame is 16 hex characters of checksum plus one space, so the JSON starts at byte 17.
    // The trim drops the trailing line feed.
    QJsonObject object = QJsonDocument::fromJson(record.sliced(17).trimmed()).object(); // past the checksum
    QJsonArray changes = object.value(QStringLiteral("clipsAt")).toArray();
    // Only the first entry of clipsAt is replaced; every record forged here has exactly one.
    QJsonObject change = changes.at(0).toObject();
    change.insert(QStringLiteral("runs"), runs);
    // Any follows the writer put there is always dropped and only given back when the caller
    // passes one, so a forged run cannot point into a stale table.
    change.remove(QStringLiteral("follows"));
    if (!follows.isEmpty())
        change.insert(QStringLiteral("follows"), follows);
    changes[0] = change;
    object.insert(QStringLiteral("clipsAt"), changes);
    // Compact JSON, like the writer's, keeps the record on one line.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A fresh checksum over the new text: the first 8 bytes of SHA-256 as 16 hex characters, a
    // space, the JSON and a line feed. This is the same frame journalLine builds.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(8).toHex() + ' ' + text + '\n';
}

// Applies one named kind of damage to a journal file in place. A name it does not know, such as
// the empty one of the "journal whole" row, rewrites the bytes unchanged.
void damageJournal(const QString& path, const QString& damage)
{
    QByteArray bytes = TempStorageRoot::readFile(path);
    if (damage == u"torn last record") {
        // Cutting 12 bytes takes the final line feed and the end of the last record's JSON, so
        // that record no longer checks. The last pass is lost and 3 passes become 2.
        bytes.chop(12);
    } else if (damage == u"zeros after the last record") {
        // 4096 zero bytes after the last complete line. The test expects them to be skipped with
        // all 3 passes kept.
        bytes.append(QByteArray(4096, '\0'));
    } else if (damage == u"second record altered") {
        // The first line feed ends the header. Searching again from just past it finds the end of
        // the first record, so the search for loopCount below lands inside the second record.
        qsizetype line = bytes.indexOf('\n');
        line = bytes.indexOf('\n', line + 1);
        // "loopCount" is 9 characters, and the closing quote and colon of compact JSON add 2, so
        // +11 is the first digit of the value. In `"loopCount":2` that digit is the 2.
        const qsizetype at = bytes.indexOf("loopCount", line) + 11;
        // The second record is the second pass, with loopCount 2. Turning 2 into 7 breaks its
        // checksum, so only the first pass survives and the later mark is lost.
        bytes[at] = bytes[at] == '2' ? '7' : '2';
    } else if (damage == u"no journal") {
        QFile::remove(path);
        // Returns before the file is written again; otherwise the write below would create an
        // empty journal.
        return;
    }
    QFile file(path);
    // Truncates, so the damaged bytes replace the journal entirely rather than being appended to
    // it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A journal line of `json` as the writer frames one: its checksum, a space, the JSON, a line feed.
QByteArray journalLine(const QByteArray& json)
{
    return QCryptographicHash::hash(json, QCryptographicHash::Sha256).left(8).toHex() + ' ' + json + '\n';
}

} // namespace

// Each slot builds a library, changes or forges its journal, then loads it through ProjectStorage
// or a ProjectStore and checks what survives.
class TestProjectsJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The columns are the damage to apply, the passes the first clip must have once loaded, and
    // whether the second clip must come back learned.
    void startAfterKill_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("passes");
        QTest::addColumn<bool>("marked");
        // A whole journal: all three passes and the mark.
        QTest::newRow("journal whole") << QString() << 3 << true;
        // Only the torn last record is lost, which is the third pass; the mark before it stays.
        QTest::newRow("torn last record") << QStringLiteral("torn last record") << 2 << true;
        // Trailing zeros lose nothing.
        QTest::newRow("zeros after the last record") << QStringLiteral("zeros after the last record") << 3 << true;
        // Nothing after a record that does not check is trusted.
        QTest::newRow("second record altered") << QStringLiteral("second record altered") << 1 << false;
        // projects.json is altered while the journal stays whole. The journal no longer belongs to
        // that file, so none of its records are applied.
        QTest::newRow("journal of another projects.json") << QStringLiteral("other projects.json") << 0 << false;
        // projects.json alone: passes and marks never rewrote it.
        QTest::newRow("no journal") << QStringLiteral("no journal") << 0 << false;
    }
    // Loads a killed copy as the next start would, then keeps using that copy through a new store
    // to show that further passes land on top of whatever was recovered.
    void startAfterKill()
    {
        QFETCH(QString, damage);
        QFETCH(int, passes);
        QFETCH(bool, marked);
        Library lib;
        lib.study();
        // The copy is taken while the store still runs, so its journal is unfolded.
        const QString killed = lib.afterKill(QStringLiteral("1"));
        if (damage == u"other projects.json") {
            // Another generation of the file: the same library, saved once more.
            QByteArray other = TempStorageRoot::readFile(killed + QStringLiteral("/projects.json"));
            // Depends on projects.json being written with `": "` between keys and values. A
            // different serialisation would leave the file unchanged and this row would then pass
            // for the wrong reason.
            other.replace("\"name\": \"Journal\"", "\"name\": \"Journal 2\"");
            TempStorageRoot::writeFile(killed + QStringLiteral("/projects.json"), other);
        } else {
            damageJournal(killed + u'/' + projectsjournal::kFileName, damage);
        }

        // Loaded straight through storage, with no store and no writer thread.
        const QList<ClipProject> loaded = ProjectStorage(killed).loadProjects();
        QCOMPARE(clipIn(loaded, lib.clips[0])->loopCount, passes);
        QCOMPARE(clipIn(loaded, lib.clips[1])->status, marked ? ClipStatus::learned : ClipStatus::new_);
        // The third clip is never studied, so it holds 0 in every row, whatever happened to the
        // journal.
        QCOMPARE(clipIn(loaded, lib.clips[2])->loopCount, 0);

        // The next start goes on from there: a pass after the damage is kept too.
        {
            ProjectStore::Services services;
            // Only the clock is given to the new store. Its passes then carry times after the ones
            // already on disk.
            services.clock = &lib.f.clock;
            // Opens the killed folder itself as the next run of the program.
            ProjectStore next(ProjectStorage(killed), services);
            lib.f.clock.advance(2000);
            next.recordLumaro(lib.clips[0], lib.project);
            next.waitForPendingSaves();
            // The new store is still open on `killed`. Loading a copy shows what a second kill at
            // this moment would leave, without folding anything.
            const QString again = killed + QStringLiteral("-again");
            QDir().mkpath(again);
            // If the journal is missing in `killed`, its copy simply fails and the load below then
            // reads projects.json alone.
            for (const QString& file : { QStringLiteral("projects.json"), QString(projectsjournal::kFileName) })
                QFile::copy(killed + u'/' + file, again + u'/' + file);
            const QList<ClipProject> reloaded = ProjectStorage(again).loadProjects();
            // One more than what was recovered, for example 2 + 1 = 3 after a torn last record.
            QCOMPARE(clipIn(reloaded, lib.clips[0])->loopCount, passes + 1);
            QCOMPARE(clipIn(reloaded, lib.clips[1])->status, marked ? ClipStatus::learned : ClipStatus::new_);
        }
    }

    // Each row is an event at which the journal must be folded into projects.json.
    void foldsLeaveProjectsJsonWhole_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("quit") << QStringLiteral("quit");
        QTest::newRow("portable export") << QStringLiteral("portable export");
        QTest::newRow("zip export") << QStringLiteral("zip export");
        QTest::newRow("failed restore") << QStringLiteral("failed restore");
        // With the fold threshold lowered, the journal is folded during the study itself, as soon
        // as it grows past the threshold.
        QTest::newRow("journal grown") << QStringLiteral("journal grown");
    }
    void foldsLeaveProjectsJsonWhole()
    {
        QFETCH(QString, moment);
        Library lib;
        // 300 bytes is small enough for a few records to pass it.
        if (moment == u"journal grown")
            ProjectsFileWriter::setMinimumFoldBytes(300);
        lib.study();
        // The threshold is a setting shared by the whole process, so it is set back to 1 MiB
        // (1,048,576 bytes) for every row before anything else runs.
        ProjectsFileWriter::setMinimumFoldBytes(qint64(1) << 20);
        // For every other event the journal must exist before the event, so its absence afterwards
        // shows that the event folded it.
        if (moment != u"journal grown")
            QVERIFY(QFileInfo::exists(lib.journal()));

        QString projectsFile = lib.root() + QStringLiteral("/projects.json");
        QList<ClipProject> archived;
        if (moment == u"quit") {
            // Destroying the store is the quit.
            lib.f.store.reset();
        } else if (moment == u"portable export") {
            const QString backup = lib.f.home.scratch() + QStringLiteral("/library.lumarobackup");
            lib.f.store->exportBackup(backup);
            // A portable backup is one JSON document; its projects must already include the study
            // held in the journal.
            const QJsonObject document = json::parse(TempStorageRoot::readFile(backup)).toObject();
            for (const QJsonValue& p : document.value(QStringLiteral("projects")).toArray())
                archived.append(ClipProject::fromJson(p.toObject()));
        } else if (moment == u"zip export") {
            const QString backup = lib.f.home.scratch() + QStringLiteral("/library.zip");
            lib.f.store->exportBackup(backup);
            const QString unpacked = lib.f.home.scratch() + QStringLiteral("/unpacked");
            QDir().mkpath(unpacked);
            // The zip holds the storage folder under Lumaro/, whose projects.json alone must carry
            // every pass.
            ziparchive::extractZip(backup, unpacked);
            archived = projectsInFile(unpacked + QStringLiteral("/Lumaro/projects.json"));
            // The journal is never archived, since the archived projects.json already holds what
            // it recorded.
            QVERIFY(!QFileInfo::exists(unpacked + QStringLiteral("/Lumaro/") + projectsjournal::kFileName));
        } else if (moment == u"failed restore") {
            // A document carrying only a schema version cannot be restored, so the import throws.
            // The fold before it must still have happened.
            const QString broken = TempStorageRoot::writeFile(
                lib.f.home.scratch() + QStringLiteral("/broken.lumarobackup"), "{\"schemaVersion\": 1}");
            QVERIFY_THROWS_EXCEPTION(std::exception, lib.f.store->importBackup(broken));
        }
        // After a quit there is no store left to wait on.
        if (lib.f.store)
            lib.f.store->waitForPendingSaves();

        // projects.json alone holds every change, and no journal is left to apply.
        QVERIFY(!QFileInfo::exists(lib.journal()));
        const QList<ClipProject> atRest = projectsInFile(projectsFile);
        // Three passes and the mark are in projects.json itself, whichever event folded them.
        QCOMPARE(clipIn(atRest, lib.clips[0])->loopCount, 3);
        QCOMPARE(clipIn(atRest, lib.clips[1])->status, ClipStatus::learned);
        // Both export rows also check the archive's copy of the list.
        if (moment.endsWith(u"export")) {
            QCOMPARE(clipIn(archived, lib.clips[0])->loopCount, 3);
            QCOMPARE(clipIn(archived, lib.clips[1])->status, ClipStatus::learned);
        }
    }

    // Shows that studying appends records to the journal while projects.json stays byte for byte
    // the same, and that any other kind of change writes the list whole again.
    void passesWriteLinesNotTheLibrary()
    {
        Library lib;
        // The bytes saved by the constructor, before any study.
        const QByteArray before = TempStorageRoot::readFile(lib.root() + QStringLiteral("/projects.json"));
        lib.study();
        // projects.json is untouched; the journal holds a header and one line per change.
        QCOMPARE(TempStorageRoot::readFile(lib.root() + QStringLiteral("/projects.json")), before);
        const QByteArray journal = TempStorageRoot::readFile(lib.journal());
        // One header line plus four records: two passes, the mark and the last pass.
        QCOMPARE(journal.count('\n'), 1 + 4);
        // Each record carries one clip, not the whole library, so four of them stay well under
        // 2048 bytes.
        QVERIFY(journal.size() < 2048);
        // A change that is not a pass or a mark is saved whole, and outdates the journal.
        lib.f.store->updateProjectName(lib.project, QStringLiteral("Renamed"));
        lib.f.store->waitForPendingSaves();
        QVERIFY(!QFileInfo::exists(lib.journal()));
        // The whole save includes the three passes that until then lived only in the journal.
        QCOMPARE(clipIn(projectsInFile(lib.root() + QStringLiteral("/projects.json")), lib.clips[0])->loopCount, 3);
    }

    // The column names what follows the failed save; an empty value means only the quit.
    void failedSaveIsTriedAgainAtQuit_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("quit") << QString();
        // A restore that fails after the save failed: the list is still owed to the disk.
        QTest::newRow("failed restore") << QStringLiteral("failed restore");
    }
    // Forces a whole save to fail, then lets the quit retry it once the path is writable again.
    void failedSaveIsTriedAgainAtQuit()
    {
        QFETCH(QString, after);
        Library lib;
        // A folder where projects.json belongs: the save of a rename fails (no journal waits).
        const QString projectsFile = lib.root() + QStringLiteral("/projects.json");
        // Keeps the old file under another name, so nothing at the real path can be replaced.
        QVERIFY(QFile::rename(projectsFile, projectsFile + QStringLiteral(".kept")));
        // A directory at the path makes the atomic replacement of projects.json fail.
        QVERIFY(QDir().mkdir(projectsFile));
        lib.f.store->updateProjectName(lib.project, QStringLiteral("Renamed"));
        // has_value() means the newest save reported an error.
        QVERIFY(lib.f.store->waitForNewestProjectsSave().has_value());
        if (after == u"failed restore") {
            const QString broken = TempStorageRoot::writeFile(
                lib.f.home.scratch() + QStringLiteral("/broken.lumarobackup"), "{\"schemaVersion\": 1}");
            // The restore fails and the rename must still be owed to the disk.
            QVERIFY_THROWS_EXCEPTION(std::exception, lib.f.store->importBackup(broken));
        }
        // Clearing the way lets the retry at quit succeed.
        QVERIFY(QDir().rmdir(projectsFile));
        // The quit is the retry.
        lib.f.store.reset();
        // Written fresh by the quit; the .kept copy is not read back.
        const QList<ClipProject> atRest = projectsInFile(projectsFile);
        QCOMPARE(atRest.at(0).name, QStringLiteral("Renamed"));
    }

    // A journal that can't be written, or must not be: every pass still reaches projects.json,
    // at once, and nothing outside the library changes.
    void damagedJournalsLoseNoPass_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a hard link to a file outside") << QStringLiteral("hard link");
        QTest::newRow("a symbolic link to a file outside") << QStringLiteral("symbolic link");
    }
    // Each row puts something at the journal's name that must not receive records. It then checks
    // that changes still reach the storage folder at once and that anything outside is left
    // untouched.
    void damagedJournalsLoseNoPass()
    {
        QFETCH(QString, journal);
        Library lib;
        lib.study();
        // A file in scratch, outside the storage folder.
        const QString outside = lib.f.home.scratch() + QStringLiteral("/outside");
        if (journal == u"hard link") {
            // The same journal under a second name elsewhere (a backup made with links), made
            // while the program runs.
            QVERIFY(::link(QFile::encodeName(lib.journal()).constData(), QFile::encodeName(outside).constData()) == 0);
        } else {
            // Folded at quit first; then something else takes the journal's name.
            lib.f.store.reset();
            if (journal == u"folder") {
                // The inner folder makes this a non-empty directory, so a simple remove of the
                // journal's name cannot clear it.
                QVERIFY(QDir().mkpath(lib.journal() + QStringLiteral("/inside")));
            } else {
                TempStorageRoot::writeFile(outside, "someone else's\n");
                // The journal's name now points at the outside file.
                QVERIFY(QFile::link(outside, lib.journal()));
            }
        }
        // In the folder row nothing exists at `outside`, so the bytes are empty and the later
        // checks on it are skipped.
        const QByteArray outsideBefore = QFileInfo::exists(outside) ? TempStorageRoot::readFile(outside) : QByteArray();
        // The hard link was made under the running store, so that store carries on. The other rows
        // start a new store over the foreign entry.
        ProjectStore& store = journal == u"hard link" ? *lib.f.store : lib.f.open();
        // Whatever sits at the journal's name, the three folded passes load.
        QCOMPARE(clipIn(store.projects(), lib.clips[0])->loopCount, 3);

        store.recordLumaro(lib.clips[0], lib.project);
        store.markClip(lib.clips[2], lib.project, ClipStatus::difficult);
        // An empty optional means the newest save succeeded.
        QVERIFY(!store.waitForNewestProjectsSave().has_value());
        QVERIFY(!store.lastError());
        // On disk now, not only at a quit that may never come.
        const QList<ClipProject> now = ProjectStorage(lib.root()).loadProjects();
        QCOMPARE(clipIn(now, lib.clips[0])->loopCount, 4);
        QCOMPARE(clipIn(now, lib.clips[2])->status, ClipStatus::difficult);
        // Neither the other name of a hard link nor a symbolic link's target may have taken
        // records.
        if (!outsideBefore.isEmpty())
            QCOMPARE(TempStorageRoot::readFile(outside), outsideBefore);

        // The next passes go on from there, and a quit and a start keep them all.
        store.recordLumaro(lib.clips[0], lib.project);
        store.waitForPendingSaves();
        // A quit, then a start from the folder alone.
        lib.f.store.reset();
        const QList<ClipProject> atStart = ProjectStorage(lib.root()).loadProjects();
        // Five passes in all: three from the study, one before the save and one after it.
        QCOMPARE(clipIn(atStart, lib.clips[0])->loopCount, 5);
        QCOMPARE(clipIn(atStart, lib.clips[1])->status, ClipStatus::learned);
        QCOMPARE(clipIn(atStart, lib.clips[2])->status, ClipStatus::difficult);
        if (!outsideBefore.isEmpty())
            QCOMPARE(TempStorageRoot::readFile(outside), outsideBefore);
    }

    // Records whose checksums hold but whose values this program never writes end the trusted
    // part: neither they nor anything after them is applied.
    void absurdRecordsEndTheTrustedPart_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("pass count -5") << QStringLiteral("count -5");
        QTest::newRow("pass count 2^53") << QStringLiteral("count 2^53");
        QTest::newRow("date in year 1") << QStringLiteral("year 1");
        QTest::newRow("date in year 9999") << QStringLiteral("year 9999");
        QTest::newRow("last studied in year 9999") << QStringLiteral("studied 9999");
        QTest::newRow("project updated in year 1") << QStringLiteral("project year 1");
        QTest::newRow("unknown clip") << QStringLiteral("unknown clip");
        QTest::newRow("unknown project") << QStringLiteral("unknown project");
    }
    // Appends to a killed journal a record with a valid checksum but an impossible value, then a
    // sound record. Loading must give exactly what the journal gave before either was added.
    void absurdRecordsEndTheTrustedPart()
    {
        QFETCH(QString, value);
        Library lib;
        lib.study();
        // A copy of the project as the store holds it, with three passes.
        const ClipProject project = *lib.f.store->project(lib.project);
        const QString killed = lib.afterKill(QStringLiteral("absurd"));
        // What the killed folder loads before any forgery; this is the reference for every row.
        const QList<ClipProject> sound = ProjectStorage(killed).loadProjects();
        ClipProject forged = project;
        // The clip the record names; only the "unknown clip" row changes it.
        QUuid clipID = lib.clips[0];
        // A reference into `forged`, so changing it changes the forged project.
        ClipEntry& clip = forged.clips[0];
        if (value == u"count -5")
            clip.loopCount = -5;
        else if (value == u"count 2^53")
            clip.loopCount = qint64(1) << 53;
        else if (value == u"year 1")
            clip.updatedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        else if (value == u"year 9999")
            clip.updatedAt = QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::UTC);
        else if (value == u"studied 9999")
            clip.lastStudiedAt = QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC);
        else if (value == u"project year 1")
            forged.updatedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        else if (value == u"unknown clip")
            clip.id = clipID = QUuid::createUuid();
        else
            forged.id = QUuid::createUuid();
        // A sound record after it: not trusted either.
        ClipProject later = project;
        // If this record were applied, the first clip would show 9 passes instead of 3.
        later.clips[0].loopCount = 9;
        {
            QFile file(killed + u'/' + projectsjournal::kFileName);
            // Appended after the header and the four study records the killed journal already
            // holds.
            QVERIFY(file.open(QIODevice::Append));
            file.write(projectsjournal::clipStudyRecord(forged, clipID));
            file.write(projectsjournal::clipStudyRecord(later, lib.clips[0]));
        }
        const QList<ClipProject> loaded = ProjectStorage(killed).loadProjects();
        // Still 3: neither the forged record nor the sound one after it was applied.
        QCOMPARE(clipIn(loaded, lib.clips[0])->loopCount, 3);
        QCOMPARE(*clipIn(loaded, lib.clips[0]), *clipIn(sound, lib.clips[0]));
        // The whole list matches, not only the first clip.
        QCOMPARE(loaded, sound);
    }


    // In a large library (here any library: the size that counts is set to nothing), a change of a
    // project that is small beside the rest is a line of the journal; a kill leaves it loaded, passes
    // after it apply over it, and a quit folds it into projects.json.
    void smallProjectChangesInALargeLibraryAreLines_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("renamed") << QStringLiteral("renamed");
        QTest::newRow("tagged and a clip added") << QStringLiteral("tagged");
        QTest::newRow("new project") << QStringLiteral("new project");
        QTest::newRow("project deleted") << QStringLiteral("deleted");
        // A large project: only what changed of it is recorded.
        QTest::newRow("a project of 5,000 clips renamed") << QStringLiteral("large renamed");
        QTest::newRow("one clip of 5,000 changed") << QStringLiteral("large clip");
        QTest::newRow("two clips of 5,000 merged") << QStringLiteral("large merge");
        QTest::newRow("a clip added among 5,000") << QStringLiteral("large added");
    }
    void smallProjectChangesInALargeLibraryAreLines()
    {
        QFETCH(QString, change);
        // A size of 0 makes every library count as large, so even this small one takes the journal
        // path.
        ProjectsFileWriter::setLeastJournalledFileBytes(0);
        // The scope guard puts back 8 MiB (8,388,608 bytes) on every return, including one caused
        // by a failed check, because the setting is shared by the whole process.
        const auto restore = qScopeGuard([] { ProjectsFileWriter::setLeastJournalledFileBytes(qint64(8) << 20); });
        Library lib;
        // The rest of the library, beside the store: 15 projects of 4 clips and one of 5,000.
        const ClipProject model = *lib.f.store->project(lib.project);
        lib.f.store.reset();
        // The library as the quit left it: one project of three clips.
        QList<ClipProject> library = ProjectStorage(lib.root()).loadProjects();
        QUuid large;
        for (int p = 0; p < 16; ++p) {
            ClipProject other = model;
            // After the loop `large` holds the id of the last project made, p = 15, the one with
            // 5,000 clips.
            other.id = large = QUuid::createUuid();
            other.name = QStringLiteral("Other %1").arg(p);
            QList<ClipEntry> clips;
            // Projects 0 to 14 get 4 clips each; project 15 gets 5,000.
            for (int i = 0; i < (p == 15 ? 5000 : 4); ++i) {
                ClipEntry clip = model.clips.at(0);
                clip.id = QUuid::createUuid();
                clip.projectId = other.id;
                // Clip numbers start at 1, while i is the place in the list.
                clip.index = i + 1;
                // Clip i spans 2i to 2i + 1 s, so clip 2000 runs from 4000 to 4001 s.
                clip.startTime = i * 2;
                clip.endTime = i * 2 + 1;
                clip.text = QStringLiteral("other %1").arg(i);
                clips.append(clip);
            }
            other.clips = ClipList(std::move(clips));
            library.append(other);
        }
        // Written whole, bypassing the store, so the start below reads a large projects.json with
        // no journal.
        ProjectStorage(lib.root()).saveProjects(library);
        // A start: projects.json holds the library whole, with no journal.
        ProjectStore& opened = lib.f.open();
        QVERIFY(!QFileInfo::exists(lib.journal()));
        const QString file = lib.root() + QStringLiteral("/projects.json");
        // The bytes every row must leave untouched.
        const QByteArray before = TempStorageRoot::readFile(file);

        if (change == u"renamed") {
            opened.updateProjectName(lib.project, QStringLiteral("Renamed"));
        } else if (change == u"tagged") {
            opened.updateProjectTags(lib.project, { QStringLiteral("verbs") });
            opened.addManualClip(lib.project, 20, 21, QStringLiteral("added"), {}, {}, ClipStatus::difficult);
        } else if (change == u"new project") {
            opened.createProject(QStringLiteral("Newest"));
        } else if (change == u"large renamed") {
            opened.updateProjectName(large, QStringLiteral("Large, renamed"));
        } else if (change == u"large clip") {
            // A clip in the middle of the 5,000, far from either end.
            const ClipEntry clip = opened.project(large)->clips.at(2000);
            opened.updateClip(clip.id, large, clip.startTime, clip.endTime, QStringLiteral("changed text"),
                QStringLiteral("a translation"), QStringLiteral("a note"), clip.status);
        } else if (change == u"large merge") {
            opened.mergeClipWithNext(opened.project(large)->clips.at(2000).id, large);
        } else if (change == u"large added") {
            // 4001.5–4001.8 s falls in the gap between clip 2000 (ending at 4001 s) and clip 2001
            // (starting at 4002 s), so the new clip lands among the others.
            opened.addManualClip(large, 4001.5, 4001.8, QStringLiteral("added"), {}, {}, ClipStatus::difficult);
        } else {
            // Deletes whichever project the store lists last.
            opened.deleteProject(opened.projects().last().id);
        }
        opened.waitForPendingSaves();
        // In every row except the delete, a pass after the change shows that a study record
        // applies over a project record.
        if (change != u"deleted") {
            lib.f.clock.advance(2000);
            opened.recordLumaro(lib.clips[0], lib.project);
            opened.waitForPendingSaves();
        }
        // The store's own list, which both the start after a kill and the quit must reproduce.
        const QList<ClipProject> expected = opened.projects();

        // The change went to the journal, not into projects.json.
        QCOMPARE(TempStorageRoot::readFile(file), before);
        const QByteArray journal = TempStorageRoot::readFile(lib.journal());
        // A record of whole projects, unlike the study records.
        QVERIFY(journal.contains("\"projects\":["));
        // The large project's unchanged clips are not in it.
        if (change.startsWith(u"large"))
            QVERIFY(!journal.contains("\"other 3\"") && !journal.contains("\"other 4999\""));
        // What a start after a kill shows: the list as it stands (dates are stored to the second).
        const QList<ClipProject> killed = ProjectStorage(lib.afterKill(change)).loadProjects();
        // Compared as JSON, which holds dates to the second the way the files do. The in-memory
        // list may carry finer times.
        QCOMPARE(projectsToJson(killed), projectsToJson(expected));

        // At quit projects.json alone holds it all, as the kill left it.
        lib.f.store.reset();
        QVERIFY(!QFileInfo::exists(lib.journal()));
        // The fold at quit writes exactly what the start after the kill loaded.
        QCOMPARE(ProjectStorage(lib.root()).loadProjects(), killed);
    }

    // A start after a hundred records of a project of 100,000 clips loads what the fold at quit writes:
    // records that keep runs of its clips (renumbered after a merge, a split, a clip added or deleted)
    // or change a note, and passes and marks after them, which find their clips where those records
    // moved them. A record of one note shares the blocks of the clips it keeps.
    void recordsOfALargeProjectReplayAsTheFoldWrites_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("merges, splits, clips added and deleted") << QStringList { QStringLiteral("merge"),
            QStringLiteral("split"), QStringLiteral("add"), QStringLiteral("delete") };
        QTest::newRow("notes") << QStringList { QStringLiteral("note") };
        QTest::newRow("all, each followed by a pass or a mark")
            << QStringList { QStringLiteral("merge"), QStringLiteral("note"), QStringLiteral("split"),
                   QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("pass") };
    }
    // Applies a hundred structural changes to a project of 100,000 clips through the store. It
    // then checks that replaying the journal after a kill equals what the fold at quit writes.
    void recordsOfALargeProjectReplayAsTheFoldWrites()
    {
        QFETCH(QStringList, changes);
        constexpr int kClips = 100000;
        constexpr int kRecords = 100;
        Library lib;
        {
            // A copy of the library's project, used as the model for every clip of the large one.
            const ClipProject model = *lib.f.store->project(lib.project);
            lib.f.store.reset();
            ClipProject large = model;
            large.id = QUuid::createUuid();
            large.name = QStringLiteral("Large");
            QList<ClipEntry> clips;
            clips.reserve(kClips);
            for (int i = 0; i < kClips; ++i) {
                ClipEntry clip = model.clips.at(0);
                clip.id = QUuid::createUuid();
                clip.projectId = large.id;
                clip.index = i + 1;
                clip.startTime = i * 2;
                // Clip i spans 2i to 2i + 1.5 s.
                clip.endTime = i * 2 + 1.5;
                clip.text = QStringLiteral("line %1 of the large one").arg(i);
                clips.append(clip);
            }
            large.clips = ClipList(std::move(clips));
            // Saved whole, without the store, so the large project starts in projects.json.
            ProjectStorage(lib.root()).saveProjects({ model, large });
        }
        // The start that reads both projects.
        ProjectStore& store = lib.f.open();
        const QString file = lib.root() + QStringLiteral("/projects.json");
        const QByteArray before = TempStorageRoot::readFile(file);
        // Projects load in the order they were saved: the model first, then the large one.
        const QUuid large = store.projects().at(1).id;
        // A fixed seed of 7 gives the same choice of clips on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(7);
        for (int change = 0; change < kRecords; ++change) {
            // The kinds are taken in turn; a row with four kinds applies each of them 25 times.
            const QString kind = changes.at(change % changes.size());
            const ClipList clips = store.project(large)->clips;
            // The bound excludes the last place, so the chosen clip always has a next one. A merge
            // with the next clip and the pass branch's `at + 1` both rely on that.
            const ClipEntry clip = clips.at(random.bounded(int(clips.size() - 1)));
            lib.f.clock.advance(1000);
            if (kind == u"merge") {
                store.mergeClipWithNext(clip.id, large);
            } else if (kind == u"split") {
                store.splitClip(clip.id, large);
            } else if (kind == u"add") {
                // The new clip lies within the chosen clip's span, 0.5 to 1 s after its start.
                store.addManualClip(large, clip.startTime + 0.5, clip.startTime + 1,
                    QStringLiteral("added %1").arg(change), {}, {}, ClipStatus::new_);
            } else if (kind == u"delete") {
                store.deleteClip(clip.id, large);
            } else if (kind == u"note") {
                store.updateClip(clip.id, large, clip.startTime, clip.endTime, clip.text, clip.translation,
                    QStringLiteral("note %1").arg(change), clip.status);
            } else {
                // Passes and marks on clips the records before moved: the one changed last, the
                // one after it, and one far behind.
                const qsizetype at = clips.indexOfId(clip.id);
                // The clip just chosen, the one after it and the last clip.
                for (const qsizetype c : { at, at + 1, qsizetype(clips.size() - 1) }) {
                    const QUuid id = clips.at(c).id;
                    // Odd places are marked, alternating between status 1 and status 2 with the
                    // parity of the change; even places get a pass.
                    if (c % 2)
                        store.markClip(id, large, ClipStatus(1 + change % 2));
                    else
                        store.recordLumaro(id, large);
                    // Each pass or mark is acknowledged on its own, so each one becomes its own
                    // record.
                    store.waitForPendingSaves();
                }
            }
            // Every change is on disk before the next one reads the list.
            store.waitForPendingSaves();
        }
        const QList<ClipProject> expected = store.projects();
        // All of it went into the journal, as records.
        QCOMPARE(TempStorageRoot::readFile(file), before);
        const QByteArray journal = TempStorageRoot::readFile(lib.journal());
        QVERIFY2(
            journal.count("\"clipsAt\"") >= kRecords / changes.size() * (changes.size() - changes.contains(u"pass")),
            journal.left(200).constData());
        const QList<ClipProject> replayed = ProjectStorage(lib.afterKill(QStringLiteral("large"))).loadProjects();

        // The first record alone, over the clips as the file holds them, keeps all but the blocks it changed.
        if (changes == QStringList { QStringLiteral("note") }) {
            // The offset just past the second line feed, so the slice holds the header and the
            // first record.
            const qsizetype firstRecord = journal.indexOf('\n', journal.indexOf('\n') + 1) + 1;
            QList<ClipProject> projects = projectsInFile(file);
            const QList<ClipProject> inFile = projects;
            // Replays only that record onto the list as projects.json holds it, using the base of
            // the file's own bytes.
            const auto replay
                = projectsjournal::replay(journal.first(firstRecord), projectsjournal::baseOf(before), projects);
            QCOMPARE(replay.records, 1);
            qsizetype own = 0;
            // Spans with a negative `from` hold clips the replayed list does not share with the
            // file's list, so their counts add up to the copied clips.
            for (const ClipList::Span& span : projects[1].clips.spansAgainst(inFile[1].clips))
                own += span.from < 0 ? span.count : 0;
            // A note changes one clip, so at most two blocks may be copied; every other block
            // stays shared.
            QVERIFY2(own <= 2 * ClipList::blockSize, qPrintable(QString::number(own)));
        }

        // The fold at quit (the store's list whole) writes what the start loaded.
        lib.f.store.reset();
        QVERIFY(!QFileInfo::exists(lib.journal()));
        const QList<ClipProject> folded = ProjectStorage(lib.root()).loadProjects();
        // Named first, so a failure shows where the two lists part.
        const QString difference = firstDifference(replayed, folded);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(replayed, folded);
        // The replay also ends with as many clips in the large project as the store had.
        QCOMPARE(replayed.at(1).clips.size(), expected.at(1).clips.size());
    }

    // Records that keep runs of a project's clips, renumbered or as they were, moved, written anew, with
    // new clips between them, and passes after them, replay as a plain list takes them.
    void runsOfClipsReplayAsAPlainListTakesThem_data()
    {
        // Each row is a sequence of records in the small language described below. The test builds
        // the expected plain list alongside the journal records.
        QTest::addColumn<QString>("records");
        // Records apart by "|": k<from>+<count> keeps clips as they were, r<from>+<count> keeps them
        // numbered by their new places, n<count> adds new clips, w<at> writes the clip at a place anew
        // (a note); t and u are k and r for clips that took the LRC type, m is u for clips whose lines
        // also moved 1.37 s later; p<at> records a pass of the clip at a place.
        QTest::newRow("a merge, then the first clip gone without new numbers") << "k0+700 n1 r702+934 | k1+1634";
        QTest::newRow("numbered anew twice") << "k0+10 r11+1625 | k0+5 n3 r5+1630 | r2+1632";
        QTest::newRow("passes after each record")
            << "p3 | k0+700 n1 r702+934 | p700 p701 p1634 | k0+1 n2 k1+1634 | p0 p1 p2 p1636 | k600+1037 k0+600 | p0 "
               "p1036 p1636";
        QTest::newRow("runs moved") << "k1000+636 k0+1000 | r1+1635 n4 k0+1 | p4 p1639";
        QTest::newRow("clips added at the front again and again")
            << "n5 r0+1636 | p6 | n5 r0+1641 | p0 p1645 | n5 r0+1646 | n5 r0+1651 | p1655";
        QTest::newRow("every clip retyped") << "p3 | t0+1636 | p3 p1635";
        QTest::newRow("retyped, two clips added between, numbered anew")
            << "t0+800 n2 u800+836 | p801 p1637 | k0+1638";
        QTest::newRow("retyped after a merge, passes between") << "k0+700 n1 r702+934 | p700 | t0+701 u702+933 | p0";
        QTest::newRow("a line put in moves the later ones, twice") << "t0+3 n1 m3+1633 | p4 | k0+5 n1 m5+1632 | p1637";
        QTest::newRow("passed, moved, passed, moved again") << "p5 | m0+1636 | p5 p7 | m0+1636 | p7";
        QTest::newRow("passes, then one clip written anew, one gone")
            << "p5 p6 p9 | k0+5 w5 k6+3 k10+1626 | p6 p9 | k0+1635";
    }
    // Writes the records of a row directly with projectsjournal's writers, replays them over a
    // two-project list, and compares the large project clip by clip with the plain list built
    // beside them.
    void runsOfClipsReplayAsAPlainListTakesThem()
    {
        QFETCH(QString, records);
        // A fixed time, so every clip and the project carry known dates.
        const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Runs");
        project.createdAt = project.updatedAt = t0;
        qint64 made = 0;
        // Clip numbers are 1-based while `at` is the place. Because `made` is incremented before
        // the times are set, the first clip ("clip 0") spans 2.53 to 4.57 s.
        const auto newClip = [&](qsizetype at) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.projectId = project.id;
            clip.index = at + 1;
            clip.text = QStringLiteral("clip %1").arg(made++);
            // SRT clips, so a run that takes the LRC type is a real change.
            clip.captionType = CaptionFileType::srt;
            clip.startTime = 2.53 * double(made);
            clip.endTime = clip.startTime + 2.04;
            clip.createdAt = clip.updatedAt = t0;
            return clip;
        };
        // Runs that take the LRC type take this date, one day after t0.
        const QDateTime retypedAt = t0.addDays(1);
        QList<ClipEntry> plain;
        for (qsizetype i = 0; i < 3 * ClipList::blockSize + 100; ++i)
            plain.append(newClip(i));
        project.clips = plain;
        // A second project made from the first three clips under another id. The replay must leave
        // it as it was.
        ClipProject small = project;
        small.id = QUuid::createUuid();
        small.clips = ClipList(plain.first(3));
        const QList<ClipProject> start { small, project };

        QByteArray journal;
        // Records are separated by "|". Each place named in a record is a place in the list as the
        // previous record left it.
        for (const QString& record : records.split(u'|')) {
            const QStringList parts = record.split(u' ', Qt::SkipEmptyParts);
            // A group of p parts writes one study record per pass rather than a record of runs.
            if (parts.first().startsWith(u'p')) {
                for (const QString& part : parts) {
                    // A pass must name a place that exists in the current list.
                    QVERIFY(part.mid(1).toInt() < plain.size());
                    const QUuid id = plain.at(part.mid(1).toInt()).id;
                    ClipEntry& clip
                        = *std::find_if(plain.begin(), plain.end(), [&](const ClipEntry& c) { return c.id == id; });
                    clip.loopCount += 1;
                    // Each pass also moves the clip's time on by 60 s, so the replayed clip must
                    // carry the record's time as well as its count.
                    clip.updatedAt = clip.updatedAt.addSecs(60);
                    ClipProject studied = project;
                    // A study record carries the project with just that one clip.
                    studied.clips = ClipList({ clip });
                    journal += projectsjournal::clipStudyRecord(studied, clip.id);
                }
                continue;
            }
            QList<projectsjournal::ClipChanges::Run> runs;
            QList<ClipEntry> next;
            for (const QString& part : parts) {
                // A clip written anew carries a note and a time 7 s later, and takes its new
                // place's number.
                if (part.startsWith(u'w')) {
                    ClipEntry clip = plain.at(part.mid(1).toInt());
                    clip.index = next.size() + 1;
                    clip.note = QStringLiteral("written anew");
                    clip.updatedAt = clip.updatedAt.addSecs(7);
                    // Consecutive w parts share one run of written clips. A new run is started
                    // only when there is none yet or when the last run keeps a range (from >= 0).
                    if (runs.isEmpty() || runs.last().from >= 0)
                        runs.append(projectsjournal::ClipChanges::Run {});
                    runs.last().clips.append(clip);
                    next.append(clip);
                    continue;
                }
                if (part.startsWith(u'n')) {
                    projectsjournal::ClipChanges::Run run;
                    for (int i = 0; i < part.mid(1).toInt(); ++i) {
                        // New clips are numbered by their places in the list being built.
                        run.clips.append(newClip(next.size()));
                        next.append(run.clips.last());
                    }
                    runs.append(run);
                    continue;
                }
                const QStringList range = part.mid(1).split(u'+');
                const qsizetype from = range.at(0).toInt(), count = range.at(1).toInt();
                const QChar kind = part.front();
                // r, u and m number their clips from the place where they land, counting from 1. k
                // and t pass 0 and keep the numbers the clips had.
                const qint64 index = kind == u'r' || kind == u'u' || kind == u'm' ? next.size() + 1 : 0;
                const bool followed = kind == u't' || kind == u'u' || kind == u'm';
                // 137, which the rows' legend gives as 1.37 s.
                const qint64 move = kind == u'm' ? 137 : 0;
                // The run's fields in order: first place, count, first number, no written clips,
                // the date taken, the type taken and the move.
                runs.append({ from, count, index, {}, followed ? retypedAt : QDateTime(),
                    followed ? std::optional(CaptionFileType::lrc) : std::nullopt, move });
                for (qsizetype c = from; c < from + count; ++c) {
                    next.append(plain.at(c));
                    if (index != 0)
                        next.last().index = index + (c - from);
                    if (followed) {
                        next.last().captionType = CaptionFileType::lrc;
                        next.last().updatedAt = retypedAt;
                        if (move != 0) {
                            // The expected times come from the journal's own functions, so the
                            // test agrees with the replay's arithmetic. The end is computed from
                            // the start already moved.
                            next.last().startTime = projectsjournal::movedStart(next.last().startTime, move);
                            next.last().endTime
                                = projectsjournal::movedEnd(next.last().endTime, next.last().startTime, move);
                        }
                    }
                }
            }
            // A project with no clips stands for the project's other fields; its clips are
            // described by the runs alone.
            ClipProject head = project;
            head.clips = ClipList();
            // Each entry of clipsAt names the project, the count of clips it had before this
            // record, and the runs that build the new list.
            journal += projectsjournal::projectsRecord({ head }, std::nullopt, { { project.id, plain.size(), runs } });
            // The next record's places refer to this result.
            plain = next;
        }

        // Any bytes give a base. Using the same base for the header and for the replay makes the
        // journal belong to the list it is replayed over.
        const projectsjournal::Base base = projectsjournal::baseOf(QByteArrayView("projects"));
        QList<ClipProject> replayed = start;
        const auto replay
            = projectsjournal::replay(QByteArray(projectsjournal::headerLine(base) + journal), base, replayed);
        // Every line after the header is applied; none ends the trusted part.
        QCOMPARE(replay.records, int(journal.count('\n')));
        // The small project is untouched.
        QCOMPARE(replayed.at(0), start.at(0));
        QCOMPARE(replayed.at(1).clips.size(), plain.size());
        for (qsizetype c = 0; c < plain.size(); ++c)
            QVERIFY2(replayed.at(1).clips.at(c) == plain.at(c),
                qPrintable(QStringLiteral("clip %1: number %2, not %3; passes %4, not %5")
                               .arg(c)
                               .arg(replayed.at(1).clips.at(c).index)
                               .arg(plain.at(c).index)
                               .arg(replayed.at(1).clips.at(c).loopCount)
                               .arg(plain.at(c).loopCount)));
        // The list the replay started from keeps its clips.
        QCOMPARE(start.at(1).clips.toList(), ClipList(project.clips).toList());
    }

    // A record of projects whose values this program never writes ends the trusted part.
    void absurdRecordsOfProjectsEndTheTrustedPart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("order without a recorded project") << QStringLiteral("order without");
        QTest::newRow("order naming a project not there") << QStringLiteral("order unknown");
        QTest::newRow("an id twice in the order") << QStringLiteral("order twice");
        QTest::newRow("a project twice") << QStringLiteral("project twice");
        QTest::newRow("a new project without an order") << QStringLiteral("no order");
        QTest::newRow("a project of the wrong type") << QStringLiteral("wrong type");
        QTest::newRow("clips left out of a project not there") << QStringLiteral("clips of new");
        QTest::newRow("clips left out, another count") << QStringLiteral("clips count");
        QTest::newRow("a clip past the end") << QStringLiteral("clip past end");
        QTest::newRow("clips of a project not recorded") << QStringLiteral("clips unrecorded");
        QTest::newRow("clips made by hand given a caption type") << QStringLiteral("hand retyped");
        QTest::newRow("clips retyped on a date before 2001") << QStringLiteral("retyped long ago");
        QTest::newRow("clips moved by an absurd shift") << QStringLiteral("moved far");
        QTest::newRow("clips moved without the date they took") << QStringLiteral("moved undated");
        QTest::newRow("a shift of null") << QStringLiteral("shift null");
        QTest::newRow("a kept run one clip longer") << QStringLiteral("runs overlap");
        QTest::newRow("a range kept twice") << QStringLiteral("kept twice");
        QTest::newRow("a move of nothing") << QStringLiteral("move 0");
        QTest::newRow("a move without its date") << QStringLiteral("move undated");
        QTest::newRow("what a run took, past the table") << QStringLiteral("follow past");
        QTest::newRow("a number with a leading zero") << QStringLiteral("leading zero");
        QTest::newRow("two lines of kept runs in a row") << QStringLiteral("kept lines");
    }
    // Writes a journal for the killed folder's own projects.json holding one forged record of
    // projects and a sound pass after it. Loading must ignore both and report the loss; the same
    // changes soundly made are then applied.
    void absurdRecordsOfProjectsEndTheTrustedPart()
    {
        QFETCH(QString, fault);
        Library lib;
        // Nothing is studied, so the killed folder holds the library as the constructor saved it.
        const QString killed = lib.afterKill(QStringLiteral("absurd projects"));
        QList<ClipProject> sound = ProjectStorage(killed).loadProjects();
        QCOMPARE(sound.size(), 1);
        ClipProject renamed = sound[0];
        renamed.name = QStringLiteral("Renamed");
        // A project with no clips, dated like the existing one, that the records may add.
        ClipProject fresh;
        fresh.id = QUuid::createUuid();
        fresh.name = QStringLiteral("Fresh");
        fresh.createdAt = fresh.updatedAt = sound[0].updatedAt;
        const QUuid id = sound[0].id;
        // The project renamed and one clip changed, recorded without its other clips.
        ClipProject head = renamed;
        head.clips = ClipList();
        ClipEntry changedClip = sound[0].clips.at(1);
        changedClip.text = QStringLiteral("changed");
        // The library's three clips, so `clips` is 3.
        const qsizetype clips = sound[0].clips.size();
        QByteArray forged;
        if (fault == u"order without")
            forged = projectsjournal::projectsRecord({ renamed, fresh }, QList<QUuid> { id });
        else if (fault == u"order unknown")
            forged = projectsjournal::projectsRecord({ renamed }, QList<QUuid> { id, QUuid::createUuid() });
        else if (fault == u"order twice")
            forged = projectsjournal::projectsRecord({ fresh }, QList<QUuid> { fresh.id, id, fresh.id });
        else if (fault == u"project twice")
            forged = projectsjournal::projectsRecord({ renamed, renamed }, std::nullopt);
        else if (fault == u"no order")
            forged = projectsjournal::projectsRecord({ fresh }, std::nullopt);
        else if (fault == u"clips of new")
            forged = projectsjournal::projectsRecord({ fresh }, QList<QUuid> { fresh.id, id }, { { fresh.id, 0, {} } });
        else if (fault == u"clips count")
            forged = projectsjournal::projectsRecord(
                { head }, std::nullopt, { { id, clips + 1, { { 0, clips, 0, {} } } } });
        else if (fault == u"clip past end")
            forged
                = projectsjournal::projectsRecord({ head }, std::nullopt, { { id, clips, { { 1, clips, 0, {} } } } });
        else if (fault == u"runs overlap" || fault == u"kept twice" || fault == u"leading zero"
            || fault == u"kept lines") {
            const QString n = QString::number(clips);
            // With 3 clips, "0+2 1+2" covers place 1 twice. "0+3 0+3" keeps everything twice.
            // "00+3" writes the start with a leading zero. "0+1" and "1+2" cover all clips
            // correctly but as two kept lines in a row.
            const QStringList runs = fault == u"runs overlap" ? QStringList { QStringLiteral("0+2 1+%1").arg(clips - 1) }
                : fault == u"kept twice"                     ? QStringList { QStringLiteral("0+%1 0+%1").arg(n) }
                : fault == u"leading zero"                   ? QStringList { QStringLiteral("00+%1").arg(n) }
                                             : QStringList { QStringLiteral("0+1"), QStringLiteral("1+%1").arg(clips - 1) };
            // A sound record whose runs are then swapped for these texts, so its checksum holds
            // and only the runs are at fault.
            forged = withRuns(projectsjournal::projectsRecord({ head }, std::nullopt, { { id, clips, { { 0, clips, 0, {} } } } }), QJsonArray::fromStringList(runs));
        } else if (fault == u"hand retyped" || fault == u"retyped long ago" || fault == u"moved far"
            || fault == u"moved undated" || fault == u"shift null" || fault == u"move 0" || fault == u"move undated"
            || fault == u"follow past") {
            // Every row in this group dates the run at the rename's time, except "retyped long
            // ago", which uses 1990.
            const QDateTime at = fault == u"retyped long ago" ? QDateTime(QDate(1990, 1, 1), {}, Qt::UTC) : renamed.updatedAt;
            ClipProject typed = sound[0];
            // Every clip except in the hand-made row gets the SRT type, so that retyping to LRC is
            // a change the writer could make.
            if (fault != u"hand retyped")
                for (qsizetype c = 0; c < clips; ++c)
                    typed.clips[c].captionType = CaptionFileType::srt;
            sound = { typed };
            // The typed list becomes projects.json, so the journal written below belongs to it and
            // `sound` is what must load.
            ProjectStorage(killed).saveProjects(sound);
            forged = projectsjournal::projectsRecord(
                { head }, std::nullopt,
                { { id, clips, { { 0, clips, 0, {}, at, CaptionFileType::lrc, fault == u"moved far" ? 2 * projectsjournal::kLongestMove : 0 } } } });
            if (fault == u"moved undated") {
                // Only the shift is left of what the run took.
                QJsonObject record = QJsonDocument::fromJson(forged.sliced(17)).object(); // past the checksum
                QJsonArray changes = record.value(QStringLiteral("clipsAt")).toArray();
                QJsonObject change = changes.at(0).toObject();
                change.insert(QStringLiteral("runs"),
                    QJsonArray { QJsonObject { { QStringLiteral("from"), 0 }, { QStringLiteral("count"), clips },
                        { QStringLiteral("shift"), 1.5 } } });
                changes[0] = change;
                record.insert(QStringLiteral("clipsAt"), changes);
                forged = journalLine(QJsonDocument(record).toJson(QJsonDocument::Compact));
            }
            // The run's date in the ISO 8601 form the records use.
            const QString date = json::encodeDate(at, DateCoding::Iso8601).toString();
            // A kept range covering all three clips.
            const QString all = QStringLiteral("0+%1").arg(clips);
            if (fault == u"shift null")
                forged = withRuns(forged,
                    QJsonArray { QJsonObject { { QStringLiteral("from"), 0 }, { QStringLiteral("count"), clips },
                        { QStringLiteral("updatedAt"), date }, { QStringLiteral("shift"), QJsonValue::Null } } });
            else if (fault == u"move 0")
                forged = withRuns(forged, QJsonArray { QString(all + QStringLiteral("~0")) },
                    QJsonArray { QJsonObject { { QStringLiteral("updatedAt"), date }, { QStringLiteral("move"), 0 } } });
            else if (fault == u"move undated")
                forged = withRuns(forged, QJsonArray { QString(all + QStringLiteral("~0")) },
                    QJsonArray { QJsonObject { { QStringLiteral("move"), 7 } } });
            else if (fault == u"follow past")
                forged = withRuns(forged, QJsonArray { QString(all + QStringLiteral("~1")) },
                    QJsonArray { QJsonObject { { QStringLiteral("updatedAt"), date } } });
        } else if (fault == u"clips unrecorded")
            forged = projectsjournal::projectsRecord({ renamed }, std::nullopt, { { fresh.id, 0, {} } });
        else {
            // The "wrong type" row: the projects array holds an id as a string instead of an
            // object.
            forged = journalLine("{\"projects\":[\"" + uuidText(id).toLatin1() + "\"]}");
        }
        // A sound record after it: not trusted either.
        ClipProject later = sound[0];
        // Applied only if the trusted part reached it; the first clip would then show 9.
        later.clips[0].loopCount = 9;
        // A journal of projects.json as the kill left it, holding `records`.
        const auto writeJournal = [&](const QByteArray& records) {
            TempStorageRoot::writeFile(killed + u'/' + projectsjournal::kFileName,
                projectsjournal::headerLine(
                    projectsjournal::baseOf(TempStorageRoot::readFile(killed + QStringLiteral("/projects.json"))))
                    + records);
        };
        writeJournal(forged + projectsjournal::clipStudyRecord(later, lib.clips[0]));
        bool lost = false;
        // The loaded list equals the one projects.json holds: neither record was applied.
        QCOMPARE(ProjectStorage(killed).loadProjects(nullptr, &lost), sound);
        // The start says so.
        QVERIFY(lost);
        // The same records, soundly made, are applied.
        writeJournal(projectsjournal::projectsRecord({ fresh }, QList<QUuid> { fresh.id, id })
            + projectsjournal::projectsRecord({ head }, std::nullopt,
                { { id, clips, { { 0, 1, 0, {} }, { -1, 0, 0, { changedClip } }, { 2, clips - 2, 0, {} } } } })
            + projectsjournal::clipStudyRecord(later, lib.clips[0]));
        // The assignment resets the flag to false before its address is passed.
        const QList<ClipProject> loaded = ProjectStorage(killed).loadProjects(nullptr, &(lost = false));
        QVERIFY(!lost);
        QCOMPARE(loaded.size(), 2);
        // The order puts the fresh project first.
        QCOMPARE(loaded[0].name, QStringLiteral("Fresh"));
        QCOMPARE(loaded[1].name, QStringLiteral("Renamed"));
        // Writing clip 1 anew keeps the count at three.
        QCOMPARE(loaded[1].clips.size(), sound[0].clips.size());
        QCOMPARE(loaded[1].clips.at(1).text, QStringLiteral("changed"));
        // The clip kept at place 2 is unchanged.
        QCOMPARE(loaded[1].clips.at(2), sound[0].clips.at(2));
        // The pass after the sound records is applied.
        QCOMPARE(clipIn(loaded, lib.clips[0])->loopCount, 9);
    }

    // Which files were in transit is read from a journal between the passes, and from a journal of
    // another projects.json too (whose passes are not applied); a record of a kind this program does
    // not write ends the trusted part as a bad checksum does.
    void fileIntentsAreReadAndUnknownRecordsEndTheJournal_data()
    {
        QTest::addColumn<QString>("journal");
        // What the first clip shows once the journal is loaded.
        QTest::addColumn<int>("passes"); // of the first clip once loaded
        // Each intent as "written " or "dropped " followed by the file name, in the order read.
        QTest::addColumn<QStringList>("intents"); // the files read as in transit
        // An intent between passes does not stop the pass after it, which sets 9.
        QTest::newRow("an intent between passes") << "intent, pass" << 9 << QStringList { "written a.srt" };
        QTest::newRow("a write and a drop") << "intent, drop, pass" << 9
                                            << QStringList { "written a.srt", "dropped b.srt" };
        // A header for another projects.json drops the four study records. No pass is applied, but
        // the intent is still read.
        QTest::newRow("another file's journal") << "other file, intent, pass" << 0 << QStringList { "written a.srt" };
        // Reading stops at the unknown record: the study gives 3, and the intent after it is never
        // read.
        QTest::newRow("a record of an unknown kind") << "unknown, intent, pass" << 3 << QStringList {};
        QTest::newRow("an intent of an unknown action") << "odd action, intent, pass" << 3 << QStringList {};
    }
    // Builds a journal from the named parts, loads the killed folder, and checks both the passes
    // applied and the file intents read.
    void fileIntentsAreReadAndUnknownRecordsEndTheJournal()
    {
        QFETCH(QString, journal);
        QFETCH(int, passes);
        QFETCH(QStringList, intents);
        Library lib;
        lib.study();
        const ClipProject project = *lib.f.store->project(lib.project);
        const QString killed = lib.afterKill(QStringLiteral("intents"));
        // Intents name files by their path relative to the storage folder.
        const QString captions = QStringLiteral("Projects/") + uuidText(lib.project) + QStringLiteral("/captions/");
        ClipProject later = project;
        later.clips[0].loopCount = 9;
        const QString path = killed + u'/' + projectsjournal::kFileName;
        // Header plus the four study records of the killed library.
        QByteArray bytes = TempStorageRoot::readFile(path);
        for (const QString& part : journal.split(QStringLiteral(", "))) {
            if (part == u"other file")
                bytes = projectsjournal::headerLine(projectsjournal::baseOf(QByteArray("[]\n")));
            else if (part == u"intent")
                bytes += projectsjournal::fileIntentRecord(
                    { projectsjournal::FileIntent::Action::write, lib.project, captions + QStringLiteral("a.srt") });
            else if (part == u"drop")
                bytes += projectsjournal::fileIntentRecord(
                    { projectsjournal::FileIntent::Action::drop, lib.project, captions + QStringLiteral("b.srt") });
            else if (part == u"pass")
                bytes += projectsjournal::clipStudyRecord(later, lib.clips[0]);
            else if (part == u"unknown")
                bytes += journalLine(R"({"rename":{"project":")" + uuidText(lib.project).toLatin1() + R"("}})");
            else if (part == u"odd action")
                bytes += journalLine(R"({"intent":{"action":"move","file":"x.srt","project":")"
                    + uuidText(lib.project).toLatin1() + R"("}})");
        }
        TempStorageRoot::writeFile(path, bytes);
        QList<ProjectStorage::FileIntent> read;
        const QList<ClipProject> loaded = ProjectStorage(killed).loadProjects(&read);
        QCOMPARE(clipIn(loaded, lib.clips[0])->loopCount, passes);
        QStringList seen;
        for (const ProjectStorage::FileIntent& intent : read) {
            QCOMPARE(intent.projectID, lib.project);
            seen.append((intent.written ? QStringLiteral("written ") : QStringLiteral("dropped "))
                + QFileInfo(intent.path).fileName());
            // Intents come back as absolute paths under the folder they were loaded from.
            QCOMPARE(intent.path, killed + u'/' + captions + QFileInfo(intent.path).fileName());
        }
        QCOMPARE(seen, intents);
    }

    // An imported file's intent is in the journal before the file takes its name, and stays there,
    // whatever else is written whole meanwhile, until the list naming it is on disk; a removed file's
    // until it is gone. At a normal end no intent is left.
    void intentsLastUntilTheirRecordLands()
    {
        // Holds the writer before it writes the list naming an imported file, and checks that the
        // file's intent is in the journal meanwhile, survives a whole save, and is gone once the
        // list lands.
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Intents"));
        store.waitForPendingSaves();
        const QString journal = f.home.root() + u'/' + projectsjournal::kFileName;
        // `entered` signals that the writer reached the hook; `release` lets it continue.
        QSemaphore entered, release;
        // Atomic because the hook runs on the writer thread while the test thread clears the flag.
        std::atomic<bool> holding = true;
        // While holding, every write of the projects list waits in this hook until released.
        store.storage().setBeforeProjectsWrite([&] {
            if (!holding)
                return;
            entered.release();
            release.acquire();
        });
        // On every return, including after a failed check, the guard stops holding, frees up to 16
        // waiting writes and clears the hook. Without it the store's quit could wait forever.
        const auto resume = qScopeGuard([&] {
            holding = false;
            release.release(16);
            if (f.store)
                f.store->storage().setBeforeProjectsWrite({});
        });
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        // The copy is finished, but the list naming it has not been written yet.
        store.waitForImports();
        // The writer is held inside the hook; 5000 ms is the time allowed for it to arrive.
        QVERIFY(entered.tryAcquire(1, 5000)); // the list naming the copy waits
        const QString copy = *store.project(id)->mediaFilePath;
        // The store still carries the intent for the copy.
        QCOMPARE(store.storage().carriedFileIntents(), QStringList { copy });
        QList<ProjectStorage::FileIntent> read;
        // A separate storage reading the disk already finds the intent, so it was in the journal
        // before the list naming the file was written.
        ProjectStorage(f.home.root()).loadProjects(&read);
        QCOMPARE(read.size(), 1);
        QVERIFY(read[0].written);
        QCOMPARE(read[0].path, copy);
        // Other changes written whole meanwhile carry it.
        store.updateProjectName(id, QStringLiteral("Renamed"));
        holding = false;
        // Frees the held write and any that follow.
        release.release(16);
        store.storage().waitForPendingSaves();
        QVERIFY(store.storage().carriedFileIntents().isEmpty());
        // The whole save removed the journal together with the intent.
        QVERIFY(!QFileInfo::exists(journal));

        store.removeMedia(id);
        // A removed file's intent is carried at once, before the file is gone.
        QCOMPARE(store.storage().carriedFileIntents(), QStringList { copy });
        store.waitForPendingSaves();
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(store.storage().carriedFileIntents().isEmpty());
        // Cleared before the quit, so that the quit's writes do not run the hook.
        store.storage().setBeforeProjectsWrite({});
        f.store.reset();
        // A normal end leaves no journal and no intent.
        QVERIFY(!QFileInfo::exists(journal));
    }

    // A huge journal is read line by line up to its limit, never into memory whole.
    void aHugeJournalIsNeverReadWhole_data()
    {
        QTest::addColumn<bool>("afterTheRecords");
        QTest::addColumn<int>("passes");
        // A 64 MiB line after the study records: the three passes before it still load.
        QTest::newRow("64 MiB line after the records") << true << 3;
        // The line replaces the header, so the journal belongs to no file and no pass is applied.
        QTest::newRow("64 MiB line in place of the header") << false << 0;
    }
    // Grows the journal by a 64 MiB line with no line feed, then measures the process's peak
    // memory while loading it.
    void aHugeJournalIsNeverReadWhole()
    {
        QFETCH(bool, afterTheRecords);
        QFETCH(int, passes);
        Library lib;
        lib.study();
        {
            // Killed: the journal is not folded.
            const QString killed = lib.afterKill(QStringLiteral("huge"));
            lib.f.store.reset();
            // The root now holds the files exactly as the kill left them.
            for (const QString& file : { QStringLiteral("projects.json"), QString(projectsjournal::kFileName) }) {
                QFile::remove(lib.root() + u'/' + file);
                QVERIFY(QFile::copy(killed + u'/' + file, lib.root() + u'/' + file));
            }
            QFile file(lib.journal());
            QVERIFY(file.open(afterTheRecords ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
            // One MiB of 'x' written 64 times is a single 64 MiB line.
            const QByteArray piece(1 << 20, 'x');
            for (int i = 0; i < 64; ++i)
                QCOMPARE(file.write(piece), piece.size());
        }
        QFile status(QStringLiteral("/proc/self/status"));
        // Reads one field of /proc/self/status in KiB, for example "VmRSS:   12345 kB" gives
        // 12345. A missing file or field gives -1.
        const auto residentKiB = [&](QByteArrayView field) {
            // Closed and opened again, so every call reads the current figures.
            status.close();
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith(field))
                    return line.mid(field.size()).trimmed().split(' ').at(0).toLongLong();
            return qint64(-1);
        };
        // The peak is measured from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // On Linux, writing 5 to clear_refs resets VmHWM, the peak resident size, to the current
        // resident size.
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            QSKIP("the peak resident size can't be reset here");
        clear.close();
        // The resident size just before the load.
        const qint64 before = residentKiB("VmRSS:");
        const QList<ClipProject> loaded = ProjectStorage(lib.root()).loadProjects();
        // The peak reached during the load.
        const qint64 peak = residentKiB("VmHWM:");
        QCOMPARE(clipIn(loaded, lib.clips[0])->loopCount, passes);
        // The load may grow memory by less than 16 MiB (16 × 1024 KiB), a quarter of the line's
        // size.
        QVERIFY2(peak - before < 16 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(peak - before)));
    }

    void instanceEntriesStay_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("zip export") << QStringLiteral("zip export");
        QTest::newRow("zip restore") << QStringLiteral("zip restore");
        QTest::newRow("portable restore") << QStringLiteral("portable restore");
        QTest::newRow("clear-all") << QStringLiteral("clear-all");
    }
    // Holds the running program's lock and serves its socket in the storage folder, then checks
    // that a backup or clear leaves the same lock file, still held, and the socket still
    // answering.
    void instanceEntriesStay()
    {
        QFETCH(QString, operation);
        Library lib;
        lib.study();
        const QString lockPath = lib.root() + QStringLiteral("/.lumaro.lock");
        const QString socketPath = lib.root() + QStringLiteral("/.lumaro.socket");
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        // Taken at once, as the running program would hold it.
        QVERIFY(lock.tryLock(0));
        QLocalServer server;
        // Listening creates the socket entry in the storage folder.
        QVERIFY(server.listen(socketPath));
        struct stat before { };
        // The lock file's inode, so a replaced file can be told apart from the same file.
        QCOMPARE(::stat(QFile::encodeName(lockPath).constData(), &before), 0);

        const QString zip = lib.f.home.scratch() + QStringLiteral("/library.zip");
        if (operation == u"zip export") {
            lib.f.store->exportBackup(zip);
            const QString unpacked = lib.f.home.scratch() + QStringLiteral("/unpacked");
            QDir().mkpath(unpacked);
            ziparchive::extractZip(zip, unpacked);
            QStringList names;
            // Hidden entries are included, so a dot-named lock or socket would be found.
            for (QDirIterator it(unpacked, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
                it.hasNext();)
                names.append(QFileInfo(it.next()).fileName());
            QVERIFY(names.contains(QStringLiteral("projects.json")));
            QVERIFY(!names.contains(QStringLiteral(".lumaro.lock")));
            QVERIFY(!names.contains(QStringLiteral(".lumaro.socket")));
            QVERIFY(!names.contains(QString(projectsjournal::kFileName)));
            // An export changes nothing in the folder, so the checks below apply only to the
            // restores and the clear.
            return;
        }
        if (operation == u"zip restore") {
            // An archive that carries a lock of its own (a copy of a running library).
            const QString staging = lib.f.home.scratch() + QStringLiteral("/staging/Lumaro");
            QDir().mkpath(staging);
            // Folded first, so that the copied projects.json holds the study.
            lib.f.store->exportBackup(lib.f.home.scratch() + QStringLiteral("/fold.lumarobackup"));
            QFile::copy(lib.root() + QStringLiteral("/projects.json"), staging + QStringLiteral("/projects.json"));
            // A lock file of another process inside the archive.
            TempStorageRoot::writeFile(staging + QStringLiteral("/.lumaro.lock"), "999999\nelsewhere\nlumaro\n");
            // The filter returns false for every path it is given.
            ziparchive::createZip(staging, QStringLiteral("Lumaro"), zip, [](const QString&) { return false; });
            lib.f.store->importBackup(zip);
        } else if (operation == u"portable restore") {
            const QString backup = lib.f.home.scratch() + QStringLiteral("/library.lumarobackup");
            lib.f.store->exportBackup(backup);
            QJsonObject document = json::parse(TempStorageRoot::readFile(backup)).toObject();
            // The portable backup's file list gets an entry at the lock's relative path.
            QJsonArray files = document.value(QStringLiteral("files")).toArray();
            files.append(QJsonObject { { QStringLiteral("relativePath"), QStringLiteral(".lumaro.lock") },
                { QStringLiteral("data"), QStringLiteral("OTk5OTk5Cg==") } });
            document.insert(QStringLiteral("files"), files);
            // Written back so that the import reads the changed document.
            TempStorageRoot::writeFile(backup, json::encodePretty(document));
            lib.f.store->importBackup(backup);
        } else {
            lib.f.store->clearAllData();
        }

        // The same lock file, still held; the socket still answers.
        struct stat after { };
        QCOMPARE(::stat(QFile::encodeName(lockPath).constData(), &after), 0);
        // Same inode: the lock file was neither replaced nor removed and recreated.
        QCOMPARE(after.st_ino, before.st_ino);
        QLockFile second(lockPath);
        second.setStaleLockTime(0);
        // A second lock on the same path must fail while the first is held.
        QVERIFY(!second.tryLock(0));
        QLocalSocket client;
        client.connectToServer(socketPath);
        // The connection succeeds only if the socket entry is still in place.
        QVERIFY(client.waitForConnected(lumaro::test::mustHappenWithin()));
        if (operation != u"clear-all")
            QCOMPARE(clipIn(lib.f.store->projects(), lib.clips[0])->loopCount, 3);
        else
            QVERIFY(lib.f.store->projects().isEmpty());
    }

    // Each row is a write and the syncs it must cause, in order and separated by "|". Placeholders
    // stand for the storage folder, the journal and the project's folder.
    void savesSurviveAPowerCut_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("expected");
        // The folder is synced after the rename, once the new name is in it.
        QTest::newRow("atomic save") << QStringLiteral("atomic save") << QStringLiteral("fsync <root>");
        // A pass is acknowledged only once its line is on disk.
        QTest::newRow("pass") << QStringLiteral("pass") << QStringLiteral("fdatasync <journal>");
        // A new journal's name is synced in its folder before lines go into it.
        QTest::newRow("first pass after a save")
            << QStringLiteral("first pass after a save") << QStringLiteral("fsync <root>|fdatasync <journal>");
        // An imported file and the folders made for it are on disk before the record naming it.
        QTest::newRow("media import")
            << QStringLiteral("media import")
            << QStringLiteral("fsync <root>/Projects|fsync <project>|fdatasync <project>/media/.*"
                              "|fsync <project>/media|fdatasync <root>/projects.json.*");
        QTest::newRow("caption editor save")
            << QStringLiteral("caption editor save")
            << QStringLiteral("fsync <root>/Projects|fsync <project>|fdatasync <project>/captions/caption-editor.lrc.*"
                              "|fsync <project>/captions|fdatasync <root>/projects.json.*");
    }
    // Logs every sync made during one write and checks that the expected ones occur in the given
    // order; other syncs may come between them.
    void savesSurviveAPowerCut()
    {
        QFETCH(QString, write);
        QFETCH(QString, expected);
        Library lib;
        // The /proc links give resolved paths, so the expected paths are built from the canonical
        // root. A root reached through a symbolic link would otherwise never match.
        const QString root = QDir(lib.root()).canonicalPath();
        QStringList wanted = expected.split(u'|');
        // Each placeholder is expanded into the canonical paths of the library.
        for (QString& w : wanted)
            w.replace(QStringLiteral("<project>"), root + QStringLiteral("/Projects/") + uuidText(lib.project))
                .replace(QStringLiteral("<root>"), root)
                .replace(QStringLiteral("<journal>"), root + u'/' + projectsjournal::kFileName);
        // A pass made before logging starts creates the journal, so the logged pass only appends
        // to it. The "first pass after a save" row skips this and logs the journal's creation.
        if (write == u"pass") {
            lib.f.store->recordLumaro(lib.clips[0], lib.project);
            lib.f.store->waitForPendingSaves();
        }
        // Syncs made while the library was built are discarded.
        syncLog().clear();
        logging() = true;
        if (write == u"atomic save") {
            // The atomic write path alone, with no store involved.
            writeFileAtomically(lib.root() + QStringLiteral("/usage.json"), "[]");
            // The sync of the folder comes after the file's own, and the new file was in place.
        } else if (write == u"media import") {
            lib.f.store->importMedia(lib.f.source(QStringLiteral("talk.mp3")), lib.project);
            // Waits for the copy, then for the list that names it.
            lib.f.store->waitForImports();
            lib.f.store->waitForPendingSaves();
        } else if (write == u"caption editor save") {
            lib.f.store->replaceCaptionContent(QStringLiteral("[00:01.00]one\n"), CaptionFileType::lrc, lib.project);
            lib.f.store->waitForPendingSaves();
        } else {
            lib.f.store->recordLumaro(lib.clips[0], lib.project);
            lib.f.store->waitForPendingSaves();
        }
        // Turned off before checking, so no later sync changes the log during the search.
        logging() = false;
        // "*" at the end: any name that starts so (a temporary file's).
        const auto find = [](const QString& w, qsizetype from) {
            // Searches from `from` onward, so each match must come after the previous one.
            for (qsizetype i = from; i < syncLog().size(); ++i)
                if (w.endsWith(u'*') ? syncLog()[i].startsWith(w.chopped(1)) : syncLog()[i] == w)
                    return i;
            return qsizetype(-1);
        };
        qsizetype from = 0;
        for (const QString& w : wanted) {
            const qsizetype at = find(w, from);
            QVERIFY2(at >= 0, qPrintable(w + QStringLiteral(" in ") + syncLog().join(u", ")));
            // The next expected sync must follow this match.
            from = at + 1;
        }
        if (write == u"atomic save")
            QVERIFY(syncLog().indexOf(QStringLiteral("fsync ") + root) > 0);
    }
};

// Builds main() with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestProjectsJournal)
#include "tst_projectsJournal.moc"
