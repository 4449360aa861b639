// An end by a signal during a fold of the journal into a library of one 255,000-clip project: the fold
// (a whole write of projects.json, the large project encoded anew) starts, and `delayMs` later the
// end abandons it. abandonMs: from the abandon until the writer is idle (what the end waits for);
// foldMs: the same fold left to finish (row delay -1). fileKept: projects.json unchanged by the
// abandoned fold; leftovers: temporary files beside it.
#include "CoreBenchmarkMain.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectsFileWriter.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace lumaro;

namespace {

constexpr int kClips = 255000;

QList<ClipProject> library()
{
    ClipProject project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Long lesson");
    project.createdAt = project.updatedAt = QDateTime::fromSecsSinceEpoch(1714552200, Qt::UTC);
    QList<ClipEntry> clips;
    clips.reserve(kClips);
    for (int c = 0; c < kClips; ++c) {
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.projectId = project.id;
        clip.index = c + 1;
        clip.startTime = c * 2.5;
        clip.endTime = c * 2.5 + 2;
        clip.text = QStringLiteral("Line %1 the evening news tonight by the river station.").arg(c);
        clip.captionType = CaptionFileType::srt;
        clip.createdAt = clip.updatedAt = project.createdAt;
        clips.append(std::move(clip));
    }
    project.clips = ClipList(std::move(clips));
    return { project };
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return hash.result();
}

void BM_FoldAbandoned(benchmark::State& state)
{
    const int delayMs = int(state.range(0));
    QTemporaryDir dir;
    static const QList<ClipProject> base = library();
    double abandonMs = 0, kept = 0, leftovers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = dir.path() + QStringLiteral("/lib");
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        ProjectStorage storage(root);
        storage.saveProjects(base);
        // One change of the large project, a record of the journal: the fold must encode it anew.
        QList<ClipProject> changed = base;
        changed[0].clips[7].note = QStringLiteral("a note");
        storage.saveProjects(changed);
        const QString file = storage.projectsFileURL();
        const QByteArray before = hashOf(file);
        if (!QFile::exists(root + QStringLiteral("/.projects.journal"))) {
            state.SkipWithError("no journal to fold");
            break;
        }
        state.ResumeTiming();

        QElapsedTimer timer;
        std::thread fold([&] {
            try {
                storage.compactProjects(changed);
            } catch (const std::exception&) {
                // Abandoned: the journal stays for the next start.
            }
        });
        if (delayMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            timer.start();
            storage.abandonFolds();
        } else {
            timer.start();
        }
        fold.join();
        abandonMs += double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        kept += hashOf(file) == before ? 1 : 0;
        leftovers += QDir(root).entryList({ QStringLiteral("projects.json.*") }, QDir::Files | QDir::Hidden).size();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters[delayMs >= 0 ? "abandonMs" : "foldMs"] = abandonMs / n;
    state.counters["fileKept"] = kept / n;
    state.counters["leftovers"] = leftovers / n;
}
BENCHMARK(BM_FoldAbandoned)->Arg(-1)->Arg(0)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

LUMARO_CORE_BENCHMARK_MAIN()
