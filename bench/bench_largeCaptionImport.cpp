// A caption file near the import limit (30 MiB, about 255,000 lines, written by the benchmark):
// its project opened from the library (then its last clip chosen by the keyboard), and the file
// imported into the project the study screen shows, also while the learner marks a clip, loops one
// or makes one by hand. Each reports the longest the GUI thread is
// busy between two turns of its event loop (goal: 100 ms at most).
#include "../tests/support/WavGenerator.h"
#include "BenchHome.h"
#include "BenchMain.h"
#include "LargeCaptionFile.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/main/ContentView.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/ProjectDetailsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace lumaro;
using bench::writeLargeSrt;

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeSmallSrt(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("1\n00:00:00,500 --> 00:00:02,000\nHello there.\n\n2\n00:00:02,500 --> 00:00:04,000\nGood "
               "evening.\n\n");
    return path;
}

// CPU time of the calling (GUI) thread.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The longest gap between two turns of the GUI thread's event loop while `until` is false, then
// for `settleMs` longer (the screen drawn and what it queued done); and the most CPU time the GUI
// thread spent in one gap (on a busy machine the longest gap also holds time the thread waited
// for a core).
struct Stall {
    double longestMs = 0;
    double longestCpuMs = 0;
    double untilMs = 0;
};
Stall watchEventLoop(const std::function<bool()>& until, int settleMs, int limitMs = 600000)
{
    Stall stall;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    const auto turned = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        stall.longestMs = std::max(stall.longestMs, (now - last) / 1e6);
        stall.longestCpuMs = std::max(stall.longestCpuMs, (cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    };
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, turned);
    turn.start();
    while (!until() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    stall.untilMs = clock.nsecsElapsed() / 1e6;
    const qint64 settled = clock.elapsed() + settleMs;
    while (clock.elapsed() < settled)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    turned(); // the last stretch counts too
    return stall;
}

// The files of the runs, written once.
struct Files {
    QString caption;
    QString wav;
    int cues = 0;
};
const Files& files()
{
    static const Files made = [] {
        Files f;
        f.caption = writeLargeSrt(home().filePath(QStringLiteral("large.srt")), f.cues);
        f.wav = test::writeToneWav(home().path(), QStringLiteral("tone.wav"), 5);
        return f;
    }();
    return made;
}

// A project with media and two clips on its own storage root.
QUuid makeProject(ProjectStore& store)
{
    const QUuid id = store.createProject(QStringLiteral("Long lesson"));
    store.importMedia(files().wav, id);
    store.waitForImports();
    store.importCaption(writeSmallSrt(home().filePath(QStringLiteral("small.srt"))), id);
    store.waitForImports();
    watchEventLoop(
        [&] {
            const auto p = store.project(id);
            return p && p->processStatus == ProcessStatus::completed;
        },
        0, 20000);
    return id;
}

qsizetype clipCount(const ProjectStore& store, const QUuid& id)
{
    const auto p = store.project(id);
    return p && p->processStatus == ProcessStatus::completed ? p->clips.size() : -1;
}

using Services = ContentView::Services;

// Runs `run` once per iteration of a row, each time on a new project (media and two clips) on the
// row's own storage root, `folder`, with what a window on it needs. `run` returns false to end
// the row, having said why.
void eachRun(benchmark::State& state, const QString& folder,
    const std::function<bool(ProjectStore& store, const QUuid& id, const Services& services)>& run)
{
    const QString root = bench::useHome(home().path()) + u'/' + folder;
    if (files().caption.isEmpty() || files().wav.isEmpty()) {
        state.SkipWithError("could not write the files");
        return;
    }
    MemoryKeyValueStore defaults;
    MpvMediaPlayerFactory players { { QStringLiteral("null"), QStringLiteral("null") } };
    for (auto _ : state) {
        ProjectStore store { ProjectStorage(root) };
        const QUuid id = makeProject(store);
        if (!run(store, id, { &store, &defaults, &players, nullptr, nullptr, {} }))
            break;
    }
}

// Opening the project from the library in a window that has never shown its clips (as after a
// start), then going to its last clip by the keyboard. Runs first, before any row of those clips
// has been measured in this process.
void BM_OpenProjectOfLargeCaption(benchmark::State& state)
{
    eachRun(state, QStringLiteral("open"), [&](ProjectStore& store, const QUuid& id, const Services& services) {
        store.importCaption(files().caption, id);
        watchEventLoop([&] { return clipCount(store, id) > 1000; }, 0);
        ContentView window(services, std::nullopt);
        window.resize(1440, 900);
        window.show();
        watchEventLoop([] { return false; }, 1500, 1500);
        // Called from the event loop, as a click would be: its own work counts.
        QTimer::singleShot(0, &window, [&] { window.open(id, std::nullopt, ReturnDestination::library); });
        ClipListView* list = nullptr;
        Stall open = watchEventLoop(
            [&] {
                auto* page = qobject_cast<ProjectDetailsView*>(window.currentPage());
                list = page ? page->contentsPanel()->listView() : nullptr;
                return list && list->isVisible();
            },
            2000);
        if (!list) {
            state.SkipWithError("the project did not open");
            return false;
        }
        list->setFocus(Qt::OtherFocusReason);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        bool ended = false;
        QTimer::singleShot(0, list, [&] {
            QApplication::sendEvent(list, &end);
            ended = true;
        });
        const Stall scrolled = watchEventLoop([&] { return ended; }, 1500);
        state.SetIterationTime(std::max(open.longestMs, scrolled.longestMs) / 1e3);
        state.counters["openLongestBlockMs"] = open.longestMs;
        state.counters["openLongestBlockCpuMs"] = open.longestCpuMs;
        state.counters["lastClipLongestBlockMs"] = scrolled.longestMs;
        state.counters["clips"] = double(clipCount(store, id));
        window.hide();
        return true;
    });
}
BENCHMARK(BM_OpenProjectOfLargeCaption)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The learner imports the file while the project's study screen shows.
void BM_ImportLargeCaptionIntoShownProject(benchmark::State& state)
{
    eachRun(state, QStringLiteral("import"), [&](ProjectStore& store, const QUuid& id, const Services& services) {
        ContentView view(services, std::nullopt);
        view.resize(1440, 900);
        view.show();
        view.open(id, std::nullopt, ReturnDestination::library);
        watchEventLoop([] { return false; }, 1500, 1500);
        QTimer::singleShot(0, &store, [&] { store.importCaption(files().caption, id); });
        const Stall import = watchEventLoop([&] { return clipCount(store, id) > 1000; }, 2000);
        if (clipCount(store, id) <= 1000) {
            state.SkipWithError("the clips did not come in");
            return false;
        }
        state.SetIterationTime(import.longestMs / 1e3);
        state.counters["importLongestBlockMs"] = import.longestMs;
        state.counters["importLongestBlockCpuMs"] = import.longestCpuMs;
        state.counters["importToClipsMs"] = import.untilMs;
        state.counters["clips"] = double(clipCount(store, id));
        state.counters["captionMiB"] = QFileInfo(files().caption).size() / 1048576.0;
        view.hide();
        return true;
    });
}
BENCHMARK(BM_ImportLargeCaptionIntoShownProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same import while the learner works on the clips the project had, during the parse: a mark
// (0); a row that loops, a pass counted every 250 ms, with a mark (1); a clip made by hand (2). The
// learner's work must be kept and nothing rebuilt on the GUI thread.
void BM_ImportLargeCaptionWhileStudying(benchmark::State& state)
{
    const int change = int(state.range(0));
    const QString folder = QStringLiteral("studying") + QString::number(change);
    eachRun(state, folder, [&](ProjectStore& store, const QUuid& id, const Services& services) {
        // The second clip: the large file has a line for it ("Hello there." has none and goes).
        const QUuid studied = store.project(id)->clips.value(1).id;
        ContentView view(services, std::nullopt);
        view.resize(1440, 900);
        view.show();
        view.open(id, std::nullopt, ReturnDestination::library);
        watchEventLoop([] { return false; }, 1500, 1500);
        QTimer::singleShot(0, &store, [&] { store.importCaption(files().caption, id); });
        // The learner's work comes once the file is parsed for its clips (the check and copy are done).
        bool worked = false;
        int passes = 0;
        std::optional<QUuid> made;
        QTimer loop;
        loop.setInterval(250);
        QObject::connect(&loop, &QTimer::timeout, &store, [&] {
            store.recordLumaro(studied, id);
            ++passes;
        });
        const auto parsing = [&] {
            const auto p = store.project(id);
            return p && p->processStatus == ProcessStatus::processing;
        };
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &store, [&] {
            if (worked || !parsing())
                return;
            worked = true;
            if (change != 2)
                store.markClip(studied, id, ClipStatus::difficult);
            if (change == 1)
                loop.start();
            if (change == 2)
                made = store.addManualClip(id, 3.0, 4.0, QStringLiteral("Mine"), {}, QStringLiteral("my note"),
                    ClipStatus::difficult);
        });
        poll.start();
        // Until the clips came in (the run's result applied), then two seconds of study on them.
        const Stall import = watchEventLoop([&] { return worked && clipCount(store, id) > 1000; }, 0);
        const Stall after = watchEventLoop([] { return false; }, 2000, 2000);
        loop.stop();
        poll.stop();
        if (!worked || clipCount(store, id) <= 1000) {
            state.SkipWithError("the clips did not come in");
            return false;
        }
        // What the learner did is there.
        const ClipProject p = *store.project(id);
        bool kept = false;
        for (const ClipEntry& clip : p.clips) {
            if (change != 2 && clip.id == studied)
                kept = clip.status == ClipStatus::difficult && clip.loopCount == passes;
            if (change == 2 && made && clip.id == *made)
                kept = clip.note == QStringLiteral("my note");
        }
        state.SetIterationTime(std::max(import.longestMs, after.longestMs) / 1e3);
        state.counters["importLongestBlockMs"] = import.longestMs;
        state.counters["importLongestBlockCpuMs"] = import.longestCpuMs;
        state.counters["importToClipsMs"] = import.untilMs;
        // Passes on the new list, which the file writer and the screens share with the store.
        state.counters["afterLongestBlockCpuMs"] = after.longestCpuMs;
        state.counters["clips"] = double(p.clips.size());
        state.counters["passes"] = passes;
        state.counters["workKept"] = kept ? 1 : 0;
        view.hide();
        return true;
    });
}
BENCHMARK(BM_ImportLargeCaptionWhileStudying)
    ->ArgName("change")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWidgetBenchmarks(argc, argv, home().path());
}
