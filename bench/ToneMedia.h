// Media for the playback benchmarks, made at run time with the ffmpeg program: a 440 Hz tone,
// with a test picture for the video formats (one key frame every 10 s).
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <vector>

namespace lumaro::bench {

struct ToneFormat {
    const char* name;
    const char* file;
    QStringList ffmpegArgs; // after the inputs
    const char* pictureSize; // empty: no picture
};

inline const std::vector<ToneFormat>& toneFormats()
{
    static const std::vector<ToneFormat> list = {
        { "wav", "tone.wav", { "-c:a", "pcm_s16le" }, "" },
        { "mp3", "tone.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" }, "" },
        { "m4a", "tone.m4a", { "-c:a", "aac", "-b:a", "128k" }, "" },
        { "webm", "tone.webm",
            { "-c:v", "libvpx-vp9", "-g", "250", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k", "-c:a",
                "libopus" },
            "640x360" },
        // AAC at its default rate (69 kb/s mono) smears a hard cut of the tone at the media's end into
        // a louder last 10-20 ms, which reads as another level: 128 kb/s, as for M4A, keeps it clean.
        { "mp4", "tone.mp4", { "-c:v", "libx264", "-g", "250", "-preset", "veryfast", "-c:a", "aac", "-b:a", "128k" },
            "640x360" },
        { "mov", "tone.mov", { "-c:v", "libx264", "-g", "250", "-preset", "veryfast", "-c:a", "aac", "-b:a", "128k" },
            "1280x720" },
    };
    return list;
}

// The path of the made file, or empty when ffmpeg is missing or failed. `audio` is an ffmpeg lavfi
// source for the sound (48 kHz); by default the 440 Hz tone.
inline QString makeToneMedia(const QString& folder, const ToneFormat& format, double seconds, QString audio = {})
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString length = QString::number(seconds);
    QStringList args { "-loglevel", "error", "-y" };
    if (*format.pictureSize)
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("testsrc=d=%1:s=%2:r=25").arg(length, QString::fromLatin1(format.pictureSize));
    if (audio.isEmpty())
        audio = QStringLiteral("sine=f=440:d=%1:r=48000").arg(length);
    args << "-f"
         << "lavfi"
         << "-i" << audio;
    args << format.ffmpegArgs << "-ar"
         << "48000"
         << "-ac"
         << "1";
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(format.file));
    args << path;
    QProcess process;
    process.start(ffmpeg, args);
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return {};
    return path;
}

} // namespace lumaro::bench
