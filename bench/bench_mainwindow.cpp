// The application's start and the main window's pages, with an empty library and with 100
// projects of 40,000 clips: start to the first painted main window (in-process, store load
// included), the resident size after that start, a page change (the new page built, laid out and
// painted), and the usage history with 10,000 records (built; a filter changed).
// Run under Xvfb (xvfb-run -a -s "-screen 0 1600x1000x24") or with QT_QPA_PLATFORM=offscreen.
#include "SampleLibrary.h"
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/main/ContentView.h"
#include "ui/main/UsageView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <clocale>

using namespace lumaro;

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString dataHome(bool large)
{
    return home().path() + (large ? QStringLiteral("/large") : QStringLiteral("/empty"));
}
QString rootPath(bool large)
{
    return dataHome(large) + QStringLiteral("/Lumaro");
}

void prepareLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QDir().mkpath(rootPath(false));
    const ProjectStorage storage(rootPath(true));
    storage.saveProjects(bench::makeSampleLibrary([&storage](ClipProject& project, int) {
        project.mediaFilePath
            = storage.directory(ImportedFileCategory::media, project.id) + QStringLiteral("/1A2B3C4D-episode.mp3");
        project.captionFilePath
            = storage.directory(ImportedFileCategory::captions, project.id) + QStringLiteral("/1A2B3C4D-episode.srt");
        bench::touchSampleFile(*project.mediaFilePath);
        bench::touchSampleFile(*project.captionFilePath);
    }));
}

void useHome(bool large)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome(large)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().path() + QStringLiteral("/config")));
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Counts paint events of one widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

MpvMediaPlayerFactory& players()
{
    static MpvMediaPlayerFactory factory(MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") });
    return factory;
}

void startToFirstPaint(benchmark::State& state, bool large)
{
    prepareLibraries();
    useHome(large);
    MemoryKeyValueStore defaults;
    double rss = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto app = std::make_unique<LumaroApplication>(LumaroApplication::Options { &defaults, &players(), false });
        PaintWatch watch;
        app->start();
        app->contentView()->installEventFilter(&watch);
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rss = residentMegabytes();
        if (large && app->store().projects().size() != bench::kProjects)
            state.SkipWithError("the library did not load");
        app->contentView()->removeEventFilter(&watch);
        app.reset();
        QApplication::processEvents();
    }
    state.counters["rssMB"] = rss;
    state.counters["projectsJsonMB"] = QFileInfo(rootPath(large) + QStringLiteral("/projects.json")).size() / 1048576.0;
}

void BM_StartToFirstPaint_Empty(benchmark::State& state)
{
    startToFirstPaint(state, false);
}
void BM_StartToFirstPaint_40kClips(benchmark::State& state)
{
    startToFirstPaint(state, true);
}
BENCHMARK(BM_StartToFirstPaint_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstPaint_40kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Library ↔ study screen ↔ search ↔ usage, each change built, laid out and painted.
void BM_PageChange_40kClips(benchmark::State& state)
{
    prepareLibraries();
    useHome(true);
    MemoryKeyValueStore defaults;
    ProjectStore store { ProjectStorage(rootPath(true)) };
    ContentView view({ &store, &defaults, &players(), nullptr, nullptr }, std::nullopt);
    view.setReduceMotion(true);
    view.resize(1128, 752);
    view.show();
    QApplication::processEvents();
    const QUuid project = store.projects().at(42).id;
    int step = 0;
    for (auto _ : state) {
        switch (step++ % 4) {
        case 0:
            view.open(project, std::nullopt, ReturnDestination::library);
            break;
        case 1:
            view.presentSearch();
            break;
        case 2:
            view.presentUsage();
            break;
        case 3:
            view.showLibrary();
            break;
        }
        view.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PageChange_40kClips)->Unit(benchmark::kMillisecond)->Iterations(40);

QList<UsageTaskRecord> usageRecords(int count)
{
    QList<UsageTaskRecord> records;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        UsageTaskRecord r;
        r.id = QUuid::createUuid();
        r.projectID = QUuid::createUuid();
        r.projectNameSnapshot = QStringLiteral("Project %1").arg(i % 100);
        r.clipTextSnapshot = QStringLiteral("This is caption line number %1 of the evening news.").arg(i);
        r.model = QStringLiteral("gpt-4o-mini");
        r.status = i % 3 == 0 ? UsageTaskStatus::canceled : UsageTaskStatus::finished;
        r.tokenUsage = AITokenUsage { 100, 200, 300 };
        for (int w = 0; w < 8; ++w)
            r.learningItems.append({ QUuid::createUuid(), QStringLiteral("evening"), QStringLiteral("ˈiːvnɪŋ") });
        r.createdAt = now.addSecs(-60 * i);
        records.append(r);
    }
    return records;
}

void BM_UsagePageBuild_10k(benchmark::State& state)
{
    const auto records = usageRecords(10000);
    for (auto _ : state) {
        UsageView view(
            records, {}, true, true, [](const QUuid&) {}, LumaroLanguage::english);
        view.resize(888, 752);
        view.show();
        view.repaint();
        benchmark::DoNotOptimize(view.snapshot().filtered.size());
    }
}
BENCHMARK(BM_UsagePageBuild_10k)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UsageFilterChange_10k(benchmark::State& state)
{
    const auto records = usageRecords(10000);
    UsageView view(
        records, {}, true, true, [](const QUuid&) {}, LumaroLanguage::english);
    view.resize(888, 752);
    view.show();
    int step = 0;
    for (auto _ : state) {
        // One change per round: the status filter, then the time filter, in turn.
        if (step % 2 == 0)
            view.setSelectedRecordFilter(UsageRecordFilter((step / 2) % 3));
        else
            view.setSelectedTimeFilter(UsageTimeFilter((step / 2) % 3));
        ++step;
        view.repaint();
    }
}
BENCHMARK(BM_UsageFilterChange_10k)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
