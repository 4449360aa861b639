// Decoding and encoding a project list of 40,000 clips (100 projects of 400), 20% of the clips
// with one stored analysis, in the form of projects.json (pretty-printed, sorted keys, ISO dates).
#include "SampleLibrary.h"
#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "support/Json.h"

#include <benchmark/benchmark.h>

using namespace lumaro;

namespace {

// Built once, on the first call, and shared by every benchmark, so building the library is never
// timed; each project's media and caption paths are made from the number p that makeSampleLibrary
// passes in.
const QList<ClipProject>& library()
{
    static const QList<ClipProject> lib = bench::makeSampleLibrary([](ClipProject& project, int p) {
        project.mediaFilePath = QStringLiteral("Projects/%1/media/episode.mp3").arg(p);
        project.captionFilePath = QStringLiteral("Projects/%1/captions/episode.srt").arg(p);
    });
    return lib;
}

// The text made through QJsonObject and QJsonDocument, encoded once. It is the input the decode
// and parse benchmarks read, and the reference the streamed encoder is checked against.
const QByteArray& encodedLibrary()
{
    static const QByteArray bytes = json::encodePretty(projectsToJson(library()));
    return bytes;
}

// The file's bytes written straight from the records (what the store saves).
void BM_EncodeProjectsFile(benchmark::State& state)
{
    const auto& lib = library();
    // Set on each iteration, so the bytes counter gets the file's size without an extra encode
    // inside the timed loop.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = encodeProjectsFile(lib);
        size = bytes.size();
        // Keeps the compiler from dropping an encode whose result is otherwise never read.
        benchmark::DoNotOptimize(bytes.constData());
    }
    // One more encode, after timing, compared byte for byte with the QJsonDocument text; if they
    // differ, the run is reported as an error rather than as a faster time.
    if (encodeProjectsFile(lib) != encodedLibrary())
        state.SkipWithError("streamed text differs from QJsonDocument's");
    state.counters["bytes"] = double(size);
}

// The same into one buffer kept between saves (no page faults on fresh memory).
void BM_EncodeProjectsFileReusedBuffer(benchmark::State& state)
{
    const auto& lib = library();
    QByteArray buffer;
    for (auto _ : state) {
        encodeProjectsFile(lib, buffer);
        benchmark::DoNotOptimize(buffer.constData());
    }
    // Read after the loop, this is the length of the last file encoded into the kept buffer.
    state.counters["bytes"] = double(buffer.size());
}

// One changed project re-encoded and joined with the 99 cached ones, into a kept buffer.
void BM_EncodeWithCachedProjects(benchmark::State& state)
{
    const auto& lib = library();
    // Every project is pre-encoded before timing, so the loop pays only for re-encoding one
    // element and joining all 100.
    QList<QByteArray> elements;
    for (const auto& p : lib)
        elements.append(encodeProjectElement(p));
    QByteArray buffer;
    for (auto _ : state) {
        // Only element 0 is replaced each iteration; the other 99 stay as encoded above.
        elements[0] = encodeProjectElement(lib[0]);
        joinFileElements(elements, buffer);
        benchmark::DoNotOptimize(buffer.constData());
    }
}

// Through QJsonObject and QJsonDocument.
void BM_EncodeProjectList(benchmark::State& state)
{
    const auto& lib = library();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = json::encodePretty(projectsToJson(lib));
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}

// Builds the QJsonArray but writes no text, so BM_EncodeProjectList minus this time is the cost of
// serialising.
void BM_EncodeRecordsOnly(benchmark::State& state)
{
    const auto& lib = library();
    for (auto _ : state) {
        const QJsonArray array = projectsToJson(lib);
        benchmark::DoNotOptimize(array.size());
    }
}

void BM_EncodeOneProject(benchmark::State& state)
{
    const auto& project = library().front();
    for (auto _ : state) {
        const QJsonObject o = project.toJson();
        benchmark::DoNotOptimize(o.size());
    }
}

// Parses and then converts to records; BM_ParseJsonOnly times the parse alone, so the gap is the
// conversion into ClipProject values.
void BM_DecodeProjectList(benchmark::State& state)
{
    const QByteArray& bytes = encodedLibrary();
    for (auto _ : state) {
        const auto projects = projectsFromJson(json::parse(bytes).toArray());
        benchmark::DoNotOptimize(projects.size());
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_ParseJsonOnly(benchmark::State& state)
{
    const QByteArray& bytes = encodedLibrary();
    for (auto _ : state) {
        const QJsonValue v = json::parse(bytes);
        benchmark::DoNotOptimize(v.isArray());
    }
}

} // namespace

// MinTime makes each of these rows time for at least the given seconds; BM_EncodeOneProject keeps
// the library's default.
BENCHMARK(BM_EncodeProjectsFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeProjectsFileReusedBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeWithCachedProjects)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeProjectList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeRecordsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeOneProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeProjectList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
