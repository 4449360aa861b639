// What a completed pass costs with the change journal, on the library of 100 projects and 40,000
// clips (projects.json of about 83 MB):
// - BM_PassBytes: bytes written by the process per acknowledged pass over 1,000 passes (wchar:
//   what went to write(); write_bytes: what the kernel sent to the disk for this process);
// - BM_PassBytesThroughAFold: the same from the first pass to the first fold of the journal into
//   projects.json, so that the fold is paid for in the figure;
// - BM_PassGuiThread: the GUI thread's share of one pass (recordLumaro returns; the writer thread
//   does the rest), with the writer idle before each pass as it is in a loop.
// `bench_passJournal --fold-memory N` instead measures the memory of the fold at quit on a library of
// N clips (400 a project): the peak resident size while the store folds the journal and quits,
// beside projects.json's size and the resident size before the quit (each in a fresh process).
// `bench_passJournal --kills [N]` instead kills a child that records passes and marks at random
// moments, N times (default 1000), and counts acknowledged changes missing after each kill.
#include "ChildKills.h"
#include "SampleLibrary.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "store/ProjectsFileWriter.h"
#include "support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumaro;

namespace {

using bench::kClipsPerProject;
using bench::kProjects;
using bench::sampleHome;
using bench::sampleRoot;
using bench::writeSampleLibrary;

struct WriteCounters {
    qint64 wchar = 0;
    qint64 writeBytes = 0;
};

WriteCounters processWrites()
{
    QFile io(QStringLiteral("/proc/self/io"));
    WriteCounters c;
    if (!io.open(QIODevice::ReadOnly))
        return c;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar: "))
            c.wchar = line.mid(7).toLongLong();
        else if (line.startsWith("write_bytes: "))
            c.writeBytes = line.mid(13).toLongLong();
    }
    return c;
}

void BM_PassBytes(benchmark::State& state)
{
    writeSampleLibrary();
    const qint64 fileBytes = QFileInfo(sampleRoot() + QStringLiteral("/projects.json")).size();
    auto store = std::make_unique<ProjectStore>(ProjectStorage(sampleRoot()));
    int pass = 0;
    WriteCounters before = processWrites();
    for (auto _ : state) {
        const ClipProject& project = store->projects()[pass % kProjects];
        store->recordLumaro(project.clips[(pass * 7) % kClipsPerProject].id, project.id);
        store->waitForPendingSaves();
        ++pass;
    }
    const WriteCounters after = processWrites();
    const QString journal = store->storage().journalFileURL();
    state.counters["bytesPerPass"] = double(after.wchar - before.wchar) / pass;
    state.counters["diskBytesPerPass"] = double(after.writeBytes - before.writeBytes) / pass;
    state.counters["fileBytes"] = double(fileBytes);
    state.counters["journalBytes"] = double(QFileInfo(journal).size());
    // The store's quit folds the journal: one whole write per session.
    before = processWrites();
    store.reset();
    state.counters["foldAtQuitBytes"] = double(processWrites().wchar - before.wchar);
    if (ProjectStorage(sampleRoot()).loadProjects().size() != kProjects || QFileInfo::exists(journal))
        state.SkipWithError("the journal was not folded at quit");
}
BENCHMARK(BM_PassBytes)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_PassBytesThroughAFold(benchmark::State& state)
{
    writeSampleLibrary();
    const QString projectsFile = sampleRoot() + QStringLiteral("/projects.json");
    ProjectStore store { ProjectStorage(sampleRoot()) };
    const QDateTime written = QFileInfo(projectsFile).lastModified();
    const WriteCounters before = processWrites();
    qint64 passes = 0;
    for (auto _ : state) {
        // Passes on ever other clips (a clip's repeated passes would share one line of a batch),
        // acknowledged in groups of 50 so that the run takes seconds, not minutes.
        while (QFileInfo(projectsFile).lastModified() == written) {
            for (int i = 0; i < 50; ++i, ++passes) {
                const ClipProject& project = store.projects()[passes % kProjects];
                store.recordLumaro(project.clips[(passes / kProjects) % kClipsPerProject].id, project.id);
            }
            store.waitForPendingSaves();
        }
    }
    const WriteCounters after = processWrites();
    state.counters["passes"] = double(passes);
    state.counters["bytesPerPass"] = double(after.wchar - before.wchar) / double(passes);
    state.counters["diskBytesPerPass"] = double(after.writeBytes - before.writeBytes) / double(passes);
}
BENCHMARK(BM_PassBytesThroughAFold)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PassGuiThread(benchmark::State& state)
{
    writeSampleLibrary();
    ProjectStore store { ProjectStorage(sampleRoot()) };
    int pass = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const ClipProject& project = store.projects()[pass % kProjects];
        const QUuid clip = project.clips[(pass * 7) % kClipsPerProject].id;
        const QUuid id = project.id;
        QElapsedTimer t;
        t.start();
        store.recordLumaro(clip, id);
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        store.waitForPendingSaves();
        QCoreApplication::processEvents();
        ++pass;
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p50Ms"] = samples[samples.size() / 2];
    state.counters["p99Ms"] = samples[samples.size() * 99 / 100];
    state.counters["maxMs"] = samples.back();
}
BENCHMARK(BM_PassGuiThread)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// Loading projects.json as a kill leaves it: with the journal of `range(0)` passes (on as many
// clips) still to apply, and without one.
void BM_LoadAfterKill(benchmark::State& state)
{
    writeSampleLibrary();
    const QString killed = sampleHome().path() + QStringLiteral("/killed");
    QDir(killed).removeRecursively();
    QDir().mkpath(killed);
    {
        auto store = std::make_unique<ProjectStore>(ProjectStorage(sampleRoot()));
        for (qint64 pass = 0; pass < state.range(0); ++pass) {
            const ClipProject& project = store->projects()[pass % kProjects];
            store->recordLumaro(project.clips[(pass / kProjects) % kClipsPerProject].id, project.id);
            if (pass % 50 == 49)
                store->waitForPendingSaves();
        }
        store->waitForPendingSaves();
        for (const QString& name : { QStringLiteral("projects.json"), QStringLiteral(".projects.journal") })
            QFile::copy(sampleRoot() + u'/' + name, killed + u'/' + name);
    }
    for (auto _ : state) {
        const QList<ClipProject> loaded = ProjectStorage(killed).loadProjects();
        if (loaded.size() != kProjects)
            state.SkipWithError("the library did not load");
    }
    state.counters["journalBytes"] = double(QFileInfo(killed + QStringLiteral("/.projects.journal")).size());
}
BENCHMARK(BM_LoadAfterKill)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The kill test ---------------------------------------------------------------------------

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* statusText(ClipStatus s)
{
    return s == ClipStatus::learned ? "learned" : s == ClipStatus::difficult ? "difficult" : "new";
}

// The child: passes and marks on random clips until it is killed. "mark <clip> <status>" comes
// before a mark is made; after each wait for the saves, "ack <clip> <passes> <status>" for every
// clip changed since the last one.
int work(const QString& root)
{
    // Small folds, so that kills also land in folds and in the first lines of new journals.
    ProjectsFileWriter::setMinimumFoldBytes(16 * 1024);
    ProjectStore store { ProjectStorage(root) };
    QRandomGenerator random(QRandomGenerator::global()->generate());
    say("ready");
    QList<std::pair<QUuid, QUuid>> touched;
    for (;;) {
        const int burst = int(random.bounded(1, 6));
        for (int i = 0; i < burst; ++i) {
            const ClipProject& project = store.projects()[int(random.bounded(int(store.projects().size())))];
            const QUuid clip = project.clips[int(random.bounded(int(project.clips.size())))].id;
            if (random.bounded(4) == 0) {
                const ClipStatus status = ClipStatus(random.bounded(3));
                say("mark " + uuidText(clip).toLatin1() + ' ' + statusText(status));
                store.markClip(clip, project.id, status);
            } else {
                store.recordLumaro(clip, project.id);
            }
            touched.append({ project.id, clip });
        }
        store.waitForPendingSaves();
        if (store.lastError())
            continue;
        for (const auto& [projectID, clipID] : touched) {
            const std::optional<ClipProject> project = store.project(projectID);
            for (const ClipEntry& c : project->clips)
                if (c.id == clipID)
                    say("ack " + uuidText(clipID).toLatin1() + ' ' + QByteArray::number(c.loopCount) + ' '
                        + statusText(c.status));
        }
        touched.clear();
    }
}

struct Expected {
    qint64 passes = 0;
    QByteArray status = "new";
    // Marks made since the acknowledged one: any of them may be on disk.
    QList<QByteArray> later;
};

int acknowledged = 0;

void readLines(QProcess& child, QHash<QByteArray, Expected>& expected)
{
    while (child.canReadLine()) {
        const QList<QByteArray> parts = child.readLine().trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "mark") {
            expected[parts[1]].later.append(parts[2]);
        } else if (parts.size() == 4 && parts[0] == "ack") {
            Expected& e = expected[parts[1]];
            e.passes = std::max(e.passes, parts[2].toLongLong());
            e.status = parts[3];
            e.later.clear();
            ++acknowledged;
        }
    }
}

int kills(int count)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Lumaro");
    bench::useHome(dir.path());
    {
        // 20 projects of 200 clips: small enough that a child starts in tens of milliseconds.
        QList<ClipProject> projects = bench::makeSampleLibrary([](ClipProject&, int) {});
        projects.resize(20);
        for (ClipProject& p : projects)
            p.clips = p.clips.toList().first(std::min<qsizetype>(200, p.clips.size()));
        ProjectStorage(root).saveProjects(projects);
    }
    // Every clip as it starts (a seventh of them marked learned), so that a mark never
    // acknowledged is checked against the right status.
    QHash<QByteArray, Expected> expected;
    for (const ClipProject& p : ProjectStorage(root).loadProjects())
        for (const ClipEntry& c : p.clips)
            expected.insert(uuidText(c.id).toLatin1(), Expected { c.loopCount, statusText(c.status), {} });
    int lost = 0, unreadable = 0, startFailures = 0, folds = 0;
    QDateTime lastWrite = QFileInfo(root + QStringLiteral("/projects.json")).lastModified();
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < count; ++round) {
        if (!bench::startAndKillChild({ QStringLiteral("--work"), root }, 300,
                [&](QProcess& child) { readLines(child, expected); })) {
            ++startFailures;
            continue;
        }

        QList<ClipProject> onDisk;
        try {
            onDisk = ProjectStorage(root).loadProjects();
        } catch (const std::exception&) {
            ++unreadable;
            continue;
        }
        QHash<QByteArray, const ClipEntry*> clips;
        for (const ClipProject& p : onDisk)
            for (const ClipEntry& c : p.clips)
                clips.insert(uuidText(c.id).toLatin1(), &c);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const ClipEntry* c = clips.value(it.key());
            const bool statusKept = c
                && (statusText(c->status) == it->status || it->later.contains(QByteArray(statusText(c->status))));
            if (!c || c->loopCount < it->passes || !statusKept) {
                ++lost;
                std::printf("round %d: clip %s acknowledged %lld %s (later %s), on disk %lld %s; journal %lld bytes\n",
                    round + 1, it.key().constData(), it->passes, it->status.constData(),
                    it->later.join(',').constData(), c ? c->loopCount : -1LL, c ? statusText(c->status) : "-",
                    QFileInfo(root + QStringLiteral("/.projects.journal")).size());
                // Counted once: what is on disk is what the next round builds on.
                *it = Expected { c ? c->loopCount : 0, c ? statusText(c->status) : "new", {} };
            }
        }
        const QDateTime written = QFileInfo(root + QStringLiteral("/projects.json")).lastModified();
        folds += written != lastWrite;
        lastWrite = written;
        if ((round + 1) % 100 == 0)
            std::printf("%d kills: lost %d, unreadable %d, folds seen %d, changes acknowledged %d (%.0f s)\n",
                round + 1, lost, unreadable, folds, acknowledged, double(total.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    std::printf("\nkills %d, start failures %d\nlost acknowledged changes %d\nunreadable libraries %d\n"
                "rounds that folded the journal %d\nchanges acknowledged %d\nwall time %.0f s\n",
        count - startFailures, startFailures, lost, unreadable, folds, acknowledged, double(total.elapsed()) / 1000.0);
    return lost == 0 && unreadable == 0 ? 0 : 1;
}

// --- The memory of the fold at quit ----------------------------------------------------------

qint64 statusKiB(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').at(0).toLongLong();
    return -1;
}

// The child: loads the library, records a pass (so that the quit folds), then quits.
int foldChild(const QString& root)
{
    qint64 beforeQuit = 0;
    {
        auto store = std::make_unique<ProjectStore>(ProjectStorage(root));
        const ClipProject& project = store->projects().constFirst();
        store->recordLumaro(project.clips.constFirst().id, project.id);
        store->waitForPendingSaves();
        if (!QFileInfo::exists(root + QStringLiteral("/.projects.journal"))) {
            std::printf("no journal\n");
            return 1;
        }
        beforeQuit = statusKiB("VmRSS:");
        // The peak from here on is the quit's.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            std::printf("can't reset the peak\n");
            return 1;
        }
        clear.close();
        store.reset();
    }
    const qint64 peak = statusKiB("VmHWM:");
    std::printf("%lld %lld\n", beforeQuit, peak);
    return QFileInfo::exists(root + QStringLiteral("/.projects.journal")) ? 1 : 0;
}

int foldMemory(int clips)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Lumaro");
    bench::useHome(dir.path());
    ProjectStorage(root).saveProjects(
        bench::makeSampleLibrary([](ClipProject&, int) {}, std::max(1, clips / kClipsPerProject)));
    const double fileBytes = double(QFileInfo(root + QStringLiteral("/projects.json")).size());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--fold-child"), root });
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("the child failed: %s\n", child.readAll().constData());
        return 1;
    }
    const QList<QByteArray> figures = child.readAll().trimmed().split(' ');
    const double before = figures.value(0).toDouble() * 1024, peak = figures.value(1).toDouble() * 1024;
    std::printf("clips %d\nprojects.json %.0f MiB\nresident before the quit %.0f MiB (%.2fx the file)\n"
                "peak during the fold at quit %.0f MiB (%.2fx the file)\nabove the resident size before %.0f MiB "
                "(%.2fx the file)\n",
        clips, fileBytes / 1048576, before / 1048576, before / fileBytes, peak / 1048576, peak / fileBytes,
        (peak - before) / 1048576, (peak - before) / fileBytes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--work") == 0)
        return work(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--fold-child") == 0)
        return foldChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--fold-memory") == 0)
        return foldMemory(std::atoi(argv[2]));
    if (argc >= 2 && qstrcmp(argv[1], "--kills") == 0)
        return kills(argc >= 3 ? std::atoi(argv[2]) : 1000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
