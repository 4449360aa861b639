// Backups round-tripped through real files: portable documents, zip archives (also crafted ones),
// and a bare projects.json.
#include "StoreTestKit.h"

#include "store/ZipArchive.h"
#include "support/Json.h"
#include "support/LumaroError.h"
#include "support/Uuid.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

using namespace lumaro;
using storetest::Fixture;

// One entry for writeZip to write. `type` is a libarchive file type (AE_IFREG, AE_IFDIR or
// AE_IFLNK). `content` is written only for regular files, and `linkTarget` is used only for
// symlinks.
struct ZipEntry {
    QByteArray name;
    mode_t type = AE_IFREG;
    QByteArray content;
    QByteArray linkTarget;
};
// Registers ZipEntry with Qt's meta-type system, so that QList<ZipEntry> can serve as a QTest data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(ZipEntry)

namespace {

// Dereferences parseUuid's optional result during static initialisation. The same id text appears
// as the project folder name in restoredReferencesAreNormalised's caption paths.
const QUuid kID = *parseUuid(u"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");

// Builds an archive entry by entry, whatever the names: the crafted archives of the tests.
void writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    // A failed QVERIFY in this void helper records the failure and returns from the helper only,
    // so the calling test carries on with a zip that was never written.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    QVERIFY(archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.linkTarget.constData());
        // Only regular files carry data, so links and directories declare size zero. The header
        // must state the size before archive_write_data writes the bytes.
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.content.size() : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG)
            archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the zip; freeing then releases the writer.
    archive_write_close(a);
    archive_write_free(a);
}

// Lists entry path names in archive order without reading any data. If the file cannot be opened
// as a zip, it returns an empty list rather than failing.
QStringList zipNames(const QString& path)
{
    QStringList names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        // Stops at the end of the archive or at the first header error. The entries read until
        // then are still returned.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names.append(QString::fromUtf8(archive_entry_pathname(entry)));
    }
    archive_read_free(a);
    return names;
}

// Every file under a folder with its content, by relative path.
QMap<QString, QByteArray> tree(const QString& folder)
{
    // Keys are relative paths: mid(folder.size() + 1) drops the folder and its separator, so
    // folder "/r" and file "/r/a/b" give "a/b". QDir::Hidden makes dot files such as .DS_Store
    // count. Only files are listed, so a folder left empty does not show in the map.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size() + 1), TempStorageRoot::readFile(path));
    }
    return files;
}

QStringList workFolders(const QString& parent)
{
    // The pattern starts with a dot, so QDir::Hidden is needed for these folders to match on Unix.
    // Tests expect none of them to remain after an import, whether it succeeded or not.
    return QDir(parent).entryList({ QStringLiteral(".Lumaro*") }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// True when the import throws a LumaroError of kind failedToImportData, or any other Error. A
// LumaroError is caught by the first handler, so one of another kind gives false instead of
// reaching the second handler. Returning without a throw also gives false.
bool importFails(ProjectStorage& storage, const QString& source)
{
    try {
        storage.importBackup(source);
    } catch (const LumaroError& e) {
        return e.kind() == LumaroError::Kind::failedToImportData;
    } catch (const Error&) {
        return true;
    }
    return false;
}

// Adds a populated root to the shared Fixture. `media` holds the absolute path of the imported
// media once populated() has run, and stays empty if the import failed.
struct BackupFixture : Fixture {
    QString media;
    // A root with one project and every kind of file the layout holds.
    ProjectStore& populated()
    {
        ProjectStore& s = open();
        const QUuid id = s.createProject(QStringLiteral("Backed up"));
        // mediaFilePath is read only after waitForImports returns.
        s.importMedia(source(QStringLiteral("talk.mp3"), "audio bytes"), id);
        s.waitForImports();
        media = s.project(id)->mediaFilePath.value_or(QString());
        // qFail records the failure but does not leave populated(), so the remaining files are
        // still written and `media` stays empty.
        if (media.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("the media import failed: ") + s.lastError().value_or(QString())),
                __FILE__, __LINE__);
        // Waits for pending saves, so projects.json is on disk before the tests take their
        // snapshots of the root with tree().
        s.waitForPendingSaves();
        // The extra files test what each backup kind carries. The portable backup keeps usage.json
        // and the AICache file only. The zip keeps .DS_Store but no Credentials path. Both folders
        // whose names resemble "credentials" must survive imports untouched.
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/usage.json"), "[\n]\n");
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/.DS_Store"), "hidden");
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/Credentials/credentials.masterkey"), "secret");
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/crédentials/other"), "secret too");
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/AICache/Speech/00ff00ff00ff00ff.mp3"), "speech");
        return s;
    }
};

} // namespace

class TestStorageBackups : public QObject {
    Q_OBJECT
    // The zip import unpacks in the temporary folder; a private one keeps other programs' imports
    // out of the checks that nothing is left there.
    QTemporaryDir m_temp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Sets TMPDIR so that QDir::tempPath, where the zip import unpacks, resolves to m_temp.
        // The comparison confirms that this took effect.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), m_temp.path());
    }

    // A portable backup is one JSON document. Its files list holds exactly the AICache file, the
    // media and usage.json, in that order, so projects.json, hidden files and the credential
    // folders are left out.
    void portableBackupCarriesTheDataFiles()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        const QString destination = f.home.scratch() + QStringLiteral("/Backup.lumarobackup");
        store.exportBackup(destination);
        const QJsonObject doc = json::parse(TempStorageRoot::readFile(destination)).toObject();
        // QJsonObject::keys returns keys in sorted order, which is why the expected list is
        // alphabetical.
        QCOMPARE(doc.keys(), (QStringList { "createdAt", "files", "projects", "schemaVersion" }));
        QCOMPARE(doc.value(QStringLiteral("schemaVersion")).toInt(), 1);
        QStringList paths;
        for (const QJsonValue& v : doc.value(QStringLiteral("files")).toArray())
            paths.append(v.toObject().value(QStringLiteral("relativePath")).toString());
        // Turns the media path into one relative to the root: root "/h/R" and media
        // "/h/R/P/talk.mp3" give "P/talk.mp3". The project record in the document must carry this
        // same relative form.
        const QString mediaRelative = f.media.mid(f.home.root().size() + 1);
        QCOMPARE(paths, (QStringList { "AICache/Speech/00ff00ff00ff00ff.mp3", mediaRelative, "usage.json" }));
        const QJsonObject project = doc.value(QStringLiteral("projects")).toArray()[0].toObject();
        QCOMPARE(project.value(QStringLiteral("mediaFilePath")).toString(), mediaRelative);

        // A destination inside the root is not carried in itself.
        const QString inside = f.home.root() + QStringLiteral("/Backup");
        // A destination without an extension is still written as a portable document, as the check
        // for a leading "{" shows. Its own file must not appear among the files it carries.
        store.exportBackup(inside);
        QVERIFY(!TempStorageRoot::readFile(inside).contains("\"relativePath\": \"Backup\""));
        QVERIFY(TempStorageRoot::readFile(inside).startsWith("{"));
    }

    // Restoring replaces the root's data. A file added after the export disappears, the deleted
    // media comes back with its bytes, and the project created later is gone. The credentials key,
    // which the backup never held, stays in place, and .DS_Store does not survive.
    void portableRoundTripKeepsTheLiveKeys()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        const QString backup = f.home.scratch() + QStringLiteral("/b.lumarobackup");
        store.exportBackup(backup);
        const QMap<QString, QByteArray> before = tree(f.home.root());

        // Change the root, then restore.
        QFile::remove(f.media);
        TempStorageRoot::writeFile(f.home.root() + QStringLiteral("/extra.txt"), "new");
        store.createProject(QStringLiteral("Later"));
        store.importBackup(backup);
        QMap<QString, QByteArray> after = tree(f.home.root());
        QVERIFY(!after.contains(QStringLiteral("extra.txt")));
        QCOMPARE(after.value(f.media.mid(f.home.root().size() + 1)), QByteArray("audio bytes"));
        QCOMPARE(after.value(QStringLiteral("Credentials/credentials.masterkey")), QByteArray("secret"));
        QVERIFY(!after.contains(QStringLiteral(".DS_Store")));
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects()[0].name, QStringLiteral("Backed up"));
        // The document stores the media path relative to the root, but after import the project's
        // mediaFilePath is absolute again and equal to the original path.
        QCOMPARE(store.projects()[0].mediaFilePath, f.media);
        QVERIFY(workFolders(f.home.dataHome()).isEmpty());
        Q_UNUSED(before);
    }

    // Every row must be refused. "schema 2": only schema 1 is accepted. "escaping payload" and
    // "absolute payload": relative paths that point outside the root. "bad base64": data that does
    // not decode. In the last row, "./usage.json" must still be treated as usage.json and checked.
    void portableImportRefusals_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray created = "\"createdAt\": \"2024-05-01T10:00:00Z\"";
        QTest::newRow("schema 2") << QByteArray(
            "{\"schemaVersion\": 2, " + created + ", \"projects\": [], \"files\": []}");
        QTest::newRow("no createdAt") << QByteArray("{\"schemaVersion\": 1, \"projects\": [], \"files\": []}");
        QTest::newRow("escaping payload") << QByteArray("{\"schemaVersion\": 1, " + created
            + ", \"projects\": [], \"files\": [{\"relativePath\": \"../x\", \"data\": \"eA==\"}]}");
        QTest::newRow("absolute payload") << QByteArray("{\"schemaVersion\": 1, " + created
            + ", \"projects\": [], \"files\": [{\"relativePath\": \"/tmp/x\", \"data\": \"eA==\"}]}");
        QTest::newRow("bad base64") << QByteArray("{\"schemaVersion\": 1, " + created
            + ", \"projects\": [], \"files\": [{\"relativePath\": \"a\", \"data\": \"@@\"}]}");
        // "not json" and "[1]": a usage history that would not load replaces nothing.
        QTest::newRow("usage.json does not decode") << QByteArray("{\"schemaVersion\": 1, " + created
            + ", \"projects\": [], \"files\": [{\"relativePath\": \"usage.json\", \"data\": \"bm90IGpzb24=\"}]}");
        QTest::newRow("usage.json of numbers") << QByteArray("{\"schemaVersion\": 1, " + created
            + ", \"projects\": [], \"files\": [{\"relativePath\": \"./usage.json\", \"data\": \"WzFd\"}]}");
    }
    void portableImportRefusals()
    {
        QFETCH(QByteArray, document);
        BackupFixture f;
        f.populated();
        const QMap<QString, QByteArray> before = tree(f.home.root());
        const QString source = f.source(QStringLiteral("bad.lumarobackup"), document);
        // Imports through a separate ProjectStorage on the same root as the open store. A refusal
        // must leave the root's files byte for byte as before, and leave no work folder behind.
        ProjectStorage storage(f.home.root());
        QVERIFY(importFails(storage, source));
        QCOMPARE(tree(f.home.root()), before);
        QVERIFY(workFolders(f.home.dataHome()).isEmpty());
        // The escaping row's target name must not appear in the data home either.
        QVERIFY(!QFileInfo::exists(f.home.dataHome() + QStringLiteral("/x")));
    }

    // Imported records are rewritten. An absolute mediaFilePath is dropped, and a caption path
    // containing "./" is stored collapsed to the path of the carried file. The Credentials file in
    // the payload is not written to the root.
    void restoredReferencesAreNormalised()
    {
        BackupFixture f;
        f.open();
        ClipProject p;
        p.id = kID;
        p.name = QStringLiteral("Refs");
        p.createdAt = p.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        p.mediaFilePath = QStringLiteral("/absolute/a.mp3");
        p.captionFilePath = QStringLiteral("Projects/0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/./captions/a.srt");
        const QJsonObject doc { { "schemaVersion", 1 }, { "createdAt", "2024-05-01T10:00:00Z" },
            { "projects", QJsonArray { p.toJson() } },
            { "files",
                QJsonArray { QJsonObject { { "relativePath", "Credentials/x" }, { "data", "eA==" } },
                    QJsonObject { { "relativePath", "Projects/0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/captions/a.srt" },
                        { "data", "eA==" } } } } };
        const QString source = f.source(QStringLiteral("refs.lumarobackup"), json::encodePretty(doc));
        // Reads projects.json straight from disk as an array, checking what was stored rather than
        // what the store holds in memory.
        ProjectStorage(f.home.root()).importBackup(source);
        const QJsonObject stored
            = json::parse(TempStorageRoot::readFile(f.home.root() + QStringLiteral("/projects.json")))
                  .toArray()[0]
                  .toObject();
        QVERIFY(!stored.contains(QStringLiteral("mediaFilePath")));
        QCOMPARE(stored.value(QStringLiteral("captionFilePath")).toString(),
            QStringLiteral("Projects/0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/captions/a.srt"));
        QVERIFY(!QFileInfo::exists(f.home.root() + QStringLiteral("/Credentials/x")));
    }

    // A file ending in .json is imported as a bare projects list. It replaces projects.json only,
    // so after import only that file differs from the snapshot.
    void bareProjectsJSON()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        const QMap<QString, QByteArray> before = tree(f.home.root());
        // A file that does not decode is refused and changes nothing; so is one that is no file.
        QVERIFY_THROWS_EXCEPTION(
            LumaroError, store.importBackup(f.source(QStringLiteral("broken.json"), "[{\"id\": 1}]")));
        // Builds 50001 empty objects, which is refused like the undecodable list.
        QVERIFY_THROWS_EXCEPTION(LumaroError,
            store.importBackup(f.source(QStringLiteral("tiny.json"), "[" + QByteArray("{},").repeated(50000) + "{}]")));
        // A link to /dev/zero never ends. Its refusal is expected as any Error, not necessarily a
        // LumaroError.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), f.home.scratch() + QStringLiteral("/zero.json")));
        QVERIFY_THROWS_EXCEPTION(Error, store.importBackup(f.home.scratch() + QStringLiteral("/zero.json")));
        QCOMPARE(tree(f.home.root()), before);

        // A record with only an id and a name is enough to be accepted. The store then shows
        // exactly that one project.
        const QByteArray replacement = "[\n    {\n        \"id\": \"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6\",\n        "
                                       "\"name\": \"Imported\"\n    }\n]\n";
        store.importBackup(f.source(QStringLiteral("projects.json"), replacement));
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects()[0].name, QStringLiteral("Imported"));
        QMap<QString, QByteArray> after = tree(f.home.root());
        after.remove(QStringLiteral("projects.json"));
        QMap<QString, QByteArray> expected = before;
        expected.remove(QStringLiteral("projects.json"));
        QCOMPARE(after, expected);
    }

    // The upper-case ".ZIP" extension still produces a zip, as the "PK" check confirms. Every
    // entry sits under "Lumaro/". Unlike the portable form, the zip carries projects.json and
    // hidden files, but no Credentials path.
    void zipRoundTrip()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        // A link in the root is never followed into the learner's other files.
        TempStorageRoot::writeFile(f.home.scratch() + QStringLiteral("/private/diary.txt"), "private");
        // Links the root to a folder outside it. No entry may carry the link's name, so its
        // target's files never enter the archive.
        QVERIFY(QFile::link(f.home.scratch() + QStringLiteral("/private"), f.home.root() + QStringLiteral("/linked")));
        const QString zip = f.home.scratch() + QStringLiteral("/Backup.ZIP");
        store.exportBackup(zip);
        QVERIFY(TempStorageRoot::readFile(zip).startsWith("PK"));
        const QStringList names = zipNames(zip);
        QVERIFY(names.contains(QStringLiteral("Lumaro/projects.json")));
        QVERIFY(names.contains(QStringLiteral("Lumaro/.DS_Store")));
        QVERIFY(names.contains(QStringLiteral("Lumaro/AICache/Speech/00ff00ff00ff00ff.mp3")));
        for (const QString& name : names) {
            QVERIFY2(name.startsWith(QStringLiteral("Lumaro/")), qPrintable(name));
            QVERIFY2(!name.contains(QStringLiteral("redentials")), qPrintable(name));
            QVERIFY2(!name.contains(QStringLiteral("linked")), qPrintable(name));
        }

        QFile::remove(f.media);
        store.createProject(QStringLiteral("Later"));
        // Importing the zip brings back the deleted media and removes the later project, while the
        // live credentials key stays.
        store.importBackup(zip);
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(TempStorageRoot::readFile(f.media), QByteArray("audio bytes"));
        QCOMPARE(TempStorageRoot::readFile(f.home.root() + QStringLiteral("/Credentials/credentials.masterkey")),
            QByteArray("secret"));
        QVERIFY(workFolders(f.home.dataHome()).isEmpty());
        // The import must remove its unpack folder from the temporary folder, which is m_temp
        // here.
        QVERIFY(QDir(QDir::tempPath()).entryList({ QStringLiteral("LumaroImport-*") }).isEmpty());
    }

    void craftedZipsAreRefused_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        // A minimal projects.json that would be accepted, so that each refusal comes from the
        // row's other entry.
        const ZipEntry projects { "Lumaro/projects.json", AE_IFREG, "[\n]\n", {} };
        QTest::newRow("dot-dot") << QList<ZipEntry> { projects, { "Lumaro/../../escaped.txt", AE_IFREG, "evil", {} } };
        QTest::newRow("absolute") << QList<ZipEntry> { projects, { "/tmp/lumaro-absolute.txt", AE_IFREG, "evil", {} } };
        QTest::newRow("symlink") << QList<ZipEntry> { projects, { "Lumaro/AICache", AE_IFLNK, {}, "/etc" } };
        // The first entry makes "out" a link to the parent folder. The second writes through that
        // link, so it would land outside the unpack folder if the link were followed.
        QTest::newRow("link then file through it") << QList<ZipEntry> { projects, { "Lumaro/out", AE_IFLNK, {}, ".." },
            { "Lumaro/out/escaped.txt", AE_IFREG, "evil", {} } };
        // A zip without projects.json is refused outright.
        QTest::newRow("no projects.json") << QList<ZipEntry> { { "Lumaro/usage.json", AE_IFREG, "[]", {} } };
        // A library that would not load never replaces the one that does.
        QTest::newRow("projects.json does not decode")
            << QList<ZipEntry> { { "Lumaro/projects.json", AE_IFREG, "{}", {} } };
        // 50001 empty objects, as in bareProjectsJSON.
        QTest::newRow("projects.json of tiny items") << QList<ZipEntry> { { "Lumaro/projects.json", AE_IFREG,
            "[" + QByteArray("{},").repeated(50000) + "{}]", {} } };
        QTest::newRow("usage.json does not decode")
            << QList<ZipEntry> { projects, { "Lumaro/usage.json", AE_IFREG, "[{\"id\": 1}]", {} } };
    }
    // Every crafted zip must fail with the root unchanged and no unpack folder left. If the unpack
    // folder sits directly in the temporary folder, "Lumaro/../../escaped.txt" would resolve to
    // escaped.txt in the temporary folder itself, which is checked here.
    void craftedZipsAreRefused()
    {
        QFETCH(QList<ZipEntry>, entries);
        BackupFixture f;
        f.populated();
        const QMap<QString, QByteArray> before = tree(f.home.root());
        const QString zip = f.home.scratch() + QStringLiteral("/crafted.zip");
        writeZip(zip, entries);
        ProjectStorage storage(f.home.root());
        QVERIFY(importFails(storage, zip));
        QCOMPARE(tree(f.home.root()), before);
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/escaped.txt")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/lumaro-absolute.txt")));
        QVERIFY(QDir(QDir::tempPath()).entryList({ QStringLiteral("LumaroImport-*") }).isEmpty());
    }

    // The top folder does not need to be named "Lumaro": projects load from
    // "Library/projects.json". Credentials in the zip are still not restored. The ".bin" extension
    // makes the import try the portable form first.
    void zipWithAnotherTopFolder()
    {
        BackupFixture f;
        f.open();
        const QString zip = f.home.scratch() + QStringLiteral("/other.bin"); // unknown extension: portable, then zip
        writeZip(zip,
            { { "Library/", AE_IFDIR, {}, {} },
                { "Library/projects.json", AE_IFREG,
                    "[{\"id\": \"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6\", \"name\": \"From zip\"}]", {} },
                { "Library/Credentials/k", AE_IFREG, "not restored", {} } });
        f.store->importBackup(zip);
        QCOMPARE(f.store->projects().size(), 1);
        QCOMPARE(f.store->projects()[0].name, QStringLiteral("From zip"));
        QVERIFY(!QFileInfo::exists(f.home.root() + QStringLiteral("/Credentials/k")));
    }

    // The zip holds entries of 1, 1 and 1000 bytes. With limits {2, 1<<20} the 3 entries exceed 2,
    // and extraction throws. With {10, 500} only the second value changes, and the 1000-byte entry
    // makes it throw. With {10, 1<<20} extraction succeeds and c arrives whole. Each call gets its
    // own existing, empty folder.
    void extractionLimits()
    {
        BackupFixture f;
        const QString zip = f.home.scratch() + QStringLiteral("/many.zip");
        writeZip(zip,
            { { "a", AE_IFREG, "1", {} }, { "b", AE_IFREG, "2", {} }, { "c", AE_IFREG, QByteArray(1000, 'x'), {} } });
        QDir().mkpath(f.home.scratch() + QStringLiteral("/out1"));
        QVERIFY_THROWS_EXCEPTION(
            Error, ziparchive::extractZip(zip, f.home.scratch() + QStringLiteral("/out1"), { 2, 1 << 20 }));
        QDir().mkpath(f.home.scratch() + QStringLiteral("/out2"));
        QVERIFY_THROWS_EXCEPTION(
            Error, ziparchive::extractZip(zip, f.home.scratch() + QStringLiteral("/out2"), { 10, 500 }));
        QDir().mkpath(f.home.scratch() + QStringLiteral("/out3"));
        ziparchive::extractZip(zip, f.home.scratch() + QStringLiteral("/out3"), { 10, 1 << 20 });
        QCOMPARE(TempStorageRoot::readFile(f.home.scratch() + QStringLiteral("/out3/c")).size(), 1000);
    }

    void importIntoALinkedRootSwapsInsideItsTarget_data()
    {
        QTest::addColumn<QString>("kind");
        // The data string becomes the backup's extension: "b.zip" gives a zip and "b.lumarobackup"
        // a portable backup.
        QTest::newRow("zip") << "zip";
        QTest::newRow("portable") << "lumarobackup";
    }
    // The store is closed before its root is moved. The root is then renamed to a folder elsewhere
    // and replaced by a symlink to it. The import must swap data inside the link's target: the
    // link stays in place, notes.txt that the backup never held survives, and no .Lumaro entry is
    // left in the target.
    void importIntoALinkedRootSwapsInsideItsTarget()
    {
        QFETCH(QString, kind);
        BackupFixture f;
        ProjectStore& store = f.populated();
        const QString backup = f.home.scratch() + QStringLiteral("/b.") + kind;
        store.exportBackup(backup);
        f.store.reset();
        // The library moves to another folder (another disk) and the root becomes a link to it.
        const QString target = f.home.base() + QStringLiteral("/disk/LumaroData");
        QDir().mkpath(f.home.base() + QStringLiteral("/disk"));
        QVERIFY(QDir().rename(f.home.root(), target));
        QVERIFY(QFile::link(target, f.home.root()));
        TempStorageRoot::writeFile(target + QStringLiteral("/notes.txt"), "the learner's own");
        ProjectStore& linked = f.open();
        linked.createProject(QStringLiteral("Later"));
        linked.importBackup(backup);

        QCOMPARE(QFileInfo(f.home.root()).symLinkTarget(), target);
        QCOMPARE(TempStorageRoot::readFile(target + QStringLiteral("/notes.txt")), QByteArray("the learner's own"));
        QCOMPARE(TempStorageRoot::readFile(target + QStringLiteral("/Credentials/credentials.masterkey")),
            QByteArray("secret"));
        // f.media is still a path through the link, so reading it checks the restored media
        // through the link.
        QCOMPARE(TempStorageRoot::readFile(f.media), QByteArray("audio bytes"));
        QCOMPARE(linked.projects().size(), 1);
        QCOMPARE(linked.projects()[0].name, QStringLiteral("Backed up"));
        QCOMPARE(
            QDir(target).entryList({ QStringLiteral(".Lumaro*") }, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY(workFolders(f.home.dataHome()).isEmpty());
    }

    void zipBombsAreRefusedEarly_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<qint64>("maxWrittenBytes");
        // 300 one-byte entries, three times the maxEntries of 100 set below, so nothing may be
        // written at all.
        QList<ZipEntry> many;
        for (int i = 0; i < 300; ++i)
            many.append({ "Lumaro/f" + QByteArray::number(i), AE_IFREG, "x", {} });
        // Too many entries: refused before anything is written.
        QTest::newRow("count") << many << qint64(0);
        // 8 MB of zeros in a few kilobytes: refused once the floor is passed.
        QTest::newRow("ratio") << QList<ZipEntry> { { "Lumaro/zeros", AE_IFREG, QByteArray(8 << 20, '\0'), {} } }
                               << qint64(2 << 20);
    }
    void zipBombsAreRefusedEarly()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(qint64, maxWrittenBytes);
        TempStorageRoot home;
        const QString zip = home.scratch() + QStringLiteral("/bomb.zip");
        QDir().mkpath(home.scratch() + QStringLiteral("/out"));
        writeZip(zip, entries);
        // Starts from the default limits and changes only the entry count and the ratio floor. A
        // bare TempStorageRoot is enough, because only extractZip is called.
        ziparchive::ExtractLimits limits;
        limits.maxEntries = 100;
        limits.ratioFloorBytes = 1 << 20;
        QVERIFY_THROWS_EXCEPTION(Error, ziparchive::extractZip(zip, home.scratch() + QStringLiteral("/out"), limits));
        qint64 written = 0;
        // Adds up the bytes of every file the refused extraction left in the output folder.
        for (const auto& [name, content] : tree(home.scratch() + QStringLiteral("/out")).asKeyValueRange())
            written += content.size();
        QVERIFY2(written <= maxWrittenBytes, qPrintable(QString::number(written)));

        // Media hardly shrink: the same limits take a megabyte of noise.
        QByteArray noise(4 << 20, Qt::Uninitialized);
        for (char& c : noise)
            c = char(QRandomGenerator::global()->generate());
        writeZip(zip, { { "Lumaro/talk.mp3", AE_IFREG, noise, {} } });
        QDir().mkpath(home.scratch() + QStringLiteral("/ok"));
        ziparchive::extractZip(zip, home.scratch() + QStringLiteral("/ok"), limits);
        QCOMPARE(QFileInfo(home.scratch() + QStringLiteral("/ok/Lumaro/talk.mp3")).size(), noise.size());
    }

    // An extensionless export is a portable document. Importing it must succeed by trying the
    // portable form first, which removes the project added after the export.
    void unknownExtensionTriesPortableFirst()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        const QString portable = f.home.scratch() + QStringLiteral("/Backup");
        store.exportBackup(portable);
        store.createProject(QStringLiteral("Later"));
        store.importBackup(portable);
        QCOMPARE(store.projects().size(), 1);
    }

    // Clearing removes the whole root folder and empties the projects and usage lists without
    // setting an error. A later change re-creates projects.json, which shows the store still works
    // afterwards.
    void clearAllData()
    {
        BackupFixture f;
        ProjectStore& store = f.populated();
        store.clearAllData();
        QVERIFY(!QFileInfo::exists(f.home.root()));
        QVERIFY(store.projects().isEmpty());
        QVERIFY(store.usageRecords().isEmpty());
        QVERIFY(!store.lastError());
        store.createProject(QStringLiteral("Fresh"));
        QVERIFY(f.projectsFile().contains("Fresh"));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStorageBackups)
#include "tst_storageBackups.moc"
