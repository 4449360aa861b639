// Lumaro side by side with the mpv program and the subtitle editors a learner might use instead,
// on a machine without a GPU (Mesa's software rasteriser is all there is):
//
//   LIBGL_ALWAYS_SOFTWARE=1 ../shared/tools/heard -- xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench_sideBySide
//
// (under the heard tool both programs play to a paced PulseAudio output; without it, both fall back
// to mpv's null output, which is paced too).
//
// - Loop*_LumaroVsMpv: the CPU the whole process takes (every thread, as the kernel counts it) while
//   it loops, for LUMARO_BENCH_SECONDS (default 20), in LUMARO_BENCH_ROUNDS rounds (default 3), so that
//   both programs meet the same load. Lumaro is the shipped program (LUMARO_BINARY, or
//   LUMARO_BENCH_BINARY), on the 41,500-clip library, started on the clip as its saved selection; the
//   bench clicks as a learner would, at the places the same window made in this process has them,
//   and measures from 3 s after its first pass (passes are counted from its journal). The audio row
//   loops behind each page in turn (the study screen: the return card, then Play; the library: Play;
//   the results of a search: the sidebar's Search, the query typed, then Play), in another order each
//   round, each turn followed by one of mpv; the video row on the study screen only;
//   LoopAudioBehindManyResults behind the 40,100 results of a query every project and clip matches. mpv loops the
//   same clip (`--ab-loop-a/--ab-loop-b`), its video in its own window (its default output) at the
//   size of Lumaro's picture (pictureWidth x pictureHeight, device pixels). Media: an audio clip of a
//   WAV, and a clip of a 1280x720 H.264 video shown on the study screen. <page>PerMpv is the ratio
//   of the page's mean to the mean of the mpv turns that followed it, <page>PerAllMpv to the mean of
//   all mpv turns (mpvCpuPercent), steadier on a busy machine; both are printed after the row, and
//   every turn's figures on standard error.
// - Loop*_LumaroInProcess: the same loop made in this process (the bench's thread sleeps in an event
//   loop meanwhile, as the application's does), with mpv's null output, to see where the time goes;
//   the audio rows behind the study screen, the library and the search page (showing the results of
//   the same query, which matches every clip of the two projects with media, or manyResults: those of
//   "evening", every project and clip of the library, 40,100 rows):
//   paintsPerSecond and paintedKPixelsPerSecond (widget paint events, and the pixels they covered;
//   LUMARO_BENCH_PAINTS=1 lists them by widget on standard error), guiCpuPercent and
//   guiWakeupsPerSecond (the GUI thread's own CPU, and how often it went to sleep to be woken again),
//   framesPerSecond. Its cpuPercent counts the bench's own process too: compare with mpv through
//   the rows above. "LumaroGLComposed" is the same window made, before it first shows, with a hidden
//   QOpenGLWidget in it, so that Qt composes it through OpenGL (as it did when the video was an
//   OpenGL widget). Run the GL-composed rows last, or alone (--benchmark_filter): a GL driver once
//   loaded stays. glDriver is 1 when a GL driver was loaded in the process by the end; load1 the
//   machine's one-minute load average when the run ended.
// - ColdStart_InTurn: five rounds, each starting every program once in turn (from a different first
//   one each round), each from its start until its first window is on the X server and painted (the
//   empty library for Lumaro; no file for the others), with a home of its own. Per program: <name>Ms
//   the wall time to the paint, <name>CpuMs the CPU it spent until the paint was seen (every thread's,
//   the kernel's clock of the process, in ns: /proc/PID/stat counts 10 ms ticks), and
//   <name>PeakRssMiB (the kernel's high-water mark read 3 s after the paint, just before it is told
//   to quit). The editors are Debian packages (scripts/setup.sh --peers); one missing is left out.
//   After the rows, a line gives Lumaro's figures as fractions of the fastest other program's.
//   LUMARO_BENCH_COMPARE_BINARY adds another build of Lumaro to the rounds ("Lumarocompared").
//
// The media are made at run time with libmpv's encoder.
#include "../tests/media/VideoEncoding.h"
#include "../tests/support/WavGenerator.h"
#include "SampleLibrary.h"
#include "app/LumaroApplication.h"
#include "app/XcbAtom.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/SidebarRow.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainNavigation.h"
#include "ui/main/PlaybackReturnCard.h"
#include "ui/study/CompactPlaybackControls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMainWindow>
#include <QMap>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace lumaro;

namespace {

double seconds()
{
    const int s = qEnvironmentVariableIntValue("LUMARO_BENCH_SECONDS");
    return s > 0 ? s : 20;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

bool glDriverLoaded(const QString& pid = QStringLiteral("self"))
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libLLVM") || text.contains("_dri.so");
}

// Runs the event loop for `ms` as the application's own loop runs it: asleep until something is due.
// (QTest::qWait polls, waking the thread every 10 ms, which costs more than the playing does.)
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the calling thread went to sleep waiting for something (each a wake-up later).
long threadSleeps()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double threadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, all its threads.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the line; the split starts at field 3.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The CPU another process has used until now, in all its threads (those that ended too), to the
// nanosecond; the ticks of /proc/PID/stat if the kernel won't give its clock.
double processCpuClockSeconds(qint64 pid)
{
    clockid_t clock {};
    timespec now {};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &now) != 0)
        return processCpuSeconds(pid);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

double peakRssMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The benchmark's library (100 projects of 400 clips, and one of 1,500 with real media) and media.
struct Fixture {
    QTemporaryDir dir;
    QString wav;
    QString video;
    QUuid audioProject;
    QUuid videoProject;

    Fixture()
    {
        bench::writeSampleLibrary();
        wav = test::writeToneWav(dir.path(), QStringLiteral("tone.wav"), 120.0);
        video = dir.path() + QStringLiteral("/clip.mp4");
        test::writeTestVideo(video, 20.0, 50, test::writeToneWav(dir.path(), QStringLiteral("v.wav"), 20.0),
            QStringLiteral("1280x720"));
        QByteArray srt;
        for (int i = 0; i < 1500; ++i) {
            const int start = i * 4800 % 110000;
            const auto stamp = [](int ms) {
                return QStringLiteral("00:%1:%2,%3")
                    .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                    .toLatin1();
            };
            srt += QByteArray::number(i + 1) + "\n" + stamp(start) + " --> " + stamp(start + 3000) + "\nLine "
                + QByteArray::number(i + 1) + " of the recording.\n\n";
        }
        const QString captions = dir.path() + QStringLiteral("/lines.srt");
        QFile file(captions);
        file.open(QIODevice::WriteOnly);
        file.write(srt);
        file.close();
        ProjectStore store { ProjectStorage(bench::sampleRoot()) };
        const auto make = [&](const QString& name, const QString& media) {
            const QUuid id = store.createProject(name);
            store.importMedia(media, id);
            store.waitForImports();
            store.importCaption(captions, id);
            if (!QTest::qWaitFor([&] { return store.project(id)->processStatus == ProcessStatus::completed; }, 60000))
                qFatal("the project %s was not processed", qPrintable(name));
            return id;
        };
        audioProject = make(QStringLiteral("Audio practice"), wav);
        videoProject = make(QStringLiteral("Video practice"), video);
        store.waitForPendingSaves();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Makes the main window, before it first shows, one that Qt composes through OpenGL.
class ComposeThroughOpenGL : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // As the window is built (its first children come), long before its native window is made.
        auto* window = qobject_cast<QMainWindow*>(watched);
        if (window && event->type() == QEvent::ChildAdded && !m_adding && !window->testAttribute(Qt::WA_WState_Created)
            && !window->property("composedThroughOpenGL").toBool()) {
            m_adding = true;
            window->setProperty("composedThroughOpenGL", true);
            auto* hidden = new QOpenGLWidget(window);
            hidden->setAttribute(Qt::WA_DontShowOnScreen);
            hidden->resize(0, 0);
            hidden->hide();
            m_adding = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_adding = false;
};

// Counts the paint events of every widget class, and the pixels they cover, while it is installed.
class PaintCounter : public QObject {
public:
    struct Count {
        qint64 events = 0;
        qint64 pixels = 0;
    };
    QMap<QByteArray, Count> counts;
    // Keyed by widget only when asked: building the key costs more than the paint it counts.
    const bool byWidget = qEnvironmentVariableIntValue("LUMARO_BENCH_PAINTS") != 0;
    qint64 events = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qint64 area = 0;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += qint64(r.width()) * r.height();
            if (byWidget) {
                Count& c = counts[QByteArray(watched->metaObject()->className()) + ' ' + watched->objectName().toUtf8()];
                ++c.events;
                c.pixels += area;
            }
            ++events;
            pixels += area;
        }
        return QObject::eventFilter(watched, event);
    }
};

// --- The X server: windows of another program, and input sent to them ----------------------------

using lumaro::xcb::atom;

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The mapped top-level windows of process `pid` (by _NET_WM_PID, which Qt, GTK and mpv all set)
// that are large enough to be a main window.
QList<xcb_window_t> windowsOf(xcb_connection_t* c, qint64 pid)
{
    static const xcb_atom_t netPid = atom(c, "_NET_WM_PID");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow(c)), nullptr);
    if (!tree)
        return {};
    QList<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* owner = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], netPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = owner && xcb_get_property_value_length(owner) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == uint32_t(pid);
        free(owner);
        if (!ours)
            continue;
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (viewable && geometry && geometry->width >= 50 && geometry->height >= 50)
            found << children[i];
        free(geometry);
    }
    free(tree);
    return found;
}

// A window of process `pid` that shows more than one colour along a few rows: something has been
// painted in it. The rows are close enough for a menu bar or a tool bar to cross one: an empty
// editor's body is one colour (Gaupol's is, below its tool bar).
bool windowPainted(xcb_connection_t* c, qint64 pid)
{
    for (const xcb_window_t window : windowsOf(c, pid)) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (!geometry)
            continue;
        bool painted = false;
        for (int k = 1; k <= 15 && !painted; ++k) {
            xcb_get_image_reply_t* image = xcb_get_image_reply(c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(geometry->height * k / 16),
                    geometry->width, 1, ~0u),
                nullptr);
            if (image) {
                const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
                const int n = xcb_get_image_data_length(image) / 4;
                for (int p = 1; p < n && !painted; ++p)
                    painted = (data[p] & 0xffffff) != (data[0] & 0xffffff);
            }
            free(image);
        }
        free(geometry);
        if (painted)
            return true;
    }
    return false;
}

// A left click at `at` (window coordinates), sent to the program that made the window.
void sendClick(xcb_connection_t* c, xcb_window_t window, QPoint at)
{
    for (const uint8_t type : { uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE) }) {
        xcb_button_press_event_t event {};
        event.response_type = type;
        event.detail = 1;
        event.time = XCB_CURRENT_TIME;
        event.root = rootWindow(c);
        event.event = window;
        event.child = XCB_NONE;
        event.event_x = int16_t(at.x());
        event.event_y = int16_t(at.y());
        event.root_x = int16_t(at.x());
        event.root_y = int16_t(at.y());
        event.state = type == XCB_BUTTON_RELEASE ? uint16_t(XCB_BUTTON_MASK_1) : 0;
        event.same_screen = 1;
        xcb_send_event(c, 0, window, 0, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

// Types `text` (characters that have a key of their own, such as lower-case letters) into the
// window's focused field, each key pressed and released.
void sendText(xcb_connection_t* c, xcb_window_t window, const QString& text)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    for (const QChar ch : text) {
        // Latin-1 characters are their own keysyms; the first of a key's is its unshifted one.
        xcb_keycode_t code = 0;
        for (int k = 0; k < count && code == 0; ++k)
            if (keysyms[k * mapping->keysyms_per_keycode] == ch.unicode())
                code = xcb_keycode_t(setup->min_keycode + k);
        if (code == 0)
            continue;
        for (const uint8_t type : { uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE) }) {
            xcb_key_press_event_t event {};
            event.response_type = type;
            event.detail = code;
            event.time = XCB_CURRENT_TIME;
            event.root = rootWindow(c);
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            xcb_send_event(c, 0, window, 0, reinterpret_cast<const char*>(&event));
        }
    }
    free(mapping);
    xcb_flush(c);
}

// The pages behind which a learner loops a clip: the clip's own study screen, the library, the
// results of a search for `searchQuery`, and those of `manyResultsQuery`.
enum class Page { study, library, search, manyResults };

// Every clip of the two projects with media has it ("Line 12 of the recording.").
const QString searchQuery = QStringLiteral("recording");
// Every project and clip of the sample library has it: 40,100 results.
const QString manyResultsQuery = QStringLiteral("evening");

QString queryOf(Page page)
{
    return page == Page::manyResults ? manyResultsQuery : searchQuery;
}

const char* pageName(Page page)
{
    switch (page) {
    case Page::study:
        return "study";
    case Page::library:
        return "library";
    case Page::search:
        return "search";
    case Page::manyResults:
        return "manyResults";
    }
    return "";
}

void loopInLumaro(benchmark::State& state, bool video, bool glComposed, Page page = Page::study)
{
    Fixture& f = fixture();
    ComposeThroughOpenGL composer;
    if (glComposed)
        qApp->installEventFilter(&composer);
    MpvMediaPlayerFactory players(MpvMediaPlayer::Options { QStringLiteral("null") });
    for (auto _ : state) {
        LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
        app.start();
        if (!QTest::qWaitForWindowExposed(app.mainWindow())) {
            state.SkipWithError("the window did not show");
            return;
        }
        ContentView* content = app.contentView();
        const QUuid id = video ? f.videoProject : f.audioProject;
        const auto project = app.store().project(id);
        if (!project || project->clips.size() < 10) {
            state.SkipWithError("the project did not load");
            return;
        }
        content->open(id, ProjectClipSelectionRequest(id, project->clips[1].id), ReturnDestination::library);
        auto& session = content->playbackSession();
        auto& playback = session.playback();
        (void)QTest::qWaitFor([&] { return session.activeProjectID() == std::optional(id); }, 10000);
        if (!playback.isPlaying())
            content->handlePlaybackAction(LumaroPlaybackAction::playPause);
        if (!QTest::qWaitFor([&] { return playback.isPlaying(); }, 10000)) {
            state.SkipWithError("nothing plays");
            return;
        }
        qint64 passes = 0;
        QObject::connect(&playback, &PlaybackLoopController::completedLoopsForSelectionChanged,
            [&passes](qint64) { ++passes; });
        // Looping, not starting: past the first pass, whose record makes the store hash its file
        // once a run (on its writer thread), and 3 s more.
        (void)QTest::qWaitFor([&] { return passes > 0; }, 30000);
        if (page == Page::library)
            content->showLibrary();
        else if (page == Page::search || page == Page::manyResults) {
            content->presentSearch();
            content->setSearchText(queryOf(page));
        }
        runEventLoop(3000);
        passes = 0;
        // LUMARO_BENCH_SHOT=folder: what the display shows of the window, to look at.
        if (const QString shots = qEnvironmentVariable("LUMARO_BENCH_SHOT"); !shots.isEmpty())
            app.mainWindow()->screen()->grabWindow(app.mainWindow()->winId()).save(shots + QStringLiteral("/%1%2.png")
                    .arg(video ? QStringLiteral("video") : QStringLiteral("audio"),
                        (glComposed ? QStringLiteral("-gl-") : QStringLiteral("-")) + QLatin1String(pageName(page))));
        const auto frames = [&] {
            int n = 0;
            for (auto* widget : app.mainWindow()->findChildren<MpvVideoWidget*>())
                n += widget->framesRendered();
            return n;
        };
        const int framesBefore = frames();
        PaintCounter paints;
        qApp->installEventFilter(&paints);
        const double cpu = processCpuSeconds();
        const double guiCpu = threadCpuSeconds();
        const long guiSleeps = threadSleeps();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(int(seconds() * 1000));
        const double used = processCpuSeconds() - cpu;
        const double wallSeconds = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(wallSeconds);
        state.counters["cpuPercent"] = 100.0 * used / wallSeconds;
        // The GUI thread alone: Qt's painting, and with the video mpv's scaling into the picture.
        state.counters["guiCpuPercent"] = 100.0 * (threadCpuSeconds() - guiCpu) / wallSeconds;
        state.counters["guiWakeupsPerSecond"] = (threadSleeps() - guiSleeps) / wallSeconds;
        state.counters["framesPerSecond"] = (frames() - framesBefore) / wallSeconds;
        state.counters["passes"] = double(passes);
        qApp->removeEventFilter(&paints);
        // What Qt painted: widget paint events, and the pixels they covered, each second.
        state.counters["paintsPerSecond"] = paints.events / wallSeconds;
        state.counters["paintedKPixelsPerSecond"] = paints.pixels / 1000.0 / wallSeconds;
        // LUMARO_BENCH_PAINTS=1: which widgets painted, to find what repaints while nothing changes.
        if (qEnvironmentVariableIntValue("LUMARO_BENCH_PAINTS"))
            for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
                std::fprintf(stderr, "%8.1f paints/s %10.1f kpx/s  %s\n", it->events / wallSeconds,
                    it->pixels / 1000.0 / wallSeconds, it.key().constData());
        state.counters["glDriver"] = glDriverLoaded();
        state.counters["load1"] = loadAverage();
        content->handlePlaybackAction(LumaroPlaybackAction::playPause);
    }
    qApp->removeEventFilter(&composer);
}


// --- Looping: the shipped program and mpv, in turn ------------------------------------------------

int rounds()
{
    const int n = qEnvironmentVariableIntValue("LUMARO_BENCH_ROUNDS");
    return n > 0 ? n : 3;
}

// The selection the shipped program opens with: the project's second clip.
void saveSelection(const QUuid& project, const QUuid& clip)
{
    SettingsKeyValueStore defaults;
    defaults.setValue(DefaultsKey::lastPlaybackSession,
        SavedPlaybackSession { project, { SavedPlaybackSelection::Kind::clip, clip } }.encode());
}

// Where the shipped program's controls and picture are: the same window made in this process, on
// the same library, selection and screen.
struct LumaroLayout {
    QPoint returnCard; // opens the selected project from the library
    QPoint searchRow; // the sidebar's Search
    QPoint playOnLibrary;
    QPoint playOnSearch;
    QPoint playOnStudy;
    QSize picture; // the study screen's video, in device pixels
};

CompactPlaybackControls* shownPlayerBar(QWidget* window)
{
    for (auto* bar : window->findChildren<CompactPlaybackControls*>())
        if (bar->isVisible())
            return bar;
    return nullptr;
}

std::optional<LumaroLayout> lumaroLayout(bool video, const QUuid& id, const QUuid& clip)
{
    saveSelection(id, clip);
    MpvMediaPlayerFactory players(MpvMediaPlayer::Options { QStringLiteral("null") });
    LumaroApplication app(LumaroApplication::Options { nullptr, &players, false, {} });
    app.start();
    QMainWindow* window = app.mainWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return std::nullopt;
    ContentView* content = app.contentView();
    const auto centre = [window](QWidget* widget) { return widget->mapTo(window, widget->rect().center()); };
    if (!QTest::qWaitFor([&] { return content->returnCard()->isVisible() && shownPlayerBar(window); }, 10000))
        return std::nullopt;
    runEventLoop(500); // the overlay's layout settles
    LumaroLayout layout;
    layout.returnCard = centre(content->returnCard());
    layout.playOnLibrary = centre(shownPlayerBar(window)->playPauseButton());
    LumaroSidebarRow* search = nullptr;
    for (auto* row : window->findChildren<LumaroSidebarRow*>())
        if (row->isVisible() && row->systemImage() == QLatin1String("magnifyingglass"))
            search = row;
    if (!search)
        return std::nullopt;
    layout.searchRow = centre(search);
    QTest::mouseClick(search, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return content->shownPage() == DetailPage::search && shownPlayerBar(window); }, 10000))
        return std::nullopt;
    runEventLoop(1000); // the page's slide and layout end
    layout.playOnSearch = centre(shownPlayerBar(window)->playPauseButton());
    QTest::mouseClick(content->returnCard(), Qt::LeftButton);
    MpvVideoWidget* surface = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                for (auto* widget : window->findChildren<MpvVideoWidget*>())
                    if (widget->isVisible() && !widget->size().isEmpty())
                        surface = widget;
                return content->shownPage() == DetailPage::project && (surface || !video) && shownPlayerBar(window);
            },
            10000))
        return std::nullopt;
    runEventLoop(1000); // the page's slide and layout end
    layout.playOnStudy = centre(shownPlayerBar(window)->playPauseButton());
    if (video)
        layout.picture = surface->size() * surface->devicePixelRatio();
    return layout;
}

qint64 journalLines()
{
    QFile journal(ProjectStorage(bench::sampleRoot()).journalFileURL());
    return journal.open(QIODevice::ReadOnly) ? journal.readAll().count('\n') : 0;
}

struct LoopFigures {
    double cpuPercent = 0;
    qint64 passes = 0; // the shipped program's, from its journal
    bool glDriver = false;
};

// Waits for `condition` with the event loop asleep between looks.
bool sleepUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        runEventLoop(100);
    }
    return true;
}

// The CPU of process `pid` over the measured seconds.
double measureCpuPercent(qint64 pid)
{
    const double cpu = processCpuClockSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    runEventLoop(int(seconds() * 1000));
    return 100.0 * (processCpuClockSeconds(pid) - cpu) / (wall.nsecsElapsed() / 1e9);
}

// The shipped program looping the clip behind `page`: started on its saved selection (the library),
// Play clicked on the page as a learner would reach it (the study screen through the return card,
// the results of a search through the sidebar's Search and the query typed), measured from 3 s
// after its first pass.
std::optional<LoopFigures> loopShippedLumaro(
    Page page, const LumaroLayout& layout, const QUuid& id, const QUuid& clip, QString& error)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    saveSelection(id, clip);
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("LUMARO_BENCH_BINARY", QStringLiteral(LUMARO_BINARY)), {});
    const auto stop = qScopeGuard([&] {
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill(), process.waitForFinished();
    });
    if (!process.waitForStarted()
        || !sleepUntil([&] { return windowPainted(x11->connection(), process.processId()); }, 30000)) {
        error = QStringLiteral("the shipped program showed no window");
        return std::nullopt;
    }
    runEventLoop(1000); // the library's first idle work
    const xcb_window_t window = windowsOf(x11->connection(), process.processId()).value(0);
    switch (page) {
    case Page::study:
        sendClick(x11->connection(), window, layout.returnCard);
        runEventLoop(1500); // the study screen slides in
        sendClick(x11->connection(), window, layout.playOnStudy);
        break;
    case Page::library:
        sendClick(x11->connection(), window, layout.playOnLibrary);
        break;
    case Page::search:
    case Page::manyResults:
        sendClick(x11->connection(), window, layout.searchRow);
        runEventLoop(1500); // the search page slides in, its field taking the keyboard
        sendText(x11->connection(), window, queryOf(page));
        runEventLoop(1000); // the results come
        sendClick(x11->connection(), window, layout.playOnSearch);
        break;
    }
    const qint64 linesBefore = journalLines();
    if (!sleepUntil([&] { return journalLines() > linesBefore; }, 30000)) {
        error = QStringLiteral("the shipped program completed no pass behind the %1 page").arg(pageName(page));
        return std::nullopt;
    }
    runEventLoop(3000);
    const qint64 lines = journalLines();
    LoopFigures figures;
    figures.cpuPercent = measureCpuPercent(process.processId());
    figures.passes = journalLines() - lines;
    figures.glDriver = glDriverLoaded(QString::number(process.processId()));
    return figures;
}

// The mpv program looping the same clip (A-B loop), its video in a window of Lumaro's picture size.
std::optional<LoopFigures> loopMpv(bool video, const ClipEntry& clip, const QSize& picture, QString& error)
{
    Fixture& f = fixture();
    const QString a = QString::number(clip.startTime, 'f', 3);
    QStringList arguments { QStringLiteral("--no-config"), QStringLiteral("--no-terminal"),
        QStringLiteral("--start=") + a, QStringLiteral("--ab-loop-a=") + a,
        QStringLiteral("--ab-loop-b=") + QString::number(clip.endTime, 'f', 3),
        QStringLiteral("--audio-fallback-to-null=yes") };
    if (video)
        arguments << QStringLiteral("--geometry=%1x%2").arg(picture.width()).arg(picture.height());
    arguments << (video ? f.video : f.wav);
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("mpv")), arguments);
    const auto stop = qScopeGuard([&] {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill(), process.waitForFinished();
    });
    if (!process.waitForStarted()) {
        error = QStringLiteral("mpv did not start");
        return std::nullopt;
    }
    runEventLoop(3000);
    LoopFigures figures;
    figures.cpuPercent = measureCpuPercent(process.processId());
    figures.glDriver = glDriverLoaded(QString::number(process.processId()));
    if (process.state() != QProcess::Running) {
        error = QStringLiteral("mpv stopped looping");
        return std::nullopt;
    }
    return figures;
}

// Rounds of the shipped program behind each page, each followed by mpv, the pages in a different
// order each round, on the same output (PulseAudio when there is one, as under ../shared/tools/heard;
// otherwise both fall back to mpv's null output, which is paced too). Per page: <page>CpuPercent,
// <page>MpvCpuPercent (the mpv turns that followed it) and <page>PerMpv, the ratio of their means;
// <page>PerAllMpv, the ratio to the mean of every mpv turn (mpvCpuPercent).
void loopSideBySide(benchmark::State& state, bool video, bool manyResults = false)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        state.SkipWithError("the mpv program is missing (Debian package mpv)");
        return;
    }
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        state.SkipWithError("needs X11: run under xvfb-run");
        return;
    }
    Fixture& f = fixture();
    const QUuid id = video ? f.videoProject : f.audioProject;
    const ClipEntry clip = ProjectStore(ProjectStorage(bench::sampleRoot())).project(id)->clips.value(1);
    const auto layout = lumaroLayout(video, id, clip.id);
    if (!layout) {
        state.SkipWithError("the pages did not open in this process");
        return;
    }
    // The video is seen on its study screen only.
    const QList<Page> pages = manyResults ? QList<Page> { Page::manyResults }
        : video                           ? QList<Page> { Page::study }
                                          : QList<Page> { Page::study, Page::library, Page::search };
    for (auto _ : state) {
        QMap<Page, double> lumaro;
        QMap<Page, double> mpv;
        qint64 passes = 0;
        bool glDriver = false;
        QElapsedTimer wall;
        wall.start();
        for (int round = 0; round < rounds(); ++round) {
            for (int i = 0; i < pages.size(); ++i) {
                const Page page = pages[(round + i) % pages.size()];
                QString error;
                const auto a = loopShippedLumaro(page, *layout, id, clip.id, error);
                const auto b = a ? loopMpv(video, clip, layout->picture, error) : std::nullopt;
                if (!a || !b) {
                    state.SkipWithError(qPrintable(error));
                    return;
                }
                std::fprintf(stderr, "round %d, %s page: Lumaro %.2f %%, then mpv %.2f %%\n", round + 1,
                    pageName(page), a->cpuPercent, b->cpuPercent);
                lumaro[page] += a->cpuPercent;
                mpv[page] += b->cpuPercent;
                passes += a->passes;
                glDriver = glDriver || a->glDriver;
            }
        }
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        double mpvAll = 0;
        for (const Page page : pages)
            mpvAll += mpv[page] / rounds() / pages.size();
        state.counters["mpvCpuPercent"] = mpvAll;
        for (const Page page : pages) {
            const std::string name = pageName(page);
            state.counters[name + "CpuPercent"] = lumaro[page] / rounds();
            state.counters[name + "MpvCpuPercent"] = mpv[page] / rounds();
            state.counters[name + "PerMpv"] = lumaro[page] / mpv[page];
            state.counters[name + "PerAllMpv"] = lumaro[page] / rounds() / mpvAll;
            std::printf("Looping behind the %s page: Lumaro %.2f %%, mpv %.2f %% of a core after it (%.2f x), "
                        "%.2f %% in all its turns (%.2f x)\n",
                name.c_str(), lumaro[page] / rounds(), mpv[page] / rounds(), lumaro[page] / mpv[page], mpvAll,
                lumaro[page] / rounds() / mpvAll);
        }
        state.counters["lumaroPasses"] = double(passes) / rounds() / pages.size();
        state.counters["lumaroGlDriver"] = glDriver;
        if (video) {
            state.counters["pictureWidth"] = layout->picture.width();
            state.counters["pictureHeight"] = layout->picture.height();
        }
        state.counters["load1"] = loadAverage();
    }
}

void BM_LoopAudio_LumaroVsMpv(benchmark::State& state)
{
    loopSideBySide(state, false);
}
void BM_LoopVideo_LumaroVsMpv(benchmark::State& state)
{
    loopSideBySide(state, true);
}
// Behind the 40,100 results of a query every project and clip of the library matches, in turn with mpv.
void BM_LoopAudioBehindManyResults_LumaroVsMpv(benchmark::State& state)
{
    loopSideBySide(state, false, true);
}

void BM_LoopAudio_LumaroInProcess(benchmark::State& state, Page page)
{
    loopInLumaro(state, false, false, page);
}
void BM_LoopVideo_LumaroInProcess(benchmark::State& state)
{
    loopInLumaro(state, true, false);
}
void BM_LoopAudio_LumaroGLComposed(benchmark::State& state)
{
    loopInLumaro(state, false, true);
}
void BM_LoopVideo_LumaroGLComposed(benchmark::State& state)
{
    loopInLumaro(state, true, true);
}

// --- Cold start --------------------------------------------------------------------------------

// Each cold-start row's means, for the comparison printed after the rows.
struct ColdStartFigures {
    double wallMs = 0;
    double cpuMs = 0;
};
QMap<QString, ColdStartFigures>& coldStarts()
{
    static QMap<QString, ColdStartFigures> figures;
    return figures;
}

struct StartProgram {
    QString name;
    QString path;
    QStringList arguments;
};

// Lumaro and the programs a learner might use instead; one that is not installed is left out.
QList<StartProgram> startPrograms(QStringList& missing)
{
    const QList<StartProgram> all {
        // LUMARO_BENCH_BINARY: another build of the program, to compare with.
        { QStringLiteral("Lumaro"), qEnvironmentVariable("LUMARO_BENCH_BINARY", QStringLiteral(LUMARO_BINARY)), {} },
        { QStringLiteral("mpv"), QStringLiteral("mpv"),
            { QStringLiteral("--no-config"), QStringLiteral("--idle=yes"), QStringLiteral("--force-window=yes") } },
        { QStringLiteral("Subtitle Composer"), QStringLiteral("subtitlecomposer"), {} },
        { QStringLiteral("Aegisub"), QStringLiteral("aegisub-3.2"), {} },
        { QStringLiteral("Gaupol"), QStringLiteral("gaupol"), {} },
    };
    QList<StartProgram> candidates = all;
    // LUMARO_BENCH_COMPARE_BINARY: another build, started in turn with the rest (not a peer).
    if (const QString other = qEnvironmentVariable("LUMARO_BENCH_COMPARE_BINARY"); !other.isEmpty())
        candidates.insert(1, { QStringLiteral("Lumaro compared"), other, {} });
    QList<StartProgram> found;
    for (StartProgram program : candidates) {
        if (!program.path.startsWith(u'/'))
            program.path = QStandardPaths::findExecutable(program.path);
        if (program.path.isEmpty() || !QFileInfo(program.path).isExecutable())
            missing << program.name;
        else
            found << program;
    }
    return found;
}

struct StartFigures {
    double wallMs = 0;
    double cpuMs = 0;
    double peakRssMiB = 0;
};

// One start of `program`, with a home of its own, until its first window is painted on the X server.
std::optional<StartFigures> startOnce(const StartProgram& program)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("data"));
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program.path, program.arguments);
    process.waitForStarted();
    bool seen = false;
    double cpu = 0;
    while (!seen && timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        seen = windowPainted(x11->connection(), process.processId());
        if (seen)
            cpu = processCpuClockSeconds(process.processId());
        else
            process.waitForFinished(1); // also notices a program that ended
    }
    const double wall = timer.nsecsElapsed() / 1e9;
    // The peak of the start and of the seconds after it (fonts, icons, the first idle work).
    QTest::qWait(3000);
    const double rss = peakRssMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill(), process.waitForFinished();
    if (!seen)
        return std::nullopt;
    return StartFigures { 1000 * wall, 1000 * cpu, rss };
}

// Each iteration is one round: every program started once, in turn, from a different first one
// each round, so that none always follows the same other.
void BM_ColdStart_InTurn(benchmark::State& state)
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        state.SkipWithError("needs X11: run under xvfb-run");
        return;
    }
    QStringList missing;
    const QList<StartProgram> programs = startPrograms(missing);
    if (!missing.isEmpty())
        std::fprintf(stderr, "not installed (scripts/setup.sh --peers): %s\n", qPrintable(missing.join(u", ")));
    QMap<QString, StartFigures> sums;
    QMap<QString, int> painted;
    int round = 0;
    for (auto _ : state) {
        double lumaroSeconds = 0;
        for (int i = 0; i < programs.size(); ++i) {
            const StartProgram& program = programs[(round + i) % programs.size()];
            const auto figures = startOnce(program);
            if (!figures) {
                std::fprintf(stderr, "%s painted no window\n", qPrintable(program.name));
                continue;
            }
            StartFigures& sum = sums[program.name];
            sum.wallMs += figures->wallMs;
            sum.cpuMs += figures->cpuMs;
            sum.peakRssMiB = std::max(sum.peakRssMiB, figures->peakRssMiB);
            ++painted[program.name];
            if (program.name == QLatin1String("Lumaro"))
                lumaroSeconds = figures->wallMs / 1000;
        }
        state.SetIterationTime(lumaroSeconds);
        ++round;
    }
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const int n = painted[it.key()];
        const std::string name = QString(it.key()).remove(u' ').toStdString();
        state.counters[name + "Ms"] = it->wallMs / n;
        state.counters[name + "CpuMs"] = it->cpuMs / n;
        state.counters[name + "PeakRssMiB"] = it->peakRssMiB;
        coldStarts()[it.key()] = { it->wallMs / n, it->cpuMs / n };
    }
    state.counters["load1"] = loadAverage();
}

// Lumaro's cold start as a fraction of the fastest other program's, by wall time and by CPU.
void printColdStartRatios()
{
    const auto& figures = coldStarts();
    const auto lumaro = figures.constFind(QStringLiteral("Lumaro"));
    if (lumaro == figures.cend() || figures.size() < 2)
        return;
    QString fastestWall;
    QString fastestCpu;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("Lumaro")))
            continue;
        if (fastestWall.isEmpty() || it->wallMs < figures[fastestWall].wallMs)
            fastestWall = it.key();
        if (fastestCpu.isEmpty() || it->cpuMs < figures[fastestCpu].cpuMs)
            fastestCpu = it.key();
    }
    std::printf("Cold start, Lumaro / fastest other: wall %.0f / %.0f ms (%s) = %.2f; CPU %.0f / %.0f ms (%s) = %.2f; "
                "load %.2f\n",
        lumaro->wallMs, figures[fastestWall].wallMs, qPrintable(fastestWall), lumaro->wallMs / figures[fastestWall].wallMs,
        lumaro->cpuMs, figures[fastestCpu].cpuMs, qPrintable(fastestCpu), lumaro->cpuMs / figures[fastestCpu].cpuMs,
        loadAverage());
}

} // namespace

BENCHMARK(BM_ColdStart_InTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoopAudio_LumaroVsMpv)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LoopVideo_LumaroVsMpv)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LoopAudioBehindManyResults_LumaroVsMpv)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoopAudio_LumaroInProcess, study, Page::study)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LoopAudio_LumaroInProcess, library, Page::library)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LoopAudio_LumaroInProcess, search, Page::search)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LoopAudio_LumaroInProcess, manyResults, Page::manyResults)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_LoopVideo_LumaroInProcess)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LoopAudio_LumaroGLComposed)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LoopVideo_LumaroGLComposed)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printColdStartRatios();
    benchmark::Shutdown();
    return 0;
}
