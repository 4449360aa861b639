// The library's speed goals: one search keystroke over 100 projects with 40,000 clips (from the
// query to the results page laid out and painted), the library page with 200 projects and their
// covers, and the sidebar with 500 tags.
#include "SampleLibrary.h"

#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/Clock.h"
#include "support/KeyValueStore.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/LumaroSearch.h"
#include "ui/library/SearchResultsPage.h"
#include "ui/main/ContentView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumaro;

namespace {

QList<ClipProject> searchLibrary()
{
    QList<ClipProject> projects = bench::makeSampleLibrary([](ClipProject&, int) {});
    int n = 0;
    for (ClipProject& project : projects)
        for (qsizetype i = 0; i < project.clips.size(); ++i) {
            ClipEntry& clip = project.clips[i];
            clip.translation = QStringLiteral("これは夕方のニュースの字幕 %1 行目です。").arg(n);
            if (++n % 3 == 0)
                clip.note = QStringLiteral("Remember the café and the Straße.");
        }
    return projects;
}

const QList<ClipProject>& library()
{
    static const QList<ClipProject> projects = searchLibrary();
    return projects;
}

// Paints the widget as the window's backing store would: into one image kept between frames
// (a fresh image per frame would measure the page faults of its memory, not the painting).
void renderVisible(QWidget& widget)
{
    static QImage image;
    if (image.size() != widget.size())
        image = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget.render(&painter);
}

// One keystroke: the query searched in the folded index, handed to the page, laid out and painted.
void BM_SearchKeystroke(benchmark::State& state, const QString& query)
{
    LumaroSearchIndex index;
    index.update(library(), LumaroLanguage::english);
    SearchResultsPage::Inputs inputs;
    SearchResultsPage page(inputs);
    page.resize(1000, 760);
    page.show();
    qsizetype hits = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const LumaroSearchResults results = index.results(query);
        const qint64 a = t.nsecsElapsed();
        page.setQueryAndResults(query, results);
        const qint64 b = t.nsecsElapsed();
        renderVisible(page);
        // The event loop deletes the widgets of the previous results (and frees those results).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 c = t.nsecsElapsed();
        if (qEnvironmentVariableIsSet("LUMARO_BENCH_SPLIT")) {
            renderVisible(page);
            const qint64 d = t.nsecsElapsed();
            qInfo("search %.1f page %.1f paint %.1f repaint %.1f ms", a / 1e6, (b - a) / 1e6, (c - b) / 1e6,
                (d - c) / 1e6);
        }
        hits = results.projects.size() + results.tags.size() + results.clips.size();
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(BM_SearchKeystroke, rare_word, QStringLiteral("number 3999 "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_line_per_project, QStringLiteral("number 399 of"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_project, QStringLiteral("Project 42 —"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, clip_number, QStringLiteral("Clip 1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, accented, QStringLiteral("strasse"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, japanese, QStringLiteral("ニュース"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, every_clip, QStringLiteral("e"))->Unit(benchmark::kMillisecond);

// The main window over the search library, its results page showing `query`.
struct SearchWindow {
    explicit SearchWindow(const QString& query)
    {
        view.setReduceMotion(true);
        view.resize(1128, 752);
        view.show();
        view.presentSearch();
        view.setSearchText(query);
    }
    QTemporaryDir dir;
    QString root = savedLibrary(dir.path() + QStringLiteral("/Lumaro"));
    MemoryKeyValueStore defaults;
    ProjectStore store { ProjectStorage(root) };
    ContentView view { { &store, &defaults, nullptr, nullptr, nullptr, {} }, std::nullopt };

private:
    static QString savedLibrary(const QString& root)
    {
        ProjectStorage(root).saveProjects(library());
        return root;
    }
};

// The same keystroke in the main window: the toolbar text handed to the window (its index over
// the store's list), the results page rebuilt and the window painted. Alternates between two
// queries that both match every clip, the worst case.
void BM_SearchKeystrokeInWindow(benchmark::State& state)
{
    SearchWindow window(QStringLiteral("ニュー"));
    ContentView& view = window.view;
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        view.setSearchText(n++ % 2 ? QStringLiteral("ニュー") : QStringLiteral("ニュース"));
        const qint64 a = t.nsecsElapsed();
        renderVisible(view);
        const qint64 b = t.nsecsElapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 c = t.nsecsElapsed();
        if (qEnvironmentVariableIsSet("LUMARO_BENCH_SPLIT"))
            qInfo("text %.1f paint %.1f delete %.1f ms", a / 1e6, (b - a) / 1e6, (c - b) / 1e6);
    }
}
BENCHMARK(BM_SearchKeystrokeInWindow)->Unit(benchmark::kMillisecond);

// A pass counted while the results of a query that matches every clip show: what the window does
// for it (the index following the store's list, the query answered again, the rows shown compared
// with the new ones). Its CPU column is the GUI thread's.
void BM_PassBehindSearchResults(benchmark::State& state)
{
    SearchWindow window(QStringLiteral("evening"));
    ContentView& view = window.view;
    ProjectStore& store = window.store;
    QElapsedTimer folding;
    folding.start();
    const auto shown = [&] {
        auto* page = qobject_cast<SearchResultsPage*>(view.currentPage());
        return page && !page->results().clips.isEmpty();
    };
    while (!shown() && folding.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!shown()) {
        state.SkipWithError("no results shown");
        return;
    }
    const ClipProject studied = store.projects().first();
    const QUuid project = studied.id;
    const QUuid clip = studied.clips.at(1).id;
    for (auto _ : state) {
        store.recordLumaro(clip, project);
        QApplication::processEvents();
    }
    store.waitForPendingSaves();
}
BENCHMARK(BM_PassBehindSearchResults)->Unit(benchmark::kMillisecond);

// The engine alone, for comparison.
void BM_SearchIndexOnly(benchmark::State& state, const QString& query)
{
    LumaroSearchIndex index;
    index.update(library(), LumaroLanguage::english);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.results(query));
}
BENCHMARK_CAPTURE(BM_SearchIndexOnly, rare_word, QStringLiteral("number 3999 "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchIndexOnly, every_clip, QStringLiteral("e"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchIndexOnly, clip_number, QStringLiteral("Clip 1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchIndexOnly, japanese, QStringLiteral("ニュース"))->Unit(benchmark::kMillisecond);

// Folding everything again after one project changed (once per store change, not per keystroke).
void BM_SearchIndexAfterOneChange(benchmark::State& state)
{
    LumaroSearchIndex index;
    QList<ClipProject> projects = library();
    index.update(projects, LumaroLanguage::english);
    int n = 0;
    for (auto _ : state) {
        projects[n % projects.size()].clips[0].status = ClipStatus::difficult;
        ++n;
        index.update(projects, LumaroLanguage::english);
    }
}
BENCHMARK(BM_SearchIndexAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_SearchIndexFull(benchmark::State& state)
{
    for (auto _ : state) {
        LumaroSearchIndex index;
        index.update(library(), LumaroLanguage::english);
    }
}
BENCHMARK(BM_SearchIndexFull)->Unit(benchmark::kMillisecond);

// A store of 200 projects on a temporary root, each with a copied cover picture.
struct CoverLibrary {
    QTemporaryDir dir;
    ManualClock clock { QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC) };
    std::unique_ptr<ProjectStore> store;

    CoverLibrary()
    {
        ProjectStore::Services services;
        services.clock = &clock;
        store = std::make_unique<ProjectStore>(ProjectStorage(dir.path() + QStringLiteral("/Lumaro")), services);
        for (int i = 0; i < 200; ++i) {
            QImage picture(600, 900, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            const QString path = dir.path() + QStringLiteral("/cover-%1.jpg").arg(i);
            picture.save(path, "JPG");
            clock.advance(1000);
            const QUuid id = store->createProject(QStringLiteral("Project %1 — listening practice").arg(i));
            store->updateProjectTags(id, { QStringLiteral("Tag %1").arg(i % 12), QStringLiteral("News") });
            store->setProjectPhoto(path, id);
        }
        store->waitForPendingSaves();
    }
};

void BM_LibraryPage200(benchmark::State& state)
{
    static CoverLibrary covers;
    for (auto _ : state) {
        LibraryContentPane::Inputs inputs;
        inputs.store = covers.store.get();
        LibraryContentPane pane(inputs);
        pane.resize(1200, 800);
        pane.show();
        renderVisible(pane);
    }
}
BENCHMARK(BM_LibraryPage200)->Unit(benchmark::kMillisecond);

void BM_Sidebar500Tags(benchmark::State& state)
{
    QList<ClipProject> projects;
    for (int i = 0; i < 250; ++i) {
        ClipProject p;
        p.id = QUuid::createUuid();
        p.tags = { QStringLiteral("Lesson %1").arg(i * 2), QStringLiteral("lesson %1").arg(i * 2 + 1),
            QStringLiteral("Lesson %1").arg((i * 7) % 500) };
        projects << p;
    }
    for (auto _ : state) {
        LibrarySidebar::Inputs inputs;
        inputs.projects = projects;
        inputs.openSearch = [] {};
        inputs.openUsage = [] {};
        LibrarySidebar sidebar(inputs);
        sidebar.resize(240, 800);
        sidebar.show();
        renderVisible(sidebar);
    }
}
BENCHMARK(BM_Sidebar500Tags)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
