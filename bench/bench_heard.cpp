// What the learner hears of a looped clip, on the real player with a paced audio output.
// Run it under the heard tool, which gives it a private PulseAudio null sink and records it:
//
//   ../shared/tools/heard -- build/bench/bench_heard [--benchmark_filter=...] | bench/heard_table.py
//
// For each format (WAV, MP3, M4A, WebM with VP9, MP4 with H.264, a 720p MOV, video decoded) and rate, it
// loops clips of 0.3, 0.8 and 3 s, the first clip (from 0) and a last clip that runs past the
// media's end, each for a few passes with the real one-second pause, and leaves two seconds of
// silence between clips. It prints one "pass" line per pass, in order, which heard_table.py
// matches with the stretches of sound that heard prints. It also measures, in the process,
// how long after play the audio position starts to move (the sound starting).
//
// The media are made at run time with the ffmpeg program (a tone, 10 s key-frame interval
// for the videos); without ffmpeg or PulseAudio the benchmark skips.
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
#include <vector>

using namespace lumaro;

namespace {

constexpr double mediaSeconds = 8.0;

struct Clip {
    const char* kind;
    double start;
    double end;
    int passes;
};

void BM_Heard(benchmark::State& state)
{
    const bench::ToneFormat& format = bench::toneFormats().at(size_t(state.range(0)));
    const double rate = double(state.range(1)) / 100.0;
    QTemporaryDir dir;
    const QString media = bench::heardToneMedia(state, dir.path(), format, mediaSeconds);
    if (media.isEmpty())
        return;
    const std::vector<Clip> clips = {
        { "0.3s", 2.0, 2.3, 3 },
        { "0.8s", 3.1, 3.9, 3 },
        { "3s", 4.2, 7.2, 2 },
        { "first", 0.0, 0.8, 2 },
        { "last", mediaSeconds - 0.8, mediaSeconds + 1.0, 2 },
    };

    for (auto _ : state) {
        MpvMediaPlayerFactory factory({ QStringLiteral("pulse"), QStringLiteral("null") });
        PlaybackLoopController controller(factory, DelayScheduler::system());
        ProjectSettings settings;
        settings.playbackRate = rate;
        controller.configure(media, settings);
        auto* player = bench::waitUntilLoaded(controller);
        if (!player) {
            state.SkipWithError("the media did not load");
            return;
        }

        // The sound starts when the audio position first moves past the clip's start.
        std::vector<double> startMs;
        QElapsedTimer sincePlay;
        bool awaitingSound = false;
        double clipStart = 0;
        QObject::connect(&controller, &PlaybackLoopController::isPlayingChanged, &controller, [&](bool playing) {
            if (playing) {
                sincePlay.start();
                awaitingSound = true;
            }
        });
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(1);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!awaitingSound)
                return;
            const double audio = player->audioPosition();
            if (std::isfinite(audio) && audio > clipStart + 0.0005 && audio < clipStart + 0.5) {
                startMs.push_back(double(sincePlay.nsecsElapsed()) / 1e6);
                awaitingSound = false;
            }
        });
        sampler.start();

        for (const Clip& clip : clips) {
            ClipEntry entry;
            entry.id = QUuid::createUuid();
            entry.startTime = clip.start;
            entry.endTime = clip.end;
            clipStart = clip.start;
            const double effectiveEnd = std::min(clip.end, controller.duration());
            int passes = 0;
            QEventLoop clipLoop;
            controller.setOnCompletedLoop([&](const QUuid&) {
                ++passes;
                std::printf("pass %s %.2f %s %d start %.3f end %.3f expected_ms %.1f\n", format.name, rate, clip.kind,
                    passes, clip.start, effectiveEnd, (effectiveEnd - clip.start) / rate * 1000.0);
                std::fflush(stdout);
                if (passes >= clip.passes) {
                    controller.pause();
                    clipLoop.quit();
                }
            });
            QTimer::singleShot(60000, &clipLoop, &QEventLoop::quit);
            controller.selectClip(entry, true);
            clipLoop.exec();
            awaitingSound = false;
            // A clear gap before the next clip.
            QEventLoop gap;
            QTimer::singleShot(2000, &gap, &QEventLoop::quit);
            gap.exec();
        }
        controller.setOnCompletedLoop({});
        state.counters["start_p50_ms"] = bench::percentile(startMs, 0.5);
        state.counters["start_p95_ms"] = bench::percentile(startMs, 0.95);
        state.counters["start_max_ms"]
            = startMs.empty() ? std::nan("") : *std::max_element(startMs.begin(), startMs.end());
        std::printf("start %s %.2f p50 %.2f p95 %.2f max %.2f n %zu\n", format.name, rate,
            bench::percentile(startMs, 0.5), bench::percentile(startMs, 0.95), state.counters["start_max_ms"].value,
            startMs.size());
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(BM_Heard)
    ->ArgNames({ "format", "rate%" })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5 }, { 50, 100, 150 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
