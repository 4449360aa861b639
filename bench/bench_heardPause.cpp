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
// Needs ffmpeg, PulseAudio and parec (Debian packages ffmpeg, pulseaudio, pulseaudio-utils).
#include "CoreBenchmarkMain.h"
#include "PlaybackBench.h"
#include "ToneMedia.h"
#include "media/MpvMediaPlayer.h"
#include "support/LevelRamp.h"

#include <QCoreApplication>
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

} // namespace

BENCHMARK(BM_HeardPause)->ArgName("format")->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

LUMARO_CORE_BENCHMARK_MAIN()
