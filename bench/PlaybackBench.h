// Shared steps of the playback benchmarks.
#pragma once

#include "media/MpvMediaPlayer.h"
#include "playback/PlaybackLoopController.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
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

} // namespace lumaro::bench
