#pragma once

#include <QString>
#include <functional>

namespace lumaro::test {

// Writes a 16-bit mono PCM WAV of `seconds` into `folder` and returns its absolute path
// (empty on failure). The signal is a sine tone of `frequency` Hz; 0 writes silence.
QString writeToneWav(
    const QString& folder, const QString& fileName, double seconds, double frequency = 440.0, int sampleRate = 48000);

// The same with any signal: `signal` gives the sample (-1 to 1) at a time in seconds.
QString writeWav(const QString& folder, const QString& fileName, double seconds,
    const std::function<double(double)>& signal, int sampleRate = 48000);

} // namespace lumaro::test
