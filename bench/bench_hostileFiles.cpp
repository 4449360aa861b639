// Memory and time of a start whose projects.json is hostile (millions of tiny values) against the
// sample library's own file. Each case runs in a fresh process so that its peak resident memory is
// its own. Run: bench_hostileFiles [megabytes of each hostile file, default 50].
#include "BenchHome.h"
#include "SampleLibrary.h"
#include "store/AtomicFile.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace lumaro;

namespace {

// The high-water mark of this process's resident memory (getrusage's carries over the parent's).
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Builds a JSON array of one element repeated, with the element count chosen so that the text
// comes out close to, and no larger than, `bytes` (unless the prefix and suffix alone are longer).
QByteArray repeatedArray(const QByteArray& prefix, const QByteArray& element, const QByteArray& suffix, qint64 bytes)
{
    QByteArray out = prefix;
    // Each element costs its own size plus one comma; for example, 100 bytes with "[", "1" and "]"
    // gives (100 - 2) / 2 = 49 elements, which is 49 + 48 commas + 2 = 99 bytes. The count is at
    // least 1 even when the budget is smaller than the prefix and suffix.
    const qint64 count = std::max<qint64>(1, (bytes - prefix.size() - suffix.size()) / (element.size() + 1));
    // Reserving up front keeps millions of appends from reallocating and copying the buffer as it
    // grows.
    out.reserve(bytes + element.size() + 16);
    for (qint64 i = 0; i < count; ++i) {
        // Commas go only between elements, so the array stays valid JSON with no trailing comma.
        if (i)
            out += ',';
        out += element;
    }
    return out + suffix;
}

// Any kind not named here, including "22-letter tags (accepted)", falls through to the last case.
QByteArray hostileFile(const QString& kind, qint64 bytes)
{
    if (kind == u"empty objects")
        return repeatedArray("[", "{}", "]", bytes);
    if (kind == u"numbers")
        return repeatedArray("[", "1", "]", bytes);
    if (kind == u"empty strings")
        return repeatedArray("[", "\"\"", "]", bytes);
    if (kind == u"six-letter tags")
        return repeatedArray("[{\"id\": \"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6\", \"name\": \"x\", \"tags\": [",
            "\"abcdef\"", "]}]", bytes);
    // The worst the cost check accepts: one valid project with a great many short tags.
    return repeatedArray("[{\"id\": \"0D7E3F1A-2B4C-4D5E-8F90-A1B2C3D4E5F6\", \"name\": \"x\", \"tags\": [",
        "\"abcdefghijklmnopqrstuv\"", "]}]", bytes);
}

// The child: one start of the store on `root`; prints peak memory growth, time and outcome.
int measure(const QString& root)
{
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    // The store is never deleted: _Exit below skips destructors, so the child ends right after
    // printing without spending time tearing the store down.
    auto* store = new ProjectStore(ProjectStorage(root));
    const qint64 elapsed = timer.elapsed();
    const long after = peakKilobytes();
    // Prints one line of four space-separated fields (peak growth in kB, ms, project count,
    // one-word outcome), which main splits by spaces.
    std::printf("%ld %lld %lld %s\n", after - before, static_cast<long long>(elapsed),
        static_cast<long long>(store->projects().size()), store->lastError() ? "refused" : "loaded");
    // _Exit does not flush stdio buffers, so without this flush the parent could read an empty
    // line.
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Started with --measure and a root, the program is the child and measures a single start;
    // otherwise it is the parent.
    if (argc == 3 && qstrcmp(argv[1], "--measure") == 0)
        return measure(QString::fromLocal8Bit(argv[2]));
    // A non-numeric argument parses to 0 and is raised to 1 MB.
    const qint64 megabytes = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 50;

    QTemporaryDir home;
    const QString root = bench::useHome(home.path());
    QDir().mkpath(root);

    std::printf(
        "%-28s %8s %10s %8s %9s %8s %s\n", "projects.json", "MB", "peak MB", "ratio", "estimate", "ms", "outcome");
    QStringList kinds { QStringLiteral("empty objects"), QStringLiteral("numbers"), QStringLiteral("empty strings"),
        QStringLiteral("six-letter tags"), QStringLiteral("22-letter tags (accepted)"),
        QStringLiteral("sample library"), QStringLiteral("sample library, compact") };
    for (const QString& kind : kinds) {
        // Clearing the root for each kind keeps an earlier case's file or journal out of this
        // start.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        if (kind.startsWith(u"sample library")) {
            const QList<ClipProject> projects = bench::makeSampleLibrary([](ClipProject&, int) {});
            ProjectStorage(root).saveProjects(projects);
            if (kind.endsWith(u"compact")) {
                const auto pretty = readRecordFile(root + QStringLiteral("/projects.json"), root, qint64(1) << 40);
                // Parsing the saved file and writing it back compact keeps the same data with less
                // whitespace, so the two sample rows differ only in layout.
                const QByteArray compact = QJsonDocument::fromJson(pretty->bytes).toJson(QJsonDocument::Compact);
                writeFileAtomically(root + QStringLiteral("/projects.json"), compact);
            }
        } else {
            writeFileAtomically(root + QStringLiteral("/projects.json"), hostileFile(kind, megabytes * 1024 * 1024));
        }
        // Uses the real file size, not the requested one, because repeatedArray rounds down to
        // whole elements.
        const double fileMB = double(QFileInfo(root + QStringLiteral("/projects.json")).size()) / (1024 * 1024);
        const auto text = readRecordFile(root + QStringLiteral("/projects.json"), root, qint64(1) << 40);
        const double estimate = jsonDecodingCostRatio(text->bytes);
        QProcess child;
        // A separate process makes VmHWM reflect this case alone instead of the parent's earlier
        // peaks.
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--measure"), root });
        // Waits at most ten minutes for the child.
        child.waitForFinished(600000);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        // Fewer than four fields means the child crashed, timed out or printed nothing.
        if (parts.size() < 4) {
            std::printf("%-28s %8.1f   (the start failed: exit %d)\n", qPrintable(kind), fileMB, child.exitCode());
            continue;
        }
        // The child reports kilobytes, and dividing by 1024 gives MB.
        const double peakMB = parts[0].toDouble() / 1024;
        std::printf("%-28s %8.1f %10.1f %8.2f %9.2f %8s %s (%s projects)\n", qPrintable(kind), fileMB, peakMB,
            peakMB / fileMB, estimate, parts[1].constData(), parts[3].constData(), parts[2].constData());
        std::fflush(stdout);
    }
    return 0;
}
