#pragma once

#include <QString>

namespace lumaro::test {

// Writes a small uncompressed AVI of `seconds` into `folder`: a 32x24 picture that changes
// colour every frame at `framesPerSecond`, and a mono 48 kHz sine tone of `frequency` Hz
// interleaved with it (none when `frequency` is 0). Every frame is a key frame. Returns the absolute path (empty on
// failure).
QString writeToneAvi(
    const QString& folder, const QString& fileName, double seconds, int framesPerSecond = 25, double frequency = 440.0);

} // namespace lumaro::test
