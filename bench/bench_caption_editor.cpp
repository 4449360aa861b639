// The caption editor on a draft of 2,000 captions over 2 hours: opening the window, one edit with its undo
// snapshot, undo and redo, a timeline frame while a bar is dragged, a clock tick (its repaint alone, and all a playing
// tick does), and saving. Then projects of 2,000 to 255,000 lines made through the store's own imports: opening
// the window, one edit of each common kind, a save of two added lines, and what the window does while that save's
// run lands.
#include "../tests/support/WavGenerator.h"
#include "SampleLibrary.h"
#include "captions/CaptionEditorDraftRules.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStore.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorEditorPane.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace lumaro;

namespace {

constexpr int kCaptions = 2000;

QByteArray stamp(double seconds)
{
    char buf[32];
    const long long cs = (long long)(seconds * 100 + 0.5);
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%02lld]", cs / 6000, cs / 100 % 60, cs % 100);
    return buf;
}

// 2,000 lines of 3 s, one every 3.6 s: 2 hours.
QByteArray makeLrc()
{
    QByteArray out;
    for (int i = 0; i < kCaptions; ++i) {
        const double start = i * 3.6;
        out += stamp(start) + "Line " + QByteArray::number(i + 1) + " of the long recording, spoken slowly\n";
        out += stamp(start + 3.0) + "\n";
    }
    return out;
}

// A 1-second silent WAV: the editor needs a media file, not its length.
void writeWav(const QString& path)
{
    const QFileInfo info(path);
    test::writeToneWav(info.absolutePath(), info.fileName(), 1.0, 0.0, 8000);
}

// The editor's window on a project, shown at the size it opens at, its first events handled.
std::unique_ptr<CaptionEditorWindowView> openEditor(ProjectStore* store, const QUuid& id, MediaPlayerFactory& factory)
{
    CaptionEditorWindowView::Environment environment;
    environment.mediaPlayerFactory = &factory;
    auto view = std::make_unique<CaptionEditorWindowView>(store, id, environment);
    view->resize(1128, 752);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

struct Project {
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store;
    QUuid id;
    MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };

    // `withLibrary`: beside 100 more projects of 400 clips each (40,000 clips).
    explicit Project(bool withLibrary = false)
    {
        const QString root = dir.path() + QStringLiteral("/root");
        if (withLibrary) {
            const ProjectStorage storage(root);
            storage.saveProjects(bench::makeSampleLibrary([&storage](ClipProject& project, int) {
                project.mediaFilePath = storage.directory(ImportedFileCategory::media, project.id)
                    + QStringLiteral("/1A2B3C4D-episode.mp3");
                project.captionFilePath = storage.directory(ImportedFileCategory::captions, project.id)
                    + QStringLiteral("/1A2B3C4D-episode.srt");
                bench::touchSampleFile(*project.mediaFilePath);
                bench::touchSampleFile(*project.captionFilePath);
            }));
        }
        store = std::make_unique<ProjectStore>(ProjectStorage(root));
        id = store->createProject(QStringLiteral("Bench"));
        const QString wav = dir.path() + QStringLiteral("/a.wav");
        writeWav(wav);
        store->importMedia(wav, id);
        store->waitForImports();
        const QString lrc = dir.path() + QStringLiteral("/a.lrc");
        QFile f(lrc);
        f.open(QIODevice::WriteOnly);
        f.write(makeLrc());
        f.close();
        store->importCaption(lrc, id);
        store->waitForImports();
        QElapsedTimer waited;
        waited.start();
        while (store->project(id)->processStatus != ProcessStatus::completed && waited.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }

    std::unique_ptr<CaptionEditorWindowView> open() { return openEditor(store.get(), id, factory); }
};

Project& project()
{
    static Project p;
    return p;
}

void BM_OpenWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = project().open();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EditWithSnapshot(benchmark::State& state)
{
    auto view = project().open();
    CaptionEditorController* c = view->controller();
    c->clickSegment(c->segments()[1000].id, Qt::NoModifier);
    int n = 0;
    for (auto _ : state) {
        CaptionDraftSegment s = *c->selectedPlaybackSegment();
        s.text += QString::number(n++ % 10);
        c->updatePrimarySegment(s);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditWithSnapshot)->Unit(benchmark::kMillisecond);

// The edit's signal handlers only, without painting.
void BM_EditWithSnapshotNoPaint(benchmark::State& state)
{
    auto view = project().open();
    view->setUpdatesEnabled(false);
    CaptionEditorController* c = view->controller();
    c->clickSegment(c->segments()[1000].id, Qt::NoModifier);
    int n = 0;
    for (auto _ : state) {
        CaptionDraftSegment s = *c->selectedPlaybackSegment();
        s.text += QString::number(n++ % 10);
        c->updatePrimarySegment(s);
    }
}
BENCHMARK(BM_EditWithSnapshotNoPaint)->Unit(benchmark::kMillisecond);

// The same edit without any widget: what the rules and the history cost by themselves.
void BM_EditWithSnapshotNoWindow(benchmark::State& state)
{
    CaptionEditorAudioController audio(nullptr);
    CaptionEditorController c(project().store.get(), project().id, &audio, LumaroLanguage::english);
    c.loadInitialDraftIfNeeded(*project().store->project(project().id));
    c.clickSegment(c.segments()[1000].id, Qt::NoModifier);
    int n = 0;
    for (auto _ : state) {
        CaptionDraftSegment s = *c.selectedPlaybackSegment();
        s.text += QString::number(n++ % 10);
        c.updatePrimarySegment(s);
        benchmark::DoNotOptimize(c.validationMessage());
    }
}
BENCHMARK(BM_EditWithSnapshotNoWindow)->Unit(benchmark::kMillisecond);

void BM_UndoRedo(benchmark::State& state)
{
    auto view = project().open();
    CaptionEditorController* c = view->controller();
    c->clickSegment(c->segments()[1000].id, Qt::NoModifier);
    CaptionDraftSegment s = *c->selectedPlaybackSegment();
    s.text += QStringLiteral("x");
    c->updatePrimarySegment(s);
    for (auto _ : state) {
        c->undoCaptionEdit();
        QCoreApplication::processEvents();
        c->redoCaptionEdit();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// One frame of a bar drag as the window lives it: the pointer's move reaches the canvas, the engine and the editor
// move the bar, the list follows, and the event loop repaints what changed.
void BM_TimelineFrameWhileDragging(benchmark::State& state)
{
    auto view = project().open();
    CaptionTimelineCanvas* canvas = view->editorPane()->timeline();
    CaptionEditorController* c = view->controller();
    c->setZoomScale(state.range(0) / 100.0);
    const CaptionDraftSegment target = c->segments()[1000];
    c->clickSegment(target.id, Qt::NoModifier);
    canvas->refresh();
    canvas->setScrollOffset(canvas->scrollTarget());
    QCoreApplication::processEvents();
    const QPointF press = canvas->viewPoint(canvas->interaction().engine().barRect(target).center());
    sendMouse(canvas, QEvent::MouseButtonPress, press, Qt::LeftButton);
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        sendMouse(canvas, QEvent::MouseMove, press + QPointF((step++ % 20) - 10, 0), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    sendMouse(canvas, QEvent::MouseButtonRelease, press, Qt::NoButton);
    if (!c->history().canUndo())
        state.SkipWithError("the bar did not move");
}
BENCHMARK(BM_TimelineFrameWhileDragging)->Arg(10)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A click on caption 1,499 of 1,500 at the timeline's highest zoom, the list at its top: the time until the list
// shows the chosen row, and until it has centred it.
void BM_ListFollowsAFarClickOnTheTimeline(benchmark::State& state)
{
    auto view = project().open();
    CaptionTimelineCanvas* canvas = view->editorPane()->timeline();
    CaptionSegmentListView* list = view->editorPane()->segmentList();
    CaptionSegmentRows* rows = list->rows();
    QWidget* viewport = list->scrollArea()->viewport();
    CaptionEditorController* c = view->controller();
    QStringList lines;
    for (int i = 1; i <= 1500; ++i)
        lines << (i % 3 ? QStringLiteral("Line %1").arg(i)
                        : QStringLiteral("Line %1, long enough to wrap onto a second line in the list").arg(i));
    c->importPlainText(lines.join(u'\n'));
    c->setZoomScale(2.0);
    const auto settle = [&] {
        for (int i = 0; i < 200 && (list->scrollAnimation()->state() == QAbstractAnimation::Running || canvas->isScrollAnimating()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    };
    const auto shown = [&](const QUuid& id) {
        const auto row = rows->rowRect(id);
        return row && viewport->rect().contains(QRect(rows->mapTo(viewport, row->topLeft()), row->size()));
    };
    double centred = 0;
    for (auto _ : state) {
        c->clickSegment(c->segments()[0].id, Qt::NoModifier);
        settle();
        const CaptionDraftSegment target = c->segments()[1498];
        canvas->setScrollOffset(canvas->contentX(*target.startTime) - canvas->visibleWidth() / 2);
        QCoreApplication::processEvents();
        const QPointF at = canvas->viewPoint(canvas->interaction().engine().barRect(target).center());
        QElapsedTimer timer;
        timer.start();
        sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
        while (!shown(target.id) && timer.elapsed() < 20000)
            QCoreApplication::processEvents();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        while (list->scrollAnimation()->state() == QAbstractAnimation::Running && timer.elapsed() < 20000)
            QCoreApplication::processEvents();
        centred += timer.nsecsElapsed() / 1e6;
        if (c->selectedSegmentID() != target.id || !shown(target.id))
            state.SkipWithError("the list did not show the chosen caption");
    }
    state.counters["centred_ms"] = centred / double(state.iterations());
}
BENCHMARK(BM_ListFollowsAFarClickOnTheTimeline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole visible timeline painted at once (a resize, a zoom or a scroll step), for reference.
void BM_TimelineFullRepaint(benchmark::State& state)
{
    auto view = project().open();
    CaptionTimelineCanvas* canvas = view->editorPane()->timeline();
    CaptionEditorController* c = view->controller();
    c->setZoomScale(state.range(0) / 100.0);
    c->clickSegment(c->segments()[1000].id, Qt::NoModifier);
    canvas->refresh();
    canvas->setScrollOffset(canvas->scrollTarget());
    for (auto _ : state)
        canvas->repaint();
}
BENCHMARK(BM_TimelineFullRepaint)->Arg(10)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_TickRepaint(benchmark::State& state)
{
    auto view = project().open();
    CaptionTimelineCanvas* canvas = view->editorPane()->timeline();
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    double t = 1;
    for (auto _ : state) {
        t += 0.04;
        view->audio()->seek(t);
        QPainter painter(&image);
        canvas->render(&painter, QPoint(), QRegion(canvas->playheadStrip(t)));
    }
}
BENCHMARK(BM_TickRepaint)->Unit(benchmark::kMicrosecond);

// A clock tick while the media plays, as the window lives it: the player's report reaches every listener (the
// playhead, the position slider), and the event loop repaints what changed. The playhead stays in view.
void BM_PlayingTick(benchmark::State& state)
{
    auto view = project().open();
    MediaPlayer* player = view->audio()->player();
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    double t = 1;
    for (auto _ : state) {
        t = 1 + std::fmod(t + 0.04 - 1, 40.0);
        Q_EMIT player->timeReported(t);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PlayingTick)->Unit(benchmark::kMicrosecond);

// Waits on the event loop for the outcome of the save under way; its wall time in milliseconds.
double waitForSave(CaptionEditorController* c)
{
    QElapsedTimer timer;
    timer.start();
    while (c->isSaving())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The time Save holds the window (the GUI thread), and, as a counter, the time until the save is on disk.
void timeSaves(benchmark::State& state, CaptionEditorController* c)
{
    double landed = 0;
    for (auto _ : state) {
        if (!c->saveToProject()) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        landed += waitForSave(c);
        if (c->hasUnsavedChanges()) {
            state.SkipWithError("the save did not land");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["landedMs"] = landed / double(state.iterations());
}

void BM_Save(benchmark::State& state)
{
    auto view = project().open();
    timeSaves(state, view->controller());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same project in a library of 100 more projects of 400 clips each (40,000 clips).
void BM_SaveInALargeLibrary(benchmark::State& state)
{
    static Project p(true);
    auto view = p.open();
    timeSaves(state, view->controller());
    state.counters["fileBytes"] = double(QFileInfo(p.store->storage().projectsFileURL()).size());
}
BENCHMARK(BM_SaveInALargeLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- Large projects -------------------------------------------------------------------------

// CPU time of the calling (GUI) thread.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Bytes this process has handed to write() so far, on any thread (the store's writer too).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The longest the GUI thread went without turning its event loop, and the CPU time it spent, while
// `until` is false and `settleMs` after.
struct Stall {
    double longestMs = 0;
    double cpuMs = 0;
    double untilMs = 0;
};
Stall watchEventLoop(const std::function<bool()>& until, int settleMs, int limitMs = 900000)
{
    Stall stall;
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = threadCpuNs();
    qint64 last = clock.nsecsElapsed();
    const auto turned = [&] {
        const qint64 now = clock.nsecsElapsed();
        stall.longestMs = std::max(stall.longestMs, (now - last) / 1e6);
        last = now;
    };
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, turned);
    turn.start();
    // Waits for events (the timer wakes it every millisecond): the thread's CPU time is its work.
    while (!until() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stall.untilMs = clock.nsecsElapsed() / 1e6;
    const qint64 settled = clock.elapsed() + settleMs;
    while (clock.elapsed() < settled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    turned();
    stall.cpuMs = (threadCpuNs() - cpuStart) / 1e6;
    return stall;
}

// `lines` lines of SRT, one every 2.5 s, each 2 s long.
void writeSrt(const QString& path, int lines)
{
    const auto clock = [](qint64 ms) {
        char buf[32];
        std::snprintf(
            buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        return QByteArray(buf);
    };
    QByteArray out;
    for (int n = 1; n <= lines; ++n) {
        const qint64 start = qint64(n) * 2500;
        out += QByteArray::number(n) + '\n' + clock(start) + " --> " + clock(start + 2000) + '\n' + "Line "
            + QByteArray::number(n) + " of a long lesson, said twice\n\n";
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(out);
}

// A one-project library made through the store's own imports: a 5 s WAV and an SRT of `lines` lines.
struct LargeProject {
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store;
    QUuid id;
    int lines = 0;
    MpvMediaPlayerFactory factory { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };

    explicit LargeProject(int count)
        : lines(count)
    {
        store = std::make_unique<ProjectStore>(ProjectStorage(dir.path() + QStringLiteral("/root")));
        id = store->createProject(QStringLiteral("Long lesson"));
        store->importMedia(test::writeToneWav(dir.path(), QStringLiteral("tone.wav"), 5.0, 0.0, 8000), id);
        store->waitForImports();
        const QString srt = dir.path() + QStringLiteral("/lesson.srt");
        writeSrt(srt, count);
        store->importCaption(srt, id);
        store->waitForImports();
        watchEventLoop([this] { return ready(); }, 0);
    }

    bool ready() const
    {
        const auto p = store->project(id);
        return p && p->processStatus == ProcessStatus::completed && p->clips.size() >= lines;
    }

    std::unique_ptr<CaptionEditorWindowView> open()
    {
        auto view = openEditor(store.get(), id, factory);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        return view;
    }
};

// One large project at a time: the largest holds hundreds of megabytes. Ended before the application.
std::unique_ptr<LargeProject> g_largeProject;

LargeProject& largeProject(int lines)
{
    if (!g_largeProject || g_largeProject->lines != lines) {
        g_largeProject.reset();
        g_largeProject = std::make_unique<LargeProject>(lines);
    }
    return *g_largeProject;
}

// Opening the editor on the project until its window is painted: all of it on the GUI thread.
void BM_OpenLargeProject(benchmark::State& state)
{
    LargeProject& p = largeProject(int(state.range(0)));
    if (!p.ready()) {
        state.SkipWithError("the project was not made");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto view = p.open();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (view->controller()->segments().size() != p.lines) {
            state.SkipWithError("the draft does not hold every line");
            break;
        }
        view.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OpenLargeProject)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(255000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Two lines added at the end (second argument 0), or put in after the first line so that every later
// line moves (1), and saved: the time Save holds the window, then, as counters, what the window does
// until that save is on disk and its run has landed (the editor following its own save): the longest
// the GUI thread went without turning its event loop, the GUI thread's CPU time, and the bytes the
// process wrote.
void BM_SaveTwoAddedLinesOfLargeProject(benchmark::State& state)
{
    LargeProject& p = largeProject(int(state.range(0)));
    if (!p.ready()) {
        state.SkipWithError("the project was not made");
        return;
    }
    double followLongest = 0, followCpu = 0, landed = 0, written = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = p.open();
        CaptionEditorController* c = view->controller();
        QList<CaptionDraftSegment> segments = c->segments();
        const double end = segments.last().endTime.value_or(*segments.last().startTime);
        for (int k = 0; k < 2; ++k) {
            if (state.range(1) == 0) {
                segments.append({ QUuid::createUuid(), segments.size() + 1, QStringLiteral("Added line %1").arg(++n),
                    end + 1 + 3 * k, end + 3 + 3 * k });
                continue;
            }
            // As Add Caption puts it in: fitted after its predecessor, the later lines moved by the overlap.
            const CaptionDraftSegment first = segments.first();
            segments = CaptionEditorDraftRules::insert({ QUuid::createUuid(), 0, QStringLiteral("Put in %1").arg(++n),
                                                           first.endTime, *first.endTime + 1.37 },
                segments, first.id);
        }
        c->recordUndoSnapshot();
        c->setTimelineSegments(segments);
        const QString hashBefore = p.store->project(p.id)->clipsCaptionHash.value_or(QString());
        const qsizetype clipsBefore = p.store->project(p.id)->clips.size();
        const qint64 bytesBefore = bytesWritten();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!c->saveToProject()) {
            state.SkipWithError("save failed");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        const Stall after = watchEventLoop(
            [&] {
                const auto project = p.store->project(p.id);
                return !c->isSaving() && project && project->processStatus == ProcessStatus::completed
                    && project->clipsCaptionHash.value_or(QString()) != hashBefore;
            },
            500);
        followLongest = std::max(followLongest, after.longestMs);
        followCpu += after.cpuMs;
        landed += after.untilMs;
        written += double(bytesWritten() - bytesBefore);
        if (c->hasUnsavedChanges() || c->captionsChangedUnderDraft()) {
            state.SkipWithError("the save did not land as the draft");
            break;
        }
        if (p.store->project(p.id)->clips.size() != clipsBefore + 2) {
            state.SkipWithError("the clips are not the draft's");
            break;
        }
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["followLongestBlockMs"] = followLongest;
    state.counters["followGuiCpuMs"] = followCpu / double(state.iterations());
    state.counters["runLandedMs"] = landed / double(state.iterations());
    state.counters["bytesWritten"] = written / double(state.iterations());
}
BENCHMARK(BM_SaveTwoAddedLinesOfLargeProject)
    ->ArgsProduct({ { 2000, 20000, 100000, 255000 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One edit of each common kind on a caption in the middle of the project, with the undo step it records: the
// time the GUI thread spends on it (the window's views following it, when the third argument is 1), as wall
// time and, as a counter, the thread's CPU time. Kinds: 0 a caption's text typed, 1 its start time changed,
// 2 Add Caption, 3 a merge of two, 4 a deletion, 5 an undo (of a text edit).
void BM_EditOfLargeProject(benchmark::State& state)
{
    LargeProject& p = largeProject(int(state.range(0)));
    if (!p.ready()) {
        state.SkipWithError("the project was not made");
        return;
    }
    const int kind = int(state.range(1));
    const bool window = state.range(2) != 0;
    std::unique_ptr<CaptionEditorWindowView> view;
    std::unique_ptr<CaptionEditorAudioController> audio;
    std::unique_ptr<CaptionEditorController> owned;
    CaptionEditorController* c = nullptr;
    if (window) {
        view = p.open();
        c = view->controller();
    } else {
        audio = std::make_unique<CaptionEditorAudioController>(nullptr);
        owned = std::make_unique<CaptionEditorController>(p.store.get(), p.id, audio.get(), LumaroLanguage::english);
        owned->loadInitialDraftIfNeeded(*p.store->project(p.id));
        c = owned.get();
    }
    const qsizetype middle = c->segments().size() / 2;
    const QUuid target = c->segments()[middle].id;
    const QUuid next = c->segments()[middle + 1].id;
    const auto settle = [&] {
        if (window)
            QCoreApplication::processEvents();
        else
            benchmark::DoNotOptimize(c->validationMessage());
    };
    const auto typeText = [&](int n) {
        CaptionDraftSegment s = *c->selectedPlaybackSegment();
        s.text += QString::number(n % 10);
        c->updatePrimarySegment(s);
    };
    double cpu = 0;
    int n = 0;
    for (auto _ : state) {
        // What each edit starts from: the target selected (with its neighbour for a merge), its text edited
        // for an undo.
        c->clickSegment(target, Qt::NoModifier);
        if (kind == 3)
            c->clickSegment(next, Qt::ShiftModifier);
        if (kind == 5)
            typeText(n);
        settle();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        switch (kind) {
        case 0:
            typeText(n);
            break;
        case 1: {
            CaptionDraftSegment s = *c->selectedPlaybackSegment();
            s.startTime = *s.startTime + (n % 2 ? 0.05 : -0.05);
            c->updatePrimarySegment(s);
            break;
        }
        case 2:
            c->addSegmentAtPlayhead();
            break;
        case 3:
            c->mergeSelectedSegments();
            break;
        case 4:
            c->deleteSelectedSegment();
            break;
        case 5:
            c->undoCaptionEdit();
            break;
        }
        settle();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        cpu += (threadCpuNs() - cpuStart) / 1e6;
        ++n;
        // Back to the project's draft for the next edit (a typed text or a start time moves on).
        if (kind >= 2 && kind <= 4) {
            c->undoCaptionEdit();
            settle();
        }
    }
    if (c->segments().size() != p.lines)
        state.SkipWithError("the draft did not come back to every line");
    state.counters["guiCpuMs"] = cpu / double(state.iterations());
}
BENCHMARK(BM_EditOfLargeProject)
    ->ArgsProduct({ { 2000, 20000, 100000, 255000 }, { 0, 1, 2, 3, 4, 5 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_largeProject.reset();
    return 0;
}
