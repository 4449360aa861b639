// What the learner hears of a looped clip, on the real player with a paced audio output, side by
// side with mpv's own A-B loop on the same clips. Run it under the heard tool, which gives it a
// private PulseAudio null sink and records it:
//
//   ../shared/tools/heard --keep rec.raw -- build/bench/bench_heard > passes.txt
//   bench/heard_levels.py passes.txt rec.raw
//
// The tone's level marks where a pass's sound comes from: silence before each clip, the clip's
// first 100 ms at one level, its body at another and the 0.4 s after its end at a third, so a
// lost start and a lost (or overrun) end show apart. For each format (WAV, MP3, M4A, WebM with
// VP9, MP4 with H.264, a 720p MOV, video decoded) and rate, it loops clips of 0.3, 0.8 and 3 s, the
// first clip (from 0) and a last clip that runs past the media's end, each for a few passes with
// the real one-second pause, and leaves two seconds of silence between clips. It prints one
// "pass" line per pass, in order, which heard_levels.py matches with the passes it finds in the
// recording. BM_HeardMpvAbLoop plays the same clips with the mpv program's --ab-loop-a/-b
// (Debian package mpv), which loops with no pause.
//
// The media are made at run time with the ffmpeg program (10 s key-frame interval for the
// videos); without ffmpeg or PulseAudio the benchmark skips.
#include "CoreBenchmarkMain.h"
#include "PlaybackBench.h"
#include "ToneMedia.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace lumaro;

namespace {

constexpr double mediaSeconds = 12.0;
constexpr double firstLevelSeconds = 0.1;
constexpr double afterEndSeconds = 0.4;

struct Clip {
    const char* kind;
    double start;
    double end;
    int passes;
};

const std::vector<Clip>& clips()
{
    static const std::vector<Clip> list = {
        { "first", 0.0, 0.8, 2 },
        { "0.3s", 2.0, 2.3, 3 },
        { "0.8s", 3.5, 4.3, 3 },
        { "3s", 5.5, 8.5, 2 },
        { "last", 10.0, mediaSeconds + 1.0, 2 },
    };
    return list;
}

// The level-coded 1 kHz tone (one period per millisecond: heard_levels.py reads its level in 1 ms
// windows): 0.8 for a clip's first 100 ms, 0.4 for its body, 0.1 after its end, silence elsewhere.
QString levelCodedTone()
{
    QString level = QStringLiteral("0");
    for (auto it = clips().rbegin(); it != clips().rend(); ++it) {
        const double bodyStart = it->start + firstLevelSeconds;
        level = QStringLiteral("if(between(t,%1,%2),0.8,if(between(t,%2,%3),0.4,if(between(t,%3,%4),0.1,%5)))")
                    .arg(it->start, 0, 'f', 3)
                    .arg(bodyStart, 0, 'f', 3)
                    .arg(std::min(it->end, mediaSeconds), 0, 'f', 3)
                    .arg(std::min(it->end, mediaSeconds) + afterEndSeconds, 0, 'f', 3)
                    .arg(level);
    }
    return QStringLiteral("aevalsrc='sin(2*PI*1000*t)*%1':s=48000:d=%2").arg(level).arg(mediaSeconds);
}

void printPass(const char* player, const char* format, double rate, const Clip& clip, int pass, double effectiveEnd)
{
    std::printf("pass %s %s %.2f %s %d start %.3f end %.3f\n", player, format, rate, clip.kind, pass, clip.start,
        effectiveEnd);
    std::fflush(stdout);
}

void BM_Heard(benchmark::State& state)
{
    const bench::ToneFormat& format = bench::toneFormats().at(size_t(state.range(0)));
    const double rate = double(state.range(1)) / 100.0;
    QTemporaryDir dir;
    const QString media = bench::heardToneMedia(state, dir.path(), format, mediaSeconds, levelCodedTone());
    if (media.isEmpty())
        return;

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

        for (const Clip& clip : clips()) {
            ClipEntry entry;
            entry.id = QUuid::createUuid();
            entry.startTime = clip.start;
            entry.endTime = clip.end;
            clipStart = clip.start;
            // The sound's own end, not the player's duration: MP3's counts the encoder's delay and
            // padding (12.024 s for these 12.000 s of sound).
            const double effectiveEnd = std::min(clip.end, mediaSeconds);
            int passes = 0;
            QEventLoop clipLoop;
            controller.setOnCompletedLoop([&](const QUuid&) {
                ++passes;
                printPass("lumaro", format.name, rate, clip, passes, effectiveEnd);
                if (passes >= clip.passes) {
                    controller.pause();
                    clipLoop.quit();
                }
            });
            QTimer::singleShot(60000, &clipLoop, &QEventLoop::quit);
            controller.selectClip(entry, true);
            clipLoop.exec();
            awaitingSound = false;
            bench::waitMs(2000); // a clear gap before the next clip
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

// The same clips looped by the mpv program's own A-B loop (no pause between passes), one run per clip.
void BM_HeardMpvAbLoop(benchmark::State& state)
{
    const bench::ToneFormat& format = bench::toneFormats().at(size_t(state.range(0)));
    const double rate = double(state.range(1)) / 100.0;
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty()) {
        state.SkipWithError("the mpv program is missing (Debian package mpv)");
        return;
    }
    QTemporaryDir dir;
    const QString media = bench::heardToneMedia(state, dir.path(), format, mediaSeconds, levelCodedTone());
    if (media.isEmpty())
        return;
    for (auto _ : state) {
        for (const Clip& clip : clips()) {
            const double end = std::min(clip.end, mediaSeconds);
            const auto number = [](double value) { return QString::number(value, 'f', 3); };
            QProcess process;
            // --ab-loop-count=N loops N times (N + 1 passes); --end stops it at B after the last.
            process.start(mpv,
                { "--no-config", "--really-quiet", "--ao=pulse", "--vo=null", "--ab-loop-a=" + number(clip.start),
                    "--ab-loop-b=" + number(end), "--ab-loop-count=" + QString::number(clip.passes - 1),
                    "--start=" + number(clip.start), "--end=" + number(end), "--speed=" + number(rate), media });
            if (!process.waitForFinished(60000)) {
                process.kill();
                process.waitForFinished();
            }
            for (int pass = 1; pass <= clip.passes; ++pass)
                printPass("mpv-ab-loop", format.name, rate, clip, pass, end);
            bench::waitMs(1000);
        }
    }
}

} // namespace

BENCHMARK(BM_Heard)
    ->ArgNames({ "format", "rate%" })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5 }, { 50, 100, 150 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_HeardMpvAbLoop)
    ->ArgNames({ "format", "rate%" })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5 }, { 50, 100, 150 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

LUMARO_CORE_BENCHMARK_MAIN()
