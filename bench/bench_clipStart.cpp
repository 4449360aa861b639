// How long the learner waits for a clip's sound: from choosing a clip, and from the restart after
// the pause between passes, until the audio output starts playing the clip (its audio position
// moves), on the real player with a paced audio output. Run it under the heard tool, which gives
// it a private PulseAudio server:
//
//   ../shared/tools/heard -- build/bench/bench_clipStart [--benchmark_filter=...]
//
// The media last 30 s (videos: one key frame every 10 s, so a chosen clip can start up to 10 s
// after its key frame). Twenty 0.5 s clips at scattered starts are chosen in turn, each played
// twice with the real one-second pause; the round is run three times, so that p95 rests on 60
// starts of each kind rather than being the slowest of 20.
#include "CoreBenchmarkMain.h"
#include "PlaybackBench.h"
#include "ToneMedia.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace lumaro;

namespace {

constexpr double mediaSeconds = 30.0;
constexpr double clipSeconds = 0.5;
// Scattered over the three groups of frames, near and far from their key frames (0, 10, 20 s).
constexpr int rounds = 3;
constexpr double clipStarts[] = { 1.3, 9.7, 5.5, 19.9, 12.1, 27.3, 3.9, 15.5, 8.2, 24.6, 17.8, 21.4, 6.6, 29.0, 11.0,
    14.3, 2.2, 26.1, 18.7, 9.1 };

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3)
        + (double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

void BM_ClipStart(benchmark::State& state)
{
    const bench::ToneFormat& format = bench::toneFormats().at(size_t(state.range(0)));
    QTemporaryDir dir;
    const QString media = bench::heardToneMedia(state, dir.path(), format, mediaSeconds);
    if (media.isEmpty())
        return;

    for (auto _ : state) {
        MpvMediaPlayerFactory factory({ QStringLiteral("pulse"), QStringLiteral("null") });
        PlaybackLoopController controller(factory, DelayScheduler::system());
        controller.configure(media, ProjectSettings {});
        auto* player = bench::waitUntilLoaded(controller);
        if (!player) {
            state.SkipWithError("the media did not load");
            return;
        }
        // Let the file's own start settle before the first choice.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();

        std::vector<double> chosenMs;
        std::vector<double> restartMs;
        std::vector<double>* waiting = nullptr; // where the running wait goes
        QElapsedTimer sinceRequest;
        double clipStart = 0;
        double lastAudio = std::nan("");
        int passes = 0;
        QObject::connect(&controller, &PlaybackLoopController::isPlayingChanged, &controller, [&](bool playing) {
            if (playing && passes > 0) {
                sinceRequest.start();
                lastAudio = std::nan("");
                waiting = &restartMs;
            }
        });
        // The sound has started when the audio position, resting on the clip's start (or the
        // frame it starts on), moves.
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(1);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!waiting)
                return;
            const double audio = player->audioPosition();
            const bool near = std::isfinite(audio) && audio > clipStart - 0.1 && audio < clipStart + 0.3;
            if (near && std::isfinite(lastAudio) && audio > lastAudio + 0.0002) {
                waiting->push_back(double(sinceRequest.nsecsElapsed()) / 1e6);
                waiting = nullptr;
            }
            lastAudio = near ? audio : std::nan("");
        });
        sampler.start();

        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        for (int round = 0; round < rounds; ++round)
            for (const double start : clipStarts) {
                ClipEntry entry;
                entry.id = QUuid::createUuid();
                entry.startTime = start;
                entry.endTime = std::min(start + clipSeconds, mediaSeconds);
                clipStart = start;
                passes = 0;
                QEventLoop clipLoop;
                controller.setOnCompletedLoop([&](const QUuid&) {
                    if (++passes >= 2) {
                        controller.pause();
                        clipLoop.quit();
                    }
                });
                QTimer::singleShot(20000, &clipLoop, &QEventLoop::quit);
                lastAudio = std::nan("");
                waiting = &chosenMs;
                sinceRequest.start();
                controller.selectClip(entry, true);
                clipLoop.exec();
                waiting = nullptr;
                QEventLoop gap;
                QTimer::singleShot(300, &gap, &QEventLoop::quit);
                gap.exec();
            }
        controller.setOnCompletedLoop({});
        const double cpu = cpuMs() - cpuBefore;
        const double wallMs = double(wall.elapsed());
        state.counters["chosen_p50_ms"] = bench::percentile(chosenMs, 0.5);
        state.counters["chosen_p95_ms"] = bench::percentile(chosenMs, 0.95);
        state.counters["restart_p50_ms"] = bench::percentile(restartMs, 0.5);
        state.counters["restart_p95_ms"] = bench::percentile(restartMs, 0.95);
        std::printf("start %s chosen p50 %.1f p95 %.1f max %.1f n %zu | restart p50 %.1f p95 %.1f max %.1f n %zu | "
                    "cpu %.0f ms wall %.0f ms\n",
            format.name, bench::percentile(chosenMs, 0.5), bench::percentile(chosenMs, 0.95),
            chosenMs.empty() ? std::nan("") : *std::max_element(chosenMs.begin(), chosenMs.end()), chosenMs.size(),
            bench::percentile(restartMs, 0.5), bench::percentile(restartMs, 0.95),
            restartMs.empty() ? std::nan("") : *std::max_element(restartMs.begin(), restartMs.end()), restartMs.size(),
            cpu, wallMs);
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(BM_ClipStart)->ArgNames({ "format" })->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

LUMARO_CORE_BENCHMARK_MAIN()
