// The built program in snapshot mode: one PNG of the asked size per view, the sample kept in its
// own temporary folder, and status 1 with no file after a failure.
#include "support/TempStorageRoot.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

namespace {

struct Run {
    int status = -1;
    QByteArray errors;
};

// Each runner owns its own TempStorageRoot, so every test gets fresh data, config and temporary
// folders; the constructor makes the tmp folder up front because TMPDIR points at it for each run.
class SnapshotRunner {
public:
    SnapshotRunner() { QDir().mkpath(m_home.scratch() + QStringLiteral("/tmp")); }
    QString scratch() const { return m_home.scratch(); }
    QString tempDir() const { return m_home.scratch() + QStringLiteral("/tmp"); }
    // The storage root a learner's library would use; the tests check that a snapshot run never
    // creates it.
    QString learnerRoot() const { return m_home.root(); }

    // Later entries in `variables` replace earlier ones of the same name, because insert
    // overwrites; they can therefore also override the XDG and TMPDIR values set here.
    Run run(const QList<QPair<QString, QString>>& variables)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display and no platform named: the program picks the offscreen one itself.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The data and config folders point into the runner's root, so the run reads and writes
        // nothing of the user's own.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.configHome());
        env.insert(QStringLiteral("TMPDIR"), tempDir());
        for (const auto& [name, value] : variables)
            env.insert(name, value);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LUMARO_BINARY), {});
        // On timeout the default Run comes back with status -1 and no errors, so any check for 0
        // or 1 fails.
        if (!process.waitForFinished(lumaro::test::mustHappenWithin(60000)))
            return {};
        // A crash gives -1, so only a normal exit's own code can match the 0 or 1 the tests
        // expect.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError() };
    }

private:
    TempStorageRoot m_home;
};

// True when every pixel equals the top-left one. An image drawn as one flat colour counts as
// blank, and the image must hold at least one pixel.
bool isBlank(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Returns an empty string for zero matches and also for several, so a caller's isEmpty check fails
// when the sample made no folder or more than one.
QString onlyFixtureRoot(const QString& tempDir)
{
    const QStringList roots = QDir(tempDir).entryList({ QStringLiteral("LumaroSnapshot-*") }, QDir::Dirs);
    return roots.size() == 1 ? QDir(tempDir).filePath(roots.first()) : QString();
}

} // namespace

class TestSnapshotRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachViewRendersAtTheAskedSize_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("library") << "library";
        QTest::newRow("detail") << "detail";
        QTest::newRow("settings") << "settings";
        QTest::newRow("caption-editor") << "caption-editor";
    }
    void eachViewRendersAtTheAskedSize()
    {
        QFETCH(QString, view);
        SnapshotRunner runner;
        // Neither new nor folder exists yet, so the run passes only if the program creates the
        // missing parent folders of the output path.
        const QString output = runner.scratch() + QStringLiteral("/new/folder/") + view + QStringLiteral(".png");
        // The height "700.2" is not a whole number; the expected height of 700 shows that the
        // program drops the fraction.
        const Run result = runner.run({ { "LUMARO_SNAPSHOT_PATH", output }, { "LUMARO_SNAPSHOT_WIDTH", "1180" },
            { "LUMARO_SNAPSHOT_HEIGHT", "700.2" }, { "LUMARO_SNAPSHOT_VIEW", view },
            { "LUMARO_SNAPSHOT_FIXTURE", "study" } });
        QVERIFY2(result.status == 0, result.errors.constData());
        const QImage image(output);
        QCOMPARE(image.size(), QSize(1180, 700));
        // A successful run that drew nothing would still pass the size check, so the pixels are
        // checked too.
        QVERIFY(!isBlank(image));
        // The learner's storage root was never created.
        QVERIFY(!QFileInfo::exists(runner.learnerRoot()));
    }

    void sampleStaysInItsOwnFolder_data()
    {
        QTest::addColumn<QString>("aiState");
        QTest::addColumn<bool>("hasProviders");
        QTest::addColumn<bool>("hasAnalysis");
        QTest::newRow("none") << "none" << false << false;
        QTest::newRow("generating") << "generating" << true << false;
        QTest::newRow("stale") << "stale" << true << true;
        QTest::newRow("cached") << "anything" << true << true;
    }
    void sampleStaysInItsOwnFolder()
    {
        QFETCH(QString, aiState);
        QFETCH(bool, hasProviders);
        QFETCH(bool, hasAnalysis);
        SnapshotRunner runner;
        const QString output = runner.scratch() + QStringLiteral("/s.png");
        // A width of "0" and a height of "nan" are not usable sizes; the expected 1x760 image
        // shows the width is raised to 1 and the height falls back to 760.
        const Run result = runner.run(
            { { "LUMARO_SNAPSHOT_PATH", output }, { "LUMARO_SNAPSHOT_WIDTH", "0" }, { "LUMARO_SNAPSHOT_HEIGHT", "nan" },
                { "LUMARO_SNAPSHOT_FIXTURE", "study" }, { "LUMARO_SNAPSHOT_AI_STATE", aiState } });
        QVERIFY2(result.status == 0, result.errors.constData());
        QCOMPARE(QImage(output).size(), QSize(1, 760));
        const QString root = onlyFixtureRoot(runner.tempDir());
        QVERIFY(!root.isEmpty());
        const QStringList ini = QDir(root).entryList({ QStringLiteral("LumaroSnapshotAI-*.ini") }, QDir::Files);
        // The suite's file appears with its first write.
        QVERIFY(ini.size() <= 1);
        const QByteArray providers
            = ini.isEmpty() ? QByteArray() : TempStorageRoot::readFile(QDir(root).filePath(ini.first()));
        QCOMPARE(providers.contains("snapshot.invalid"), hasProviders);
        // The Credentials folder holds files exactly when providers are present.
        QCOMPARE(QDir(root + QStringLiteral("/Credentials")).isEmpty(QDir::Files), !hasProviders);
        const QByteArray projects = TempStorageRoot::readFile(root + QStringLiteral("/projects.json"));
        QVERIFY(projects.contains("Mandarin Listening"));
        QCOMPARE(projects.contains("platform five"), true);
        // The "cached" row passes the unrecognised state "anything" and expects providers and
        // analysis, as for "stale".
        QCOMPARE(projects.contains("ER-lee trayn"), hasAnalysis);
        QVERIFY(!QFileInfo::exists(runner.learnerRoot()));
    }

    // "generating" and "stale" picture the request for clip 1 in flight (its usage task still
    // progressing), not a failure of the sample's unreachable service.
    void aiStatesShowTheirOwnStatus_data()
    {
        QTest::addColumn<QString>("aiState");
        QTest::newRow("generating") << "generating";
        QTest::newRow("stale") << "stale";
    }
    void aiStatesShowTheirOwnStatus()
    {
        QFETCH(QString, aiState);
        SnapshotRunner runner;
        const QString output = runner.scratch() + QStringLiteral("/s.png");
        const Run result = runner.run({ { "LUMARO_SNAPSHOT_PATH", output }, { "LUMARO_SNAPSHOT_VIEW", "detail" },
            { "LUMARO_SNAPSHOT_FIXTURE", "study" }, { "LUMARO_SNAPSHOT_AI_STATE", aiState } });
        QVERIFY2(result.status == 0, result.errors.constData());
        const QString root = onlyFixtureRoot(runner.tempDir());
        const QByteArray usage = TempStorageRoot::readFile(root + QStringLiteral("/usage.json"));
        QVERIFY2(usage.contains("\"progressing\"") && !usage.contains("\"canceled\""), usage.constData());
    }

    void failuresExitWithOneAndWriteNothing()
    {
        SnapshotRunner runner;
        // A plain file stands where the output's parent folder would go, so making inside/ under
        // it fails.
        const QString blocker = TempStorageRoot::writeFile(runner.scratch() + QStringLiteral("/file"), "x");
        const QString output = blocker + QStringLiteral("/inside/out.png");
        const Run result = runner.run({ { "LUMARO_SNAPSHOT_PATH", output }, { "LUMARO_SNAPSHOT_FIXTURE", "study" } });
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains("Failed to write Lumaro snapshot: "), result.errors.constData());
        QVERIFY(!QFileInfo::exists(output));
        // An existing picture is not replaced by a partial one when the folder can't be written.
        QDir().mkpath(runner.scratch() + QStringLiteral("/locked"));
        const QString kept = TempStorageRoot::writeFile(runner.scratch() + QStringLiteral("/locked/out.png"), "old");
        // The owner keeps only read and search rights on locked, so no new file can be made there.
        QFile::setPermissions(
            runner.scratch() + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const Run locked = runner.run({ { "LUMARO_SNAPSHOT_PATH", kept } });
        // The permissions are restored right after the run so the temporary root can later be
        // removed.
        QFile::setPermissions(runner.scratch() + QStringLiteral("/locked"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Root ignores these permission bits, so the run may succeed as root; the checks hold only
        // for other users.
        if (::geteuid() != 0) {
            QCOMPARE(locked.status, 1);
            QCOMPARE(TempStorageRoot::readFile(kept), QByteArray("old"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSnapshotRuns)
#include "tst_snapshot_runs.moc"
