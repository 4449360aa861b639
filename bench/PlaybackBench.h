// Shared steps of the playback benchmarks.
#pragma once

#include "ToneMedia.h"
#include "media/MpvMediaPlayer.h"
#include "playback/PlaybackLoopController.h"

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace lumaro::bench {

// Linear interpolation between the closest ranks; NaN for no values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const auto lo = size_t(std::floor(rank));
    const auto hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (rank - double(lo));
}

// Runs the event loop for `ms` (a precise timer: the heard benchmarks time their calls by it).
inline void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits (up to 30 s) until the controller's file has loaded; its mpv player, or null when it did not.
inline MpvMediaPlayer* waitUntilLoaded(PlaybackLoopController& controller)
{
    QEventLoop loading;
    QTimer::singleShot(30000, &loading, &QEventLoop::quit);
    QObject::connect(&controller, &PlaybackLoopController::durationChanged, &loading, [&](double d) {
        if (d > 0)
            loading.quit();
    });
    if (!(controller.duration() > 0))
        loading.exec();
    auto* player = qobject_cast<MpvMediaPlayer*>(controller.player());
    return player && controller.duration() > 0 ? player : nullptr;
}

// The tone media for a benchmark run under the heard tool; empty, with the run skipped, when the
// media can't be made or no paced output is there.
inline QString heardToneMedia(
    benchmark::State& state, const QString& folder, const ToneFormat& format, double seconds, const QString& audio = {})
{
    const QString media = makeToneMedia(folder, format, seconds, audio);
    if (media.isEmpty()) {
        state.SkipWithError("could not make the media (is ffmpeg installed?)");
        return {};
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run it under the heard tool (PULSE_SERVER is not set)");
        return {};
    }
    return media;
}

} // namespace lumaro::bench
