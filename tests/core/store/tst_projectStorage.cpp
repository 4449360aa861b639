/*
 * Tests ProjectStorage and ImportedFileService against a throwaway data folder. The tests cover
 * the folder layout under the root, loading and saving the projects and usage-record files, and
 * how saved file references are rewritten between absolute runtime paths and root-relative stored
 * paths. They also cover the exact bytes of the saved file, errors on bad input, and copying or
 * deleting imported files only inside a project's own folder. Each test first creates a
 * TempStorageRoot and then a ProjectStorage, most often default-constructed, whose root the first
 * test shows to be that temporary root.
 */
#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "store/ImportedFileService.h"
#include "store/ProjectStorage.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/TempStorageRoot.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

using namespace lumaro;

namespace {

// Dereferenced without a check, so the literal must parse. Its uppercase text reappears in the
// expected folder paths below, so project folders must be named in that uppercase form.
const QUuid kProjectID = *parseUuid(u"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");

// Builds a project with a fixed creation and update time and clipCount clips. Clip indexes start
// at 1 and each clip spans [i, i + 1.5], so clipCount 3 gives spans [0,1.5], [1,2.5] and [2,3.5].
// Clip ids are random, so two calls with the same arguments never compare equal.
ClipProject makeProject(const QUuid& id, const QString& name, int clipCount = 0)
{
    ClipProject p;
    p.id = id;
    p.name = name;
    p.createdAt = p.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < clipCount; ++i) {
        ClipEntry c;
        c.id = QUuid::createUuid();
        c.projectId = id;
        c.index = i + 1;
        c.startTime = i;
        c.endTime = i + 1.5;
        c.text = QStringLiteral("line %1").arg(i);
        c.createdAt = c.updatedAt = p.createdAt;
        p.clips.append(c);
    }
    return p;
}

} // namespace

// Each private slot runs as one test. A slot ending in _data supplies rows to the slot of the same
// name without that suffix, which reads them with QFETCH.
class TestProjectStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultRootIsTheDataFolder()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        QCOMPARE(storage.rootPath(), home.root());
        QVERIFY(!QFileInfo::exists(home.root())); // building the storage creates nothing
        QCOMPARE(storage.directory(ImportedFileCategory::captions, kProjectID),
            home.root() + QStringLiteral("/Projects/0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/captions"));
        // The speech cache sits under the root, beside the Projects folder, and is named from the
        // key and extension exactly as given.
        QCOMPARE(storage.speechCacheFileURL(QStringLiteral("00ff"), QStringLiteral("mp3")),
            home.root() + QStringLiteral("/AICache/Speech/00ff.mp3"));
    }

    void missingFilesReadAsEmptyLists()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        // Neither file exists yet, so both loads must return empty lists rather than throw, and
        // must not create the root.
        QVERIFY(storage.loadProjects().isEmpty());
        QVERIFY(storage.loadUsageRecords().isEmpty());
        QVERIFY(!QFileInfo::exists(home.root()));
    }

    void referencesLoadAbsoluteAndSaveRelative_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("runtime"); // "<root>" stands for the root; empty: absent
        QTest::addColumn<QString>("restored"); // what the next save writes; empty: absent
        const QString media = QStringLiteral("Projects/0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/media/1A2B3C4D-a.mp3");
        // Only this row holds a path stored relative to the root: it loads under the root and is
        // written back unchanged.
        QTest::newRow("relative") << media << QStringLiteral("<root>/") + media << media;
        QTest::newRow("dot-dot") << "../x.mp3"
                                 << ""
                                 << "";
        QTest::newRow("climbs out") << "Projects/../.."
                                    << ""
                                    << "";
        QTest::newRow("the root itself") << "."
                                         << ""
                                         << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // An absolute path outside the root is normalised on load, but the save leaves it out
        // entirely.
        QTest::newRow("absolute outside") << "/elsewhere/./old/a.mp3"
                                          << "/elsewhere/old/a.mp3"
                                          << "";
        // An absolute path inside the root loads as given and is stored relative to the root.
        QTest::newRow("absolute inside") << "<root>/Projects/x/a.mp3"
                                         << "<root>/Projects/x/a.mp3"
                                         << "Projects/x/a.mp3";
        QTest::newRow("normalised") << "Projects/./a/../b.lrc"
                                    << "<root>/Projects/b.lrc"
                                    << "Projects/b.lrc";
    }
    void referencesLoadAbsoluteAndSaveRelative()
    {
        QFETCH(QString, stored);
        QFETCH(QString, runtime);
        QFETCH(QString, restored);
        TempStorageRoot home;
        // A root given with a trailing slash and "." segments behaves as its standard form.
        const ProjectStorage storage(home.dataHome() + QStringLiteral("/./Lumaro/"));
        QCOMPARE(storage.rootPath(), home.root());
        // Takes the row text by value, so the fetched data stays unchanged; an empty string
        // expands to empty.
        const auto expand = [&](QString s) { return s.replace(QStringLiteral("<root>"), home.root()); };

        ClipProject p = makeProject(kProjectID, QStringLiteral("Paths"));
        p.mediaFilePath = expand(stored);
        QJsonObject obj = p.toJson();
        TempStorageRoot::writeFile(storage.projectsFileURL(), json::encodePretty(QJsonArray { obj }));

        const QList<ClipProject> loaded = storage.loadProjects();
        QCOMPARE(loaded.size(), 1);
        // value_or maps an absent reference to an empty string, which matches the empty "runtime"
        // cells.
        QCOMPARE(loaded[0].mediaFilePath.value_or(QString()), expand(runtime));

        storage.saveProjects(loaded);
        const QJsonObject written
            = json::parse(TempStorageRoot::readFile(storage.projectsFileURL())).toArray()[0].toObject();
        QCOMPARE(written.value(QStringLiteral("mediaFilePath")).toString(), restored);
        // value().toString() also returns empty for a missing key, so this check is what tells an
        // absent key from an empty string.
        QCOMPARE(written.contains(QStringLiteral("mediaFilePath")), !restored.isEmpty());
    }

    void savedFileIsTheFullEncodingAfterEveryChange()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        QList<ClipProject> projects;
        for (int i = 0; i < 4; ++i)
            projects.append(makeProject(QUuid::createUuid(), QStringLiteral("P%1 “ü”").arg(i), i * 3));
        // Recomputes the full encoding of the current list each time. After every mutation below,
        // the saved bytes must equal what encoding everything from scratch would give.
        const auto expected = [&] {
            QList<ClipProject> stored;
            for (const ClipProject& p : projects)
                stored.append(storage.storedProject(p));
            return ProjectStorage::encodeStoredProjects(stored);
        };
        storage.saveProjects(projects);
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), expected());

        // One clip changes, a project moves to the front, one is removed, one is added.
        projects[2].clips[1].loopCount += 1;
        storage.saveProjects(projects);
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), expected());
        projects.move(3, 0);
        projects.removeAt(1);
        projects.prepend(makeProject(QUuid::createUuid(), QStringLiteral("new")));
        storage.saveProjects(projects);
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), expected());
        projects.clear();
        storage.saveProjects(projects);
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), expected());
        // An empty list still writes the brackets and a final newline.
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), QByteArray("[\n]\n"));
    }

    void fileFormatIsPrettySortedWithWholeSecondDates()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        ClipProject p = makeProject(kProjectID, QStringLiteral("Format"), 1);
        // The 900 milliseconds must be dropped in the file, leaving a whole-second UTC timestamp.
        p.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000900LL, Qt::UTC);
        storage.saveProjects({ p });
        const QByteArray text = TempStorageRoot::readFile(storage.projectsFileURL());
        // Four-space indentation with sorted keys puts "clips" first in each project.
        QVERIFY(text.startsWith("[\n    {\n        \"clips\": [\n"));
        QVERIFY(text.contains("\"updatedAt\": \"2023-11-14T22:13:20Z\""));
        QVERIFY(text.indexOf("\"createdAt\"") < text.indexOf("\"id\""));
        QVERIFY(text.indexOf("\"id\"") < text.indexOf("\"name\""));
    }

    void everyLayoutLoadsTheSameProjects_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("as written") << false;
        QTest::newRow("compact") << true;
    }
    void everyLayoutLoadsTheSameProjects()
    {
        QFETCH(bool, compact);
        TempStorageRoot home;
        const ProjectStorage storage;
        QList<ClipProject> projects;
        QJsonArray array;
        for (int i = 0; i < 5; ++i) {
            // Texts that look like the layout's own line breaks and brackets.
            ClipProject p
                = makeProject(QUuid::createUuid(), QStringLiteral("P%1 \n    },\n    { [\"x\"] \\").arg(i), i);
            projects.append(p);
            array.append(p.toJson());
        }
        TempStorageRoot::writeFile(
            storage.projectsFileURL(), compact ? json::encodeCompact(array) : json::encodePretty(array));
        // Needs a field-by-field round trip: what toJson wrote must load back equal to the
        // in-memory projects, clips included.
        QCOMPARE(storage.loadProjects(), projects);

        // One bad project fails the whole file, as a plain decode would.
        QJsonObject broken = array[3].toObject();
        // "unknown" is not an accepted status, so decoding this one entry fails.
        broken.insert(QStringLiteral("processStatus"), QStringLiteral("unknown"));
        array[3] = broken;
        TempStorageRoot::writeFile(
            storage.projectsFileURL(), compact ? json::encodeCompact(array) : json::encodePretty(array));
        QVERIFY_THROWS_EXCEPTION(DecodingError, storage.loadProjects());
    }

    void unreadableFilesThrow()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        // A numeric id and a truncated document must both surface as DecodingError, not as empty
        // lists.
        TempStorageRoot::writeFile(storage.projectsFileURL(), "[{\"id\": 3}]");
        TempStorageRoot::writeFile(storage.usageRecordsFileURL(), "{");
        QVERIFY_THROWS_EXCEPTION(DecodingError, storage.loadProjects());
        QVERIFY_THROWS_EXCEPTION(DecodingError, storage.loadUsageRecords());
    }

    void saveFailureKeepsThePreviousFile()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        storage.saveProjects({ makeProject(kProjectID, QStringLiteral("kept")) });
        const QByteArray before = TempStorageRoot::readFile(storage.projectsFileURL());
        // A folder where the temporary file would go makes the write fail.
        const ProjectStorage blocked(home.base() + QStringLiteral("/blocked"));
        // Puts a plain file where the blocked storage's root folder would be. Only the file under
        // the default root is checked afterwards.
        TempStorageRoot::writeFile(home.base() + QStringLiteral("/blocked"), "a file, not a folder");
        QVERIFY_THROWS_EXCEPTION(Error, blocked.saveProjects({}));
        QCOMPARE(TempStorageRoot::readFile(storage.projectsFileURL()), before);
    }

    void copiesGetFreshPrefixes()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        const ImportedFileService files(storage);
        const QString source = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/Lesson 1.mp3"), "audio");
        const ImportedFileRecord a = files.copyImportedFile(source, kProjectID, ImportedFileCategory::media);
        const ImportedFileRecord b = files.copyImportedFile(source, kProjectID, ImportedFileCategory::media);
        // The record keeps the user-visible name, while the stored copy gets a distinct prefix on
        // each import.
        QCOMPARE(a.fileName, QStringLiteral("Lesson 1.mp3"));
        QCOMPARE(b.fileName, a.fileName);
        QVERIFY(a.filePath != b.filePath);
        const QString name = QFileInfo(a.filePath).fileName();
        QVERIFY(name.endsWith(QStringLiteral("-Lesson 1.mp3")));
        // The prefix is exactly eight characters with no lowercase letters, then a hyphen, then
        // the original name.
        QCOMPARE(name.indexOf(u'-'), 8);
        QCOMPARE(name.left(8), name.left(8).toUpper());
        QCOMPARE(QFileInfo(a.filePath).absolutePath(), storage.directory(ImportedFileCategory::media, kProjectID));
        QCOMPARE(TempStorageRoot::readFile(a.filePath), QByteArray("audio"));
        // An empty name falls back to "imported-file" after the prefix.
        QVERIFY(ImportedFileService::uniqueFileName(QString()).endsWith(QStringLiteral("-imported-file")));

        try {
            files.copyImportedFile(
                home.scratch() + QStringLiteral("/missing.mp3"), kProjectID, ImportedFileCategory::media);
            QFAIL("copy of a missing file succeeded");
        } catch (const LumaroError& e) {
            // A missing source is reported as a LumaroError with this user-facing description.
            QCOMPARE(e.description(), QStringLiteral("Couldn’t copy the imported file."));
        }
    }

    // The fresh prefix must not push a long name past the file system's 255 bytes: such a file
    // imported under a shortened copy name that keeps its extension, and shows its own name.
    void longNamesStillImport_data()
    {
        QTest::addColumn<QString>("name");
        // Each row is at most 255 bytes in UTF-8, but a nine-byte prefix would exceed the limit:
        // 250+9=259, 83×3+4=253 → 262, 62×4+4=252 → 261, 2+245=247 → 256.
        QTest::newRow("250 ASCII characters") << QString(246, u'a') + QStringLiteral(".srt");
        QTest::newRow("Japanese, 3 bytes each") << QString(83, QChar(0x5B57)) + QStringLiteral(".mp4");
        QTest::newRow("surrogate pairs") << QString::fromUcs4(U"\U0001F600").repeated(62) + QStringLiteral(".srt");
        QTest::newRow("long extension") << QStringLiteral("a.") + QString(245, u'x');
    }
    void longNamesStillImport()
    {
        QFETCH(QString, name);
        QVERIFY(name.toUtf8().size() <= 255);
        TempStorageRoot home;
        const ImportedFileService files { ProjectStorage() };
        const QString source = TempStorageRoot::writeFile(home.scratch() + u'/' + name, "bytes");
        const ImportedFileRecord copy = files.copyImportedFile(source, kProjectID, ImportedFileCategory::media);
        QCOMPARE(copy.fileName, name);
        QCOMPARE(TempStorageRoot::readFile(copy.filePath), QByteArray("bytes"));
        const QString stored = QFileInfo(copy.filePath).fileName();
        QVERIFY(stored.toUtf8().size() <= 255);
        // The UTF-8 round trip compares equal only if the shortened name holds whole characters.
        QVERIFY(QString::fromUtf8(stored.toUtf8()) == stored); // no half character
        // Checks the suffix only when the dot plus extension is 16 characters or fewer. ".srt" (4)
        // qualifies; the 246-character "long extension" row does not.
        if (name.size() - name.lastIndexOf(u'.') <= 16)
            QCOMPARE(QFileInfo(stored).suffix(), QFileInfo(name).suffix());
        // A short name keeps the plain form.
        QCOMPARE(ImportedFileService::uniqueFileName(QStringLiteral("a.srt")).mid(8), QStringLiteral("-a.srt"));
    }

    void removeFileDeletesOnlyInsideTheProjectFolder()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        const ImportedFileService files(storage);
        // An absent path and a missing file must both return without throwing.
        files.removeFile(std::nullopt, kProjectID);
        files.removeFile(home.root() + QStringLiteral("/missing"), kProjectID);

        const QString own = TempStorageRoot::writeFile(
            storage.directory(ImportedFileCategory::photos, kProjectID) + QStringLiteral("/a.png"), "x");
        const QString other = TempStorageRoot::writeFile(
            storage.directory(ImportedFileCategory::photos, QUuid::createUuid()) + QStringLiteral("/b.png"), "x");
        const QString outside = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/c.png"), "x");
        files.removeFile(other, kProjectID);
        files.removeFile(outside, kProjectID);
        // Starts inside this project's folder but climbs four levels up out of it, so the call
        // must leave the file there alone.
        files.removeFile(
            storage.projectDirectory(kProjectID) + QStringLiteral("/photos/../../../../scratch/c.png"), kProjectID);
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(QFileInfo::exists(outside));
        files.removeFile(own, kProjectID);
        QVERIFY(!QFileInfo::exists(own));

        // A linked media folder: the path looks inside the project, the file is not.
        const QString linkedTarget = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/linked/d.mp3"), "x");
        // The media folder becomes a symbolic link to a scratch folder. Its parent project folder
        // already exists because of the photo written above.
        QVERIFY(QFile::link(
            home.scratch() + QStringLiteral("/linked"), storage.directory(ImportedFileCategory::media, kProjectID)));
        files.removeFile(
            storage.directory(ImportedFileCategory::media, kProjectID) + QStringLiteral("/d.mp3"), kProjectID);
        // Deleting through the link would remove a file outside the project, so the target must
        // survive.
        QVERIFY(QFileInfo::exists(linkedTarget));
    }

    void deleteProjectData()
    {
        TempStorageRoot home;
        const ProjectStorage storage;
        storage.deleteProjectData(kProjectID); // no folder: no error
        const QString file = TempStorageRoot::writeFile(
            storage.directory(ImportedFileCategory::media, kProjectID) + QStringLiteral("/a.mp3"), "x");
        const QString speech
            = TempStorageRoot::writeFile(storage.speechCacheFileURL(QStringLiteral("k"), QStringLiteral("mp3")), "x");
        storage.deleteProjectData(kProjectID);
        QVERIFY(!QFileInfo::exists(storage.projectDirectory(kProjectID)));
        // The speech cache lies outside the project folder, so deleting the project keeps it.
        QVERIFY(QFileInfo::exists(speech));
        // The file exists only so the media folder has content; the check is that the whole
        // project folder is gone.
        Q_UNUSED(file);

        // A project folder that is a link is unlinked; what it points at stays.
        const QString target = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/mine/keep.txt"), "x");
        // The earlier delete removed the project folder, so its parent is recreated before the
        // link can be made there.
        QDir().mkpath(storage.rootPath() + QStringLiteral("/Projects"));
        QVERIFY(QFile::link(home.scratch() + QStringLiteral("/mine"), storage.projectDirectory(kProjectID)));
        storage.deleteProjectData(kProjectID);
        // The link itself is gone, while the folder it pointed to and its file remain.
        QVERIFY(!QFileInfo(storage.projectDirectory(kProjectID)).isSymLink());
        QVERIFY(QFileInfo::exists(target));
    }

    void containedURLRefusesEscapes_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "a/b.txt" << true;
        QTest::newRow("empty") << "" << false;
        // Every refused row throws, and every accepted row must resolve to a path strictly below
        // the base.
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("climbs") << "a/../.." << false;
        QTest::newRow("itself") << "." << false;
        // "a/../b" stays inside and resolves to /base/dir/b, while "a/../.." ends above the base
        // and is refused.
        QTest::newRow("inner dot-dot") << "a/../b" << true;
    }
    void containedURLRefusesEscapes()
    {
        QFETCH(QString, relative);
        QFETCH(bool, accepted);
        bool ok = true;
        try {
            const QString resolved = ProjectStorage::containedURL(relative, QStringLiteral("/base/dir"));
            // The trailing slash excludes the base itself, which is why "." must be refused.
            QVERIFY(resolved.startsWith(QStringLiteral("/base/dir/")));
        } catch (const LumaroError& e) {
            // Each refusal is a failedToImportData error, not some other kind.
            QCOMPARE(e.kind(), LumaroError::Kind::failedToImportData);
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }
};

// Builds main around a QCoreApplication, so no GUI is needed to run the tests.
QTEST_GUILESS_MAIN(TestProjectStorage)
#include "tst_projectStorage.moc"
