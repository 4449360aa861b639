// The program's cold start (the real binary, until its window is drawn on the X server), the
// application's start, with an empty library and with 100
// projects of 40,000 clips: start to the first painted main window (in-process, store load
// included), the resident size after that start, a page change (the new page built, laid out and
// painted), the frames of the slide and fade between pages, and the usage history with 10,000
// records (built; a filter changed).
// Run under Xvfb (xvfb-run -a -s "-screen 0 1600x1000x24") or with QT_QPA_PLATFORM=offscreen.
#include "SampleLibrary.h"
#include "app/LumaroApplication.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/kit/NavigationMotion.h"
#include "ui/main/ContentView.h"
#include "ui/main/UsageView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <ctime>
#include <sys/resource.h>
#ifdef LUMARO_HAS_XCB
#include "app/XcbAtom.h"
#endif

using namespace lumaro;

namespace {

// One clock for the frames and the traced events.
qint64 benchNowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

// The GUI thread's own CPU time, and how often it was made to give its core away.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
struct Switches {
    long preempted = 0; // involuntary
    long waited = 0; // voluntary: blocked on something
    long pageFaults = 0; // minor ones: memory touched for the first time
    Switches operator-(const Switches& o) const
    {
        return { preempted - o.preempted, waited - o.waited, pageFaults - o.pageFaults };
    }
};
Switches threadSwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return { usage.ru_nivcsw, usage.ru_nvcsw, usage.ru_minflt };
}

// With LUMARO_BENCH_TRACE set, every event the GUI thread spends over half a millisecond on is
// kept (nested: the paints inside a frame; LUMARO_BENCH_TRACE_EVENT_US sets another least time), so a long frame can be told apart from work between
// frames.
struct TracedEvent {
    qint64 startNs;
    qint64 costNs;
    qint64 cpuNs;
    int depth;
    QByteArray what;
};

class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool tracing = qEnvironmentVariableIsSet("LUMARO_BENCH_TRACE");
    QList<TracedEvent> events;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!tracing || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const int depth = m_depth++;
        const QEvent::Type type = event->type();
        // The receiver may be gone after its event (a deferred delete, a page closed).
        const char* className = receiver->metaObject()->className();
        const QString objectName = receiver->objectName();
        const qint64 start = benchNowNs();
        const qint64 cpu = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 cost = benchNowNs() - start;
        --m_depth;
        if (cost > m_shortestNs) {
            QByteArray what = className;
            if (!objectName.isEmpty())
                what += '(' + objectName.toUtf8() + ')';
            const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            what += ' ';
            what += name ? QByteArray(name) : QByteArray::number(int(type));
            events.append({ start, cost, threadCpuNs() - cpu, depth, what });
        }
        return result;
    }

private:
    int m_depth = 0;
    const qint64 m_shortestNs = qEnvironmentVariableIntValue("LUMARO_BENCH_TRACE_EVENT_US") > 0
        ? qEnvironmentVariableIntValue("LUMARO_BENCH_TRACE_EVENT_US") * 1000LL
        : 500000;
};

TracingApplication* tracer()
{
    return static_cast<TracingApplication*>(qApp);
}

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString dataHome(bool large)
{
    return home().path() + (large ? QStringLiteral("/large") : QStringLiteral("/empty"));
}
QString hugeDataHome()
{
    return home().path() + QStringLiteral("/huge");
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
    QList<double> store, window, paint;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The shell's constructor is the store's load (and the language); start() builds the window.
        auto app = std::make_unique<LumaroApplication>(LumaroApplication::Options { &defaults, &players(), false, {} });
        const qint64 constructed = timer.nsecsElapsed();
        PaintWatch watch;
        app->start();
        const qint64 started = timer.nsecsElapsed();
        app->contentView()->installEventFilter(&watch);
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 painted = timer.nsecsElapsed();
        state.SetIterationTime(painted / 1e9);
        store << constructed / 1e6;
        window << (started - constructed) / 1e6;
        paint << (painted - started) / 1e6;
        rss = residentMegabytes();
        if (large && app->store().projects().size() != bench::kProjects)
            state.SkipWithError("the library did not load");
        app->contentView()->removeEventFilter(&watch);
        app.reset();
        QApplication::processEvents();
    }
    auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["storeAndLanguageMs"] = median(store);
    state.counters["windowBuildMs"] = median(window);
    state.counters["toFirstPaintMs"] = median(paint);
    state.counters["rssMB"] = rss;
    state.counters["projectsJsonMB"] = QFileInfo(rootPath(large) + QStringLiteral("/projects.json")).size() / 1048576.0;
}

// After the first paint of a library of 500 projects of 400 clips (200,000), how long input waits:
// the longest the GUI thread is busy between two turns of its event loop over the next 3 s, and
// the slowest answer to a key pressed into the window every 50 ms in that time.
void BM_InputAfterFirstPaint_200kClips(benchmark::State& state)
{
    const QString root = hugeDataHome() + QStringLiteral("/Lumaro");
    if (!QFileInfo::exists(root + QStringLiteral("/projects.json"))) {
        QDir().mkpath(root);
        const ProjectStorage storage(root);
        storage.saveProjects(bench::makeSampleLibrary([](ClipProject&, int) {}, 500));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(hugeDataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().path() + QStringLiteral("/config")));
    MemoryKeyValueStore defaults;
    QList<double> stalls, answers;
    for (auto _ : state) {
        auto app = std::make_unique<LumaroApplication>(LumaroApplication::Options { &defaults, &players(), false, {} });
        PaintWatch watch;
        app->start();
        app->contentView()->installEventFilter(&watch);
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        app->contentView()->removeEventFilter(&watch);
        if (app->store().projects().size() != 500)
            state.SkipWithError("the library did not load");
        tracer()->events.clear();
        const qint64 painted = benchNowNs();
        QElapsedTimer clock;
        clock.start();
        double longest = 0, slowestKey = 0;
        qint64 last = clock.nsecsElapsed();
        QTimer turn;
        turn.setTimerType(Qt::PreciseTimer);
        turn.setInterval(1);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, (now - last) / 1e6);
            last = now;
        });
        turn.start();
        // A key press posted from another thread is answered when the GUI thread gets to it.
        QObject receiver;
        std::atomic_bool done { false };
        QThread* presser = QThread::create([&] {
            while (!done) {
                QThread::msleep(50);
                const qint64 sent = clock.nsecsElapsed();
                QMetaObject::invokeMethod(&receiver, [&, sent] {
                    slowestKey = std::max(slowestKey, (clock.nsecsElapsed() - sent) / 1e6);
                });
            }
        });
        presser->start();
        while (clock.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        done = true;
        presser->wait();
        delete presser;
        QApplication::processEvents();
        turn.stop();
        stalls << longest;
        answers << slowestKey;
        // With LUMARO_BENCH_TRACE=<ms>: what held the GUI thread longer than that.
        if (qEnvironmentVariableIsSet("LUMARO_BENCH_TRACE")) {
            const double over = std::max(1.0, qEnvironmentVariable("LUMARO_BENCH_TRACE").toDouble());
            for (const TracedEvent& e : std::as_const(tracer()->events)) {
                if (e.depth <= 1 && e.costNs / 1e6 > over)
                    fprintf(stderr, "[input] at %.1f ms after the first paint: %.2f ms (CPU %.2f) %*s%s\n",
                        (e.startNs - painted) / 1e6, e.costNs / 1e6, e.cpuNs / 1e6, 2 * e.depth, "",
                        e.what.constData());
            }
        }
        state.SetIterationTime(longest / 1e3);
        app.reset();
        QApplication::processEvents();
    }
    state.counters["longestStallMs"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["slowestKeyAnswerMs"] = *std::max_element(answers.begin(), answers.end());
}
BENCHMARK(BM_InputAfterFirstPaint_200kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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

#ifdef LUMARO_HAS_XCB
// The real program, cold: from its start (exec, linking, QApplication, fonts, the store) until its
// main window is on the screen with the sidebar drawn, as the X server shows it. Needs X11.
namespace coldstart {

QByteArray textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 256), nullptr);
    QByteArray value;
    if (reply)
        value
            = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

using lumaro::xcb::atom;

// The mapped top-level window titled "Lumaro" whose sidebar shows something other than black.
bool mainWindowDrawn(xcb_connection_t* c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return false;
    static const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    bool drawn = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !drawn; ++i) {
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable || textProperty(c, children[i], netName) != "Lumaro")
            continue;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, children[i], 20, 200, 200, 1, ~0u), nullptr);
        if (image) {
            const uint8_t* data = xcb_get_image_data(image);
            for (int b = 0; b < xcb_get_image_data_length(image) && !drawn; ++b)
                drawn = data[b] != 0;
        }
        free(image);
    }
    free(tree);
    return drawn;
}

} // namespace coldstart

void coldStart(benchmark::State& state, bool large)
{
    prepareLibraries();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        state.SkipWithError("needs X11: run under xvfb-run");
        return;
    }
    xcb_connection_t* c = x11->connection();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome(large));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home().path() + QStringLiteral("/config-cold"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(LUMARO_BINARY), {});
        bool drawn = false;
        while (!drawn && timer.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
            drawn = coldstart::mainWindowDrawn(c);
            if (!drawn)
                QThread::usleep(500);
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!drawn)
            state.SkipWithError("the main window did not appear");
        // Quit as the desktop does at logout; its pending write finishes before the next run.
        program.terminate();
        if (!program.waitForFinished(60000))
            program.kill();
    }
}

void BM_ColdStartProgram_Empty(benchmark::State& state)
{
    coldStart(state, false);
}
void BM_ColdStartProgram_40kClips(benchmark::State& state)
{
    coldStart(state, true);
}
BENCHMARK(BM_ColdStartProgram_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColdStartProgram_40kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// Times every frame of a window: when its update request came (the frame's start) and how long
// building, laying out and painting the frame took. Each request is handled here, inside the
// measurement, and then not handled again.
class FrameClock : public QObject {
public:
    explicit FrameClock(QObject* window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    struct Frame {
        qint64 startNs;
        qint64 costNs;
        qint64 cpuNs;
        Switches switches;
    };
    QList<Frame> frames;
    qint64 now() const { return benchNowNs(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_inside)
            return false;
        m_inside = true;
        const qint64 start = benchNowNs();
        const qint64 cpu = threadCpuNs();
        const Switches switches = threadSwitches();
        QCoreApplication::sendEvent(m_window, event);
        frames.append({ start, benchNowNs() - start, threadCpuNs() - cpu, threadSwitches() - switches });
        m_inside = false;
        return true;
    }

private:
    QObject* m_window;
    bool m_inside = false;
};

// The main window's pages over the 40,000-clip library, shown and settled.
struct ShownPages {
    MemoryKeyValueStore defaults;
    ProjectStore store { ProjectStorage(rootPath(true)) };
    ContentView view { { &store, &defaults, &players(), nullptr, nullptr, {} }, std::nullopt };

    explicit ShownPages(bool reduceMotion)
    {
        view.setReduceMotion(reduceMotion);
        view.resize(1128, 752);
        view.show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Library → study screen → search → usage → library, each change built, laid out and painted: the
// time runs from the call until the event loop has drawn the new page and has nothing more to draw
// (as the application's own loop would, layouts before painting). Time is the mean over all
// changes; the counters give, per kind of change (median, wall), the time to the end of the first
// frame that shows the new page ("…First") and until the loop has settled ("…Settled"), and the
// frames a change took.
void BM_PageChange_40kClips(benchmark::State& state)
{
    prepareLibraries();
    useHome(true);
    ShownPages pages(true);
    ContentView& view = pages.view;
    const QUuid project = pages.store.projects().at(42).id;
    FrameClock clock(&view);
    QList<double> perKind[4];
    QList<double> firstPerKind[4];
    double frames = 0;
    int step = 0;
    for (auto _ : state) {
        const qint64 called = clock.now();
        const int kind = step++ % 4;
        switch (kind) {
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
        clock.frames.clear();
        for (int pass = 0; pass < 100; ++pass) {
            const qsizetype before = clock.frames.size();
            QApplication::processEvents();
            if (!clock.frames.isEmpty() && clock.frames.size() == before)
                break;
        }
        if (clock.frames.isEmpty()) {
            state.SkipWithError("the page was not drawn");
            break;
        }
        const auto& last = clock.frames.last();
        perKind[kind] << (last.startNs + last.costNs - called) / 1e6;
        const auto& first = clock.frames.first();
        firstPerKind[kind] << (first.startNs + first.costNs - called) / 1e6;
        frames += clock.frames.size();
        state.SetIterationTime(perKind[kind].last() / 1000.0);
    }
    state.counters["framesPerChange"] = frames / state.iterations();
    const char* names[] = { "study", "search", "usage", "library" };
    auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : values[values.size() / 2];
    };
    for (int kind = 0; kind < 4; ++kind) {
        state.counters[std::string(names[kind]) + "First"] = median(firstPerKind[kind]);
        state.counters[std::string(names[kind]) + "Settled"] = median(perKind[kind]);
    }
}
BENCHMARK(BM_PageChange_40kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The slide and the fade between pages, frame by frame, at the display's rate (60 Hz, 16.7 ms).
// Each round is one page change with its animation; the first frame also holds the new page's
// build (measured on its own above) and is reported apart. With LUMARO_BENCH_TRACE=<ms> every
// animation frame longer than that (or farther than 20 ms from the one before) is printed with
// what the GUI thread did from the end of the frame before.
void BM_PageSlideFrames_40kClips(benchmark::State& state)
{
    prepareLibraries();
    useHome(true);
    ShownPages pages(false);
    ContentView& view = pages.view;
    const QUuid project = pages.store.projects().at(42).id;
    // Widgets ask their top-level widget for each frame.
    FrameClock clock(&view);
    QList<double> intervals;
    QList<double> costs;
    QList<double> firstFrames;
    QList<double> worstPerKind[4];
    const char* kinds[] = { "slideIn", "slideOut", "fadeToUsage", "fadeToLibrary" };
    const double traceOverMs = qEnvironmentVariableIsSet("LUMARO_BENCH_TRACE")
        ? std::max(1.0, qEnvironmentVariable("LUMARO_BENCH_TRACE").toDouble())
        : 0;
    int step = 0;
    const int settle = lumaroNavigationSlideDurationMs() + 120;
    for (auto _ : state) {
        clock.frames.clear();
        tracer()->events.clear();
        QElapsedTimer round;
        round.start();
        const int kind = step++ % 4;
        const qint64 called = benchNowNs();
        switch (kind) {
        case 0:
            view.open(project, std::nullopt, ReturnDestination::library); // slides in
            break;
        case 1:
            view.showLibrary(); // slides out
            break;
        case 2:
            view.presentUsage(); // fades
            break;
        case 3:
            view.showLibrary(); // fades
            break;
        }
        while (round.elapsed() < settle)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        const auto& frames = clock.frames;
        if (frames.isEmpty())
            continue;
        firstFrames << frames.first().costNs / 1e6;
        // The animation's frames: from the second frame on, while the animation runs.
        double worst = 0;
        for (int i = 1; i < frames.size(); ++i) {
            // Until the page is live: the ghost goes up to two frames after the motion.
            if ((frames[i].startNs - frames.first().startNs) / 1e6 > lumaroNavigationSlideDurationMs() + 60)
                break;
            const double interval = (frames[i].startNs - frames[i - 1].startNs) / 1e6;
            const double cost = frames[i].costNs / 1e6;
            intervals << interval;
            costs << cost;
            worst = std::max(worst, cost);
            if (traceOverMs > 0 && (cost > traceOverMs || interval > 20)) {
                const qint64 from = frames[i - 1].startNs + frames[i - 1].costNs;
                const qint64 to = frames[i].startNs + frames[i].costNs;
                const Switches& sw = frames[i].switches;
                fprintf(stderr,
                    "[%s] frame %d at %.1f ms: cost %.2f ms (CPU %.2f ms; preempted %ld, waited %ld, page faults %ld), "
                    "interval %.2f ms\n",
                    kinds[kind], i, (frames[i].startNs - called) / 1e6, cost, frames[i].cpuNs / 1e6, sw.preempted,
                    sw.waited, sw.pageFaults, interval);
                for (const TracedEvent& e : std::as_const(tracer()->events)) {
                    if (e.startNs >= from && e.startNs < to && e.depth <= 12)
                        fprintf(stderr, "  %+8.2f %7.2f ms (CPU %6.2f) %*s%s\n", (e.startNs - frames[i].startNs) / 1e6,
                            e.costNs / 1e6, e.cpuNs / 1e6, 2 * e.depth, "", e.what.constData());
                }
            }
        }
        worstPerKind[kind] << worst;
        // Work outside the frames that keeps the GUI thread from the next frame or from input.
        if (traceOverMs > 0) {
            for (const TracedEvent& e : std::as_const(tracer()->events)) {
                if (e.depth == 0 && e.costNs / 1e6 > traceOverMs)
                    fprintf(stderr, "[%s] busy at %.1f ms: %.2f ms (CPU %.2f) %s\n", kinds[kind],
                        (e.startNs - called) / 1e6, e.costNs / 1e6, e.cpuNs / 1e6, e.what.constData());
            }
        }
        state.SetIterationTime(round.elapsed() / 1000.0);
    }
    auto percentile = [](QList<double> values, double p) {
        if (values.isEmpty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5))];
    };
    state.counters["frames"] = double(costs.size());
    state.counters["intervalMedianMs"] = percentile(intervals, 0.5);
    state.counters["intervalP95Ms"] = percentile(intervals, 0.95);
    state.counters["intervalMaxMs"] = percentile(intervals, 1.0);
    state.counters["frameCostMedianMs"] = percentile(costs, 0.5);
    state.counters["frameCostP95Ms"] = percentile(costs, 0.95);
    state.counters["frameCostMaxMs"] = percentile(costs, 1.0);
    state.counters["firstFrameMedianMs"] = percentile(firstFrames, 0.5);
    for (int kind = 0; kind < 4; ++kind)
        state.counters[std::string(kinds[kind]) + "MaxMs"] = percentile(worstPerKind[kind], 1.0);
    state.counters["longFrames"]
        = double(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 25.0; }));
}
BENCHMARK(BM_PageSlideFrames_40kClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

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
    TracingApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
