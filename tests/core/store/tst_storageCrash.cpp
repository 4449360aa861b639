// Kills a process in the middle of repeated saves and checks that projects.json always reads.
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "support/TempStorageRoot.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace lumaro;

namespace {

// The child: saves a list whose size and content change on every pass, forever.
int saveForever(const QString& root)
{
    const ProjectStorage storage(root);
    QList<ClipProject> projects;
    for (int i = 0; i < 20; ++i) {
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
            QVERIFY2(child.waitForReadyRead(20000), "the child never saved");
            QThread::msleep(QRandomGenerator::global()->bounded(1, 40));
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
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStorageCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageCrash.moc"
