// A 1 kHz tone whose level rises from 0.1 to 0.9 over every 2 s: the level heard in any
// millisecond (one period of the tone) says which moment of the media it is. For measuring what is
// heard of a pause and of playing on, in a recording of the output.
#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumaro::test::levelRamp {

inline constexpr int sampleRate = 48000;
inline constexpr int windowSamples = 48; // 1 ms
inline constexpr double periodSeconds = 2.0;
inline constexpr double lowLevel = 0.1;
inline constexpr double highLevel = 0.9;

inline double sample(double t)
{
    const double level = lowLevel + (highLevel - lowLevel) * std::fmod(t, periodSeconds) / periodSeconds;
    return level * std::sin(2 * std::numbers::pi * 1000.0 * t);
}

// The same as an ffmpeg lavfi source of `seconds`.
inline QString ffmpegSource(double seconds)
{
    return QStringLiteral("aevalsrc='sin(2*PI*1000*t)*(%1+%2*mod(t,%3)/%3)':s=%4:d=%5")
        .arg(lowLevel)
        .arg(highLevel - lowLevel)
        .arg(periodSeconds)
        .arg(sampleRate)
        .arg(seconds);
}

// The tone's level in each millisecond of a 48 kHz mono recording.
inline std::vector<double> windowLevels(const qint16* samples, size_t count)
{
    std::vector<double> levels;
    for (size_t i = 0; i + windowSamples <= count; i += windowSamples) {
        double sum = 0;
        for (size_t k = i; k < i + windowSamples; ++k)
            sum += double(samples[k]) * samples[k];
        levels.push_back(std::sqrt(sum / windowSamples) * std::sqrt(2.0) / 32767.0);
    }
    return levels;
}

inline bool sounds(double level)
{
    return level > lowLevel / 2;
}

// Where in the ramp's period a level puts the media (s).
inline double position(double level)
{
    return std::clamp((level - lowLevel) / (highLevel - lowLevel), 0.0, 1.0) * periodSeconds;
}

} // namespace lumaro::test::levelRamp
