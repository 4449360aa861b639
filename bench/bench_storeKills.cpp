// Kills a process that works on the library at random moments, then starts the store again, as
// the learner's next start would. Counts, over every kill: projects.json files that do not decode,
// acknowledged writes that are lost, projects left waiting for processing, and what an interrupted
// run left behind after the next start (orphaned project folders, temporary copies of the record
// files). Not a test: it takes minutes. Run: bench_storeKills [kills, default 1000].
#include "BenchHome.h"
#include "ChildKills.h"
#include "model/ClipProject.h"
#include "store/AtomicFile.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/Uuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace lumaro;

namespace {

QByteArray captionText(int cues)
{
    QByteArray srt;
    for (int i = 0; i < cues; ++i) {
        const int start = i * 2;
        srt += QByteArray::number(i + 1) + "\n00:" + QByteArray::number(start / 60).rightJustified(2, '0') + ":"
            + QByteArray::number(start % 60).rightJustified(2, '0')
            + ",000 --> 00:" + QByteArray::number(start / 60).rightJustified(2, '0') + ":"
            + QByteArray::number(start % 60).rightJustified(2, '0') + ",900\nLine number " + QByteArray::number(i)
            + " of the caption file\n\n";
    }
    return srt;
}

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The child: random work on the library until it is killed. Writes the store has acknowledged
// (its saves waited for) are reported on standard output: "ack <id> <name>" and "gone <id>";
// "del <id>" comes before a deletion starts.
int work(const QString& root, const QString& sources)
{
    auto* store = new ProjectStore(ProjectStorage(root));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    quint64 counter = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    say("ready");
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
        const QList<ClipProject>& projects = store->projects();
        const int choice = int(random.bounded(100));
        // The library stays small enough that a thousand rounds take minutes, not hours.
        if (projects.isEmpty() || (choice < 15 && projects.size() < 12)) {
            const QUuid id = store->createProject(QStringLiteral("n%1").arg(++counter));
            store->waitForPendingSaves();
            say("ack " + uuidText(id).toLatin1() + " n" + QByteArray::number(counter));
            store->importMedia(sources + QStringLiteral("/talk.mp3"), id);
            store->importCaption(sources + QStringLiteral("/talk.srt"), id);
            return;
        }
        const ClipProject p = projects[int(random.bounded(int(projects.size())))];
        if (choice < 40) {
            store->updateProjectName(p.id, QStringLiteral("n%1").arg(++counter));
            store->waitForPendingSaves();
            say("ack " + uuidText(p.id).toLatin1() + " n" + QByteArray::number(counter));
        } else if (choice < 70) {
            if (!p.clips.isEmpty())
                store->recordLumaro(p.clips[int(random.bounded(int(p.clips.size())))].id, p.id);
        } else if (choice < 80) {
            try {
                store->replaceCaptionContent(
                    QString::fromUtf8(captionText(int(random.bounded(50, 2000)))), CaptionFileType::srt, p.id);
            } catch (const std::exception&) {
            }
        } else if (choice < 85) {
            store->importCaption(sources + QStringLiteral("/talk.srt"), p.id);
        } else if (projects.size() > 3 || choice >= 97) {
            say("del " + uuidText(p.id).toLatin1());
            store->deleteProject(p.id);
            store->waitForPendingSaves();
            say("gone " + uuidText(p.id).toLatin1());
        }
    });
    timer->start(0);
    return QCoreApplication::exec();
}

struct Expected {
    quint64 name = 0; // the newest acknowledged name's number
    bool deleting = false;
    bool gone = false;
};

struct Tally {
    int kills = 0;
    int unreadable = 0;
    int lostWrites = 0;
    int stuck = 0;
    int orphanFolders = 0;
    int temporaryFiles = 0;
    int startFailures = 0;
};

quint64 nameNumber(const QString& name)
{
    return name.startsWith(u'n') ? name.mid(1).toULongLong() : 0;
}

void readAcks(QProcess& child, QHash<QString, Expected>& expected)
{
    while (child.canReadLine()) {
        const QByteArray line = child.readLine().trimmed();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2 && parts[0] == "ack") {
            Expected& e = expected[QString::fromLatin1(parts[1])];
            e.name = std::max(e.name, parts[2].mid(1).toULongLong());
        } else if (parts.size() == 2 && parts[0] == "del") {
            expected[QString::fromLatin1(parts[1])].deleting = true;
        } else if (parts.size() == 2 && parts[0] == "gone") {
            expected[QString::fromLatin1(parts[1])].gone = true;
        }
    }
}

int run(int kills)
{
    QTemporaryDir home;
    const QString root = bench::useHome(home.path());
    const QString sources = home.path() + QStringLiteral("/sources");
    QDir().mkpath(sources);
    writeFileAtomically(sources + QStringLiteral("/talk.mp3"), QByteArray(256 * 1024, 'a'));
    writeFileAtomically(sources + QStringLiteral("/talk.srt"), captionText(1500));
    {
        // A library that exists: projects.json is there from the start.
        ProjectStore seed { ProjectStorage(root) };
        seed.createProject(QStringLiteral("n1"));
    }

    QHash<QString, Expected> expected;
    Tally tally;
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < kills; ++round) {
        // Somewhere between the start and a busy second of work.
        if (!bench::startAndKillChild({ QStringLiteral("--work"), root, sources }, 400,
                [&](QProcess& child) { readAcks(child, expected); })) {
            ++tally.startFailures;
            continue;
        }
        ++tally.kills;

        // As the file lies after the kill.
        QList<ClipProject> onDisk;
        try {
            onDisk = ProjectStorage(root).loadProjects();
        } catch (const std::exception&) {
            ++tally.unreadable;
            continue;
        }
        QHash<QString, quint64> names;
        for (const ClipProject& p : onDisk)
            names.insert(uuidText(p.id), nameNumber(p.name));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const Expected& e = it.value();
            const bool present = names.contains(it.key());
            if (e.gone ? present : (!present ? !e.deleting : names.value(it.key()) < e.name))
                ++tally.lostWrites;
        }

        // The next start: stopped runs go on, leftovers go.
        {
            ProjectStore store { ProjectStorage(root) };
            const auto waiting = [&] {
                int n = 0;
                for (const ClipProject& p : store.projects())
                    n += p.processStatus == ProcessStatus::processing
                        || p.processStatus == ProcessStatus::readyToProcess;
                return n;
            };
            bench::settleUntil([&] { return waiting() == 0; });
            tally.stuck += waiting();
            // Whatever this start's own writer had in flight is on disk first.
            store.waitForPendingSaves();
            QSet<QString> referenced;
            for (const ClipProject& p : store.projects())
                referenced.insert(uuidText(p.id));
            for (const QString& folder :
                QDir(root + QStringLiteral("/Projects")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                tally.orphanFolders += !referenced.contains(folder);
            for (const QString& name : QDir(root).entryList(QDir::Files | QDir::Hidden))
                tally.temporaryFiles += isAtomicWriteLeftover(name, QStringLiteral("projects.json"))
                    || isAtomicWriteLeftover(name, QStringLiteral("usage.json"));
            // What this start saved is acknowledged too (the names themselves don't change).
            for (const ClipProject& p : store.projects())
                expected[uuidText(p.id)].name = std::max(expected[uuidText(p.id)].name, nameNumber(p.name));
        }
        if ((round + 1) % 100 == 0)
            std::printf("%d kills: unreadable %d, lost %d, stuck %d, orphan folders %d, temporary files %d (%.0f s)\n",
                round + 1, tally.unreadable, tally.lostWrites, tally.stuck, tally.orphanFolders, tally.temporaryFiles,
                double(total.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    std::printf("\nkills %d, start failures %d\nunreadable projects.json %d\nlost acknowledged writes %d\n"
                "stuck projects %d\norphaned project folders after the next start %d\n"
                "temporary record files after the next start %d\nwall time %.0f s\n",
        tally.kills, tally.startFailures, tally.unreadable, tally.lostWrites, tally.stuck, tally.orphanFolders,
        tally.temporaryFiles, double(total.elapsed()) / 1000.0);
    const bool clean = tally.unreadable == 0 && tally.lostWrites == 0 && tally.stuck == 0 && tally.orphanFolders == 0
        && tally.temporaryFiles == 0;
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--work") == 0)
        return work(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return run(argc >= 2 ? std::max(1, std::atoi(argv[1])) : 1000);
}
