// Decoding and encoding a project list of 40,000 clips (100 projects of 400), 20% of the clips
// with one stored analysis, in the form of projects.json (pretty-printed, sorted keys, ISO dates).
#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

using namespace lumaro;

namespace {

constexpr int kProjects = 100;
constexpr int kClipsPerProject = 400;

QList<ClipProject> makeLibrary()
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1714552200, Qt::UTC);
    const QUuid provider = QUuid::createUuid();
    QList<ClipProject> projects;
    int n = 0;
    for (int p = 0; p < kProjects; ++p) {
        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1 — evening news").arg(p);
        project.tags = {QStringLiteral("Listening"), QStringLiteral("News")};
        project.mediaFileName = QStringLiteral("episode-%1.mp3").arg(p);
        project.mediaFilePath = QStringLiteral("Projects/%1/media/episode.mp3").arg(p);
        project.mediaFileType = MediaFileType::audio;
        project.captionFileName = QStringLiteral("episode-%1.srt").arg(p);
        project.captionFilePath = QStringLiteral("Projects/%1/captions/episode.srt").arg(p);
        project.captionFileType = CaptionFileType::srt;
        project.processStatus = ProcessStatus::completed;
        project.createdAt = project.updatedAt = t0;
        for (int c = 0; c < kClipsPerProject; ++c, ++n) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.projectId = project.id;
            clip.index = c + 1;
            clip.startTime = c * 3.25;
            clip.endTime = c * 3.25 + 4.5;
            clip.text = QStringLiteral("This is caption line number %1 of the evening news.").arg(c);
            clip.status = c % 7 == 0 ? ClipStatus::learned : ClipStatus::new_;
            clip.loopCount = c % 5;
            clip.captionType = CaptionFileType::srt;
            clip.createdAt = clip.updatedAt = t0.addSecs(c);
            if (n % 5 == 0) {
                ClipLearningAnalysis a(QUuid::createUuid(), clip.id, clipLearningSourceHash(clip.text), provider,
                                       QStringLiteral("Vocabulary Analysis AI"), QStringLiteral("gpt-4o-mini"),
                                       LumaroLanguage::english, 3, {}, t0, t0);
                for (int i = 0; i < 5; ++i) {
                    LearningWordItem w;
                    w.id = QUuid::createUuid();
                    w.originalText = QStringLiteral("evening");
                    w.normalizedForm = QStringLiteral("evening");
                    w.reading = QStringLiteral("ˈiːvnɪŋ");
                    w.meaning = QStringLiteral("the period of time at the end of the day");
                    w.usageNote = QStringLiteral("Used with \"in the\"; common in greetings such as good evening.");
                    for (int e = 0; e < 2; ++e)
                        w.examples.append({QUuid::createUuid(), QStringLiteral("We walk in the evening."),
                                           QStringLiteral("We take a walk after work.")});
                    a.items.append(w);
                }
                clip.saveLearningAnalysis(a);
            }
            project.clips.append(clip);
        }
        projects.append(project);
    }
    return projects;
}

const QList<ClipProject>& library()
{
    static const QList<ClipProject> lib = makeLibrary();
    return lib;
}

const QByteArray& encodedLibrary()
{
    static const QByteArray bytes = json::encodePretty(projectsToJson(library()));
    return bytes;
}

// The file's bytes written straight from the records (what the store saves).
void BM_EncodeProjectsFile(benchmark::State& state)
{
    const auto& lib = library();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = encodeProjectsFile(lib);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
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
    state.counters["bytes"] = double(buffer.size());
}

// One changed project re-encoded and joined with the 99 cached ones, into a kept buffer.
void BM_EncodeWithCachedProjects(benchmark::State& state)
{
    const auto& lib = library();
    QList<QByteArray> elements;
    for (const auto& p : lib)
        elements.append(encodeProjectElement(p));
    QByteArray buffer;
    for (auto _ : state) {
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

BENCHMARK(BM_EncodeProjectsFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeProjectsFileReusedBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeWithCachedProjects)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeProjectList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeRecordsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeOneProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeProjectList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
