// Reads a 100,000-cue caption file of each format (about 9 MB as SRT).
// The generated files stay in $LUMARO_BENCH_CAPTIONS_DIR when it is set, e.g. to time other tools on the same files.
#include "captions/CaptionParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace lumaro;

namespace {

constexpr int kCues = 100000;

// Formats a millisecond count as a caption clock: with hours, 3723456 ms and ',' give
// "01:02:03,456"; without hours the minutes still wrap at 60.
QByteArray clock(qint64 ms, char separator, bool hours)
{
    // The latest start, 99999 * 3000 + 250 ms, is about 83 h, so the hours keep two digits and the
    // text fits in 32 bytes.
    char buf[32];
    const qint64 h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    if (hours)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", h, m, s, separator, f);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld%c%03lld", m, s, separator, f);
    return buf;
}

// Prefixes the cue number to one of five texts, chosen by i % 5, so the cues mix plain ASCII,
// accented Latin and multibyte CJK UTF-8. For example, i = 7 gives "7. C'est la vie, …".
QByteArray lineText(int i)
{
    static const char* const words[] = { "the quick brown fox jumps over the lazy dog",
        "Ich habe heute keine Zeit, aber morgen vielleicht", "C'est la vie, dit-elle en souriant doucement",
        "今日はとても良い天気ですね、散歩に行きましょう", "我们明天早上八点在车站见面吧" };
    return QByteArray::number(i) + ". " + words[i % 5];
}

QByteArray makeSrt()
{
    QByteArray out;
    // Ten MiB is above the roughly 9 MB SRT text, so appending needs no regrowth.
    out.reserve(10 << 20);
    for (int i = 0; i < kCues; ++i) {
        // Cues start every 3 s and last 2.5 s, leaving a 0.5 s gap: cue 0 runs from 250 to 2750
        // ms.
        const qint64 start = qint64(i) * 3000 + 250;
        out += QByteArray::number(i + 1) + '\n' + clock(start, ',', true) + " --> " + clock(start + 2500, ',', true)
            + '\n' + lineText(i) + "\n\n";
    }
    return out;
}

QByteArray makeVtt()
{
    // Each timing line carries an align:start setting, so the VTT parser meets cue settings on
    // every cue.
    QByteArray out = "WEBVTT\n\n";
    out.reserve(10 << 20);
    for (int i = 0; i < kCues; ++i) {
        const qint64 start = qint64(i) * 3000 + 250;
        out += clock(start, '.', true) + " --> " + clock(start + 2500, '.', true) + " align:start\n" + lineText(i)
            + "\n\n";
    }
    return out;
}

QByteArray makeLrc()
{
    QByteArray out = "[ti:Benchmark]\n[ar:Lumaro]\n";
    out.reserve(10 << 20);
    for (int i = 0; i < kCues; ++i) {
        // Uses the same 3 s spacing in centiseconds, so i = 1 gives "[00:03.25]". Minutes are not
        // wrapped, so the last tag is "[4999:57.25]".
        const qint64 cs = qint64(i) * 300 + 25;
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%02lld:%02lld.%02lld]", cs / 6000, cs / 100 % 60, cs % 100);
        out += QByteArray(tag) + lineText(i) + '\n';
    }
    return out;
}

// When the environment variable is unset, temp owns a temporary directory that is removed with it;
// otherwise dir names the given folder and the files stay.
struct Files {
    std::unique_ptr<QTemporaryDir> temp;
    QString dir;
    QString path(CaptionFileType type) const { return dir + "/bench." + rawValue(type); }
};

const Files& files()
{
    // The function-local static generates the three files once, on the first call; main makes that
    // call before timing.
    static const Files f = [] {
        Files f;
        f.dir = qEnvironmentVariable("LUMARO_BENCH_CAPTIONS_DIR");
        if (f.dir.isEmpty()) {
            f.temp = std::make_unique<QTemporaryDir>();
            f.dir = f.temp->path();
        }
        QDir().mkpath(f.dir);
        const std::pair<CaptionFileType, QByteArray> all[] = { { CaptionFileType::srt, makeSrt() },
            { CaptionFileType::vtt, makeVtt() }, { CaptionFileType::lrc, makeLrc() } };
        for (const auto& [type, bytes] : all) {
            QFile file(f.path(type));
            // A failed open or short write aborts, so no benchmark times a missing or truncated
            // file.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::abort();
        }
        return f;
    }();
    return f;
}

void parseFile(benchmark::State& state, CaptionFileType type)
{
    const QString path = files().path(type);
    qsizetype cues = 0;
    for (auto _ : state) {
        const auto parsed = CaptionParser::parseFile(path, type);
        // Only the last iteration's count is kept; every iteration parses the same file.
        cues = parsed.size();
        benchmark::DoNotOptimize(parsed.constData());
    }
    state.counters["cues"] = double(cues);
    // The size is in decimal megabytes, read from the file on disk.
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}

void parseContent(benchmark::State& state, CaptionFileType type)
{
    QFile file(files().path(type));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    // The file is read and decoded once, before the loop, so the loop times parsing alone.
    const QString text = QString::fromUtf8(file.readAll());
    for (auto _ : state) {
        const auto parsed = CaptionParser::parse(text, type);
        benchmark::DoNotOptimize(parsed.constData());
    }
}

void decodeOnly(benchmark::State& state)
{
    QFile file(files().path(CaptionFileType::srt));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        // Times only the conversion of the SRT bytes to text, without parsing.
        const auto text = CaptionParser::decodeText(bytes);
        benchmark::DoNotOptimize(text->constData());
    }
}

} // namespace

// Whole road: read the file, decode strict UTF-8, parse.
BENCHMARK_CAPTURE(parseFile, srt, CaptionFileType::srt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFile, vtt, CaptionFileType::vtt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseFile, lrc, CaptionFileType::lrc)->Unit(benchmark::kMillisecond);
// Parsing alone, from decoded text.
BENCHMARK_CAPTURE(parseContent, srt, CaptionFileType::srt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseContent, vtt, CaptionFileType::vtt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseContent, lrc, CaptionFileType::lrc)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    files(); // generated before any timing starts
    benchmark::Initialize(&argc, argv);
    // Unknown command-line flags end the run with status 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
