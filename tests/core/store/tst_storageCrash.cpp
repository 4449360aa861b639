// Kills a process in the middle of repeated saves and checks that projects.json always reads.
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/TempStorageRoot.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include <cstdio>

using namespace lumaro;

namespace {

QList<ClipProject> sampleProjects(int count)
{
    QList<ClipProject> projects;
    for (int i = 0; i < count; ++i) {
        ClipProject p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Project %1").arg(i);
        p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
        for (int c = 0; c < 200; ++c) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.projectId = p.id;
            clip.index = c + 1;
            clip.startTime = c;
            clip.endTime = c + 2;
            clip.text = QStringLiteral("caption line %1 of project %2").arg(c).arg(i);
            clip.createdAt = clip.updatedAt = p.createdAt;
            p.clips.append(clip);
        }
        projects.append(p);
    }
    return projects;
}

// The child: saves a list whose size and content change on every pass, forever.
int saveForever(const QString& root)
{
    const ProjectStorage storage(root);
    QList<ClipProject> projects = sampleProjects(20);
    for (quint64 pass = 0;; ++pass) {
        ClipProject& p = projects[int(pass % projects.size())];
        ClipEntry& clip = p.clips[int(pass % p.clips.size())];
        clip.loopCount += 1;
        // The text grows and shrinks so that files of different lengths follow each other.
        clip.text = QString(int(pass % 97) + 1, u'x');
        storage.saveProjects(projects);
        std::printf("saved\n");
        std::fflush(stdout);
    }
}

// The child: opens a large library, renames its first project, quits the event loop and ends
// the process without destroying the store, as an exit path that skips destructors would.
int changeAndQuit(const QString& root)
{
    ProjectStorage(root).saveProjects(sampleProjects(200));
    auto* store = new ProjectStore(ProjectStorage(root));
    store->updateProjectName(store->projects()[0].id, QStringLiteral("Last change"));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    std::_Exit(0);
}

} // namespace

class TestStorageCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectsFileSurvivesKills()
    {
        TempStorageRoot home;
        const ProjectStorage storage(home.root());
        int decoded = 0;
        for (int round = 0; round < 40; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({ QStringLiteral("--save-forever"), home.root() });
            child.start();
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForReadyRead(lumaro::test::mustHappenWithin(20000)), "the child never saved");
            QThread::msleep(QRandomGenerator::global()->bounded(1, 40)); // a kill at a random moment
            child.kill();
            QVERIFY(child.waitForFinished());
            // The file is the old or the new list, whole: it decodes and has every project.
            const QList<ClipProject> loaded = storage.loadProjects();
            QCOMPARE(loaded.size(), 20);
            for (const ClipProject& p : loaded)
                QCOMPARE(p.clips.size(), 200);
            ++decoded;
        }
        QCOMPARE(decoded, 40);
    }

    // The last change reaches the disk when the application quits, destructor or not.
    void quittingFlushesTheLastChange()
    {
        TempStorageRoot home;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--change-and-quit"), home.root() });
        QVERIFY(child.waitForFinished(lumaro::test::mustHappenWithin(60000)));
        QCOMPARE(child.exitCode(), 0);
        const QList<ClipProject> loaded = ProjectStorage(home.root()).loadProjects();
        QCOMPARE(loaded.size(), 200);
        QCOMPARE(loaded[0].name, QStringLiteral("Last change"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--change-and-quit") == 0) {
        QCoreApplication app(argc, argv);
        return changeAndQuit(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStorageCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageCrash.moc"
