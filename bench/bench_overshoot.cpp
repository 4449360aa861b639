// How far past a clip's end the audio runs before playback pauses, on the real libmpv player
// (null outputs) and a generated tone, at 0.5x, 1x and 1.5x. Mode "end" is the player as built
// (mpv stops on the clip's end by itself); mode "tick" withholds the end boundary, so only the
// controller's periodic reports can end a pass. The pause between passes is shortened to 50 ms:
// it does not move where a pass ends and keeps a run of 60 passes short.
#include "CoreBenchmarkMain.h"
#include "PlaybackBench.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace lumaro;

namespace {

// Measures how far past a clip's end the real player has run when the loop controller pauses it.
// BM_Overshoot writes an 8 s tone, and MeasuredFactory hands the controller a MeasuredPlayer that
// wraps MpvMediaPlayer and records the position at every pause. FastScheduler shortens the
// controller's waits. Each completed pass turns the last recorded position minus the clip's end
// into a signed overshoot. Every ten passes the next clip is selected, and a run ends at
// passesPerRun passes or after 180 s.
constexpr int passesPerRun = 60;

// Builds a mono 16-bit PCM WAV of a 440 Hz sine in memory and returns its absolute path, or an
// empty string if writing fails.
QString writeTone(const QString& folder, double seconds)
{
    const int rate = 48000;
    const auto frames = quint32(seconds * rate);
    QByteArray out;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the data; for 8 s that is 36
    // + 384000 × 2 = 768036.
    u32(36 + frames * 2);
    out.append("WAVEfmt ");
    u32(16);
    // Format 1 (PCM) and one channel; the byte rate (rate × 2) and block align (2) follow from two
    // bytes a frame.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        u16(quint16(qint16(std::lround(0.4 * 32767 * std::sin(2 * std::numbers::pi * 440.0 * i / rate)))));
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("overshoot.wav"));
    QSaveFile file(path);
    // QSaveFile leaves the path untouched unless commit() succeeds; BM_Overshoot turns the empty
    // result into a skip.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return {};
    return path;
}

// Runs the controller's delayed tasks 20 times sooner.
class FastScheduler final : public DelayScheduler {
public:
    std::unique_ptr<ScheduledTask> schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        return DelayScheduler::system().schedule(delay / 20, std::move(task));
    }
    // now() is scaled by the same factor as the delays, so a 1000 ms task fires after about 50 ms,
    // by which time now() has moved about 1000 ms.
    std::chrono::milliseconds now() const override { return DelayScheduler::system().now() * 20; }
};

// The real player, measured: at every pause it reads where playback is.
class MeasuredPlayer final : public MediaPlayer {
public:
    MeasuredPlayer(const QString& path, bool withEndBoundary, std::vector<double>* positionsAtPause)
        : m_inner(MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") })
        , m_withEndBoundary(withEndBoundary)
        , m_positionsAtPause(positionsAtPause)
    {
        // The inner player's reports are re-emitted as this player's, so the controller connected
        // to the wrapper sees them.
        connect(&m_inner, &MediaPlayer::timeReported, this, &MediaPlayer::timeReported);
        connect(&m_inner, &MediaPlayer::endReached, this, &MediaPlayer::endReached);
        connect(&m_inner, &MediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
        m_inner.load(path);
    }
    void load(const QString& path) override { m_inner.load(path); }
    QString filePath() const override { return m_inner.filePath(); }
    void play(double rate) override { m_inner.play(rate); }
    void pause() override
    {
        // The position is read before pausing, so it is where playback stood when the controller
        // asked it to stop.
        m_positionsAtPause->push_back(m_inner.position());
        m_inner.pause();
    }
    void seek(double seconds) override { m_inner.seek(seconds); }
    void setVolume(float volume) override { m_inner.setVolume(volume); }
    void setEndBoundary(std::optional<double> seconds) override
    {
        // In tick mode mpv never gets an end boundary, so only the controller's handling of
        // timeReported can end a pass.
        m_inner.setEndBoundary(m_withEndBoundary ? seconds : std::nullopt);
    }
    double duration() const override { return m_inner.duration(); }
    double position() const override { return m_inner.position(); }
    bool isPlaying() const override { return m_inner.isPlaying(); }

private:
    MpvMediaPlayer m_inner;
    bool m_withEndBoundary;
    std::vector<double>* m_positionsAtPause;
};

class MeasuredFactory final : public MediaPlayerFactory {
public:
    MeasuredFactory(bool withEndBoundary, std::vector<double>* positions)
        : m_withEndBoundary(withEndBoundary)
        , m_positions(positions)
    {
    }
    std::unique_ptr<MediaPlayer> create(const QString& path) override
    {
        return std::make_unique<MeasuredPlayer>(path, m_withEndBoundary, m_positions);
    }

private:
    bool m_withEndBoundary;
    std::vector<double>* m_positions;
};

void BM_Overshoot(benchmark::State& state)
{
    // The first argument is the rate in percent: 50 gives 0.5x.
    const double rate = double(state.range(0)) / 100.0;
    const bool withEndBoundary = state.range(1) == 1;
    QTemporaryDir dir;
    const QString wav = writeTone(dir.path(), 8.0);
    if (wav.isEmpty()) {
        state.SkipWithError("could not write the tone");
        return;
    }
    // Clips of different lengths at different places, ten passes each.
    const std::vector<std::pair<double, double>> clips
        = { { 0.30, 0.97 }, { 1.21, 1.73 }, { 2.05, 3.11 }, { 3.40, 3.85 }, { 4.50, 5.23 }, { 5.61, 6.44 } };

    for (auto _ : state) {
        std::vector<double> positionsAtPause;
        std::vector<double> overshootMs;
        MeasuredFactory factory(withEndBoundary, &positionsAtPause);
        FastScheduler scheduler;
        PlaybackLoopController controller(factory, scheduler);
        ProjectSettings settings;
        settings.playbackRate = rate;
        controller.configure(wav, settings);

        QEventLoop loop;
        size_t clipIndex = 0;
        auto selectClip = [&](size_t index) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.startTime = clips[index].first;
            clip.endTime = clips[index].second;
            controller.selectClip(clip, true);
        };
        controller.setOnCompletedLoop([&](const QUuid&) {
            // The pause of this pass was the last one recorded.
            const double end = clips[clipIndex].second;
            // The value is signed: negative when the pause came before the clip's end, positive
            // when audio ran past it.
            overshootMs.push_back((positionsAtPause.back() - end) * 1000.0);
            if (int(overshootMs.size()) >= passesPerRun) {
                loop.quit();
                return;
            }
            // After passes 10, 20, …, 50 the next clip is chosen, so each of the six clips gets
            // ten of the 60 passes. The index is captured by value, and the selection runs 20 ms
            // later from the event loop rather than inside this callback.
            if (overshootMs.size() % 10 == 0) {
                clipIndex = (clipIndex + 1) % clips.size();
                QTimer::singleShot(20, &controller, [&, index = clipIndex] { selectClip(index); });
            }
        });
        // This guard returns from the loop even if passes stop arriving; the shortfall is then
        // reported as a skip below.
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        selectClip(0);
        loop.exec();
        controller.pause();

        if (int(overshootMs.size()) < passesPerRun) {
            state.SkipWithError("the passes did not complete");
            return;
        }
        std::vector<double> past(overshootMs.size());
        // Early pauses are clamped to zero, so the median, p90 and max count only time past the
        // end; the signed counters keep the early ones.
        std::transform(overshootMs.begin(), overshootMs.end(), past.begin(), [](double v) { return std::max(0.0, v); });
        state.counters["passes"] = double(overshootMs.size());
        state.counters["median_ms"] = bench::percentile(past, 0.5);
        state.counters["p90_ms"] = bench::percentile(past, 0.9);
        state.counters["max_ms"] = *std::max_element(past.begin(), past.end());
        state.counters["signed_min_ms"] = *std::min_element(overshootMs.begin(), overshootMs.end());
        state.counters["signed_median_ms"] = bench::percentile(overshootMs, 0.5);
        std::printf("%-5s rate %.1fx: overshoot median %.2f ms, p90 %.2f ms, max %.2f ms over %zu passes "
                    "(signed: min %.2f, median %.2f ms)\n",
            withEndBoundary ? "end" : "tick", rate, bench::percentile(past, 0.5), bench::percentile(past, 0.9),
            *std::max_element(past.begin(), past.end()), overshootMs.size(),
            *std::min_element(overshootMs.begin(), overshootMs.end()), bench::percentile(overshootMs, 0.5));
        std::fflush(stdout);
    }
}

} // namespace

// ArgsProduct gives six runs: each of the three rates with and without the end boundary.
BENCHMARK(BM_Overshoot)
    ->ArgNames({ "rate%", "endBoundary" })
    ->ArgsProduct({ { 50, 100, 150 }, { 1, 0 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

LUMARO_CORE_BENCHMARK_MAIN()
