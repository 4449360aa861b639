/*
 * Builds a small uncompressed AVI file in memory and saves it for tests. chunk() and list() make
 * RIFF chunks, streamHeader() fills a stream header, and writeToneAvi() puts them together:
 * headers, one interleaved picture chunk and sound chunk per frame, then an index. All byte
 * offsets and sizes are worked out while the data is built, so the finished file is written in one
 * go.
 */
#include "support/AviGenerator.h"
#include "support/LittleEndianBytes.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace lumaro::test {

namespace {

// The size of the picture, also used for the frame rectangle in every stream header.
constexpr int width = 32;
constexpr int height = 24;
// Sound is 16-bit mono, so one second is sampleRate * 2 bytes.
constexpr int sampleRate = 48000;

// A chunk: its four-character code, its size, its data, padded to an even length.
QByteArray chunk(const char* code, const QByteArray& data)
{
    QByteArray out(code, 4);
    // The size excludes the pad byte, as RIFF readers expect; the pad keeps the next chunk on an
    // even offset.
    putU32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char* type, const QByteArray& content)
{
    // A LIST chunk's data starts with its own four-character type, which its size counts.
    return chunk("LIST", QByteArray(type, 4) + content);
}

// Time in this stream is rate / scale units per second: the video uses 1 and the fps, and the
// audio uses 2 and 96000, which gives 48000 two-byte samples per second.
QByteArray streamHeader(const char* type, const char* handler, quint32 scale, quint32 rate, quint32 length,
    quint32 bufferSize, quint32 sampleSize)
{
    QByteArray h(type, 4);
    h.append(handler, 4);
    putU32(h, 0); // flags
    putU16(h, 0); // priority
    putU16(h, 0); // language
    putU32(h, 0); // initial frames
    putU32(h, scale);
    putU32(h, rate);
    putU32(h, 0); // start
    putU32(h, length);
    putU32(h, bufferSize);
    putU32(h, 0xFFFFFFFFu); // quality: default
    putU32(h, sampleSize);
    // The frame rectangle: left and top are 0, right and bottom are the picture size.
    putU16(h, 0);
    putU16(h, 0);
    putU16(h, quint16(width));
    putU16(h, quint16(height));
    return h;
}

} // namespace

QString writeToneAvi(
    const QString& folder, const QString& fileName, double seconds, int framesPerSecond, double frequency)
{
    // The rate must divide 48000 so each frame gets a whole number of samples; NaN seconds also
    // fail the first test.
    if (!(seconds > 0) || framesPerSecond <= 0 || sampleRate % framesPerSecond)
        return {};
    // For example, 2.0 s at 25 fps gives 50 frames and 1920 samples, or 3840 bytes, per frame.
    const auto frames = quint32(std::llround(seconds * framesPerSecond));
    const quint32 samplesPerFrame = quint32(sampleRate / framesPerSecond);
    // Each row is rounded up to 4 bytes: 32 * 3 = 96 already is, so imageBytes is 96 * 24 = 2304.
    const quint32 rowBytes = (width * 3 + 3) & ~3u;
    const quint32 imageBytes = rowBytes * height;
    const quint32 audioBytes = samplesPerFrame * 2;
    const bool withSound = frequency > 0;

    QByteArray mainHeader;
    // Microseconds per frame (40000 at 25 fps), then the most bytes per second.
    putU32(mainHeader, quint32(1000000 / framesPerSecond));
    putU32(mainHeader, (imageBytes + audioBytes) * quint32(framesPerSecond));
    putU32(mainHeader, 0);
    putU32(mainHeader, 0x10 | 0x100); // has an index, interleaved
    putU32(mainHeader, frames);
    putU32(mainHeader, 0);
    putU32(mainHeader, withSound ? 2 : 1); // streams
    putU32(mainHeader, imageBytes);
    putU32(mainHeader, width);
    putU32(mainHeader, height);
    for (int i = 0; i < 4; ++i)
        putU32(mainHeader, 0);

    QByteArray bitmapInfo;
    putU32(bitmapInfo, 40);
    putU32(bitmapInfo, width);
    putU32(bitmapInfo, height);
    putU16(bitmapInfo, 1);
    putU16(bitmapInfo, 24);
    putU32(bitmapInfo, 0); // uncompressed
    putU32(bitmapInfo, imageBytes);
    for (int i = 0; i < 4; ++i)
        putU32(bitmapInfo, 0);

    QByteArray waveFormat;
    putU16(waveFormat, 1); // PCM
    putU16(waveFormat, 1); // mono
    putU32(waveFormat, sampleRate);
    putU32(waveFormat, sampleRate * 2);
    putU16(waveFormat, 2);
    putU16(waveFormat, 16);
    putU16(waveFormat, 0);

    // The video stream comes first, so its chunks are "00db"; the sound stream, when there is one,
    // is stream 1 ("01wb").
    QByteArray streams = list("strl",
        chunk("strh", streamHeader("vids", "DIB ", 1, quint32(framesPerSecond), frames, imageBytes, 0))
            + chunk("strf", bitmapInfo));
    if (withSound) {
        streams += list("strl",
            chunk("strh", streamHeader("auds", "\0\0\0\0", 2, sampleRate * 2, frames * samplesPerFrame, audioBytes, 2))
                + chunk("strf", waveFormat));
    }
    const QByteArray headers = list("hdrl", chunk("avih", mainHeader) + streams);

    QByteArray movie("movi");
    QByteArray index;
    // Each chunk gets an index entry with its offset measured from the "movi" code, which is why
    // movie starts with those four bytes.
    auto addChunk = [&](const char* code, const QByteArray& data) {
        index.append(code, 4);
        putU32(index, 0x10); // key frame
        putU32(index, quint32(movie.size())); // from the "movi" code
        putU32(index, quint32(data.size()));
        movie.append(chunk(code, data));
    };
    quint64 sample = 0;
    for (quint32 f = 0; f < frames; ++f) {
        QByteArray image(int(imageBytes), '\0');
        // A 24-bit DIB stores blue, green, red: blue changes with every frame, while green and red
        // form a fixed gradient across x and y (at most 248 and 230).
        const char shade = char((f * 37) % 256);
        for (quint32 y = 0; y < height; ++y) {
            for (quint32 x = 0; x < width; ++x) {
                char* pixel = image.data() + y * rowBytes + x * 3;
                pixel[0] = shade;
                pixel[1] = char(x * 8);
                pixel[2] = char(y * 10);
            }
        }
        addChunk("00db", image);
        if (!withSound)
            continue;
        QByteArray audio;
        audio.reserve(int(audioBytes));
        // sample runs on across frames, so the sine has no break at chunk edges; half amplitude
        // stays well inside the 16-bit range.
        for (quint32 i = 0; i < samplesPerFrame; ++i, ++sample) {
            const double value = 0.5 * std::sin(2 * std::numbers::pi * frequency * double(sample) / sampleRate);
            putU16(audio, quint16(qint16(std::lround(value * 32767))));
        }
        addChunk("01wb", audio);
    }

    const QByteArray body = headers + chunk("LIST", movie) + chunk("idx1", index);
    QByteArray out("RIFF");
    // The RIFF size counts the "AVI " form type plus the body.
    putU32(out, quint32(4 + body.size()));
    out.append("AVI ");
    out.append(body);

    const QString path = QDir(folder).absoluteFilePath(fileName);
    QSaveFile file(path);
    // QSaveFile writes a temporary file and only replaces the target on commit, so a failure
    // returns an empty path and leaves no partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return {};
    return path;
}

} // namespace lumaro::test
