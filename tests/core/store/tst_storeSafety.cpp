// The store against hostile files, links, stopped runs and leftovers: nothing stuck, nothing lost,
// nothing written outside the library.
#include "StoreTestKit.h"

#include "store/AtomicFile.h"
#include "store/FileError.h"
#include "store/StoragePaths.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumaro;
using storetest::Fixture;

namespace {

const QUuid kID = *parseUuid(u"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");
const QUuid kOtherID = *parseUuid(u"1D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");

ClipProject project(const QUuid& id, const QString& name)
{
    ClipProject p;
    p.id = id;
    p.name = name;
    p.processStatus = ProcessStatus::notReady;
    p.createdAt = p.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return p;
}

QByteArray encoded(const QList<ClipProject>& projects)
{
    QJsonArray array;
    for (const ClipProject& p : projects)
        array.append(p.toJson());
    return json::encodePretty(array);
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

} // namespace

class TestStoreSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What stands at projects.json or usage.json: the start never hangs, reads nothing it must
    // not, and the first save puts a regular file in its place without touching what it named.
    void hostileRecordFilesAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const char* file : { "projects.json", "usage.json" }) {
            for (const char* kind : { "pipe", "device", "link leading out", "tiny items" })
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(file), QLatin1String(kind))))
                    << QString::fromLatin1(file) << QString::fromLatin1(kind);
        }
    }
    void hostileRecordFilesAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        Fixture f;
        QDir().mkpath(f.home.root());
        const QString path = f.home.root() + u'/' + file;
        const QString outside = f.home.scratch() + QStringLiteral("/outside.json");
        const QByteArray outsideBytes
            = file == u"projects.json" ? encoded({ project(kID, QStringLiteral("Outside")) }) : QByteArray("[\n]\n");
        TempStorageRoot::writeFile(outside, outsideBytes);
        std::thread unblocker;
        std::atomic<bool> opened = false;
        std::atomic<bool> released = false;
        if (kind == u"pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            // A reader blocked on the pipe is released after ten seconds (generous, and scaled: the
            // start itself must have ended by then), and that shows.
            unblocker = std::thread([path, &opened, &released, releaseAfterMs = test::mustHappenWithin(10000)] {
                for (int waited = 0; waited < releaseAfterMs && !opened; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                released = !opened;
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            });
        } else if (kind == u"device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        } else if (kind == u"link leading out") {
            QVERIFY(QFile::link(outside, path));
        } else {
            TempStorageRoot::writeFile(path, "[" + QByteArray("{},").repeated(200000) + "{}]");
        }
        QElapsedTimer timer;
        timer.start();
        ProjectStore& store = f.open();
        const qint64 elapsed = timer.elapsed();
        opened = true;
        if (unblocker.joinable())
            unblocker.join();
        QVERIFY2(!released, "the store waited for a writer of the pipe");
        // Never hung on a hostile file (a time only a hang reaches, even on a busy machine).
        QVERIFY2(elapsed < test::mustHappenWithin(10000), qPrintable(QString::number(elapsed)));
        QVERIFY(store.lastError().has_value());
        QVERIFY(
            store.lastError()->startsWith(file == u"projects.json" ? QStringLiteral("Couldn’t load projects. ")
                                                                   : QStringLiteral("Couldn’t load usage records. ")));
        // The failure is kept typed: the operation and the error's own description.
        QVERIFY(store.lastFileFailure().has_value());
        QCOMPARE(store.lastFileFailure()->operation,
            file == u"projects.json" ? StoreFileFailure::Operation::loadProjects
                                     : StoreFileFailure::Operation::loadUsageRecords);
        QCOMPARE(store.lastFileFailure()->message(), *store.lastError());
        QVERIFY(store.projects().isEmpty());

        // The first save moves the unreadable item aside and writes a regular file.
        if (file == u"projects.json") {
            store.createProject(QStringLiteral("After"));
            store.waitForPendingSaves();
        } else {
            store.storage().saveUsageRecords({});
        }
        QCOMPARE(TempStorageRoot::readFile(outside), outsideBytes);
        QFileInfo written(path);
        QVERIFY(written.isFile() && !written.isSymLink());
        QCOMPARE(QDir(f.home.root())
                     .entryList({ file + QStringLiteral(".unreadable-*") }, QDir::AllEntries | QDir::System)
                     .size(),
            file == u"projects.json" ? 1 : 0);
    }

    // Saving replaces a link by a regular file; the file it named stays as it was.
    void savesNeverWriteThroughALink_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("projects.json") << "projects.json";
        QTest::newRow("usage.json") << "usage.json";
    }
    void savesNeverWriteThroughALink()
    {
        QFETCH(QString, file);
        TempStorageRoot home;
        const ProjectStorage storage(home.root());
        const QString outside = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/mine.txt"), "mine");
        QDir().mkpath(home.root());
        QVERIFY(QFile::link(outside, home.root() + u'/' + file));
        if (file == u"projects.json")
            storage.saveProjects({ project(kID, QStringLiteral("Saved")) });
        else
            storage.saveUsageRecords({});
        QCOMPARE(TempStorageRoot::readFile(outside), QByteArray("mine"));
        QVERIFY(!isLink(home.root() + u'/' + file));
        QVERIFY(QFileInfo(home.root() + u'/' + file).isFile());
    }

    // A project folder (or its captions folder) that is a link leading out is never written to.
    void projectFoldersLinkedOutAreNotWritten_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("project folder") << "";
        QTest::newRow("captions folder") << "/captions";
    }
    void projectFoldersLinkedOutAreNotWritten()
    {
        QFETCH(QString, linked);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Linked"));
        const QString outside = f.home.scratch() + QStringLiteral("/outside");
        TempStorageRoot::writeFile(outside + QStringLiteral("/caption-editor.lrc"), "mine");
        const QString folder = store.storage().projectDirectory(id) + linked;
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QVERIFY(QFile::link(outside, folder));

        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        store.waitForImports();
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::failed);
        QCOMPARE(store.lastError(), QStringLiteral("Couldn’t copy the imported file."));
        QVERIFY_THROWS_EXCEPTION(
            FileError, store.replaceCaptionContent(QStringLiteral("[00:01.00]x\n"), CaptionFileType::lrc, id));
        const QStringList outsideFiles = QDir(outside).entryList(QDir::Files);
        QCOMPARE(outsideFiles, QStringList { "caption-editor.lrc" });
        QCOMPARE(TempStorageRoot::readFile(outside + QStringLiteral("/caption-editor.lrc")), QByteArray("mine"));
        QVERIFY(QDir(outside).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // The writer thread makes the root folder on the first save, while the first import may be
    // checking where its folder lies: a root that appears meanwhile is no link leading out.
    void aRootMadeMeanwhileIsNoLink()
    {
        TempStorageRoot home;
        QStringList roots;
        for (int i = 0; i < 1000; ++i)
            roots.append(home.scratch() + QStringLiteral("/r") + QString::number(i));
        const qsizetype count = roots.size();
        std::atomic<qsizetype> made { 0 };
        std::thread maker([&roots, &made, count] {
            for (qsizetype i = 0; i < count; ++i) {
                QDir().mkpath(roots.at(i) + QStringLiteral("/Projects"));
                made.store(i + 1);
            }
        });
        int refused = 0;
        // The root being made right now is the one asked about.
        for (qsizetype i = 0; (i = made.load()) < count;)
            if (!storagepaths::staysInside(roots.at(i) + QStringLiteral("/Projects/A/media"), roots.at(i)))
                ++refused;
        maker.join();
        QCOMPARE(refused, 0);
    }

    // Decoding a record file costs a few times its size: files of many tiny values are refused,
    // the files this program writes (pretty or compact) are not.
    void decodingCost_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        ClipProject p = project(kID, QStringLiteral("Real"));
        for (int i = 0; i < 50; ++i) {
            ClipEntry c;
            c.id = QUuid::createUuid();
            c.projectId = kID;
            c.index = i + 1;
            c.endTime = 1;
            c.text = QStringLiteral("a");
            c.createdAt = c.updatedAt = p.createdAt;
            p.clips.append(c);
        }
        QJsonArray compact { p.toJson(), project(kOtherID, QString()).toJson() };
        QTest::newRow("own file") << encoded({ p, project(kOtherID, QString()) }) << true;
        QTest::newRow("compact, short texts") << QJsonDocument(compact).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("empty objects") << "[" + QByteArray("{},").repeated(100000) + "{}]" << false;
        QTest::newRow("numbers") << "[" + QByteArray("1,").repeated(100000) + "1]" << false;
        QTest::newRow("empty strings") << "[" + QByteArray("\"\",").repeated(100000) + "\"\"]" << false;
        QTest::newRow("nested arrays") << QByteArray(100000, '[') + QByteArray(100000, ']') << false;
        QTest::newRow("tiny items inside one project")
            << "[{\"id\": \"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6\", \"name\": \"x\", \"tags\": ["
                + QByteArray("\"\",").repeated(100000) + "\"\"]}, {}]"
            << false;
    }
    void decodingCost()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        bool threwCost = false;
        try {
            checkJsonDecodingCost(bytes);
        } catch (const DecodingError&) {
            threwCost = true;
        }
        QCOMPARE(!threwCost, accepted);
        TempStorageRoot home;
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/projects.json"), bytes);
        const ProjectStorage storage(home.root());
        if (accepted)
            QCOMPARE(storage.loadProjects().size(), 2);
        else
            QVERIFY_THROWS_EXCEPTION(Error, storage.loadProjects());
    }

    // A run stopped mid-processing (or before its queued start) goes on at the next start, or the
    // project becomes not ready; it never waits for ever.
    void stoppedProcessingResumesAtStart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("captionThere");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("clips");
        QTest::newRow("processing") << int(ProcessStatus::processing) << true << int(ProcessStatus::completed) << 2;
        QTest::newRow("ready") << int(ProcessStatus::readyToProcess) << true << int(ProcessStatus::completed) << 2;
        QTest::newRow("processing, caption gone")
            << int(ProcessStatus::processing) << false << int(ProcessStatus::notReady) << 0;
        QTest::newRow("ready, caption gone")
            << int(ProcessStatus::readyToProcess) << false << int(ProcessStatus::notReady) << 0;
    }
    void stoppedProcessingResumesAtStart()
    {
        QFETCH(int, status);
        QFETCH(bool, captionThere);
        QFETCH(int, expected);
        QFETCH(int, clips);
        Fixture f;
        const QString folder = f.home.root() + QStringLiteral("/Projects/") + uuidText(kID);
        ClipProject p = project(kID, QStringLiteral("Stopped"));
        p.processStatus = ProcessStatus(status);
        p.mediaFilePath = TempStorageRoot::writeFile(folder + QStringLiteral("/media/1A2B3C4D-a.mp3"), "audio");
        p.mediaFileType = MediaFileType::audio;
        p.captionFilePath = folder + QStringLiteral("/captions/1A2B3C4D-a.srt");
        p.captionFileType = CaptionFileType::srt;
        if (captionThere)
            TempStorageRoot::writeFile(*p.captionFilePath, storetest::kSrt);
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"),
            ProjectStorage::encodeStoredProjects({ ProjectStorage::storedProjectUnder(p, f.home.root()) }));
        f.open();
        const ClipProject settled = f.settled(kID);
        QCOMPARE(int(settled.processStatus), expected);
        QCOMPARE(settled.clips.size(), clips);
        QVERIFY(json::parse(f.projectsFile()).toArray()[0].toObject().value(QStringLiteral("processStatus"))
            != QJsonValue(QStringLiteral("processing")));
    }

    // Deleting a project never deletes a folder that another record still refers to.
    void sharedFoldersSurviveADelete_data()
    {
        QTest::addColumn<bool>("sameID");
        QTest::newRow("two records with one id") << true;
        QTest::newRow("another record's file in the folder") << false;
    }
    void sharedFoldersSurviveADelete()
    {
        QFETCH(bool, sameID);
        Fixture f;
        const QString media = TempStorageRoot::writeFile(
            f.home.root() + QStringLiteral("/Projects/") + uuidText(kID) + QStringLiteral("/media/1A2B3C4D-a.mp3"),
            "audio");
        ClipProject first = project(kID, QStringLiteral("First"));
        ClipProject second = project(sameID ? kID : kOtherID, QStringLiteral("Second"));
        first.mediaFilePath = second.mediaFilePath = media;
        first.mediaFileType = second.mediaFileType = MediaFileType::audio;
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"),
            ProjectStorage::encodeStoredProjects({ ProjectStorage::storedProjectUnder(first, f.home.root()),
                ProjectStorage::storedProjectUnder(second, f.home.root()) }));
        ProjectStore& store = f.open();
        QCOMPARE(store.projects().size(), 2);
        store.deleteProject(kID);
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects()[0].name, QStringLiteral("Second"));
        QCOMPARE(TempStorageRoot::readFile(media), QByteArray("audio"));
        // Replacing the remaining record's media removes its old file only when nobody else has it.
        QVERIFY(!store.lastError());
    }

    // What a stopped run left inside the root goes at the next start: temporary copies of the
    // record files and of saved keys, and project folders that no record refers to, whatever their
    // age; anything that is not ours stays.
    void leftoversAreRemovedAtStart()
    {
        Fixture f;
        const QString root = f.home.root();
        const QString kept = TempStorageRoot::writeFile(
            root + QStringLiteral("/Projects/") + uuidText(kID) + QStringLiteral("/media/1A2B3C4D-a.mp3"), "a");
        ClipProject p = project(kID, QStringLiteral("Kept"));
        p.mediaFilePath = kept;
        p.mediaFileType = MediaFileType::audio;
        const QString projectsFile = TempStorageRoot::writeFile(root + QStringLiteral("/projects.json"),
            ProjectStorage::encodeStoredProjects({ ProjectStorage::storedProjectUnder(p, root) }));
        const QString oldOrphan = TempStorageRoot::writeFile(
            root + QStringLiteral("/Projects/") + uuidText(kOtherID) + QStringLiteral("/media/old.mp3"), "old");
        for (const QString& path : { projectsFile, QFileInfo(oldOrphan).absolutePath(),
                 QFileInfo(QFileInfo(oldOrphan).absolutePath()).absolutePath() }) {
            const timespec when[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - (path == projectsFile ? 60 : 120), 0 } };
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) == 0);
        }
        const QString orphan = uuidText(QUuid::createUuid());
        TempStorageRoot::writeFile(
            root + QStringLiteral("/Projects/") + orphan + QStringLiteral("/media/new.mp3"), "new");
        TempStorageRoot::writeFile(root + QStringLiteral("/projects.json.Ab3xYz"), "[");
        TempStorageRoot::writeFile(root + QStringLiteral("/usage.json.09azAZ"), "[");
        TempStorageRoot::writeFile(root + QStringLiteral("/projects.json.notes"), "mine");
        TempStorageRoot::writeFile(root + QStringLiteral("/Projects/notes/a.txt"), "mine");
        TempStorageRoot::writeFile(f.home.dataHome() + QStringLiteral("/projects.json.Ab3xYz"), "outside the root");
        // A master key and an API key written as the run was killed, before they were put in place.
        const QString credentials = root + QStringLiteral("/Credentials/");
        TempStorageRoot::writeFile(credentials + QStringLiteral("credentials.masterkey.tmp-0123456789abcdef"), "key");
        TempStorageRoot::writeFile(credentials + QStringLiteral("a1.credential.tmp-fedcba9876543210"), "sealed");
        TempStorageRoot::writeFile(credentials + QStringLiteral("a1.credential"), "sealed");
        TempStorageRoot::writeFile(credentials + QStringLiteral("notes.tmp-mine"), "mine");
        // The caption editor's file being written as the run was killed.
        const QString captions = root + QStringLiteral("/Projects/") + uuidText(kID) + QStringLiteral("/captions/");
        TempStorageRoot::writeFile(captions + QStringLiteral("caption-editor.lrc.Ab3xYz"), "[00:01.00]half");
        TempStorageRoot::writeFile(captions + QStringLiteral("caption-editor.lrc.notes"), "mine");

        ProjectStore& store = f.open();
        QCOMPARE(store.projects().size(), 1);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Projects/") + orphan));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/projects.json.Ab3xYz")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/usage.json.09azAZ")));
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(QFileInfo(oldOrphan).absolutePath()));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/projects.json.notes")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/Projects/notes/a.txt")));
        QVERIFY(QFileInfo::exists(f.home.dataHome() + QStringLiteral("/projects.json.Ab3xYz")));
        QCOMPARE(QDir(credentials).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({ "a1.credential", "notes.tmp-mine" }));
        QCOMPARE(QDir(captions).entryList(QDir::Files | QDir::Hidden), QStringList { "caption-editor.lrc.notes" });
    }

    // Saved API keys that became readable by others (a copy, a restore) are private again after a
    // start, the master key as every credential file and the folder itself, also when the run reads
    // none of them (and whatever projects.json holds); a link in their place is not followed, and a
    // file with a second link (a backup made with links) gets a private copy under its own name, the
    // other name keeping the old file as its owner left it.
    void looseCredentialFilesAreTightenedAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readableProjects");
        QTest::addColumn<bool>("linked");
        QTest::newRow("master key") << "credentials.masterkey" << true << false;
        QTest::newRow("credential file") << (QString(64, u'a') + QStringLiteral(".credential")) << true << false;
        QTest::newRow("credential file, projects.json unreadable")
            << (QString(64, u'b') + QStringLiteral(".credential")) << false << false;
        QTest::newRow("credential file with a second link")
            << (QString(64, u'd') + QStringLiteral(".credential")) << true << true;
    }
    void looseCredentialFilesAreTightenedAtStart()
    {
        QFETCH(QString, name);
        QFETCH(bool, readableProjects);
        QFETCH(bool, linked);
        Fixture f;
        const QString credentials = f.home.root() + QStringLiteral("/Credentials/");
        const QString file = TempStorageRoot::writeFile(credentials + name, "sealed");
        const QString outside = TempStorageRoot::writeFile(f.home.scratch() + QStringLiteral("/mine"), "mine");
        QVERIFY(QFile::link(outside, credentials + QString(64, u'c') + QStringLiteral(".credential")));
        const QString backup = f.home.scratch() + QStringLiteral("/backup.credential");
        if (linked)
            QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(backup).constData()) == 0);
        for (const QString& path : { file, outside, credentials })
            QVERIFY(::chmod(QFile::encodeName(path).constData(), path == credentials ? 0755 : 0644) == 0);
        if (!readableProjects)
            TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"), "[");
        f.open();
        const auto mode = [](const QString& path) {
            struct stat st { };
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(credentials), 0700);
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(outside), 0644);
        QCOMPARE(TempStorageRoot::readFile(file), QByteArray("sealed"));
        if (linked) {
            QCOMPARE(mode(backup), 0644);
            QCOMPARE(TempStorageRoot::readFile(backup), QByteArray("sealed"));
        }
    }

    // A new library's first import, stopped before projects.json was ever written.
    void anOrphanFolderGoesWithoutAProjectsFile()
    {
        Fixture f;
        TempStorageRoot::writeFile(
            f.home.root() + QStringLiteral("/Projects/") + uuidText(kID) + QStringLiteral("/media/a.mp3"), "a");
        ProjectStore& store = f.open();
        QVERIFY(store.projects().isEmpty());
        QVERIFY(!QFileInfo::exists(f.home.root() + QStringLiteral("/Projects/") + uuidText(kID)));
    }

    void nothingIsCleanedBesideAnUnreadableProjectsFile()
    {
        Fixture f;
        const QString orphan = TempStorageRoot::writeFile(
            f.home.root() + QStringLiteral("/Projects/") + uuidText(kID) + QStringLiteral("/media/a.mp3"), "a");
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"), "[{\"name\": 1}]");
        f.open();
        QVERIFY(QFileInfo::exists(orphan));
    }

    // lastError shows the newest: a later successful save clears a save failure, and a failure
    // reported late never replaces a newer message.
    void saveFailureMessageFollowsTheNewestSave()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Save"));
        store.waitForPendingSaves();
        const QString projectsFile = f.home.root() + QStringLiteral("/projects.json");
        QVERIFY(QFile::remove(projectsFile));
        QVERIFY(QDir().mkpath(projectsFile + QStringLiteral("/blocked")));
        store.updateProjectName(id, QStringLiteral("Fails"));
        store.waitForPendingSaves();
        QTRY_VERIFY(store.lastError().has_value());
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t save projects. ")));
        QVERIFY(store.lastFileFailure() && store.lastFileFailure()->isSave());
        QCOMPARE(store.lastFileFailure()->message(), *store.lastError());
        QCOMPARE(store.waitForNewestProjectsSave(), store.lastFileFailure());

        QVERIFY(QDir(projectsFile).removeRecursively());
        store.updateProjectName(id, QStringLiteral("Works"));
        store.waitForPendingSaves();
        QTRY_VERIFY(!store.lastError().has_value());

        // The failure's report is still on its way when a newer message arrives.
        QVERIFY(QFile::remove(projectsFile));
        QVERIFY(QDir().mkpath(projectsFile + QStringLiteral("/blocked")));
        quint64 landed = 0;
        QObject listening;
        connect(&store, &ProjectStore::projectsSaveLanded, &listening,
            [&](quint64 generation) { landed = std::max(landed, generation); });
        store.updateProjectName(id, QStringLiteral("Fails again"));
        const quint64 failing = store.projectsSaveGeneration();
        store.waitForPendingSaves();
        store.setLastError(QStringLiteral("Newer"));
        QVERIFY(test::waitFor([&] { return landed >= failing; }, "the failed save's report"));
        QCOMPARE(store.lastError(), QStringLiteral("Newer"));
        QVERIFY(!store.lastFileFailure());
    }

    // Only the newest processing run applies its result, success or failure, whatever the order
    // in which the runs finish.
    void onlyTheNewestRunAppliesInAnyFinishingOrder_data()
    {
        QTest::addColumn<bool>("olderFails");
        QTest::addColumn<bool>("newerFails");
        QTest::addColumn<bool>("olderFinishesLast");
        QTest::newRow("older fails after newer succeeded") << true << false << true;
        QTest::newRow("older succeeds after newer failed") << false << true << true;
        QTest::newRow("newer fails after older succeeded") << false << true << false;
        QTest::newRow("newer succeeds after older failed") << true << false << false;
    }
    void onlyTheNewestRunAppliesInAnyFinishingOrder()
    {
        QFETCH(bool, olderFails);
        QFETCH(bool, newerFails);
        QFETCH(bool, olderFinishesLast);
        Fixture f;
        // Each run waits for its own gate: the test decides the finishing order.
        QSemaphore olderGate, newerGate;
        std::atomic<int> started = 0;
        std::atomic<int> finished = 0;
        ProjectStore::Services services;
        services.clock = &f.clock;
        services.captionReader = [&](const QString& path, CaptionFileType) -> QList<ParsedCaption> {
            const bool older = path.endsWith(QStringLiteral(".srt"));
            ++started;
            struct Done {
                std::atomic<int>& count;
                ~Done() { ++count; }
            } done { finished };
            (older ? olderGate : newerGate).acquire();
            if (older ? olderFails : newerFails)
                throw LumaroError(LumaroError::Kind::failedToReadCaptionFile);
            return { { 0.0, 1.0, older ? QStringLiteral("older") : QStringLiteral("newer") } };
        };
        // However the test ends, the runs get through their gates and finish before the gates go:
        // a run left waiting on a failed check would hold the thread pool, and the exit, for ever.
        const auto letRunsFinish = qScopeGuard([&] {
            olderGate.release(2);
            newerGate.release(2);
            QThreadPool::globalInstance()->waitForDone();
        });
        f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
        ProjectStore& store = *f.store;
        const QUuid id = store.createProject(QStringLiteral("Runs"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), 1, test::mustHappenWithin(30000));
        store.replaceCaptionContent(QStringLiteral("[00:01.00]x\n"), CaptionFileType::lrc, id);
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), 2, test::mustHappenWithin(30000));
        // A run's result has reached the store once its watcher is gone.
        const auto resultsPending = [&] { return store.findChildren<QFutureWatcherBase*>().size(); };
        const qsizetype bothPending = resultsPending();
        (olderFinishesLast ? newerGate : olderGate).release();
        QVERIFY(lumaro::test::waitFor([&] { return resultsPending() == bothPending - 1; }, "the first result"));
        (olderFinishesLast ? olderGate : newerGate).release();
        const ClipProject p = f.settled(id);
        QVERIFY(lumaro::test::waitFor([&] { return resultsPending() == bothPending - 2; }, "the second result"));
        const ClipProject after = *store.project(id);
        if (newerFails) {
            QCOMPARE(after.processStatus, ProcessStatus::failed);
            QVERIFY(after.clips.isEmpty());
        } else {
            QCOMPARE(after.processStatus, ProcessStatus::completed);
            QCOMPARE(after.clips.size(), 1);
            QCOMPARE(after.clips[0].text, QStringLiteral("newer"));
        }
        Q_UNUSED(p);
        // The workers use this frame's gates: both are done before it goes.
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 2, test::mustHappenWithin(30000));
        f.store.reset();
    }
};

QTEST_GUILESS_MAIN(TestStoreSafety)
#include "tst_storeSafety.moc"
