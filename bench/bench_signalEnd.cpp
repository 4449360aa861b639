// The end on a termination signal, timed from outside: from SIGTERM to the exit of the application as
// main() builds it (this program started again in its child role, on the offscreen platform), on a
// library of one project of about 255,000 clips after marks and passes, and during the import of a
// 30 MiB caption file (while it is checked, and while it is parsed into clips); the shipped program
// itself 1 s and 2 s after its start on that library with a clip as its saved selection (the library
// and the player library still loading); and on that project's study screen with 600 keys queued
// (Down, Return, M, 200 times). Goal: 2 s at most, also on a busy machine. After the end, the next
// start must show every mark and pass shown before the signal (marksShownAtSignal, marksKept), and
// no lock or socket may be left (locksLeft).
#include "../tests/support/WavGenerator.h"
#include "BenchHome.h"
#include "BenchMain.h"
#include "LargeCaptionFile.h"
#include "app/LumaroApplication.h"
#include "app/TerminationSignals.h"
#include "media/MpvMediaPlayer.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/main/ContentView.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/ClipListView.h"
#include "ui/study/ProjectDetailsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <cstdio>

using namespace lumaro;

namespace {

constexpr const char* kChildRole = "LUMARO_SIGNAL_END_CHILD";
constexpr int kStudiedClips = 200;
// Down, Return and M, this many times.
constexpr int kKeyRounds = 200;

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

struct Files {
    QString caption;
    QString wav;
};
const Files& files()
{
    static const Files made = [] {
        Files f;
        int cues = 0;
        f.caption = bench::writeLargeSrt(home().filePath(QStringLiteral("large.srt")), cues);
        f.wav = test::writeToneWav(home().path(), QStringLiteral("tone.wav"), 5);
        return f;
    }();
    return made;
}

bool settles(ProjectStore& store, const QUuid& id, int limitMs)
{
    return QTest::qWaitFor(
        [&] {
            const auto p = store.project(id);
            return p && !store.isImportingCaption(id) && p->processStatus != ProcessStatus::processing
                && p->processStatus != ProcessStatus::readyToProcess;
        },
        limitMs);
}

// The library of the first row, made once: the large file cut into clips.
QString largeLibraryHome()
{
    static const QString made = [] {
        const QString folder = home().filePath(QStringLiteral("library"));
        const QString root = bench::useHome(folder);
        ProjectStore store { ProjectStorage(root) };
        const QUuid id = store.createProject(QStringLiteral("Long lesson"));
        store.importMedia(files().wav, id);
        store.waitForImports();
        store.importCaption(files().caption, id);
        store.waitForImports();
        if (!settles(store, id, 600000) || store.project(id)->clips.size() < 1000)
            return QString();
        return folder;
    }();
    return made;
}

// The application, in the state its role names; "ready" once the signal may come.
int runApplication(QApplication& app, const QString& role)
{
    TerminationSignals terminationSignals;
    MpvMediaPlayerFactory players { MpvMediaPlayer::Options { QStringLiteral("null"), QStringLiteral("null") } };
    LumaroApplication lumaro { LumaroApplication::Options { nullptr, &players, false, {} } };
    lumaro.quitOnTerminationSignals(terminationSignals);
    lumaro.start();
    ProjectStore& store = lumaro.store();
    const auto ready = [&app] {
        QTimer::singleShot(0, &app, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
        return QApplication::exec();
    };
    if (role == u"keys") {
        if (store.projects().isEmpty())
            return 3;
        const QUuid id = store.projects().first().id;
        ContentView* view = lumaro.contentView();
        view->open(id, std::nullopt, ReturnDestination::library);
        ClipListView* list = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    auto* page = qobject_cast<ProjectDetailsView*>(view->currentPage());
                    list = page ? page->contentsPanel()->listView() : nullptr;
                    return list && list->isVisible();
                },
                600000))
            return 3;
        list->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(list->window()))
            return 3;
        list->setFocus(Qt::OtherFocusReason);
        // The marks the learner has seen when the signal comes.
        QObject::connect(&terminationSignals, &TerminationSignals::received, [&store, id] {
            int marked = 0;
            const auto project = store.project(id);
            for (const ClipEntry& clip : project->clips)
                marked += clip.status == ClipStatus::learned;
            std::printf("marked %d\n", marked);
            std::fflush(stdout);
        });
        // Typed ahead of the window: each key waits in the queue for the one before it.
        QWindow* window = list->window()->windowHandle();
        for (int n = 0; n < kKeyRounds; ++n) {
            for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Return, Qt::Key_M })
                QTimer::singleShot(0, window, [window, key] { QTest::keyClick(window, key); });
            // The signal comes once the first round is done, the others still queued.
            if (n == 0)
                QTimer::singleShot(0, &app, [] {
                    std::printf("ready\n");
                    std::fflush(stdout);
                });
        }
        return QApplication::exec();
    }
    if (role.startsWith(u"editor ")) {
        // The caption editor on the large project: the signal comes as the editor opens, as it saves two
        // lines added, or as that save's run lands and the editor follows it.
        if (store.projects().isEmpty())
            return 3;
        const QUuid id = store.projects().first().id;
        const auto signalThen = [&app](std::function<void()> step) {
            QTimer::singleShot(0, &app, [step = std::move(step)] {
                std::printf("ready\n");
                std::fflush(stdout);
                QTimer::singleShot(0, step);
            });
            return QApplication::exec();
        };
        if (role == u"editor open")
            return signalThen([&] { lumaro.openCaptionEditor(id, false); });
        lumaro.openCaptionEditor(id, false);
        CaptionEditorController* editor = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    const auto windows = lumaro.captionEditorWindows();
                    auto* view = windows.value(id) ? windows.value(id)->findChild<CaptionEditorWindowView*>() : nullptr;
                    editor = view ? view->controller() : nullptr;
                    return editor && !editor->segments().isEmpty();
                },
                600000))
            return 3;
        QList<CaptionDraftSegment> lines = editor->segments();
        const double end = lines.last().endTime.value_or(*lines.last().startTime);
        lines.append({ QUuid::createUuid(), lines.size() + 1, QStringLiteral("Added one"), end + 1, end + 2 });
        lines.append({ QUuid::createUuid(), lines.size() + 1, QStringLiteral("Added two"), end + 3, end + 4 });
        editor->recordUndoSnapshot();
        editor->setTimelineSegments(lines);
        if (role == u"editor save")
            return signalThen([editor] { editor->saveToProject(); });
        // The signal comes as the save's run lands.
        const QString hash = store.project(id)->clipsCaptionHash.value_or(QString());
        QObject::connect(&store, &ProjectStore::projectsChanged, &app, [&store, id, hash] {
            static bool landed = false;
            const auto p = store.project(id);
            if (landed || !p || p->clipsCaptionHash.value_or(QString()) == hash)
                return;
            landed = true;
            std::printf("ready\n");
            std::fflush(stdout);
        });
        if (!editor->saveToProject())
            return 3;
        return QApplication::exec();
    }
    if (role == u"merge") {
        // A change of the large project's clips themselves: Merge with Next of its first clip.
        if (store.projects().isEmpty())
            return 3;
        const ClipProject& p = store.projects().first();
        store.mergeClipWithNext(p.clips.first().id, p.id);
        return ready();
    }
    if (role == u"new project" || role == u"rename") {
        // A change the learner makes to the large library right after its start: a whole list owed.
        if (store.projects().isEmpty())
            return 3;
        if (role == u"rename")
            store.updateProjectName(store.projects().first().id, QStringLiteral("Long lesson, renamed"));
        else
            store.createProject(QStringLiteral("Another lesson"));
        return ready();
    }
    if (role == u"library") {
        if (store.projects().isEmpty())
            return 3;
        // Marks and passes over the project (each a line in the journal).
        const ClipProject p = store.projects().first();
        for (int n = 0; n < kStudiedClips; ++n) {
            const QUuid clip = p.clips[qsizetype(n) * (p.clips.size() / kStudiedClips)].id;
            store.markClip(clip, p.id, ClipStatus::difficult);
            store.recordLumaro(clip, p.id);
        }
        store.waitForPendingSaves();
        return ready();
    }
    // A project with media and two clips; the large file is imported into it.
    const QUuid id = store.createProject(QStringLiteral("Lesson"));
    store.importMedia(qEnvironmentVariable("LUMARO_SIGNAL_END_WAV"), id);
    store.waitForImports();
    store.importCaption(qEnvironmentVariable("LUMARO_SIGNAL_END_CAPTION"), id);
    if (role == u"import parse") {
        // The check and copy are done; the clips are being cut.
        if (!QTest::qWaitFor([&] { return store.project(id)->processStatus == ProcessStatus::processing; }, 600000))
            return 3;
        // Well into the parse.
        QTest::qWait(300);
    } else {
        QTest::qWait(300);
        if (!store.isImportingCaption(id))
            return 3;
    }
    return ready();
}

// The child: as main() builds it, the application's end and then the process's.
int runChild(int argc, char** argv, const QString& role)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = runApplication(app, role);
    TerminationSignals::endProcessIfReceived(status);
    return status;
}

int markedClips(const QString& folder, ClipStatus status)
{
    const QList<ClipProject> saved = ProjectStorage(folder + QStringLiteral("/data/Lumaro")).loadProjects();
    int marked = 0;
    for (const ClipEntry& clip : saved.value(0).clips)
        marked += clip.status == status && (status != ClipStatus::difficult || clip.loopCount > 0);
    return marked;
}

// The lock files and sockets in `runtime`, and the library's lock.
int locksLeft(const QString& folder, const QString& runtime)
{
    int left = QFile::exists(folder + QStringLiteral("/data/Lumaro/.lumaro.lock"));
    QDirIterator it(runtime, { QStringLiteral("lumaro-*") }, QDir::Files | QDir::System | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        ++left;
    }
    return left;
}

// The large library's project, with its first clip as the saved selection (a start restores it, and
// loads the player library meanwhile).
bool saveSelection(const QString& folder)
{
    static const std::optional<SavedPlaybackSession> session = [&]() -> std::optional<SavedPlaybackSession> {
        const QList<ClipProject> saved = ProjectStorage(folder + QStringLiteral("/data/Lumaro")).loadProjects();
        if (saved.isEmpty() || saved[0].clips.isEmpty())
            return std::nullopt;
        return SavedPlaybackSession { saved[0].id, { SavedPlaybackSelection::Kind::clip, saved[0].clips[0].id } };
    }();
    if (!session)
        return false;
    SettingsKeyValueStore().setValue(DefaultsKey::lastPlaybackSession, session->encode());
    return true;
}

// Row 0: the large library after marks and passes; 1: during the import's check; 2: during its parse;
// 3 and 4: the shipped program 1 s and 2 s after its start on the large library; 5: 600 keys queued;
// 6: a new project in the large library, 7: the large project renamed, each signalled as its list is
// handed over; 8 and 9: rows 1 and 2 in a new project of the large library; 10: Merge with Next of
// the large project's first clip (which renumbers every clip after it); 11 to 13: the caption editor
// on the large project, as it opens, as it saves two lines added, and as that save's run lands.
void BM_EndOnSignal(benchmark::State& state)
{
    const int row = int(state.range(0));
    if (files().caption.isEmpty() || files().wav.isEmpty()) {
        state.SkipWithError("could not write the files");
        return;
    }
    const bool large = row == 0 || row >= 3;
    const bool changed = row >= 6 && row <= 9;
    // Each round of the merge and editor-save rows starts from a library of its own.
    const bool merged = row == 10;
    const bool ownLibrary = merged || row >= 12;
    const bool starting = row == 3 || row == 4;
    QString folder;
    if (large && !ownLibrary) {
        folder = largeLibraryHome();
        if (folder.isEmpty()) {
            state.SkipWithError("the library was not made");
            return;
        }
    }
    if (starting && !saveSelection(folder)) {
        state.SkipWithError("no selection to restore");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        if (!large)
            folder = home().filePath(QStringLiteral("import%1-%2").arg(row).arg(++round));
        if (ownLibrary) {
            state.PauseTiming();
            folder = home().filePath(QStringLiteral("own-%1-%2").arg(row).arg(++round));
            QDir(folder).removeRecursively();
            const QString made = largeLibraryHome();
            if (made.isEmpty()
                || QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), made, folder }) != 0) {
                state.SkipWithError("the library was not made");
                break;
            }
            state.ResumeTiming();
        }
        const QString runtime = home().filePath(QStringLiteral("runtime%1-%2").arg(row).arg(++round));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const int difficultBefore = row == 0 || starting ? markedClips(folder, ClipStatus::difficult) : 0;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!starting)
            env.insert(QString::fromLatin1(kChildRole),
                row == 0                   ? QStringLiteral("library")
                    : row == 1 || row == 8 ? QStringLiteral("import check")
                    : row == 2 || row == 9 ? QStringLiteral("import parse")
                    : row == 6             ? QStringLiteral("new project")
                    : row == 7             ? QStringLiteral("rename")
                    : row == 10            ? QStringLiteral("merge")
                    : row == 11            ? QStringLiteral("editor open")
                    : row == 12            ? QStringLiteral("editor save")
                    : row == 13            ? QStringLiteral("editor follow")
                                           : QStringLiteral("keys"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        env.insert(QStringLiteral("LUMARO_SIGNAL_END_WAV"), files().wav);
        env.insert(QStringLiteral("LUMARO_SIGNAL_END_CAPTION"), files().caption);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(starting ? QStringLiteral(LUMARO_BINARY) : QCoreApplication::applicationFilePath(), {});
        child.waitForStarted(60000);
        // The shipped program says nothing: it is signalled a while after its start.
        if (starting)
            QTest::qWait(row == 3 ? 1000 : 2000);
        else
            (void)QTest::qWaitFor([&] { return child.canReadLine() || child.state() != QProcess::Running; }, 600000);
        if (const QByteArray line = starting ? QByteArray("ready\n") : child.readLine(); line != "ready\n") {
            std::fprintf(
                stderr, "child: %s (state %d, exit %d)\n", line.constData(), int(child.state()), child.exitCode());
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the child did not get ready");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(120000);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!ended) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the child did not end");
            break;
        }
        state.SetIterationTime(ms / 1e3);
        state.counters["signalToExitMs"] = ms;
        state.counters["exitCode"] = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        state.counters["locksLeft"] = locksLeft(folder, runtime);
        // What the next start shows.
        if (row == 0 || starting) {
            state.counters["marksShownAtSignal"] = row == 0 ? kStudiedClips : difficultBefore;
            state.counters["marksKept"] = markedClips(folder, ClipStatus::difficult);
        } else if (merged) {
            const QList<ClipProject> saved = ProjectStorage(folder + QStringLiteral("/data/Lumaro")).loadProjects();
            const QList<ClipProject> made
                = ProjectStorage(largeLibraryHome() + QStringLiteral("/data/Lumaro")).loadProjects();
            state.counters["changeKept"] = saved.value(0).clips.size() == made.value(0).clips.size() - 1;
            QDir(folder).removeRecursively();
        } else if (ownLibrary) {
            QDir(folder).removeRecursively();
        } else if (changed) {
            const QList<ClipProject> saved = ProjectStorage(folder + QStringLiteral("/data/Lumaro")).loadProjects();
            // (An import cut short by the signal is not a change made.)
            if (row <= 7)
                state.counters["changeKept"] = row == 6 ? saved.size() == 2 : saved.value(0).name.endsWith(u"renamed");
            // The next round starts from the library as made.
            ProjectStore store { ProjectStorage(folder + QStringLiteral("/data/Lumaro")) };
            for (const ClipProject& p : saved) {
                if (p.name == u"Another lesson" || p.name == u"Lesson")
                    store.deleteProject(p.id);
                else if (p.name != u"Long lesson")
                    store.updateProjectName(p.id, QStringLiteral("Long lesson"));
            }
            store.waitForPendingSaves();
        } else if (row == 5) {
            const QByteArray line = child.readLine();
            state.counters["marksShownAtSignal"] = line.startsWith("marked ") ? line.mid(7).trimmed().toInt() : -1;
            state.counters["marksKept"] = markedClips(folder, ClipStatus::learned);
        }
    }
}
BENCHMARK(BM_EndOnSignal)
    ->ArgName("row")
    ->DenseRange(0, 13)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const QString role = qEnvironmentVariable(kChildRole);
    if (!role.isEmpty())
        return runChild(argc, argv, role);
    return bench::runWidgetBenchmarks(argc, argv, home().path());
}
