// A picked file is checked before it takes a project's place: a caption file that is no caption
// changes nothing, and a media check under way ends with the store.
#include "StoreTestKit.h"

#include "support/LumaroError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <functional>

using namespace lumaro;
using storetest::Fixture;

namespace {

using MakeSource = std::function<QString(Fixture&)>;

// Counts a folder's files the way a learner's disk holds them: subfolders are left out, but hidden
// and system entries are kept, so a leftover dot-file from a half-made copy still counts.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// QTest columns and QFETCH carry only registered metatypes; this lets a std::function that builds
// each row's source file travel as test data.
Q_DECLARE_METATYPE(MakeSource)

class TestImportChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A finished project (clips, a pass) given a file that is no caption: the working caption file,
    // the clips and the state stay, on disk too, and the learner is told why.
    void aCaptionFileThatIsNoCaptionChangesNothing_data()
    {
        QTest::addColumn<MakeSource>("makeSource");
        QTest::addColumn<QString>("message");
        // Resizing the empty file to 64 MiB gives a file well over the size limit without writing
        // its bytes.
        QTest::newRow("64 MiB of zeros") << MakeSource([](Fixture& f) -> QString {
            const QString path = f.source(QStringLiteral("zeros.srt"), {});
            QFile file(path);
            // On any failure the row yields an empty path, which QVERIFY(!source.isEmpty())
            // catches before the import is tried.
            if (!file.open(QIODevice::ReadWrite) || !file.resize(64LL * 1024 * 1024)) // sparse: no disk used
                return QString();
            return path;
        }) << "The caption file is too large.";
        QTest::newRow("one byte over the limit") << MakeSource([](Fixture& f) -> QString {
            QByteArray text = storetest::kSrt;
            // Pads kSrt with newlines to exactly 32 × 1024 × 1024 + 1 = 33,554,433 bytes, whatever
            // kSrt's own length, so only the size can be what is refused.
            text.append(QByteArray(32LL * 1024 * 1024 + 1 - text.size(), '\n'));
            return f.source(QStringLiteral("long.srt"), text);
        }) << "The caption file is too large.";
        QTest::newRow("4 KiB of zeros") << MakeSource([](Fixture& f) -> QString {
            // Small and valid UTF-8 (NUL is a legal code point), so this row expects the refusal
            // to come from the timestamps, not from size or encoding.
            return f.source(QStringLiteral("zeros.srt"), QByteArray(4096, '\0'));
        }) << "Some caption timestamps are invalid.";
        QTest::newRow("not UTF-8") << MakeSource([](Fixture& f) -> QString {
            // A lone 0xE9 byte followed by a newline is no valid UTF-8 sequence, so decoding
            // fails.
            return f.source(QStringLiteral("latin1.srt"), "1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9\n");
        }) << "Couldn’t read the caption file.";
        QTest::newRow("no lines") << MakeSource([](Fixture& f) -> QString {
            // A readable header with no cue: the expected message is about timestamps, apart from
            // the zero-byte case below.
            return f.source(QStringLiteral("header.vtt"), "WEBVTT\n\n");
        }) << "Some caption timestamps are invalid.";
        QTest::newRow("empty") << MakeSource([](Fixture& f) -> QString {
            return f.source(QStringLiteral("empty.lrc"), "");
        }) << "The caption file is empty.";
        QTest::newRow("a folder") << MakeSource([](Fixture& f) -> QString {
            const QString path = f.home.scratch() + QStringLiteral("/folder.lrc");
            // A directory with a caption extension; mkpath failing yields an empty path for
            // QVERIFY to catch.
            return QDir().mkpath(path) ? path : QString();
        }) << "Couldn’t read the caption file.";
        QTest::newRow("missing") << MakeSource([](Fixture& f) -> QString {
            // The path is never created.
            return f.home.scratch() + QStringLiteral("/gone.srt");
        }) << "Couldn’t read the caption file.";
    }
    void aCaptionFileThatIsNoCaptionChangesNothing()
    {
        QFETCH(MakeSource, makeSource);
        QFETCH(QString, message);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Finished"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.importCaption(f.source(QStringLiteral("talk.srt"), storetest::kSrt), id);
        // settled waits until the project's processing has finished, so the caption import has
        // produced its clips.
        QCOMPARE(f.settled(id).processStatus, ProcessStatus::completed);
        store.recordLumaro(store.project(id)->clips[0].id, id);
        // Flushes the pass to disk so the snapshot below matches what a restart would load.
        store.waitForPendingSaves();
        const ClipProject before = *store.project(id);
        const QString captions = store.storage().directory(ImportedFileCategory::captions, id);
        const QByteArray captionBytes = TempStorageRoot::readFile(*before.captionFilePath);
        // The caption folder holds only the working file; the same count after the failed import
        // shows no partial copy was left.
        QCOMPARE(filesIn(captions).size(), 1);

        const QString source = makeSource(f);
        QVERIFY(!source.isEmpty());
        // The spy is attached before the import so an emission during importCaption is recorded
        // too.
        QSignalSpy failed(&store, &ProjectStore::importFailed);
        store.importCaption(source, id);
        store.waitForImports();
        // Lets queued signal deliveries run so the spy sees importFailed.
        QCoreApplication::processEvents();

        // A missing error becomes an empty string, which never equals any row's message.
        QCOMPARE(store.lastError().value_or(QString()), message);
        QCOMPARE(failed.size(), 1);
        // importFailed carries the project id first and the message second.
        QCOMPARE(failed[0][0].value<QUuid>(), id);
        QCOMPARE(failed[0][1].toString(), message);
        QCOMPARE(*store.project(id), before);
        QCOMPARE(filesIn(captions).size(), 1);
        QCOMPARE(TempStorageRoot::readFile(*before.captionFilePath), captionBytes);
        // As the next start finds it.
        ProjectStore& reopened = f.open();
        // The reopened store reads the project back from disk, so this checks the files, not
        // memory.
        const ClipProject after = f.settled(id);
        QCOMPARE(after.processStatus, ProcessStatus::completed);
        QCOMPARE(after.captionFilePath, before.captionFilePath);
        QCOMPARE(after.clips.size(), before.clips.size());
        for (qsizetype i = 0; i < after.clips.size(); ++i) {
            QCOMPARE(after.clips[i].id, before.clips[i].id);
            QCOMPARE(after.clips[i].loopCount, before.clips[i].loopCount);
        }
        QVERIFY(!reopened.lastError());
    }

    // A good caption file is taken in as it was checked, off the caller's thread: the project
    // changes only once the copy has been made.
    void aGoodCaptionFileReplacesTheOldOne()
    {
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Lesson"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.importCaption(f.source(QStringLiteral("one.srt"), storetest::kSrt), id);
        const ClipProject before = f.settled(id);
        // With a byte-order mark, which is dropped.
        store.importCaption(f.source(QStringLiteral("two.lrc"), "\xef\xbb\xbf[00:01.00]One\n[00:03.00]Two\n[00:04.00]Three\n"), id);
        // Right after the call the project still names the old file: the new one is checked and
        // copied off this thread.
        QCOMPARE(store.project(id)->captionFilePath, before.captionFilePath);
        QVERIFY(store.isImportingCaption(id));
        const ClipProject after = f.settled(id);
        QCOMPARE(after.processStatus, ProcessStatus::completed);
        QCOMPARE(after.captionFileName, QStringLiteral("two.lrc"));
        QCOMPARE(after.captionFileType, CaptionFileType::lrc);
        // The three LRC lines give three clips; the byte-order mark adds no line.
        QCOMPARE(after.clips.size(), 3);
        store.waitForPendingSaves();
        // The old file is deleted only after the pending saves finish.
        QVERIFY(!QFileInfo::exists(*before.captionFilePath));
    }

    // A check under way is ended by whatever makes it moot: it leaves no file behind.
    void aCaptionImportUnderWayEndsWithItsProject_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("deleted") << "delete";
        QTest::newRow("caption removed") << "remove";
        QTest::newRow("editor save") << "editor";
        QTest::newRow("store closed") << "close";
    }
    void aCaptionImportUnderWayEndsWithItsProject()
    {
        QFETCH(QString, ending);
        Fixture f;
        ProjectStore& store = f.open();
        const QUuid id = store.createProject(QStringLiteral("Lesson"));
        store.importMedia(f.source(QStringLiteral("talk.mp3")), id);
        store.waitForImports();
        store.importCaption(f.source(QStringLiteral("talk.srt"), storetest::kSrt), id);
        const QString captions = store.storage().directory(ImportedFileCategory::captions, id);
        // Each row ends the project's caption import a different way while it is still running.
        if (ending == u"delete")
            store.deleteProject(id);
        else if (ending == u"remove")
            store.removeCaption(id);
        else if (ending == u"editor")
            store.replaceCaptionContent(QStringLiteral("[00:01.00]Mine\n"), CaptionFileType::lrc, id);
        else
            f.store.reset();
        // Only the "close" row has reset the store, so its waits are skipped.
        if (f.store) {
            QVERIFY(!f.store->isImportingCaption(id));
            f.store->waitForImports();
            // The check runs under a QFutureWatcher owned by the store; none left means the ended
            // check has fully wound down.
            QVERIFY(test::waitFor([&] { return f.store->findChildren<QFutureWatcherBase*>().isEmpty(); },
                "the ended check"));
            f.store->waitForPendingSaves();
        }
        const QStringList left = filesIn(captions);
        // The only file allowed to remain is the one the editor save writes.
        QVERIFY2(left.isEmpty() || left == QStringList { "caption-editor.lrc" }, qPrintable(left.join(u", ")));
        if (ending == u"editor")
            QCOMPARE(f.settled(id).clips.size(), 1);
    }

    // A quit while a media file is being checked does not wait for the check: it is told to stop.
    void aMediaCheckUnderWayEndsWithTheStore()
    {
        Fixture f;
        // Atomics because the probe runs off the test thread.
        std::atomic<bool> entered = false;
        std::atomic<bool> sawCancel = false;
        ProjectStore::Services services;
        services.clock = &f.clock;
        // A probe that polls the cancel flag every 5 ms and otherwise runs for up to two minutes,
        // so finishing in time proves the flag was set.
        services.mediaProbe = [&](const QString&, const std::atomic<bool>& cancel) {
            entered = true;
            // Far longer than any test may wait: only the cancel ends it in time.
            const QDeadlineTimer bound(120000);
            while (!cancel.load() && !bound.hasExpired())
                QThread::msleep(5);
            sawCancel = cancel.load();
            // Reports the media as not accepted.
            return false;
        };
        f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
        const QUuid id = f.store->createProject(QStringLiteral("Lesson"));
        f.store->importMedia(f.source(QStringLiteral("talk.mp3")), id);
        // Waits until the probe is running, so the reset below lands mid-check.
        QVERIFY(test::waitFor([&] { return entered.load(); }, "the check to begin"));
        f.store.reset();
        // Checked straight after reset returns: destroying the store set the flag and waited for
        // the probe to see it.
        QVERIFY(sawCancel.load());
        // A fresh ProjectStorage looks at the disk, since the store is gone: no media copy was
        // kept.
        QVERIFY(filesIn(ProjectStorage(f.home.root()).directory(ImportedFileCategory::media, id)).isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestImportChecks)
#include "tst_importChecks.moc"
