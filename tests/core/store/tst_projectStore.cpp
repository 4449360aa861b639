/*
 * Drives ProjectStore through a storetest::Fixture that opens a store over a temporary home, then
 * checks both the in-memory project list and what lands in projects.json and usage.json. The tests
 * cover default naming and edit rules, media, caption and photo imports, and captions parsed into
 * clips, including the rule that only the newest processing run applies. They also cover the
 * wording of user-facing errors, failing saves and unreadable files kept aside, stale usage
 * records canceled at start, and deletion that removes a project's folder only after the shortened
 * list is saved. Several tests pump queued meta-calls by hand so processing stops at a chosen
 * step.
 */
#include "StoreTestKit.h"

#include "model/ClipProject.h"
#include "store/FileError.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumaro;
using storetest::Fixture;

class TestProjectStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows trace the default-name rule. A null or blank name takes the lowest free "Untitled
    // Project" slot, where the bare name is slot 1, so with slots 1 and 2 taken the result is
    // "Untitled Project 3". "gap" shows the bare name is reused when only 2 is taken. "case
    // counts" shows a lowercase holder does not block the capitalized name. A given name loses
    // surrounding whitespace, newline included.
    void defaultNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << QStringList {} << QString() << "Untitled Project";
        QTest::newRow("third") << QStringList { "Untitled Project", "Untitled Project 2" } << "   "
                               << "Untitled Project 3";
        QTest::newRow("gap") << QStringList { "Untitled Project 2" } << ""
                             << "Untitled Project";
        QTest::newRow("case counts") << QStringList { "untitled project" } << ""
                                     << "Untitled Project";
        QTest::newRow("trimmed") << QStringList {} << "  Evening news \n"
                                 << "Evening news";
    }
    // Creates the existing names first so the new project's default name is chosen against them.
    void defaultNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, given);
        QFETCH(QString, expected);
        Fixture f;
        ProjectStore& store = f.open();
        for (const QString& name : existing)
            store.createProject(name);
        // A null QString becomes std::nullopt, while "" and "   " go in as given strings, so both
        // the absent and the blank paths must reach the default name.
        const QUuid id = store.createProject(given.isNull() ? std::nullopt : std::optional(given));
        // The new project is the first entry, so projects() lists the newest first.
        QCOMPARE(store.projects().first().id, id);
        QCOMPARE(store.projects().first().name, expected);
        QCOMPARE(store.projects().first().processStatus, ProcessStatus::notReady);
        // The name must also reach projects.json, not just the in-memory list.
        QVERIFY(f.projectsFile().contains(expected.toUtf8()));
    }

    void editsAndTheirRules()
    {
        Fixture f;
        ProjectStore& store = f.open();
        store.createProject(QStringLiteral("Untitled Project"));
        const QUuid id = store.createProject(QStringLiteral("Name"));
        // Renaming to blank falls back to the default name.
        store.updateProjectName(id, QStringLiteral("   "));
        // Unlike createProject, a blank rename takes the bare default even though another project
        // already holds it.
        QCOMPARE(store.project(id)->name, QStringLiteral("Untitled Project"));
        store.updateProjectTags(id,
            { QStringLiteral("#Travel"), QStringLiteral("travel "), QString(), QStringLiteral("##"),
                QStringLiteral("Food"), QStringLiteral("# news") });
        // Tags are trimmed, stripped of leading '#', and dropped when empty or when they repeat an
        // earlier tag ignoring case. "travel " repeats "Travel" and "##" ends empty, while "#
        // news" keeps the space that follows its '#'.
        QCOMPARE(store.project(id)->tags, (QStringList { "Travel", "Food", " news" }));
        // The playback rate is clamped to 0.5–1.5, so 0.25 becomes 0.5 here and 2.0 becomes 1.5
        // below; the two flags are stored as given.
        store.updateProjectSettings(id, { 0.25, false, true });
        QCOMPARE(store.project(id)->settings, (ProjectSettings { 0.5, false, true }));
        store.updateProjectSettings(id, { 2.0, true, false });
        QCOMPARE(store.project(id)->settings.playbackRate, 1.5);

        // An unknown id changes and saves nothing.
        const QByteArray before = f.projectsFile();
        // Moving the clock on means any save would stamp a different time, so equal file bytes
        // prove nothing was written.
        f.clock.advance(5000);
        store.updateProjectName(QUuid::createUuid(), QStringLiteral("x"));
        store.removeMedia(QUuid::createUuid());
        QCOMPARE(f.projectsFile(), before);
        // failProject on an unknown id still reports.
        store.importMedia(f.source(QStringLiteral("a.txt")), QUuid::createUuid());
        store.waitForImports();
        // The rejection message lists the accepted media formats.
        QCOMPARE(store.lastError(),
            QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM."));
    }

    void importsFailAndSucceed()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Imports"));
        // A manual clip exists first so the failed caption import can be shown to keep it.
        store.addManualClip(id, 1, 2, QStringLiteral("kept"), {}, {}, ClipStatus::new_);

        // An unsupported caption extension fails at once, with no wait for imports, and marks the
        // project failed.
        store.importCaption(f.source(QStringLiteral("notes.txt")), id);
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::failed);
        QCOMPARE(store.project(id)->processError,
            QStringLiteral("This caption format is not supported. Use LRC, SRT, or VTT."));
        QCOMPARE(store.project(id)->clips.size(), 1);

        // .bmp is refused through lastError. The upper-case .PNG is accepted and clears lastError
        // to std::nullopt.
        store.setProjectPhoto(f.source(QStringLiteral("cover.bmp")), id);
        QCOMPARE(store.lastError(), QStringLiteral("This image format is not supported."));
        store.setProjectPhoto(f.source(QStringLiteral("cover.PNG")), id);
        QCOMPARE(store.lastError(), std::nullopt);
        const QString firstCover = *store.project(id)->photoPath;
        store.setProjectPhoto(f.source(QStringLiteral("cover2.png")), id);
        // Waits for pending saves before checking, so the earlier cover copy has had its chance to
        // be removed.
        store.waitForPendingSaves();
        QVERIFY(!QFileInfo::exists(firstCover));
        store.removeProjectPhoto(id);
        QVERIFY(!store.project(id)->photoPath);

        // Capitals are a media extension too; with no caption file, the manual clip that stays plays:
        // the project is completed.
        store.importMedia(f.source(QStringLiteral("Lesson.MP3")), id);
        store.waitForImports();
        // Snapshot of the whole project, compared in full after the failed import below.
        ClipProject p = *store.project(id);
        QCOMPARE(p.mediaFileName, QStringLiteral("Lesson.MP3"));
        QCOMPARE(p.mediaFileType, MediaFileType::audio);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 1);
        // Imported media is copied under <root>/Projects/<project uuid>/media/.
        QVERIFY(p.mediaFilePath->startsWith(
            f.home.root() + QStringLiteral("/Projects/") + uuidText(id) + QStringLiteral("/media/")));

        // The picked file is gone: the copy fails, and the project keeps its media and its state.
        store.importMedia(f.home.scratch() + QStringLiteral("/gone.mp3"), id);
        store.waitForImports();
        QCOMPARE(store.lastError(), QStringLiteral("Couldn’t copy the imported file."));
        QCOMPARE(*store.project(id), p);
    }

    void captionsBecomeWidenedClips()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Clips"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        store.waitForImports();
        // Right after the caption import the project only waits for processing; f.settled then
        // lets processing run to its end.
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::readyToProcess);
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 2);
        // These bounds are kSrt's cues after processing widens them into clips.
        QCOMPARE(p.clips[0].startTime, 0.0);
        QCOMPARE(p.clips[0].endTime, 3.0);
        QCOMPARE(p.clips[1].startTime, 4.0);
        QCOMPARE(p.clips[1].endTime, 6.0);
        QCOMPARE(p.clips[1].index, 2);
        QCOMPARE(p.clips[1].text, QStringLiteral("Second line"));
        QCOMPARE(p.clips[1].captionType, CaptionFileType::srt);
        QCOMPARE(p.clips[1].projectId, id);
        // projects.json is an array of projects, each with its clips embedded.
        const QJsonArray saved = json::parse(f.projectsFile()).toArray();
        QCOMPARE(saved[0].toObject().value(QStringLiteral("clips")).toArray().size(), 2);
    }

    void unreadableCaptionsFailTheProject()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Bad"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        // The cue text carries bytes that make the caption read fail.
        store.importCaption(f.source(QStringLiteral("a.srt"), "1\n00:00:01,000 --> 00:00:02,000\n\xff\xfe bad\n"), id);
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::failed);
        QCOMPARE(p.processError, QStringLiteral("Couldn’t read the caption file."));
        // A failed read leaves no partial clips behind.
        QVERIFY(p.clips.isEmpty());
    }

    // A failure says what failed: a file error its file and reason (a caption-editor save on a full
    // disk), a caption file that can't be read the table's text; only what is neither stays general.
    void userFacingMessages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("editor save on a full disk")
            << "full disk" << QStringLiteral("The file “caption-editor.lrc” couldn’t be saved. No space left on device");
        QTest::newRow("editor save over a folder")
            << "editor save" << QStringLiteral("The file “caption-editor.lrc” couldn’t be saved. Is a directory");
        QTest::newRow("caption file read in processing")
            << "processing" << QStringLiteral("The file “a.srt” couldn’t be read. Input/output error");
        QTest::newRow("unreadable caption file") << "lumaro" << QStringLiteral("Couldn’t read the caption file.");
        QTest::newRow("anything else") << "other" << QStringLiteral("Couldn’t process clips.");
    }
    // Each kind reaches userFacingMessage from a different source. These are a FileError built by
    // hand, a real editor save that hits a directory, an injected caption reader that throws
    // during processing, a LumaroError, and a plain std::exception.
    void userFacingMessages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Fixture f;
        if (kind == u"full disk") {
            // From FileError::couldNot(verb, path, reason) the message quotes only the file name,
            // then the verb, then the reason: "/data/Lumaro/caption-editor.lrc" shows as
            // “caption-editor.lrc”.
            QCOMPARE(ProjectStore::userFacingMessage(FileError::couldNot(QStringLiteral("saved"),
                         QStringLiteral("/data/Lumaro/caption-editor.lrc"), QStringLiteral("No space left on device"))),
                expected);
        } else if (kind == u"editor save") {
            ProjectStore& store = f.open();
            const QUuid id = store.createProject(QStringLiteral("Editor"));
            const QString target
                = store.storage().directory(ImportedFileCategory::captions, id) + QStringLiteral("/caption-editor.lrc");
            // mkpath on the target path itself turns it into a directory, so writing the editor
            // file there fails with "Is a directory".
            QVERIFY(QDir().mkpath(target));
            try {
                store.replaceCaptionContent(QStringLiteral("[00:01.00]Hi"), CaptionFileType::lrc, id);
                QFAIL("the save went through");
            } catch (const std::exception& e) {
                QCOMPARE(ProjectStore::userFacingMessage(e), expected);
            }
        } else if (kind == u"processing") {
            // A store with its own services: the fixture's clock and a reader that always throws a
            // FileError.
            ProjectStore::Services services;
            services.clock = &f.clock;
            // (The copy's own name carries a random prefix.)
            services.captionReader = [](const QString&, CaptionFileType) -> QList<ParsedCaption> {
                throw FileError::couldNot(
                    QStringLiteral("read"), QStringLiteral("/media/a.srt"), QStringLiteral("Input/output error"));
            };
            // Replaces the fixture's store, so f.settled works against this one.
            f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
            const QUuid id = f.store->createProject(QStringLiteral("Read"));
            f.store->importMedia(f.source(QStringLiteral("a.mp3")), id);
            f.store->waitForImports();
            f.store->importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
            const ClipProject p = f.settled(id);
            QCOMPARE(p.processStatus, ProcessStatus::failed);
            // The message keeps only "a.srt" from the path thrown by the reader.
            QCOMPARE(p.processError.value_or(QString()), expected);
        } else if (kind == u"lumaro") {
            QCOMPARE(ProjectStore::userFacingMessage(LumaroError(LumaroError::Kind::failedToReadCaptionFile)), expected);
        } else {
            // The text "bad_alloc" is never shown: a plain std::exception gets the general
            // message.
            QCOMPARE(ProjectStore::userFacingMessage(std::runtime_error("bad_alloc")), expected);
        }
    }

    // A caption-editor save made while an earlier parse is still queued must win. The older result
    // is turned away when it arrives, and the caption files on disk settle to the newest editor
    // file.
    void onlyTheNewestRunApplies()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Runs"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        store.waitForImports();
        // Runs the queued start of processing only; the parse result waits in the queue.
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
        // The editor save starts a newer run while the SRT parse result still waits in the queue.
        store.replaceCaptionContent(
            QStringLiteral("[00:01.00]one\n[00:03.00]two\n[00:05.00]three\n"), CaptionFileType::lrc, id);
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 3);
        QCOMPARE(p.clips[0].text, QStringLiteral("one"));
        // The editor's file replaces the imported caption in the record.
        QCOMPARE(p.captionFileName, QStringLiteral("caption-editor.lrc"));

        // The imported SRT copy went when the editor's file replaced it; the editor's own file stays.
        store.waitForPendingSaves();
        QCOMPARE(QDir(store.storage().directory(ImportedFileCategory::captions, id)).entryList(QDir::Files),
            QStringList { "caption-editor.lrc" });
        // A second save writes the editor's other file (never over the one the record names), and the
        // first goes once the record naming the second is on disk: one editor file stays.
        store.replaceCaptionContent(QStringLiteral("[00:01.00]again\n"), CaptionFileType::lrc, id);
        QCOMPARE(f.settled(id).clips.size(), 1);
        store.waitForPendingSaves();
        QCOMPARE(QDir(store.storage().directory(ImportedFileCategory::captions, id)).entryList(QDir::Files),
            QStringList { "caption-editor.2.lrc" });
        // The record names the second editor file, matching the one file left in the folder.
        QCOMPARE(QFileInfo(*store.project(id)->captionFilePath).fileName(), QStringLiteral("caption-editor.2.lrc"));

        // On an unknown project the editor save throws at once instead of reporting through
        // lastError.
        QVERIFY_THROWS_EXCEPTION(
            LumaroError, store.replaceCaptionContent(QStringLiteral("x"), CaptionFileType::lrc, QUuid::createUuid()));
    }

    void mediaThatVanishesWhileParsingLeavesTheProjectNotReady()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Vanish"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        store.waitForImports();
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall); // processing has begun
        QCOMPARE(store.project(id)->processStatus, ProcessStatus::processing);
        // The media copy is deleted while the parse runs; the settled project drops back to
        // notReady with no clips.
        QVERIFY(QFile::remove(*store.project(id)->mediaFilePath));
        const ClipProject p = f.settled(id);
        QCOMPARE(p.processStatus, ProcessStatus::notReady);
        QVERIFY(p.clips.isEmpty());
    }

    void removingMediaWhileParsingDropsTheRun()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Remove"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("a.srt"), storetest::kSrt), id);
        store.waitForImports();
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
        // Removing media mid-run clears the media path; the run's later result is then refused.
        store.removeMedia(id);
        // The run goes on to its end; its watcher goes once the result has been turned away.
        QVERIFY(test::waitFor([&] { return store.findChildren<QFutureWatcherBase*>().isEmpty(); },
            "the dropped run to end"));
        const ClipProject p = *store.project(id);
        QCOMPARE(p.processStatus, ProcessStatus::notReady);
        QVERIFY(p.clips.isEmpty());
        // The media path is gone along with the clips and the ready state.
        QVERIFY(!p.mediaFilePath);
    }

    void failedSaveStaysVisible()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Save"));
        // Lets the save from createProject finish before projects.json is swapped for a folder.
        store.waitForPendingSaves();
        // A folder where projects.json should be: every save fails.
        QVERIFY(QFile::remove(f.home.root() + QStringLiteral("/projects.json")));
        // The nested entry keeps the folder non-empty.
        QVERIFY(QDir().mkpath(f.home.root() + QStringLiteral("/projects.json/blocked")));
        // Setting a photo changes the project, which starts a save that must fail.
        store.setProjectPhoto(f.source(QStringLiteral("c.png")), id);
        store.waitForPendingSaves();
        // QTRY because the failure may surface only after the save's result comes back.
        QTRY_VERIFY(store.lastError().has_value());
        // The fixed prefix is followed by the reason.
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t save projects. ")));
    }

    // A projects.json of the wrong shape and a usage.json that isn't JSON both load as empty
    // lists. The unreadable projects file is moved aside byte for byte before the first save would
    // replace it.
    void unreadableFilesAreKeptAside()
    {
        Fixture f;
        // Valid JSON, but the name is a number, so loading the project fails.
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"), "[{\"name\": 1}]");
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/usage.json"), "not json");
        ProjectStore& store = f.open();
        QVERIFY(store.projects().isEmpty());
        QVERIFY(store.usageRecords().isEmpty());
        // With both files unreadable, lastError holds the usage-records message; the projects
        // message is checked on its own in loadMessageNamesTheProjectsFile.
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t load usage records. ")));
        store.createProject(QStringLiteral("After"));
        // Called only for its side effect before the folder is listed.
        f.projectsFile();
        const QStringList aside = QDir(f.home.root()).entryList({ QStringLiteral("projects.json.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        // The aside copy keeps the original bytes exactly.
        QCOMPARE(TempStorageRoot::readFile(f.home.root() + u'/' + aside[0]), QByteArray("[{\"name\": 1}]"));
        QCOMPARE(store.projects().size(), 1);
    }

    void loadMessageNamesTheProjectsFile()
    {
        Fixture f;
        // "{}" parses as JSON but is not an array of projects.
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/projects.json"), "{}");
        ProjectStore& store = f.open();
        QVERIFY(store.lastError()->startsWith(QStringLiteral("Couldn’t load projects. ")));
    }

    // Records still progressing when the store opens are canceled and stamped with a cancel time,
    // and the file on disk is rewritten at once. Finished records stay as they are.
    void staleUsageRecordsAreCanceledAtStart()
    {
        Fixture f;
        QJsonArray records;
        for (int i = 0; i < 3; ++i) {
            UsageTaskRecord r;
            r.id = QUuid::createUuid();
            r.projectID = r.clipID = r.providerID = QUuid::createUuid();
            // The first two records are progressing and the last is finished.
            r.status = i == 2 ? UsageTaskStatus::finished : UsageTaskStatus::progressing;
            r.createdAt = r.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
            records.append(r.toJson());
        }
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/usage.json"), json::encodePretty(records));
        ProjectStore& store = f.open();
        QCOMPARE(store.usageRecords().size(), 3);
        const QDateTime expected = QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::UTC);
        QCOMPARE(store.usageRecords()[0].status, UsageTaskStatus::canceled);
        QCOMPARE(store.usageRecords()[0].canceledAt, expected);
        QCOMPARE(store.usageRecords()[1].canceledAt, expected);
        QCOMPARE(store.usageRecords()[2].status, UsageTaskStatus::finished);
        const QByteArray onDisk = TempStorageRoot::readFile(f.home.root() + QStringLiteral("/usage.json"));
        // On disk the cancel time is written as ISO text in UTC with a trailing Z, with no other
        // store action needed.
        QVERIFY(onDisk.contains("\"canceledAt\": \"2024-05-01T10:15:30Z\""));
    }

    // A folder that can't be removed (here: a chain of folders deeper than any path may be long,
    // which even root can't remove by path) brings the project back where it was, with the message,
    // once the list without it has been saved.
    void failingDeleteKeepsTheProject()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid kept = store.createProject(QStringLiteral("Stays"));
        const QUuid id = store.createProject(QStringLiteral("Undeletable"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        const QByteArray before = f.projectsFile();
        const QString folder = store.storage().projectDirectory(id);
        // Thirty nested 200-byte names make a path of 30 × 201 = 6030 bytes once the slashes are
        // counted. That is longer than a path may be, so the folder can't be removed by its path.
        const QByteArray part(200, 'd');
        // Each level is made and opened relative to its parent's descriptor, so no call ever needs
        // the full, too-long path.
        int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int depth = 0; depth < 30; ++depth) {
            QVERIFY(::mkdirat(fd, part.constData(), 0700) == 0);
            const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            QVERIFY(fd >= 0);
        }
        ::close(fd);

        // The delete first saves the list without the project, then tries the folder.
        store.deleteProject(id);
        // Says what failed.
        QTRY_COMPARE(store.lastError(),
            QStringLiteral("The folder “") + QFileInfo(folder).fileName() + QStringLiteral("” couldn’t be removed."));
        // The project comes back at its old position, ahead of the older one kept.
        QCOMPARE(store.projects().size(), 2);
        QCOMPARE(store.projects()[0].id, id);
        QCOMPARE(store.projects()[1].id, kept);
        // projects.json ends byte-identical to before the delete.
        QCOMPARE(f.projectsFile(), before);

        // Taken apart from the inside, so the temporary home can go.
        const std::function<void(int)> removeChain = [&](int dir) {
            const int child = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY);
            // No child below: this is the bottom of the chain.
            if (child < 0)
                return;
            removeChain(child);
            ::close(child);
            ::unlinkat(dir, part.constData(), AT_REMOVEDIR);
        };
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        removeChain(fd);
        ::close(fd);
        // With the chain gone, the same delete now succeeds.
        store.deleteProject(id);
        QVERIFY(!store.project(id));
        store.waitForPendingSaves();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The folder goes only once the list without the project is on disk: killed before that, the
    // next start finds the project with its files; after it, neither comes back.
    void deleteProjectRemovesItsFolderOnceSaved_data()
    {
        QTest::addColumn<bool>("landed");
        QTest::newRow("killed before the list lands") << false;
        QTest::newRow("list landed") << true;
    }
    // Pauses the background writer just before it writes projects.json. This shows what a kill at
    // that moment leaves on disk, and that the folder goes only after the write.
    void deleteProjectRemovesItsFolderOnceSaved()
    {
        QFETCH(bool, landed);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid kept = store.createProject(QStringLiteral("Stays"));
        const QUuid id = store.createProject(QStringLiteral("Gone"));
        store.importMedia(f.source(QStringLiteral("a.mp3")), id);
        store.waitForImports();
        store.waitForPendingSaves();
        const QString folder = store.storage().projectDirectory(id);
        const QString media = *store.project(id)->mediaFilePath;

        // entered tells the test the writer has reached the hook; release lets it go on.
        QSemaphore entered, release;
        store.storage().setBeforeProjectsWrite([&] {
            entered.release();
            release.acquire();
        });
        // Clears the hook before releasing so later writes don't block. The 16 permits free any
        // writes already waiting in it.
        const auto resumeWriter = [&] {
            store.storage().setBeforeProjectsWrite({});
            release.release(16);
        };
        // Resumes the writer on an early return; dismissed before the store is reopened below.
        auto resume = qScopeGuard(resumeWriter);
        QSignalSpy changed(&store, &ProjectStore::projectsChanged);
        store.deleteProject(id);
        // The project leaves the in-memory list at once, before anything reaches disk.
        QVERIFY(!store.project(id));
        QVERIFY(changed.count() >= 1);
        // Waits up to 5 s for the writer to block in the hook.
        QVERIFY(entered.tryAcquire(1, 5000));
        // Runs queued events, so anything the main thread would do before the write lands has
        // already happened.
        QCoreApplication::processEvents();
        if (!landed) {
            // What a kill now leaves: the record on disk still names the project, and its files are there.
            const QList<ClipProject> onDisk = ProjectStorage(f.home.root()).loadProjects();
            QCOMPARE(onDisk.size(), 2);
            QCOMPARE(onDisk[0].id, id);
            QCOMPARE(onDisk[0].mediaFilePath, media);
            QVERIFY(QFileInfo::exists(media));
            // Resumes the writer before returning so its thread is not left blocked.
            resumeWriter();
            return;
        }
        // The writer is resumed explicitly here, so the guard must not resume it again.
        resume.dismiss();
        resumeWriter();
        QTRY_VERIFY(!QFileInfo::exists(folder));
        // Only the kept project remains in the file.
        QCOMPARE(json::parse(f.projectsFile()).toArray().size(), 1);
        // A deleted project stays deleted.
        f.open();
        // The reopened store reads the list from disk.
        QCOMPARE(f.store->projects().size(), 1);
        QCOMPARE(f.store->projects()[0].id, kept);
        QVERIFY(!QFileInfo::exists(folder));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestProjectStore)
#include "tst_projectStore.moc"
