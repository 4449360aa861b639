// How soon a pause is heard, and how playing on sounds, on the real player with a paced audio
// output. Run it under the heard tool, which gives it a private PulseAudio null sink:
//
//   ../shared/tools/heard -- build/bench/bench_heardPause
//
// The media are a 1 kHz tone whose level rises from 0.1 to 0.9 every 2 s, so the level heard in
// any millisecond says which moment of the media it is. The benchmark plays from 1 s, pauses and
// plays on at uneven times, and records the sink's monitor itself (parec, 2 ms latency), with the
// monotonic time each piece of the recording arrived: the earliest arrival gives the moment each
// sample sounded, to within the sink's 2 ms. For each pause it prints the call's time in its
// recording, when the sound stopped and how much of the media was heard after the call; for
// each play, when the sound came back and from where (skip: media left out since the stop,
// negative: played again).
//
// BM_ReportsAcrossSpeedChanges counts reported positions that went back across changes of speed.
// BM_HeardAfterALongStop takes the CPU time of a player stopped for 30 s and hears the pass after.
// BM_HeardLoopSilence loops a clip through outputs of several depths and prints where each pass
// was heard to begin and end and the silences between passes:
//
//   ../shared/tools/heard -- build/bench/bench_heardPause --benchmark_filter=LoopSilence
//
// Needs ffmpeg, PulseAudio and parec (Debian packages ffmpeg, pulseaudio, pulseaudio-utils).
#include "CoreBenchmarkMain.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "PlaybackBench.h"
#include "support/LevelRamp.h"
#include "support/TimedClip.h"
#include "support/WavGenerator.h"
#include "ToneMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <mpv/client.h>

using namespace lumaro;

namespace {

namespace ramp = test::levelRamp;
using ramp::sampleRate;
using ramp::windowSamples;
using bench::waitMs;
constexpr double rampSeconds = ramp::periodSeconds;
constexpr double mediaSeconds = 40.0;
constexpr double playFrom = 1.0;

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sink's monitor, read on a thread of its own with the time each piece arrived.
class MonitorRecorder {
public:
    bool start()
    {
        const QByteArray sink = qgetenv("PULSE_SINK");
        const QByteArray device = "--device=" + (sink.isEmpty() ? QByteArray("@DEFAULT_SINK@") : sink) + ".monitor";
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", device.constData(), "--format=s16le", "--rate=48000", "--channels=1", "--raw",
                "--latency-msec=2", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] { read(); });
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    size_t samplesSoFar()
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

    // The sample sounding at monotonic time t (fractional), from the pieces that arrived within
    // 3 s of it: each piece's last sample sounded no later than it arrived.
    double sampleAt(double t) const
    {
        double offset = INFINITY;
        for (const auto& [count, arrived] : m_arrivals)
            if (std::abs(arrived - t) < 3.0)
                offset = std::min(offset, arrived - double(count) / sampleRate);
        return (t - offset) * sampleRate;
    }

    const std::vector<qint16>& samples() const { return m_samples; }

private:
    void read()
    {
        std::vector<char> buffer(4096);
        size_t odd = 0;
        char carry = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer.data() + odd, buffer.size() - odd);
            const double now = monotonicSeconds();
            if (n <= 0)
                return;
            if (odd)
                buffer[0] = carry;
            const size_t bytes = size_t(n) + odd;
            const size_t whole = bytes / 2;
            std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < whole; ++i) {
                qint16 value;
                std::memcpy(&value, buffer.data() + 2 * i, 2);
                m_samples.push_back(value);
            }
            m_arrivals.emplace_back(m_samples.size(), now);
            odd = bytes % 2;
            if (odd)
                carry = buffer[bytes - 1];
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<qint16> m_samples;
    std::vector<std::pair<size_t, double>> m_arrivals;
};

// a - b on the ramp, folded into [-1, 1) s.
double rampDifference(double a, double b)
{
    double d = std::fmod(a - b, rampSeconds);
    if (d < -rampSeconds / 2)
        d += rampSeconds;
    if (d >= rampSeconds / 2)
        d -= rampSeconds;
    return d;
}

struct Call {
    bool pause;
    double at; // monotonic seconds, just before the call
    double position; // the player's position() just before the call
    double audio; // and its audioPosition()
};

void BM_HeardPause(benchmark::State& state)
{
    const bench::ToneFormat& format = bench::toneFormats().at(size_t(state.range(0)));
    QTemporaryDir dir;
    const QString tone = ramp::ffmpegSource(mediaSeconds);
    const QString media = bench::heardToneMedia(state, dir.path(), format, mediaSeconds, tone);
    if (media.isEmpty())
        return;

    // Uneven so no pause falls on the same point of the ramp or of the output's buffer; two
    // short pauses, as a quick double press makes.
    const int playMs[] = { 1300, 870, 1690, 610, 1130, 1470, 790, 1230, 960, 1550, 700, 1020 };
    const int pauseMs[] = { 730, 1190, 420, 905, 1010, 590, 1480, 800, 150, 1000, 60, 1000 };

    for (auto _ : state) {
        MonitorRecorder recorder;
        if (!recorder.start()) {
            state.SkipWithError("parec could not be started");
            return;
        }
        std::vector<Call> calls;
        {
            MpvMediaPlayer player({ QStringLiteral("pulse"), QStringLiteral("null") });
            player.load(media);
            QEventLoop loading;
            QTimer::singleShot(30000, &loading, &QEventLoop::quit);
            QObject::connect(&player, &MediaPlayer::durationChanged, &loading, [&](double d) {
                if (d > 0)
                    loading.quit();
            });
            loading.exec();
            player.seek(playFrom);
            waitMs(1500);
            const auto call = [&](bool pause) {
                calls.push_back({ pause, monotonicSeconds(), player.position(), player.audioPosition() });
                if (pause)
                    player.pause();
                else
                    player.play(1.0);
            };
            for (size_t k = 0; k < std::size(playMs); ++k) {
                call(false);
                waitMs(playMs[k]);
                call(true);
                waitMs(pauseMs[k]);
            }
            waitMs(500);
        }
        waitMs(300);
        recorder.stop();

        const std::vector<double> levels = ramp::windowLevels(recorder.samples().data(), recorder.samples().size());
        const auto windowAt = [&](double t) { return long(std::floor(recorder.sampleAt(t) / windowSamples)); };
        const auto sounding
            = [&](long w) { return w >= 0 && w < long(levels.size()) && ramp::sounds(levels[size_t(w)]); };
        // The ramp position a few windows inside a stretch of sound, counted back to its edge
        // (the edge window itself can be part silence).
        const auto positionAt
            = [&](long w, int inward) { return ramp::position(levels[size_t(w + 3 * inward)]) - 3 * inward / 1000.0; };

        std::vector<double> pauseLag, playLag, skips;
        long lastStop = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& c = calls[i];
            const long w = windowAt(c.at);
            const long limit = i + 1 < calls.size() ? windowAt(calls[i + 1].at) : long(levels.size());
            if (c.pause) {
                // The first millisecond of silence after the sound the call was made in; when the
                // sound had already stopped, where it did (a negative lag).
                long s = w;
                if (sounding(s)) {
                    while (s < limit && sounding(s))
                        ++s;
                } else {
                    while (s > w - 200 && s > 0 && !sounding(s - 1))
                        --s;
                }
                if (s >= limit) {
                    std::printf("pause %zu: at %.3f s, sound never stopped before the next call\n", i / 2 + 1,
                        double(w) / 1000.0);
                    continue;
                }
                const double lag = double(s - w);
                // The same from the media's side, when the call fell in sound: the media heard
                // from the call's millisecond to the stop.
                const double heardAtCall = s >= w && sounding(w - 4) ? positionAt(w - 1, -1) + 0.001 : NAN;
                const double lastHeard = s - 4 >= 0 && sounding(s - 4) ? positionAt(s - 1, -1) + 0.001 : NAN;
                pauseLag.push_back(lag);
                lastStop = s;
                std::printf("pause %2zu: call at %8.3f s; sound stopped at %8.3f s: lag %4.0f ms; media heard after "
                            "the call %5.0f ms; player said %.3f (audio %.3f)\n",
                    i / 2 + 1, double(w) / 1000.0, double(s) / 1000.0, lag,
                    rampDifference(lastHeard, heardAtCall) * 1000.0, c.position, c.audio);
            } else {
                long b = w;
                while (b < limit && !sounding(b))
                    ++b;
                if (b >= limit) {
                    std::printf("play  %zu: at %.3f s, no sound before the next call\n", i / 2 + 1, double(w) / 1000.0);
                    continue;
                }
                const double lag = double(b - w);
                playLag.push_back(lag);
                if (lastStop > 3 && sounding(b + 4) && sounding(lastStop - 4)) {
                    const double skip = rampDifference(positionAt(b, 1), positionAt(lastStop - 1, -1)) * 1000.0;
                    skips.push_back(skip);
                    std::printf("play  %2zu: call at %8.3f s; sound back at %8.3f s: lag %4.0f ms; media skipped "
                                "since the stop %5.0f ms\n",
                        i / 2 + 1, double(w) / 1000.0, double(b) / 1000.0, lag, skip);
                } else {
                    std::printf("play  %2zu: call at %8.3f s; sound back at %8.3f s: lag %4.0f ms\n", i / 2 + 1,
                        double(w) / 1000.0, double(b) / 1000.0, lag);
                }
            }
        }
        std::fflush(stdout);
        const auto worst
            = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); };
        const auto best
            = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); };
        state.counters["pause_lag_max_ms"] = worst(pauseLag);
        state.counters["pause_lag_p50_ms"] = bench::percentile(pauseLag, 0.5);
        state.counters["play_lag_max_ms"] = worst(playLag);
        state.counters["play_lag_p50_ms"] = bench::percentile(playLag, 0.5);
        state.counters["skip_min_ms"] = best(skips);
        state.counters["skip_max_ms"] = worst(skips);
    }
}

// The stretches of sound in a recording of the ramp, in ms of the recording, with where in the
// ramp each began and ended (read a few windows inside each edge, counted back). A gap under
// 0.1 s is a drop-out on a busy machine, not a pause.
struct HeardStretch {
    long from;
    long to;
    double rampFrom;
    double rampTo;
};

std::vector<HeardStretch> heardStretches(const std::vector<double>& levels)
{
    std::vector<HeardStretch> stretches;
    for (size_t w = 0; w < levels.size();) {
        if (!ramp::sounds(levels[w])) {
            ++w;
            continue;
        }
        size_t end = w;
        while (end < levels.size() && ramp::sounds(levels[end]))
            ++end;
        if (end - w > 10) {
            const double rampTo = ramp::position(levels[end - 4]) + 0.004;
            if (!stretches.empty() && long(w) - stretches.back().to < 100) {
                stretches.back().to = long(end);
                stretches.back().rampTo = rampTo;
            } else {
                stretches.push_back({ long(w), long(end), ramp::position(levels[w + 3]) - 0.003, rampTo });
            }
        }
        w = end;
    }
    return stretches;
}

// Players whose output holds `ms` of sound (0: mpv's own 0.1 s), as a Bluetooth or network sink
// does: mpv's pulse-buffer makes the stream's buffer in the server that long. PulseAudio reports
// what it holds in the stream's latency, as it does a deep sink's, and with audio-stream-silence
// mpv never flushes it, so the sound waits behind it as behind a sink's own buffer. The sink
// itself cannot hold it under the heard tool: a null sink's latency follows the lowest any of its
// streams asks for, and the tool's recorder asks for 20 ms; libpulse's PULSE_LATENCY_MSEC is
// ignored for mpv's streams (they name a format rather than a sample spec); this PulseAudio's
// tunnel sink has no latency argument; and module-loopback's latency_msec delays what a sink has
// already played, unseen by any player, so it delays a pass's start and its end alike.
class HeldOutputFactory final : public MediaPlayerFactory {
public:
    explicit HeldOutputFactory(int ms)
        : m_ms(ms)
    {
    }
    std::unique_ptr<MediaPlayer> create(const QString& absolutePath) override
    {
        auto player = std::make_unique<MpvMediaPlayer>(
            MpvMediaPlayer::Options { QStringLiteral("pulse"), QStringLiteral("null") });
        if (m_ms > 0 && player->isValid())
            mpv_set_property_string(player->handle(), "pulse-buffer", QByteArray::number(m_ms).constData());
        player->load(absolutePath);
        return player;
    }

private:
    int m_ms;
};

// The study loop on the heard tool's output with auto-repeat off, counting the passes played.
struct OnePassLoop {
    MpvMediaPlayerFactory factory { { QStringLiteral("pulse"), QStringLiteral("null") } };
    PlaybackLoopController controller { factory, DelayScheduler::system() };
    int passes = 0;

    OnePassLoop()
    {
        controller.setOnCompletedLoop([this](const QUuid&) { ++passes; });
    }

    // Opens the media and lets the output settle on its latency; false when it did not load.
    bool open(const QString& media)
    {
        ProjectSettings settings;
        settings.autoRepeatEnabled = false;
        controller.configure(media, settings);
        if (!bench::waitUntilLoaded(controller))
            return false;
        waitMs(1500);
        return true;
    }
};

// The silence heard between the passes of a loop (0.3 or 0.8 s of the ramp, five passes) through
// outputs that hold more sound: 0 is mpv's own 0.1 s, 100 to 1000 ms an output holding that much
// (HeldOutputFactory). Per pass: where its sound began and ended against the clip (ms of media; the
// ramp reads to a few ms), and the silences between passes (1 s up to 0.5 s held; beyond, 1 s plus
// what the output holds over 0.5 s).
void BM_HeardLoopSilence(benchmark::State& state)
{
    const int heldMs = int(state.range(0));
    const double rate = double(state.range(1)) / 100.0;
    const double clipSeconds = double(state.range(2)) / 1000.0;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run it under the heard tool (PULSE_SERVER is not set)");
        return;
    }
    QTemporaryDir dir;
    const QString media = test::writeWav(dir.path(), QStringLiteral("ramp.wav"), 12.0, ramp::sample);
    constexpr double clipStart = 2.3;
    const double clipEnd = clipStart + clipSeconds;
    constexpr int passCount = 5;

    for (auto _ : state) {
        MonitorRecorder recorder;
        if (!recorder.start()) {
            state.SkipWithError("parec could not be started");
            return;
        }
        std::vector<double> outputDelays;
        {
            HeldOutputFactory factory(heldMs);
            PlaybackLoopController controller(factory, DelayScheduler::system());
            ProjectSettings settings;
            settings.playbackRate = rate;
            controller.configure(media, settings);
            MpvMediaPlayer* player = bench::waitUntilLoaded(controller);
            if (!player) {
                state.SkipWithError("the media did not load");
                return;
            }
            waitMs(1500); // the output settles on its latency
            const ClipEntry clip = test::timedClip(clipStart, clipEnd);
            int passes = 0;
            QEventLoop looping;
            controller.setOnCompletedLoop([&](const QUuid&) {
                outputDelays.push_back(player->outputDelay());
                if (++passes == passCount) {
                    controller.pause();
                    looping.quit();
                }
            });
            QTimer::singleShot(60000, &looping, &QEventLoop::quit);
            controller.selectClip(clip, true);
            looping.exec();
            waitMs(300 + heldMs); // the last pass's tail
        }
        waitMs(300);
        recorder.stop();

        const std::vector<HeardStretch> heard
            = heardStretches(ramp::windowLevels(recorder.samples().data(), recorder.samples().size()));
        const double rampStart = std::fmod(clipStart, rampSeconds);
        const double rampEnd = std::fmod(clipEnd, rampSeconds);
        std::vector<double> silences, starts, ends;
        for (size_t k = 0; k < heard.size(); ++k) {
            const HeardStretch& h = heard[k];
            starts.push_back((h.rampFrom - rampStart) * 1000.0);
            ends.push_back((h.rampTo - rampEnd) * 1000.0);
            if (k > 0)
                silences.push_back(double(h.from - heard[k - 1].to));
            std::printf("held %3d ms, %.1fx, pass %zu: heard for %5ld ms, from %+4.0f ms of the clip's start to %+4.0f "
                        "ms of its end; silence before %5.0f ms; output delay measured %.0f ms\n",
                heldMs, rate, k + 1, h.to - h.from, starts.back(), ends.back(), k > 0 ? silences.back() : NAN,
                k < outputDelays.size() ? outputDelays[k] * 1000.0 : NAN);
        }
        std::fflush(stdout);
        if (heard.size() != size_t(passCount))
            std::printf(
                "held %d ms, %.1fx: %zu stretches heard for %d passes\n", heldMs, rate, heard.size(), passCount);
        const auto worst = [](const std::vector<double>& v) {
            return v.empty() ? NAN : *std::max_element(v.begin(), v.end(), [](double a, double b) {
                return std::abs(a) < std::abs(b);
            });
        };
        state.counters["passes_heard"] = double(heard.size());
        state.counters["silence_min_ms"] = silences.empty() ? NAN : *std::min_element(silences.begin(), silences.end());
        state.counters["silence_max_ms"] = silences.empty() ? NAN : *std::max_element(silences.begin(), silences.end());
        state.counters["start_worst_ms"] = worst(starts);
        state.counters["end_worst_ms"] = worst(ends);
        state.counters["output_delay_ms"] = bench::percentile(outputDelays, 0.5) * 1000.0;
    }
}

// What a stopped player costs, and how the pass after a long stop sounds. One clip (0.8 s of the
// ramp, auto-repeat off) is played three times: from the selection, again after a 1 s stop, and
// again after a 30 s stop, during which the process's CPU time is taken (user and system, all its
// threads: mpv's among them). Per pass: when it began to sound after the call, and where its
// sound began and ended against the clip (ms of media).
void BM_HeardAfterALongStop(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run it under the heard tool (PULSE_SERVER is not set)");
        return;
    }
    QTemporaryDir dir;
    const QString media = test::writeWav(dir.path(), QStringLiteral("ramp.wav"), 12.0, ramp::sample);
    constexpr double clipStart = 2.3;
    constexpr double clipEnd = 3.1;
    const int stopMs = int(state.range(0));
    const auto cpuSeconds = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };

    for (auto _ : state) {
        MonitorRecorder recorder;
        if (!recorder.start()) {
            state.SkipWithError("parec could not be started");
            return;
        }
        std::vector<double> calls;
        double stoppedCpu = NAN;
        {
            OnePassLoop loop;
            if (!loop.open(media)) {
                recorder.stop();
                state.SkipWithError("the media did not load");
                return;
            }
            const ClipEntry clip = test::timedClip(clipStart, clipEnd);
            const auto waitForPass = [&](int count) {
                QElapsedTimer waited;
                waited.start();
                while (loop.passes < count && waited.elapsed() < 20000)
                    waitMs(5);
            };
            calls.push_back(monotonicSeconds());
            loop.controller.selectClip(clip, true);
            waitForPass(1);
            waitMs(1000);
            calls.push_back(monotonicSeconds());
            loop.controller.play();
            waitForPass(2);
            waitMs(500); // the pass's end plays out
            const double cpuBefore = cpuSeconds();
            const double wallBefore = monotonicSeconds();
            waitMs(stopMs);
            stoppedCpu = (cpuSeconds() - cpuBefore) / (monotonicSeconds() - wallBefore);
            calls.push_back(monotonicSeconds());
            loop.controller.play();
            waitForPass(3);
            waitMs(500);
        }
        waitMs(300);
        recorder.stop();

        const std::vector<double> levels = ramp::windowLevels(recorder.samples().data(), recorder.samples().size());
        const std::vector<HeardStretch> heard = heardStretches(levels);
        const double rampStart = std::fmod(clipStart, rampSeconds);
        const double rampEnd = std::fmod(clipEnd, rampSeconds);
        const char* names[] = { "from the selection", "after a 1 s stop", "after the long stop" };
        std::vector<double> lags;
        for (size_t k = 0; k < heard.size() && k < calls.size(); ++k) {
            const double lag = double(heard[k].from) - recorder.sampleAt(calls[k]) / ramp::windowSamples;
            lags.push_back(lag);
            std::printf("pass %zu (%s): sounded %4.0f ms after the call, from %+4.0f ms of the clip's start to %+4.0f "
                        "ms of its end\n",
                k + 1, names[k], lag, (heard[k].rampFrom - rampStart) * 1000.0, (heard[k].rampTo - rampEnd) * 1000.0);
        }
        std::printf("stopped for %d ms: %.3f %% of a core\n", stopMs, stoppedCpu * 100.0);
        std::fflush(stdout);
        state.counters["passes_heard"] = double(heard.size());
        state.counters["stopped_cpu_%"] = stoppedCpu * 100.0;
        if (heard.size() == 3) {
            state.counters["start_after_1s_ms"] = (heard[1].rampFrom - rampStart) * 1000.0;
            state.counters["start_after_long_ms"] = (heard[2].rampFrom - rampStart) * 1000.0;
            state.counters["end_after_long_ms"] = (heard[2].rampTo - rampEnd) * 1000.0;
            state.counters["lag_after_1s_ms"] = lags[1];
            state.counters["lag_after_long_ms"] = lags[2];
        }
    }
}

// A pass paused part way and played on, on the engine: 1.8 s of the ramp (one rise, so every
// millisecond heard says where in the clip it is), paused 0.7 s in for `pause_ms`, played on to its
// end. Prints each stretch heard and where in the clip it began and ended, and the sum: the clip's
// whole length when playing on goes on from where the sound stopped.
void BM_HeardPassPausedMidway(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run it under the heard tool (PULSE_SERVER is not set)");
        return;
    }
    const int pauseMs = int(state.range(0));
    QTemporaryDir dir;
    const QString media = test::writeWav(dir.path(), QStringLiteral("ramp.wav"), 6.0, ramp::sample);
    constexpr double clipStart = 2.1;
    constexpr double clipEnd = 3.9;

    for (auto _ : state) {
        MonitorRecorder recorder;
        if (!recorder.start()) {
            state.SkipWithError("parec could not be started");
            return;
        }
        {
            OnePassLoop loop;
            if (!loop.open(media)) {
                recorder.stop();
                state.SkipWithError("the media did not load");
                return;
            }
            const ClipEntry clip = test::timedClip(clipStart, clipEnd);
            loop.controller.selectClip(clip, true);
            waitMs(700);
            loop.controller.pause();
            waitMs(pauseMs);
            loop.controller.play();
            QElapsedTimer waited;
            waited.start();
            while (loop.passes < 1 && waited.elapsed() < 20000)
                waitMs(5);
            waitMs(500);
        }
        waitMs(300);
        recorder.stop();

        const std::vector<HeardStretch> heard
            = heardStretches(ramp::windowLevels(recorder.samples().data(), recorder.samples().size()));
        const double rampStart = std::fmod(clipStart, rampSeconds);
        double total = 0;
        for (size_t k = 0; k < heard.size(); ++k) {
            total += double(heard[k].to - heard[k].from);
            std::printf("paused %5d ms, stretch %zu: heard for %5ld ms, clip %4.0f-%4.0f ms\n", pauseMs, k + 1,
                heard[k].to - heard[k].from, (heard[k].rampFrom - rampStart) * 1000.0,
                (heard[k].rampTo - rampStart) * 1000.0);
        }
        const double lost = heard.size() == 2 ? (heard[1].rampFrom - heard[0].rampTo) * 1000.0 : NAN;
        std::printf("paused %5d ms: %zu stretches, %.0f ms heard of the clip's %.0f; skipped at the pause %+.0f ms\n",
            pauseMs, heard.size(), total, (clipEnd - clipStart) * 1000.0, lost);
        std::fflush(stdout);
        state.counters["stretches"] = double(heard.size());
        state.counters["heard_ms"] = total;
        state.counters["skipped_ms"] = lost;
    }
}

// The position the screens are told (the controller's currentTime) across 24 changes of speed while
// playing, 0.5, 1.0 and 1.5 in turn, one every 250-400 ms: how many reports went back, and by how
// much at worst. On the heard tool's paced output when run under it, on mpv's null output otherwise.
void BM_ReportsAcrossSpeedChanges(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString media = test::writeWav(dir.path(), QStringLiteral("ramp.wav"), 40.0, ramp::sample);
    const QString output
        = qEnvironmentVariableIsEmpty("PULSE_SERVER") ? QStringLiteral("null") : QStringLiteral("pulse");
    for (auto _ : state) {
        MpvMediaPlayerFactory factory({ output, QStringLiteral("null") });
        PlaybackLoopController controller(factory, DelayScheduler::system());
        ProjectSettings settings;
        controller.configure(media, settings);
        if (!bench::waitUntilLoaded(controller)) {
            state.SkipWithError("the media did not load");
            return;
        }
        controller.selectFullVersion(false);
        controller.seek(1.0);
        waitMs(500);
        std::vector<double> reports;
        QObject::connect(&controller, &PlaybackLoopController::currentTimeChanged, &controller,
            [&](double seconds) { reports.push_back(seconds); });
        controller.play();
        waitMs(600);
        const double rates[] = { 0.5, 1.0, 1.5 };
        const int holdMs[] = { 250, 330, 400, 290, 370 };
        for (int change = 0; change < 24; ++change) {
            settings.playbackRate = rates[change % 3];
            controller.updateSettings(settings);
            waitMs(holdMs[change % 5]);
        }
        controller.pause();
        int back = 0;
        double worst = 0;
        for (size_t i = 1; i < reports.size(); ++i) {
            if (reports[i] < reports[i - 1]) {
                ++back;
                worst = std::max(worst, reports[i - 1] - reports[i]);
            }
        }
        std::printf("%zu reports across 24 changes of speed (%s output): %d went back, by up to %.0f ms\n",
            reports.size(), qPrintable(output), back, worst * 1000.0);
        std::fflush(stdout);
        state.counters["reports"] = double(reports.size());
        state.counters["steps_back"] = back;
        state.counters["worst_step_back_ms"] = worst * 1000.0;
    }
}

} // namespace

BENCHMARK(BM_HeardPause)->ArgName("format")->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeardAfterALongStop)->ArgName("stop_ms")->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeardPassPausedMidway)
    ->ArgName("pause_ms")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportsAcrossSpeedChanges)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeardLoopSilence)
    ->ArgNames({ "held_ms", "rate%", "clip_ms" })
    ->ArgsProduct({ { 0, 100, 300, 500, 1000 }, { 50, 100, 150 }, { 300, 800 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

LUMARO_CORE_BENCHMARK_MAIN()
