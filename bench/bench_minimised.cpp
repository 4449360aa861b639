// A video clip looped on the study screen while the window is mapped, unmapped (as a window manager
// minimises it, or leaves its workspace) and mapped again: the passes must keep their length.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench_minimised
//   LUMARO_BENCH_AO=pulse ../shared/tools/heard -- xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench_minimised
//
// The first plays through mpv's null output, which is paced like a sound card; the second through
// the heard tool's private PulseAudio sink, which also prints every pass and pause as heard.
// A 1280x720 H.264 video with sound, lines of 1 s (clips of 3 s: each line with the second before and
// after it), at the speed LUMARO_BENCH_RATE (default 1); each state gets LUMARO_BENCH_PASSES passes
// (default 8) after one that is not counted.
// Counters: the median wall time of a pass (from its start to its end as the loop sees them) mapped,
// unmapped and mapped again, and their spread (slowest - fastest); the unmapped median minus the
// mapped one; frames drawn and frames taken without drawing while unmapped.
#include "../tests/media/VideoEncoding.h"
#include "../tests/media/WindowMapping.h"
#include "../tests/support/WavGenerator.h"
#include "BenchHome.h"
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "ui/main/ContentView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <clocale>
#include <xcb/xcb.h>

using namespace lumaro;

namespace {

int passesPerState()
{
    const int n = qEnvironmentVariableIntValue("LUMARO_BENCH_PASSES");
    return n > 0 ? n : 8;
}

struct Fixture {
    QTemporaryDir home;
    QUuid project;

    Fixture()
    {
        const QString root = bench::useHome(home.path());
        const QString video = home.path() + QStringLiteral("/clip.mp4");
        test::writeTestVideo(video, 30.0, 50, test::writeToneWav(home.path(), QStringLiteral("v.wav"), 30.0),
            QStringLiteral("1280x720"));
        QByteArray srt;
        // Lines of 1 s with 1 s between them.
        for (int i = 0; i < 12; ++i)
            srt += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\nLine %1.\n\n")
                       .arg(i + 1)
                       .arg(2 * i + 1, 2, 10, QLatin1Char('0'))
                       .arg(2 * i + 2, 2, 10, QLatin1Char('0'))
                       .toLatin1();
        const QString captions = home.path() + QStringLiteral("/lines.srt");
        QFile file(captions);
        file.open(QIODevice::WriteOnly);
        file.write(srt);
        file.close();
        ProjectStore store { ProjectStorage(root) };
        project = store.createProject(QStringLiteral("Video practice"));
        // LUMARO_BENCH_RATE: the project's speed (0.5, 1 or 1.5; 1 by default).
        ProjectSettings settings;
        settings.playbackRate = qEnvironmentVariable("LUMARO_BENCH_RATE", QStringLiteral("1")).toDouble();
        store.updateProjectSettings(project, settings);
        store.importMedia(video, project);
        store.waitForImports();
        store.importCaption(captions, project);
        if (!QTest::qWaitFor(
                [&] { return store.project(project)->processStatus == ProcessStatus::completed; }, 60000))
            qFatal("the project was not processed");
        store.waitForPendingSaves();
    }
};

using lumaro::test::setMapped;

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double spread(const QList<double>& values)
{
    if (values.isEmpty())
        return -1;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

void BM_LoopVideo_Unmapped(benchmark::State& state)
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        state.SkipWithError("needs X11: run under xvfb-run");
        return;
    }
    static Fixture f;
    MpvMediaPlayerFactory players(
        MpvMediaPlayer::Options { qEnvironmentVariable("LUMARO_BENCH_AO", QStringLiteral("null")) });
    for (auto _ : state) {
        LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
        app.start();
        QMainWindow* window = app.mainWindow();
        if (!QTest::qWaitForWindowExposed(window)) {
            state.SkipWithError("the window did not show");
            return;
        }
        ContentView* content = app.contentView();
        const auto project = app.store().project(f.project);
        if (!project || project->clips.size() < 10) {
            state.SkipWithError("the project did not load");
            return;
        }
        content->open(f.project, ProjectClipSelectionRequest(f.project, project->clips[4].id), ReturnDestination::library);
        auto& playback = content->playbackSession().playback();
        (void)QTest::qWaitFor([&] { return content->playbackSession().activeProjectID() == std::optional(f.project); }, 10000);
        if (!playback.isPlaying())
            content->handlePlaybackAction(LumaroPlaybackAction::playPause);
        if (!QTest::qWaitFor([&] { return playback.isPlaying(); }, 10000)) {
            state.SkipWithError("nothing plays");
            return;
        }
        // A pass runs from the end of the wait before it (or the first play) to its count.
        QList<double> passes;
        QElapsedTimer sinceStart;
        sinceStart.start();
        QObject::connect(&playback, &PlaybackLoopController::isWaitingBetweenLoopsChanged, &app,
            [&](bool waiting) {
                if (!waiting)
                    sinceStart.start();
            });
        QObject::connect(&playback, &PlaybackLoopController::completedLoopsForSelectionChanged, &app,
            [&](qint64) { passes << sinceStart.nsecsElapsed() / 1e6; });
        const auto video = [&] {
            const auto widgets = window->findChildren<MpvVideoWidget*>();
            return widgets.isEmpty() ? nullptr : widgets.first();
        };
        // Passes of one state: the first (begun in the state before) is not counted.
        const auto collect = [&](QList<double>& into) {
            passes.clear();
            if (!QTest::qWaitFor([&] { return passes.size() > passesPerState(); }, 10000 * (passesPerState() + 2)))
                return false;
            into = passes.mid(1);
            return true;
        };
        QList<double> mapped;
        QList<double> unmapped;
        QList<double> remapped;
        if (!collect(mapped) || !video()) {
            state.SkipWithError("the loop stopped");
            return;
        }
        setMapped(window, false);
        (void)QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, 10000);
        const int drawnBefore = video()->framesRendered();
        const int takenBefore = video()->framesTaken();
        const bool unmappedOk = collect(unmapped);
        const int drawn = video()->framesRendered() - drawnBefore;
        const int taken = video()->framesTaken() - takenBefore;
        setMapped(window, true);
        (void)QTest::qWaitFor([&] { return window->windowHandle()->isExposed(); }, 10000);
        if (!unmappedOk || !collect(remapped)) {
            state.SkipWithError("the loop stopped");
            return;
        }
        state.SetIterationTime(median(unmapped) / 1000);
        const ClipEntry& clip = project->clips[4];
        state.counters["clipMs"] = (clip.endTime - clip.startTime) * 1000;
        state.counters["rate"] = project->settings.playbackRate;
        state.counters["mappedMedianMs"] = median(mapped);
        state.counters["unmappedMedianMs"] = median(unmapped);
        state.counters["remappedMedianMs"] = median(remapped);
        state.counters["unmappedMinusMappedMs"] = median(unmapped) - median(mapped);
        state.counters["mappedSpreadMs"] = spread(mapped);
        state.counters["unmappedSpreadMs"] = spread(unmapped);
        state.counters["framesDrawnUnmapped"] = drawn;
        state.counters["framesTakenUnmapped"] = taken;
        content->handlePlaybackAction(LumaroPlaybackAction::playPause);
    }
}

} // namespace

BENCHMARK(BM_LoopVideo_Unmapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
