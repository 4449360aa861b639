// The store with a library of 100 projects and 40,000 clips, 20% of them with a stored analysis:
// loading at start (read, decode, repair with its file checks) and one completed pass
// (recordLumaro, whose change goes to the journal beside projects.json; bench_passJournal has the
// bytes it writes).
#include "CoreBenchmarkMain.h"
#include "SampleLibrary.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace lumaro;

namespace {

using bench::kClipsPerProject;
using bench::kProjects;
using bench::sampleRoot;

// Once: these benchmarks only load the library or add passes to it.
void prepareLibrary()
{
    static const bool written = [] {
        bench::writeSampleLibrary();
        return true;
    }();
    Q_UNUSED(written)
}

void BM_LoadAtStart(benchmark::State& state)
{
    prepareLibrary();
    for (auto _ : state) {
        auto store = std::make_unique<ProjectStore>(ProjectStorage(sampleRoot()));
        benchmark::DoNotOptimize(store->projects().size());
        if (store->projects().size() != kProjects || store->lastError())
            state.SkipWithError("the library did not load");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = double(QFileInfo(sampleRoot() + QStringLiteral("/projects.json")).size());
}
BENCHMARK(BM_LoadAtStart)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Name("BM_LoadAtStart_processCPU")
    ->MeasureProcessCPUTime();
BENCHMARK(BM_LoadAtStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecordLumaro(benchmark::State& state)
{
    prepareLibrary();
    ProjectStore store { ProjectStorage(sampleRoot()) };
    // The first save after loading encodes every project once.
    store.recordLumaro(store.projects()[0].clips[0].id, store.projects()[0].id);
    int pass = 0;
    for (auto _ : state) {
        const ClipProject& project = store.projects()[pass % kProjects];
        store.recordLumaro(project.clips[(pass * 7) % kClipsPerProject].id, project.id);
        ++pass;
    }
    // The file on disk is whole and holds the last pass.
    const auto loaded = ProjectStorage(sampleRoot()).loadProjects();
    if (loaded.size() != kProjects || store.lastError())
        state.SkipWithError("projects.json is not whole after the passes");
    state.counters["fileBytes"] = double(QFileInfo(sampleRoot() + QStringLiteral("/projects.json")).size());
}
BENCHMARK(BM_RecordLumaro)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same pass waited for until it is on disk: the writer thread's share (a line appended to the
// journal and synced).
void BM_RecordLumaroUntilOnDisk(benchmark::State& state)
{
    prepareLibrary();
    ProjectStore store { ProjectStorage(sampleRoot()) };
    store.recordLumaro(store.projects()[0].clips[0].id, store.projects()[0].id);
    store.waitForPendingSaves();
    int pass = 0;
    for (auto _ : state) {
        const ClipProject& project = store.projects()[pass % kProjects];
        store.recordLumaro(project.clips[(pass * 7) % kClipsPerProject].id, project.id);
        store.waitForPendingSaves();
        ++pass;
    }
}
BENCHMARK(BM_RecordLumaroUntilOnDisk)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

LUMARO_CORE_BENCHMARK_MAIN()
