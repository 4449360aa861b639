// A caption-editor save of two lines added to a project of 2,000 to 255,000 lines, the project alone in
// its library (as a start loads it: projects.json whole, no journal). For each save: the time Ctrl+S
// holds the GUI thread (wall and CPU), the longest turn of the GUI thread's event loop until the save
// has landed on disk, the time until it has landed, the time until the run that follows it has landed
// too, the bytes the process wrote meanwhile (all files, as write() counts them), and how often
// projects.json was written whole. WHERE=middle adds the lines in the middle rather than at the end.
// The second argument is the project: 0 the LRC file above (lines on a 2.5 s grid); 1 a caption file
// timed to the millisecond, saved once in the editor before (which makes hundredths of every time);
// 2 the same with a clip made by hand after every 20th line. In 1 and 2 each save puts the two lines
// in after the first and moves every later line 0.43 s on, as a learner making room does: recordKB is
// what the journal took for it, and wholeWrites stays 0 when the save is a record.
// Then Ctrl+S twice (BM_EditorSaveTwice), and a signal's end right after Ctrl+S.
#include "BenchHome.h"
#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionDraftSegment.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "store/ProjectsJournal.h"
#include "ui/editor/CaptionEditorController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace lumaro;

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/lumaro-editor-save-XXXXXX"));
    return dir;
}

qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The bytes this process has handed to write() so far.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

QByteArray stamp(double seconds)
{
    char buf[32];
    const long long cs = (long long)(seconds * 100 + 0.5);
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%02lld]", cs / 6000, cs / 100 % 60, cs % 100);
    return buf;
}

// `lines` lines of 2 s, one every 2.5 s.
QByteArray makeLrc(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        const double start = 2.5 + i * 2.5;
        out += stamp(start) + "Line " + QByteArray::number(i + 1) + " of the long recording, spoken slowly\n";
        out += stamp(start + 2.0) + "\n";
    }
    return out;
}

// Turns the event loop until `done`; `longestMs` gets the longest turn's wall time, `longestCpuMs` the
// longest turn's CPU time on this thread (what the turn did, whatever else the machine does).
bool turnUntil(const std::function<bool()>& done, double* longestMs = nullptr, int limitMs = 600000,
    double* longestCpuMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QElapsedTimer turn;
        turn.start();
        const qint64 cpu = threadCpuNs();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (longestMs)
            *longestMs = std::max(*longestMs, double(turn.nsecsElapsed()) / 1e6);
        if (longestCpuMs)
            *longestCpuMs = std::max(*longestCpuMs, double(threadCpuNs() - cpu) / 1e6);
    }
    return true;
}

QByteArray srtTime(qint64 ms)
{
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

// `lines` lines of 1.2 s, one every 2.5 s, at times to the millisecond.
QByteArray makeSrt(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        const qint64 start = 2500 + qint64(i) * 2500 + (i * 37) % 1000;
        out += QByteArray::number(i + 1) + '\n' + srtTime(start) + " --> " + srtTime(start + 1200) + "\nLine "
            + QByteArray::number(i + 1) + " of the long recording, spoken slowly\n\n";
    }
    return out;
}

bool settled(const ProjectStore& store, const QUuid& id)
{
    const auto p = store.project(id);
    return p && !store.isImportingCaption(id) && !store.isImportingMedia(id)
        && p->processStatus != ProcessStatus::processing && p->processStatus != ProcessStatus::readyToProcess;
}

// Project "Alone" in a new library at `root`: media, and the caption file `name` holding `captions`,
// cut into clips by the store's own run.
QUuid importedProject(const QString& root, const QString& name, const QByteArray& captions)
{
    ProjectStore store { ProjectStorage(root) };
    const QUuid id = store.createProject(QStringLiteral("Alone"));
    QFile media(home().path() + QStringLiteral("/talk.mp3"));
    media.open(QIODevice::WriteOnly);
    media.write("media");
    media.close();
    store.importMedia(media.fileName(), id);
    store.waitForImports();
    QFile file(home().path() + u'/' + name);
    file.open(QIODevice::WriteOnly);
    file.write(captions);
    file.close();
    store.importCaption(file.fileName(), id);
    store.waitForImports();
    turnUntil([&] { return settled(store, id); });
    store.waitForPendingSaves();
    return id;
}

// Clips made by hand after every 20th, put straight into the list: a store adding them one by one
// takes long.
void addClipsMadeByHand(const QString& root)
{
    ProjectStorage storage(root);
    QList<ClipProject> projects = storage.loadProjects();
    QList<ClipEntry> clips;
    const ClipList& had = projects[0].clips;
    for (qsizetype c = 0; c < had.size(); ++c) {
        clips.append(had.at(c));
        if (c % 20 != 19)
            continue;
        ClipEntry hand = had.at(c);
        hand.id = QUuid::createUuid();
        hand.captionType.reset();
        hand.text = QStringLiteral("By hand");
        hand.startTime = std::round(hand.startTime * 100 + 37) / 100;
        hand.endTime = hand.startTime + 0.8;
        clips.append(hand);
    }
    for (qsizetype c = 0; c < clips.size(); ++c)
        clips[c].index = c + 1;
    projects[0].clips = ClipList(std::move(clips));
    storage.saveProjects(projects);
}

// The library of one project of `lines` lines cut from its caption file, with media; made once per
// size and kind (the second argument).
QString libraryOf(int lines, int kind = 0)
{
    static std::map<std::pair<int, int>, QString> made;
    if (const auto it = made.find({ lines, kind }); it != made.end())
        return it->second;
    const QString root = home().path() + QStringLiteral("/lib%1-%2").arg(lines).arg(kind);
    made[{ lines, kind }] = root;
    if (kind == 0) {
        importedProject(root, QStringLiteral("lines%1.lrc").arg(lines), makeLrc(lines));
        return root;
    }
    const QUuid id = importedProject(root, QStringLiteral("lines%1.srt").arg(lines), makeSrt(lines));
    if (kind == 2)
        addClipsMadeByHand(root);
    ProjectStore store { ProjectStorage(root) };
    turnUntil([&] { return settled(store, id); });
    // The editor's first save: every time becomes hundredths.
    const ClipProject p = *store.project(id);
    const QList<CaptionDraftSegment> segments = ClipRebuild::takingClipsOfLines(
        CaptionDraftFactory::segmentsFromCaptionContent(QString::fromUtf8(makeSrt(lines)), CaptionFileType::srt),
        p.clips);
    ClipDraftLines record { {}, {} };
    for (const CaptionDraftSegment& segment : segments) {
        record.clips.append(segment.clips);
        record.lines.append({ segment.clips, *segment.startTime, segment.endTime });
    }
    store.replaceCaptionContent(CaptionSerializer::serializeLRC(segments, false), CaptionFileType::lrc, id, record);
    turnUntil([&] { return settled(store, id); });
    store.waitForPendingSaves();
    return root;
}

ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The draft with two lines added after the last one (WHERE=middle: in the middle, further on each time).
QList<CaptionDraftSegment> withTwoLinesAdded(QList<CaptionDraftSegment> segments, int iteration, int kind = 0)
{
    if (kind != 0) {
        // Two lines after the first, and every later one 0.43 s on.
        for (qsizetype i = 1; i < segments.size(); ++i) {
            segments[i].startTime = *segments[i].startTime + 0.43;
            if (segments[i].endTime)
                segments[i].endTime = *segments[i].endTime + 0.43;
        }
        const double from = segments.at(0).endTime.value_or(*segments.at(0).startTime);
        for (int n = 0; n < 2; ++n) {
            CaptionDraftSegment added;
            added.id = QUuid::createUuid();
            added.text = QStringLiteral("Added line %1").arg(n + 1);
            added.startTime = from + 0.05 + n * 0.2;
            added.endTime = from + 0.2 + n * 0.2;
            segments.insert(1 + n, added);
        }
        return segments;
    }
    const QByteArray where = qgetenv("WHERE");
    qsizetype after = segments.size() - 1;
    if (where == "middle")
        after = segments.size() / 2 + iteration * 7;
    const double from = segments.at(after).endTime.value_or(*segments.at(after).startTime);
    for (int n = 0; n < 2; ++n) {
        CaptionDraftSegment added;
        added.id = QUuid::createUuid();
        added.text = QStringLiteral("Added line %1").arg(n + 1);
        added.startTime = from + 0.05 + n * 0.2;
        added.endTime = from + 0.2 + n * 0.2;
        segments.insert(after + 1 + n, added);
    }
    return segments;
}

void BM_EditorSaveTwoLines(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const int kind = int(state.range(1));
    const QString root = libraryOf(lines, kind);
    // As a start loads it.
    ProjectStore store { ProjectStorage(root) };
    const QUuid id = store.projects().constFirst().id;
    if (store.project(id)->clips.size() < lines) {
        state.SkipWithError("the project was not cut");
        return;
    }
    CaptionEditorController controller(&store, id, nullptr, LumaroLanguage::english);
    controller.loadInitialDraftIfNeeded(*store.project(id));
    const QString projectsFile = store.storage().projectsFileURL();
    int iteration = 0;
    double longestTurnMs = 0;
    double guiMs = 0, guiCpuMs = 0, landedMs = 0, settledMs = 0, written = 0, wholeWrites = 0, recordBytes = 0;
    const QString journalFile = root + u'/' + projectsjournal::kFileName;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<CaptionDraftSegment> segments = withTwoLinesAdded(controller.segments(), iteration++, kind);
        const qint64 journalBefore = QFileInfo(journalFile).size();
        controller.setSegmentsFromTimeline(segments);
        bool finished = false, saved = false;
        const auto watch = QObject::connect(&controller, &CaptionEditorController::saveFinished, [&](bool ok) {
            finished = true;
            saved = ok;
        });
        const ino_t fileBefore = inodeOf(projectsFile);
        const qint64 bytesBefore = bytesWritten();
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuNs();
        const bool took = controller.saveToProject();
        guiCpuMs += double(threadCpuNs() - cpu) / 1e6;
        guiMs += double(wall.nsecsElapsed()) / 1e6;
        if (!took) {
            state.SkipWithError("the save was refused");
            break;
        }
        // The GUI thread's longest turn until then: the rest of the save that runs on it.
        double longest = 0;
        turnUntil([&] { return finished; }, &longest);
        longestTurnMs = std::max(longestTurnMs, longest);
        landedMs += double(wall.nsecsElapsed()) / 1e6;
        // The run that follows a save, and its own save.
        turnUntil([&] { return settled(store, id); });
        store.waitForPendingSaves();
        settledMs += double(wall.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        QObject::disconnect(watch);
        if (!saved)
            state.SkipWithError("the save failed");
        written += double(bytesWritten() - bytesBefore);
        wholeWrites += inodeOf(projectsFile) != fileBefore ? 1 : 0;
        if (inodeOf(projectsFile) == fileBefore)
            recordBytes += double(QFileInfo(journalFile).size() - journalBefore);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["guiMs"] = guiMs / n;
    state.counters["guiCpuMs"] = guiCpuMs / n;
    state.counters["landedMs"] = landedMs / n;
    state.counters["longestTurnMs"] = longestTurnMs;
    state.counters["settledMs"] = settledMs / n;
    state.counters["MBwritten"] = written / n / 1e6;
    state.counters["wholeWrites"] = wholeWrites / n;
    state.counters["fileMB"] = double(QFileInfo(projectsFile).size()) / 1e6;
    state.counters["recordKB"] = recordBytes / n / 1e3;
}
BENCHMARK(BM_EditorSaveTwoLines)
    ->Args({ 2000, 0 })
    ->Args({ 20000, 0 })
    ->Args({ 100000, 0 })
    ->Args({ 255000, 0 })
    ->Args({ 20000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 255000, 1 })
    ->Args({ 20000, 2 })
    ->Args({ 100000, 2 })
    ->Args({ 255000, 2 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Ctrl+S, and Ctrl+S again 0.1 s later (as a learner unsure the first press took), with nothing changed
// between or with two more lines added: the GUI thread's longest block from the first Ctrl+S until the
// save is on disk (the presses themselves, and every turn of the event loop; wall and the thread's CPU
// time), beside one Ctrl+S alone;
// the time until the last save is on disk; the saves that landed per round (each press is one, but presses
// while a save is written are one more); how often the GUI thread waited for an editor save (none).
void BM_EditorSaveTwice(benchmark::State& state)
{
    const int lines = int(state.range(0));
    // 0: one Ctrl+S; 1: two, nothing changed between; 2: two, two lines added between.
    const int mode = int(state.range(1));
    const QString root = libraryOf(lines);
    ProjectStore store { ProjectStorage(root) };
    const QUuid id = store.projects().constFirst().id;
    // (With the lines earlier benchmarks added.)
    if (store.project(id)->clips.size() < lines) {
        state.SkipWithError("the project was not cut");
        return;
    }
    CaptionEditorController controller(&store, id, nullptr, LumaroLanguage::english);
    controller.loadInitialDraftIfNeeded(*store.project(id));
    int iteration = 0;
    double longestBlockMs = 0, longestBlockCpuMs = 0, blockMs = 0, landedMs = 0, landings = 0;
    const quint64 waitsBefore = store.editorSaveWaits();
    for (auto _ : state) {
        state.PauseTiming();
        controller.setSegmentsFromTimeline(withTwoLinesAdded(controller.segments(), iteration++));
        bool finished = false, saved = false;
        const auto watch = QObject::connect(&controller, &CaptionEditorController::saveFinished, [&](bool ok) {
            finished = true;
            saved = ok;
            ++landings;
        });
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        double longest = 0, longestCpu = 0;
        const auto press = [&] {
            QElapsedTimer held;
            held.start();
            const qint64 cpu = threadCpuNs();
            const bool took = controller.saveToProject();
            longest = std::max(longest, double(held.nsecsElapsed()) / 1e6);
            longestCpu = std::max(longestCpu, double(threadCpuNs() - cpu) / 1e6);
            return took;
        };
        bool took = press();
        if (took && mode > 0) {
            turnUntil([&] { return wall.elapsed() >= 100; }, &longest, 600000, &longestCpu);
            if (mode == 2)
                controller.setSegmentsFromTimeline(withTwoLinesAdded(controller.segments(), iteration++));
            took = press();
        }
        if (!took) {
            state.SkipWithError("the save was refused");
            break;
        }
        turnUntil([&] { return finished && !controller.isSaving(); }, &longest, 600000, &longestCpu);
        landedMs += double(wall.nsecsElapsed()) / 1e6;
        longestBlockMs = std::max(longestBlockMs, longest);
        longestBlockCpuMs = std::max(longestBlockCpuMs, longestCpu);
        blockMs += longest;
        // The run that follows the save, and its own save.
        turnUntil([&] { return settled(store, id); });
        store.waitForPendingSaves();

        state.PauseTiming();
        QObject::disconnect(watch);
        if (!saved || controller.hasUnsavedChanges())
            state.SkipWithError("the save did not land as the draft");
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["longestBlockMs"] = longestBlockMs;
    state.counters["longestBlockCpuMs"] = longestBlockCpuMs;
    state.counters["meanLongestBlockMs"] = blockMs / n;
    state.counters["landedMs"] = landedMs / n;
    state.counters["savesLanded"] = landings / n;
    state.counters["guiWaits"] = double(store.editorSaveWaits() - waitsBefore);
}
BENCHMARK(BM_EditorSaveTwice)
    ->ArgsProduct({ { 100000, 255000 }, { 0, 1, 2 } })
    ->ArgNames({ "lines", "mode" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A signal's end right after Ctrl+S, as the application ends on SIGTERM: the window goes, then the
// store ends promptly (it is left to the process's end when only processing is owed). The time from
// Ctrl+S until the end is over, and whether the save is on disk then (a start's view: the project
// with both added clips).
void BM_EditorSaveTwoLinesThenSignalEnd(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const QString root = libraryOf(lines);
    double endMs = 0, onDisk = 0;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ProjectStore>(ProjectStorage(root));
        const QUuid id = store->projects().constFirst().id;
        const qsizetype before = store->project(id)->clips.size();
        auto controller = std::make_unique<CaptionEditorController>(store.get(), id, nullptr, LumaroLanguage::english);
        controller->loadInitialDraftIfNeeded(*store->project(id));
        controller->setSegmentsFromTimeline(withTwoLinesAdded(controller->segments(), iteration++));
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        if (!controller->saveToProject()) {
            state.SkipWithError("the save was refused");
            break;
        }
        controller.reset();
        store->endPromptly();
        if (store->endLeavingOnlyProcessingOwed())
            store.release(); // left to the process's end, as the application leaves it
        else
            store.reset();
        endMs += double(wall.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        const QList<ClipProject> loaded = ProjectStorage(root).loadProjects();
        onDisk += !loaded.isEmpty() && loaded.constFirst().clips.size() == before + 2 ? 1 : 0;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["endMs"] = endMs / n;
    state.counters["savedOnDisk"] = onDisk / n;
}
BENCHMARK(BM_EditorSaveTwoLinesThenSignalEnd)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(255000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::useHome(home().path());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
