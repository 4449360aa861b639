// How close the player's position reports stay to mpv's own figure while it plays, at 0.5x, 1x and
// 1.5x, on the real libmpv player (null outputs) and a generated tone. mpv is asked a few times a
// second; the reports in between are clocked on at the rate from its last answer. A quiet machine
// keeps the median within 30 ms; a busy one holds mpv or the clock back (43 ms beside 24 busy
// loops), so this is measured here, not asserted by the tests, which check only what holds
// anywhere (reports never go back, never reach the end).
//
//   build/bench/bench_positionReports
#include "CoreBenchmarkMain.h"
#include "PlaybackBench.h"
#include "media/MpvMediaPlayer.h"
#include "support/WavGenerator.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace lumaro;

namespace {

void BM_PositionReports(benchmark::State& state)
{
    const double rate = double(state.range(0)) / 100.0;
    QTemporaryDir dir;
    const QString wav = test::writeToneWav(dir.path(), QStringLiteral("tone.wav"), 6.0);
    if (wav.isEmpty()) {
        state.SkipWithError("could not write the tone");
        return;
    }
    std::vector<double> gaps;
    for (auto _ : state) {
        MpvMediaPlayer player({ QStringLiteral("null"), QStringLiteral("null") });
        QEventLoop ended;
        QObject::connect(&player, &MediaPlayer::timeReported, &ended,
            [&](double seconds) { gaps.push_back(std::abs(seconds - player.position())); });
        QObject::connect(&player, &MediaPlayer::endReached, &ended, &QEventLoop::quit);
        QTimer::singleShot(60000, &ended, &QEventLoop::quit);
        player.load(wav);
        player.setEndBoundary(5.5);
        player.seek(0.5);
        player.play(rate);
        ended.exec();
    }
    state.counters["median_ms"] = bench::percentile(gaps, 0.5) * 1000.0;
    state.counters["p90_ms"] = bench::percentile(gaps, 0.9) * 1000.0;
    state.counters["max_ms"] = bench::percentile(gaps, 1.0) * 1000.0;
    state.counters["reports"] = double(gaps.size());
}
BENCHMARK(BM_PositionReports)->Arg(50)->Arg(100)->Arg(150)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

LUMARO_CORE_BENCHMARK_MAIN()
