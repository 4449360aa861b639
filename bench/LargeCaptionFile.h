// A caption file near the import limit: 30 MiB of SRT, about 255,000 lines.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lumaro::bench {

inline constexpr qint64 kCaptionBytes = 30LL * 1024 * 1024;

inline QByteArray srtClock(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// Where the lines lie: the first at `firstStartMs` (else at the line's own place), each
// `lengthMs` long, one every 2.5 s.
struct LargeSrtTiming {
    qint64 firstStartMs = 2500;
    qint64 lengthMs = 2000;
};

// Lines of many lengths, some that wrap in the clip list, and near the end some Japanese without
// spaces.
inline QString writeLargeSrt(const QString& path, int& cues, LargeSrtTiming timing = {})
{
    static const char* const words[] = { "the", "evening", "news", "tonight", "river", "walked", "station", "because",
        "morning", "friends", "together", "quietly", "remember", "window", "garden", "after" };
    static const QString japanese = QStringLiteral("今日は公園を散歩してから朝ご飯を食べました");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray out;
    out.reserve(int(kCaptionBytes) + 4096);
    cues = 0;
    while (out.size() < kCaptionBytes - 512) {
        const int n = ++cues;
        const qint64 start = n == 1 ? timing.firstStartMs : qint64(n) * 2500;
        out += QByteArray::number(n) + '\n' + srtClock(start) + " --> " + srtClock(start + timing.lengthMs) + '\n';
        // Japanese only near the end: every line is read before the list knows how to draw Han.
        if (out.size() > kCaptionBytes - 20000 && n % 5 == 0) {
            out += japanese.left(8 + n % 14).toUtf8() + QByteArray::number(n) + '\n';
        } else {
            QByteArray line = "Line " + QByteArray::number(n);
            const int count = 3 + (n * 7) % 15;
            for (int w = 0; w < count; ++w)
                line += ' ' + QByteArray(words[(n + w * 3) % 16]);
            out += line + ".\n";
        }
        out += '\n';
    }
    file.write(out);
    return file.error() == QFileDevice::NoError ? path : QString();
}

} // namespace lumaro::bench
