// Looping one clip of a project cut from a caption file near the import limit (30 MiB, about 255,000
// lines): the library opened as at a start, the project's study screen shown on its first clip, and
// the clip looped. Reports the most CPU time the GUI thread spends in one turn of its event loop
// from a pass's end until the next one's, for the first pass and for the later ones
// (goal: 100 ms at most for every pass). Once in the process that made the library, and once in a
// process of its own that only opens it, as the application does: memory the process has never
// used costs more to fill than memory it has freed.
#include "../tests/support/WavGenerator.h"
#include "BenchHome.h"
#include "BenchMain.h"
#include "LargeCaptionFile.h"
#include "media/MpvMediaPlayer.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/main/ContentView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <functional>
#include <map>

using namespace lumaro;

namespace {

constexpr int kPasses = 4;

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Turns the event loop while `until` is false (at most `limitMs`); `turned` gets the GUI thread's
// wall and CPU time of every turn.
void runEventLoop(const std::function<bool()>& until, int limitMs,
    const std::function<void(double wallMs, double cpuMs)>& turned = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    const auto measure = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (turned)
            turned((now - last) / 1e6, (cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    };
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, measure);
    turn.start();
    while (!until() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    measure();
}

// The library on disk: one project with a 3-second tone and the large caption file's clips.
struct Library {
    QString root;
    QUuid project;
    qsizetype clips = 0;
};
// Set in the process of its own: the library to open, made by the parent.
const char* const kLibraryVariable = "LUMARO_BENCH_PASSES_LIBRARY";
const Library& library()
{
    static const Library made = [] {
        Library l;
        if (qEnvironmentVariableIsSet(kLibraryVariable)) {
            const QStringList given = qEnvironmentVariable(kLibraryVariable).split(u'|');
            l.root = given.value(0);
            l.project = QUuid::fromString(given.value(1));
            l.clips = given.value(2).toLongLong();
            return l;
        }
        l.root = bench::useHome(home().path());
        // The first line at 0.5-1.7 s, inside the tone.
        int cues = 0;
        const QString caption
            = bench::writeLargeSrt(home().filePath(QStringLiteral("large.srt")), cues, { 500, 1200 });
        const QString wav = test::writeToneWav(home().path(), QStringLiteral("tone.wav"), 3);
        if (caption.isEmpty() || wav.isEmpty())
            return l;
        ProjectStore store { ProjectStorage(l.root) };
        const QUuid id = store.createProject(QStringLiteral("Long lesson"));
        store.importMedia(wav, id);
        store.waitForImports();
        store.importCaption(caption, id);
        store.waitForImports();
        runEventLoop(
            [&] {
                const auto p = store.project(id);
                return p && p->processStatus == ProcessStatus::completed && p->clips.size() > 1000;
            },
            300000);
        const auto p = store.project(id);
        if (p && p->clips.size() > 1000) {
            l.project = id;
            l.clips = p->clips.size();
        }
        // Everything on disk before the library is opened again.
        runEventLoop([] { return false; }, 2000);
        return l;
    }();
    return made;
}

// The library opened as at a start, the first clip looped on its study screen.
void BM_PassesOnLargeProject(benchmark::State& state)
{
    const Library& lib = library();
    if (lib.project.isNull()) {
        state.SkipWithError("could not make the library");
        return;
    }
    MpvMediaPlayerFactory players { { QStringLiteral("null"), QStringLiteral("null") } };
    for (auto _ : state) {
        MemoryKeyValueStore defaults;
        ProjectStore store { ProjectStorage(lib.root) };
        const auto project = store.project(lib.project);
        if (!project || project->clips.isEmpty()) {
            state.SkipWithError("the project did not load");
            break;
        }
        ContentView window({ &store, &defaults, &players, nullptr, nullptr, {} }, std::nullopt);
        window.resize(1440, 900);
        window.show();
        runEventLoop([] { return false; }, 1500);
        const PlaybackLoopController& playback = window.playbackSession().playback();
        QTimer::singleShot(0, &window, [&] {
            window.open(lib.project, ProjectClipSelectionRequest(lib.project, project->clips.first().id),
                ReturnDestination::library);
        });
        // The longest turn (CPU) from each pass's end until the next one's.
        std::map<qint64, double> cpu;
        std::map<qint64, double> wall;
        runEventLoop([&] { return playback.completedLoopsForSelection() > kPasses; }, 60000,
            [&](double wallMs, double cpuMs) {
                const qint64 pass = playback.completedLoopsForSelection();
                cpu[pass] = std::max(cpu[pass], cpuMs);
                wall[pass] = std::max(wall[pass], wallMs);
            });
        if (playback.completedLoopsForSelection() <= kPasses) {
            state.SkipWithError("the clip did not loop");
            break;
        }
        double laterCpu = 0;
        double laterWall = 0;
        for (qint64 pass = 2; pass <= kPasses; ++pass) {
            laterCpu = std::max(laterCpu, cpu[pass]);
            laterWall = std::max(laterWall, wall[pass]);
        }
        state.SetIterationTime(std::max(cpu[1], laterCpu) / 1e3);
        state.counters["firstPassLongestCpuMs"] = cpu[1];
        state.counters["firstPassLongestBlockMs"] = wall[1];
        state.counters["laterPassLongestCpuMs"] = laterCpu;
        state.counters["laterPassLongestBlockMs"] = laterWall;
        state.counters["openLongestCpuMs"] = cpu[0];
        state.counters["clips"] = double(lib.clips);
        window.playbackSession().clear();
        window.hide();
    }
}
BENCHMARK(BM_PassesOnLargeProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same in a process that has done nothing before opening the library.
void BM_PassesOnLargeProjectInItsOwnProcess(benchmark::State& state)
{
    const Library& lib = library();
    if (lib.project.isNull() || qEnvironmentVariableIsSet(kLibraryVariable)) {
        state.SkipWithError("could not make the library");
        return;
    }
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLibraryVariable),
            lib.root + u'|' + lib.project.toString(QUuid::WithoutBraces) + u'|' + QString::number(lib.clips));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--benchmark_filter=^BM_PassesOnLargeProject/"), QStringLiteral("--benchmark_format=json") });
        child.waitForFinished(300000);
        const QJsonArray runs
            = QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(QStringLiteral("benchmarks")).toArray();
        const QJsonObject run = runs.isEmpty() ? QJsonObject() : runs.first().toObject();
        if (!run.contains(QStringLiteral("firstPassLongestCpuMs"))) {
            state.SkipWithError("the process of its own measured nothing");
            break;
        }
        for (const char* name : { "firstPassLongestCpuMs", "firstPassLongestBlockMs", "laterPassLongestCpuMs",
                 "laterPassLongestBlockMs", "openLongestCpuMs", "clips" })
            state.counters[name] = run.value(QLatin1String(name)).toDouble();
        state.SetIterationTime(
            std::max(run.value(QStringLiteral("firstPassLongestCpuMs")).toDouble(),
                run.value(QStringLiteral("laterPassLongestCpuMs")).toDouble())
            / 1e3);
    }
}
BENCHMARK(BM_PassesOnLargeProjectInItsOwnProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWidgetBenchmarks(argc, argv, home().path());
}
