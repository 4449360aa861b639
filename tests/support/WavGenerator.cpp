/*
 * Builds a 16-bit mono PCM WAV in memory (a 44-byte header, then one sample per frame) and writes
 * it to disk in one piece through QSaveFile. writeToneWav only supplies a sine signal to writeWav.
 * Both return the absolute path, or an empty string when the arguments are rejected or the write
 * fails.
 */
#include "support/WavGenerator.h"
#include "support/LittleEndianBytes.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaro::test {

QString writeToneWav(const QString& folder, const QString& fileName, double seconds, double frequency, int sampleRate)
{
    // The 0.5 amplitude keeps the tone at half scale, a peak near 16383. A frequency of 0 or below
    // gives silence.
    return writeWav(
        folder, fileName, seconds,
        [frequency](double t) { return frequency > 0 ? 0.5 * std::sin(2 * std::numbers::pi * frequency * t) : 0.0; },
        sampleRate);
}

QString writeWav(const QString& folder, const QString& fileName, double seconds,
    const std::function<double(double)>& signal, int sampleRate)
{
    // Written as !(seconds > 0), so NaN is rejected along with zero and negative lengths.
    if (!(seconds > 0) || sampleRate <= 0)
        return {};
    // For example, 2.0 s at 48000 Hz gives 96000 frames and 192000 data bytes. The RIFF size of 36
    // + dataBytes counts everything after its own 8-byte chunk header.
    const auto frames = quint32(std::llround(seconds * sampleRate));
    const quint32 dataBytes = frames * 2;

    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF");
    putU32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    putU32(out, 16);
    putU16(out, 1); // PCM
    putU16(out, 1); // mono
    putU32(out, quint32(sampleRate));
    // The byte rate is sampleRate × 2 (one 2-byte frame per sample), followed by a block align of
    // 2 and 16 bits per sample.
    putU32(out, quint32(sampleRate) * 2);
    putU16(out, 2);
    putU16(out, 16);
    out.append("data");
    putU32(out, dataBytes);
    for (quint32 i = 0; i < frames; ++i) {
        // Sample i is taken at i / sampleRate seconds. Values outside -1..1 are clamped, so an
        // overdriven signal saturates instead of wrapping.
        const double sample = std::clamp(signal(double(i) / sampleRate), -1.0, 1.0);
        putU16(out, quint16(qint16(std::lround(sample * 32767))));
    }

    const QString path = QDir(folder).absoluteFilePath(fileName);
    QSaveFile file(path);
    // QSaveFile only replaces the path on commit, so a failed or short write leaves no partial
    // file there.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return {};
    return path;
}

} // namespace lumaro::test
