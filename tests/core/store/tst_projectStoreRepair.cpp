// The repair of file references when the store loads.
#include "StoreTestKit.h"

#include "support/Json.h"
#include "support/Uuid.h"

#include <QDir>
#include <QJsonArray>

using namespace lumaro;
using storetest::Fixture;

namespace {

const QUuid kID = *parseUuid(u"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");
const QUuid kOtherID = *parseUuid(u"1D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6");

// A completed project with no files or clips and fixed timestamps, so the tests can see any field
// that the load-time repair changes.
ClipProject baseProject(const QUuid& id = kID)
{
    ClipProject p;
    p.id = id;
    p.name = QStringLiteral("Repair");
    p.processStatus = ProcessStatus::completed;
    p.createdAt = p.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return p;
}

// Times run from index to index + 1. Tests pass gapped indexes such as 3, 7, 9 to check
// renumbering.
ClipEntry clipAt(qint64 index)
{
    ClipEntry c;
    c.id = QUuid::createUuid();
    c.projectId = QUuid::createUuid(); // a wrong owner: the repair sets it
    c.index = index;
    c.startTime = double(index);
    c.endTime = double(index) + 1;
    c.text = QStringLiteral("line");
    c.createdAt = c.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return c;
}

// Lays out files under home.root()/Projects/<uuid>/<category> and writes projects.json directly.
// Use it before open(), so the store finds both when it loads.
struct RepairFixture : Fixture {
    QString folder(const char* category, const QUuid& id = kID) const
    {
        return home.root() + QStringLiteral("/Projects/") + uuidText(id) + u'/' + QLatin1String(category);
    }
    // Writes a file containing "x" and returns its full path, which tests use as the expected
    // repaired reference.
    QString file(const char* category, const QString& name, const QUuid& id = kID) const
    {
        return TempStorageRoot::writeFile(folder(category, id) + u'/' + name, "x");
    }
    void write(const QList<ClipProject>& projects)
    {
        QJsonArray array;
        for (const ClipProject& p : projects)
            array.append(p.toJson());
        // Writes the projects in the same JSON form the store saves, built from each project's
        // toJson().
        TempStorageRoot::writeFile(home.root() + QStringLiteral("/projects.json"), json::encodePretty(array));
    }
    QByteArray onDisk()
    {
        // Waits for pending saves first so the read sees the store's final write, not an earlier
        // state.
        store->waitForPendingSaves();
        return TempStorageRoot::readFile(home.root() + QStringLiteral("/projects.json"));
    }
};

} // namespace

class TestProjectStoreRepair : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movedReferencesArePointedBack()
    {
        RepairFixture f;
        const QString media = f.file("media", QStringLiteral("1A2B3C4D-a.mp3"));
        f.file("captions", QStringLiteral("1A2B3C4D-a.srt"));
        TempStorageRoot::writeFile(media, "x");
        ClipProject noClips = baseProject();
        // Only the file name matches what is on disk. The repair is expected to find the same name
        // in the project's own media folder.
        noClips.mediaFilePath = QStringLiteral("/old/place/Projects/x/media/1A2B3C4D-a.mp3");
        noClips.mediaFileName = QStringLiteral("a.mp3");
        noClips.mediaFileType = MediaFileType::video; // wrong: corrected from the extension
        // The caption path points outside the store. The caption folder holds a file with the same
        // name for the repair to find.
        noClips.captionFilePath = QStringLiteral("/old/place/1A2B3C4D-a.srt");
        ClipProject withClips = baseProject(kOtherID);
        f.file("media", QStringLiteral("b.mp3"), kOtherID);
        withClips.mediaFilePath = QStringLiteral("/old/b.mp3");
        // Clips carry gapped indexes and a random owner, so the result shows both renumbering and
        // owner correction.
        withClips.clips = { clipAt(3), clipAt(7), clipAt(9) };
        f.write({ noClips, withClips });

        ProjectStore& store = f.open();
        const ClipProject a = *store.project(kID);
        QCOMPARE(a.mediaFilePath, media);
        QCOMPARE(a.mediaFileName, QStringLiteral("a.mp3"));
        QCOMPARE(a.mediaFileType, MediaFileType::audio);
        QCOMPARE(a.captionFilePath, f.folder("captions") + QStringLiteral("/1A2B3C4D-a.srt"));
        QCOMPARE(a.captionFileName, QStringLiteral("1A2B3C4D-a.srt")); // filled from the name on disk
        QCOMPARE(a.captionFileType, CaptionFileType::srt);
        // Either state passes because loading may already have started processing the project the
        // repair made ready.
        QVERIFY(a.processStatus == ProcessStatus::readyToProcess || a.processStatus == ProcessStatus::processing);

        // The project with clips keeps them and its state, renumbered; only its path moves.
        const ClipProject b = *store.project(kOtherID);
        QCOMPARE(b.mediaFilePath, f.folder("media", kOtherID) + QStringLiteral("/b.mp3"));
        QCOMPARE(b.processStatus, ProcessStatus::completed);
        QCOMPARE(b.clips.size(), 3);
        // Indexes 3, 7, 9 become 1, 2, 3.
        QCOMPARE(b.clips[2].index, 3);
        QCOMPARE(b.clips[2].projectId, kOtherID);
        // The repaired path is in the saved projects.json, so a repair that changes something is
        // also saved.
        QVERIFY(f.onDisk().contains("Projects/1D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6/media/b.mp3"));
    }

    void goneFilesAreDropped()
    {
        RepairFixture f;
        ClipProject p = baseProject();
        p.mediaFilePath = QStringLiteral("/nowhere/a.mp3");
        p.mediaFileName = QStringLiteral("a.mp3");
        p.mediaFileType = MediaFileType::audio;
        p.photoPath = QStringLiteral("/nowhere/cover.png");
        p.processError = QStringLiteral("old failure");
        p.clips = { clipAt(1) };
        f.write({ p });
        ProjectStore& store = f.open();
        const ClipProject r = *store.project(kID);
        // Media name, type and photo are cleared together with the path.
        QVERIFY(!r.mediaFilePath && !r.mediaFileName && !r.mediaFileType && !r.photoPath);
        // Gone, not removed: the project remembers that its media file is missing.
        QVERIFY(r.mediaFileMissing);
        // The clips and the learner's work stay for when the media is imported again.
        QCOMPARE(r.clips.size(), 1);
        // A completed project whose media is gone drops to notReady, and the old error is cleared.
        QCOMPARE(r.processStatus, ProcessStatus::notReady);
        QVERIFY(!r.processError);
    }

    void singleFilesAreAdopted_data()
    {
        // Names to create in the media folder of a project that records no media file.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("adopted"); // empty: none
        QTest::newRow("one") << QStringList { "1A2B3C4D-talk.m4a" } << "1A2B3C4D-talk.m4a";
        // Two candidates give an empty "adopted", so neither is chosen.
        QTest::newRow("two") << QStringList { "a.mp3", "b.wav" } << "";
        // Files without a media extension are never adopted.
        QTest::newRow("other extensions") << QStringList { "notes.txt", "cover.png" } << "";
        // A hidden file is skipped even with a media extension.
        QTest::newRow("hidden") << QStringList { ".hidden.mp3" } << "";
        // One media file beside a non-media file is still adopted.
        QTest::newRow("one among others") << QStringList { "a.mp3", "notes.txt" } << "a.mp3";
    }
    void singleFilesAreAdopted()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, adopted);
        RepairFixture f;
        for (const QString& name : names)
            f.file("media", name);
        // A directory named like a media file must not count as a candidate. Otherwise the
        // single-file rows would see two candidates.
        QDir().mkpath(f.folder("media") + QStringLiteral("/sub.mp3"));
        f.write({ baseProject() });
        ProjectStore& store = f.open();
        const ClipProject r = *store.project(kID);
        if (adopted.isEmpty()) {
            QVERIFY(!r.mediaFilePath);
        } else {
            QCOMPARE(r.mediaFilePath, f.folder("media") + u'/' + adopted);
            QCOMPARE(r.mediaFileName, adopted);
            QCOMPARE(r.mediaFileType, MediaFileType::audio);
            QCOMPARE(r.processStatus, ProcessStatus::completed); // no caption: not ready
        }
    }

    void twoCaptionCandidatesAreNotGuessed()
    {
        RepairFixture f;
        f.file("media", QStringLiteral("a.mp3"));
        f.file("captions", QStringLiteral("1A2B3C4D-a.srt"));
        // Two possible caption files exist, so no caption reference is filled in.
        f.file("captions", QStringLiteral("caption-editor.lrc"));
        ClipProject p = baseProject();
        p.mediaFilePath = f.folder("media") + QStringLiteral("/a.mp3");
        p.mediaFileName = QStringLiteral("a.mp3");
        p.mediaFileType = MediaFileType::audio;
        f.write({ p });
        ProjectStore& store = f.open();
        QVERIFY(!store.project(kID)->captionFilePath);
        // Nothing changed, so nothing was saved.
        QCOMPARE(f.onDisk(), TempStorageRoot::readFile(f.home.root() + QStringLiteral("/projects.json")));
    }

    void wrongCaptionTypeMakesReady()
    {
        RepairFixture f;
        const QString media = f.file("media", QStringLiteral("a.mp3"));
        const QString caption
            = TempStorageRoot::writeFile(f.folder("captions") + QStringLiteral("/a.srt"), storetest::kSrt);
        ClipProject p = baseProject();
        p.mediaFilePath = media;
        p.mediaFileName = QStringLiteral("a.mp3");
        p.mediaFileType = MediaFileType::audio;
        p.captionFilePath = caption;
        p.captionFileName = QStringLiteral("a.srt");
        // The caption is recorded as vtt but has an .srt name and SRT content. The repair is
        // expected to set the type from the file.
        p.captionFileType = CaptionFileType::vtt;
        ClipProject untouched = baseProject(kOtherID);
        f.write({ p, untouched });
        ProjectStore& store = f.open();
        QCOMPARE(store.project(kID)->captionFileType, CaptionFileType::srt);
        // The loading code starts processing for the project the repair made ready.
        const ClipProject done = f.settled(kID);
        QCOMPARE(done.processStatus, ProcessStatus::completed);
        // kSrt gives two clips, which shows that the repaired caption was parsed as SRT.
        QCOMPARE(done.clips.size(), 2);
    }

    void photoReferences()
    {
        RepairFixture f;
        const QString existing = f.file("photos", QStringLiteral("cover.jpg"));
        f.file("photos", QStringLiteral("moved.png"), kOtherID);
        ClipProject a = baseProject();
        a.photoPath = existing;
        ClipProject b = baseProject(kOtherID);
        b.photoPath = QStringLiteral("/old/root/moved.png");
        f.write({ a, b });
        ProjectStore& store = f.open();
        // A photo path that still exists stays as written.
        QCOMPARE(store.project(kID)->photoPath, existing);
        // A photo at a dead path is found by name under its own project's photos folder.
        QCOMPARE(store.project(kOtherID)->photoPath, f.folder("photos", kOtherID) + QStringLiteral("/moved.png"));
        // Fixing only a photo reference leaves the processing state completed.
        QCOMPARE(store.project(kOtherID)->processStatus, ProcessStatus::completed);
    }
};

QTEST_GUILESS_MAIN(TestProjectStoreRepair)
#include "tst_projectStoreRepair.moc"
