// How long the GUI thread is held up while a large media file is imported: a 1 ms timer runs on the
// event loop during the import, and the longest gap between its ticks is the longest freeze.
// Compares the plain copy on the GUI thread (what the import used to do) with the store's import,
// which opens the file with the application's own media check first (on the GUI thread) and then
// copies it on a worker.
// Then a file of zeros named .srt of that size (and one of 30 MiB) imported over a finished
// project's captions: refused, with the project as it was.
// Not a test. Run: bench_mediaImport [MiB, default 1024].
#include "media/MpvMediaProbe.h"
#include "store/ProjectStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace lumaro;

namespace {

// The longest gap between ticks of a 1 ms timer while `work` runs and until `done` holds.
qint64 longestFreeze(const std::function<void()>& work, const std::function<bool()>& done, qint64& wall)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    clock.start();
    QTimer::singleShot(0, [&] {
        last = clock.nsecsElapsed();
        work();
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    while (clock.elapsed() < 5 || !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    wall = clock.elapsed();
    return longest / 1000000;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int mib = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 1024;
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.cache/lumaro-bench-XXXXXX"));
    // A real recording the media check accepts: 16-bit stereo PCM at 48 kHz.
    const QString source = home.path() + QStringLiteral("/lecture.wav");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const quint32 dataBytes = quint32(mib) * (1u << 20) - 44;
        QByteArray header;
        const auto u32 = [&header](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&header](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
        header += "RIFF";
        u32(36 + dataBytes);
        header += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(48000);
        u32(48000 * 4);
        u16(4);
        u16(16);
        header += "data";
        u32(dataBytes);
        file.write(header);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 37) & 0x3f);
        for (int i = 0; i < mib; ++i)
            file.write(i + 1 == mib ? block.left(block.size() - 44) : block);
    }

    qint64 wall = 0;
    const QString plain = home.path() + QStringLiteral("/plain.wav");
    bool copied = false;
    const qint64 plainFreeze = longestFreeze([&] { copied = QFile::copy(source, plain); }, [&] { return true; }, wall);
    std::printf("copy on the GUI thread (%d MiB): longest freeze %lld ms, %lld ms in all%s\n", mib, plainFreeze, wall,
        copied ? "" : " (failed)");
    QFile::remove(plain);

    ProjectStore::Services services;
    services.mediaProbe = [](const QString& path, const std::atomic<bool>& cancel) {
        return canPlayMediaFile(path, 10000, &cancel);
    };
    ProjectStore store { ProjectStorage(home.path() + QStringLiteral("/Lumaro")), services };
    const QUuid id = store.createProject(QStringLiteral("Lecture"));
    store.waitForPendingSaves();
    const qint64 importFreeze
        = longestFreeze([&] { store.importMedia(source, id); }, [&] { return !store.isImportingMedia(id); }, wall);
    const bool imported = store.project(id)->mediaFilePath.has_value();
    std::printf("store import (%d MiB): longest freeze %lld ms, %lld ms in all%s\n", mib, importFreeze, wall,
        imported ? "" : " (failed)");

    // Files of zeros named .srt over the project's captions: past the size limit (refused by its
    // size) and within it (read, decoded and parsed on the worker), each refused with the project
    // left as it was.
    bool captionsKept = true;
    qint64 captionFreeze = 0;
    {
        const QString srt = home.path() + QStringLiteral("/lines.srt");
        QFile lines(srt);
        if (!lines.open(QIODevice::WriteOnly)
            || lines.write("1\n00:00:00,500 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n") < 0)
            return 1;
        lines.close();
        store.importCaption(srt, id);
        while (store.isImportingCaption(id) || store.project(id)->processStatus != ProcessStatus::completed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        store.waitForPendingSaves();
        const ClipProject before = *store.project(id);
        for (const qint64 size : { qint64(mib) << 20, qint64(30) << 20 }) {
            const QString zeros = home.path() + QStringLiteral("/zeros-%1.srt").arg(size >> 20);
            QFile file(zeros);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            const QByteArray block(1 << 20, '\0');
            for (qint64 written = 0; written < size; written += block.size())
                file.write(block);
            file.close();
            const qint64 freeze = longestFreeze(
                [&] { store.importCaption(zeros, id); }, [&] { return !store.isImportingCaption(id); }, wall);
            const bool kept = *store.project(id) == before && QFile::exists(*before.captionFilePath);
            captionsKept = captionsKept && kept;
            captionFreeze = std::max(captionFreeze, freeze);
            std::printf("caption import of %lld MiB of zeros: longest freeze %lld ms, %lld ms in all, %s (%s)\n",
                size >> 20, freeze, wall, kept ? "nothing changed" : "THE PROJECT CHANGED",
                qPrintable(store.lastError().value_or(QString())));
            QFile::remove(zeros);
        }
    }
    return imported && importFreeze <= 50 && captionsKept && captionFreeze <= 50 ? 0 : 1;
}
