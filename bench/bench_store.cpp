// The store with a library of 100 projects and 40,000 clips, 20% of them with a stored analysis:
// loading at start (read, decode, repair with its file checks) and one completed pass
// (recordLumaro, which saves projects.json whole and atomically).
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace lumaro;

namespace {

constexpr int kProjects = 100;
constexpr int kClipsPerProject = 400;

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString rootPath()
{
    return home().path() + QStringLiteral("/data/Lumaro");
}

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// Writes projects.json and each project's media and caption file, once.
void prepareLibrary()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home().path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().path() + QStringLiteral("/config")));
    const ProjectStorage storage(rootPath());
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1714552200, Qt::UTC);
    const QUuid provider = QUuid::createUuid();
    QList<ClipProject> projects;
    int n = 0;
    for (int p = 0; p < kProjects; ++p) {
        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1 — evening news").arg(p);
        project.tags = { QStringLiteral("Listening"), QStringLiteral("News") };
        project.mediaFileName = QStringLiteral("episode-%1.mp3").arg(p);
        project.mediaFilePath
            = storage.directory(ImportedFileCategory::media, project.id) + QStringLiteral("/1A2B3C4D-episode.mp3");
        project.mediaFileType = MediaFileType::audio;
        project.captionFileName = QStringLiteral("episode-%1.srt").arg(p);
        project.captionFilePath
            = storage.directory(ImportedFileCategory::captions, project.id) + QStringLiteral("/1A2B3C4D-episode.srt");
        project.captionFileType = CaptionFileType::srt;
        project.processStatus = ProcessStatus::completed;
        project.createdAt = project.updatedAt = t0;
        touch(*project.mediaFilePath);
        touch(*project.captionFilePath);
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
                    QStringLiteral("Vocabulary Analysis AI"), QStringLiteral("gpt-4o-mini"), LumaroLanguage::english, 3,
                    {}, t0, t0);
                for (int i = 0; i < 5; ++i) {
                    LearningWordItem w;
                    w.id = QUuid::createUuid();
                    w.originalText = QStringLiteral("evening");
                    w.normalizedForm = QStringLiteral("evening");
                    w.reading = QStringLiteral("ˈiːvnɪŋ");
                    w.meaning = QStringLiteral("the period of time at the end of the day");
                    w.usageNote = QStringLiteral("Used with \"in the\"; common in greetings such as good evening.");
                    for (int e = 0; e < 2; ++e)
                        w.examples.append({ QUuid::createUuid(), QStringLiteral("We walk in the evening."),
                            QStringLiteral("We take a walk after work.") });
                    a.items.append(w);
                }
                clip.saveLearningAnalysis(a);
            }
            project.clips.append(clip);
        }
        projects.append(project);
    }
    storage.saveProjects(projects);
}

void BM_LoadAtStart(benchmark::State& state)
{
    prepareLibrary();
    for (auto _ : state) {
        auto store = std::make_unique<ProjectStore>(ProjectStorage(rootPath()));
        benchmark::DoNotOptimize(store->projects().size());
        if (store->projects().size() != kProjects || store->lastError())
            state.SkipWithError("the library did not load");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = double(QFileInfo(rootPath() + QStringLiteral("/projects.json")).size());
}
BENCHMARK(BM_LoadAtStart)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Name("BM_LoadAtStart_processCPU")
    ->MeasureProcessCPUTime();
BENCHMARK(BM_LoadAtStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RecordLumaro(benchmark::State& state)
{
    prepareLibrary();
    ProjectStore store { ProjectStorage(rootPath()) };
    // The first save after loading encodes every project once.
    store.recordLumaro(store.projects()[0].clips[0].id, store.projects()[0].id);
    int pass = 0;
    for (auto _ : state) {
        const ClipProject& project = store.projects()[pass % kProjects];
        store.recordLumaro(project.clips[(pass * 7) % kClipsPerProject].id, project.id);
        ++pass;
    }
    // The file on disk is whole and holds the last pass.
    const auto loaded = ProjectStorage(rootPath()).loadProjects();
    if (loaded.size() != kProjects || store.lastError())
        state.SkipWithError("projects.json is not whole after the passes");
    state.counters["fileBytes"] = double(QFileInfo(rootPath() + QStringLiteral("/projects.json")).size());
}
BENCHMARK(BM_RecordLumaro)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same pass waited for until projects.json is on disk: the writer thread's share (re-encoding
// the changed project and writing the whole file atomically).
void BM_RecordLumaroUntilOnDisk(benchmark::State& state)
{
    prepareLibrary();
    ProjectStore store { ProjectStorage(rootPath()) };
    store.recordLumaro(store.projects()[0].clips[0].id, store.projects()[0].id);
    store.waitForPendingSaves();
    int pass = 0;
    for (auto _ : state) {
        const ClipProject& project = store.projects()[pass % kProjects];
        store.recordLumaro(project.clips[(pass * 7) % kClipsPerProject].id, project.id);
        store.waitForPendingSaves();
        ++pass;
    }
}
BENCHMARK(BM_RecordLumaroUntilOnDisk)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
