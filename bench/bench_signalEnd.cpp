// The end on a termination signal, timed from outside: from SIGTERM to the exit of the application as
// main() builds it (this program started again in its child role, on the offscreen platform), on a
// library of one project of about 255,000 clips after marks and passes, and during the import of a
// 30 MiB caption file (while it is checked, and while it is parsed into clips). Goal: 2 s at most,
// also on a busy machine. After the end, the next start must show every mark and pass.
#include "../tests/support/WavGenerator.h"
#include "BenchHome.h"
#include "BenchMain.h"
#include "LargeCaptionFile.h"
#include "app/LumaroApplication.h"
#include "app/TerminationSignals.h"
#include "media/MpvMediaPlayer.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <clocale>
#include <csignal>
#include <cstdio>

using namespace lumaro;

namespace {

constexpr const char* kChildRole = "LUMARO_SIGNAL_END_CHILD";
constexpr int kStudiedClips = 200;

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

// Row 0: the large library after marks and passes; 1: during the import's check; 2: during its parse.
void BM_EndOnSignal(benchmark::State& state)
{
    const int row = int(state.range(0));
    if (files().caption.isEmpty() || files().wav.isEmpty()) {
        state.SkipWithError("could not write the files");
        return;
    }
    QString folder;
    if (row == 0) {
        folder = largeLibraryHome();
        if (folder.isEmpty()) {
            state.SkipWithError("the library was not made");
            return;
        }
    }
    int round = 0;
    for (auto _ : state) {
        if (row != 0)
            folder = home().filePath(QStringLiteral("import%1-%2").arg(row).arg(++round));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole),
            row == 0 ? QStringLiteral("library") : row == 1 ? QStringLiteral("import check") : QStringLiteral("import parse"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        env.insert(QStringLiteral("LUMARO_SIGNAL_END_WAV"), files().wav);
        env.insert(QStringLiteral("LUMARO_SIGNAL_END_CAPTION"), files().caption);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForStarted(60000);
        [[maybe_unused]] const bool answered
            = QTest::qWaitFor([&] { return child.canReadLine() || child.state() != QProcess::Running; }, 600000);
        if (const QByteArray line = child.readLine(); line != "ready\n") {
            std::fprintf(stderr, "child: %s (state %d, exit %d)\n", line.constData(), int(child.state()),
                child.exitCode());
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
        if (row == 0) {
            // What the next start shows.
            const QList<ClipProject> saved
                = ProjectStorage(folder + QStringLiteral("/data/Lumaro")).loadProjects();
            int studied = 0;
            for (const ClipEntry& clip : saved.value(0).clips)
                studied += clip.status == ClipStatus::difficult && clip.loopCount > 0;
            state.counters["clips"] = double(saved.value(0).clips.size());
            state.counters["studiedClipsShown"] = studied;
        }
    }
}
BENCHMARK(BM_EndOnSignal)->ArgName("row")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const QString role = qEnvironmentVariable(kChildRole);
    if (!role.isEmpty())
        return runChild(argc, argv, role);
    return bench::runWidgetBenchmarks(argc, argv, home().path());
}
