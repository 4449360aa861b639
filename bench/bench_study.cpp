// The study screen on real libmpv (null audio output): choosing a clip until its audio plays from
// the clip's start, for a WAV and for H.264 video with a 10-second keyframe interval (with the
// video surface's render context live when OpenGL is there, i.e. under xvfb-run -a with
// QT_QPA_PLATFORM=xcb); and a project of 5,000 clips: building and painting the screen, and
// changing the selection on the GUI thread.
#include "../tests/media/VideoEncoding.h"
#include "../tests/support/WavGenerator.h"
#include "media/MpvMediaPlayer.h"
#include "media/MpvVideoWidget.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <ctime>

using namespace lumaro;

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeWav(const QString& path, double seconds)
{
    const QFileInfo info(path);
    return test::writeToneWav(info.absolutePath(), info.fileName(), seconds);
}

ClipProject makeProject(const QString& media, MediaFileType type, int clipCount, double clipSpacing)
{
    ClipProject project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Bench");
    project.mediaFileName = QStringLiteral("media");
    project.mediaFilePath = media;
    project.mediaFileType = type;
    project.processStatus = ProcessStatus::completed;
    project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < clipCount; ++i) {
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.projectId = project.id;
        clip.index = i + 1;
        clip.startTime = 0.5 + i * clipSpacing;
        clip.endTime = clip.startTime + 1.5;
        clip.text = QStringLiteral("Line %1 of the lesson, with a few more words to wrap in the panel").arg(i + 1);
        clip.createdAt = clip.updatedAt = project.createdAt;
        project.clips << clip;
    }
    return project;
}

// One screen on its own storage root with one project.
struct Screen {
    QString root;
    std::unique_ptr<ProjectStore> store;
    MemoryKeyValueStore defaults;
    // BENCH_AO=pulse under the heard tool plays through a paced sound server instead.
    MpvMediaPlayerFactory players { { qEnvironmentVariableIsEmpty("BENCH_AO") ? QStringLiteral("null")
                                                                              : qEnvironmentVariable("BENCH_AO"),
        QStringLiteral("null") } };
    std::unique_ptr<ProjectPlaybackSession> session;
    std::unique_ptr<ProjectDetailsView> view;
    QUuid projectID;

    Screen(ClipProject project, const QString& name)
    {
        root = home().path() + QStringLiteral("/") + name;
        // The media lives in the project's own folder, where the store's repair expects it.
        const ProjectStorage storage(root);
        const QString folder = storage.directory(ImportedFileCategory::media, project.id);
        QDir().mkpath(folder);
        const QString media = folder + QStringLiteral("/") + QFileInfo(*project.mediaFilePath).fileName();
        QFile::copy(*project.mediaFilePath, media);
        project.mediaFilePath = media;
        storage.saveProjects({ project });
        store = std::make_unique<ProjectStore>(ProjectStorage(root));
        session = std::make_unique<ProjectPlaybackSession>(defaults, players, DelayScheduler::system());
        projectID = project.id;
    }
    ~Screen()
    {
        view.reset();
        session.reset();
    }
    ProjectDetailsView& open()
    {
        ProjectDetailsView::Inputs inputs;
        inputs.store = store.get();
        inputs.aiProviderSettings = &store->aiProviderSettings();
        inputs.projectID = projectID;
        inputs.playbackSession = session.get();
        inputs.videoSurfaces = VideoSurface::factory();
        view = std::make_unique<ProjectDetailsView>(inputs);
        view->resize(1200, 800);
        view->show();
        return *view;
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(std::ceil(p * values.size())) - 1);
    return values[i];
}

// CPU time of the calling (GUI) thread.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Selects clips in turn and waits until the clip's sound has started.
void chooseUntilPlaying(benchmark::State& state, Screen& screen)
{
    StudyScreenController& controller = screen.view->controller();
    const ClipList clips = screen.store->project(screen.projectID)->clips;
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        const ClipEntry& clip = clips[(n++ * 7) % clips.size()];
        QElapsedTimer timer;
        timer.start();
        controller.selectClip(clip);
        bool playing = false;
        while (timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The sound has started when the audio output's position moves on from the clip's start.
            // Not the reported playback position: mpv updates that only when its core next wakes up,
            // tens of milliseconds after the sound has started.
            auto* player = qobject_cast<MpvMediaPlayer*>(screen.session->playback().player());
            const double position = player ? player->audioPosition() : -1;
            if (player && player->isPlaying() && position > clip.startTime + 0.0002 && position < clip.endTime) {
                playing = true;
                break;
            }
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        if (!playing) {
            MediaPlayer* player = screen.session->playback().player();
            qWarning() << "not playing" << screen.session->isVisible() << (player ? player->position() : -2)
                       << (player && player->isPlaying()) << clip.startTime
                       << screen.store->project(screen.projectID)->mediaFilePath.value_or("none");
            state.SkipWithError("the clip did not play");
            break;
        }
        screen.session->playback().pause();
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
}

void BM_ChooseClipUntilAudioPlays_Wav(benchmark::State& state)
{
    const QString wav = writeWav(home().filePath(QStringLiteral("tone.wav")), 120);
    Screen screen(makeProject(wav, MediaFileType::audio, 40, 2.9), QStringLiteral("audio"));
    screen.open();
    chooseUntilPlaying(state, screen);
}
BENCHMARK(BM_ChooseClipUntilAudioPlays_Wav)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_ChooseClipUntilAudioPlays_H264Keyframes10s(benchmark::State& state)
{
    const QString wav = writeWav(home().filePath(QStringLiteral("video-sound.wav")), 60);
    const QString video = home().filePath(QStringLiteral("lesson.mp4"));
    if (!QFile::exists(video) && !test::writeTestVideo(video, 60, 250, wav)) {
        state.SkipWithError("could not write the test video");
        return;
    }
    Screen screen(makeProject(video, MediaFileType::video, 19, 3.1), QStringLiteral("video"));
    ProjectDetailsView& view = screen.open();
    // The first choice makes the player and its video surface.
    view.controller().selectClip(screen.store->project(screen.projectID)->clips[0]);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    VideoSurface* surface = view.studyPanel()->videoSurface();
    const bool live = surface && surface->videoWidget() && surface->videoWidget()->hasRenderContext();
    state.counters["renderContextLive"] = live ? 1 : 0;
    chooseUntilPlaying(state, screen);
}
BENCHMARK(BM_ChooseClipUntilAudioPlays_H264Keyframes10s)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_BuildAndPaintScreen_5000Clips(benchmark::State& state)
{
    const QString wav = writeWav(home().filePath(QStringLiteral("short.wav")), 5);
    const ClipProject project = makeProject(wav, MediaFileType::audio, 5000, 2.0);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(project, QStringLiteral("big%1").arg(n++));
        state.ResumeTiming();
        ProjectDetailsView& view = screen->open();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();
        state.counters["rowWidgets"] = double(view.contentsPanel()->findChildren<QWidget*>().size());
        screen.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndPaintScreen_5000Clips)->Unit(benchmark::kMillisecond)->Iterations(5);

// An analysis of a line of flags arrives: nine items, each of them (headword, reading chip, meaning) holding the
// whole line of 160 flags. Its first layout and paint in the study column, each time an analysis of another line.
void BM_FirstLayoutOfAnAnalysisOfFlags(benchmark::State& state)
{
    const QString flags = QStringLiteral("🇯🇵🇨🇳🇰🇷🇺🇸").repeated(40);
    int n = 0;
    for (auto _ : state) {
        const QString line = flags + QString::number(n++);
        ClipLearningAnalysis analysis;
        for (int i = 0; i < 9; ++i) {
            LearningWordItem item;
            item.id = QUuid::createUuid();
            item.originalText = line;
            item.reading = line;
            item.meaning = line;
            analysis.items << item;
        }
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->addWidget(new LearningSentenceDetailsView(analysis, {}, QString(), QString(), {}, LumaroLanguage::english));
        layout->addStretch(1);
        column.resize(420, 900);
        column.show();
        layout->activate();
        QImage image(column.size(), QImage::Format_ARGB32_Premultiplied);
        column.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_FirstLayoutOfAnAnalysisOfFlags)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChangeSelection_5000Clips(benchmark::State& state)
{
    const QString wav = writeWav(home().filePath(QStringLiteral("long.wav")), 60);
    const ClipProject project = makeProject(wav, MediaFileType::audio, 5000, 0.011);
    Screen screen(project, QStringLiteral("select"));
    ProjectDetailsView& view = screen.open();
    QCoreApplication::processEvents();
    const ClipList clips = screen.store->project(screen.projectID)->clips;
    const auto turn = [&](const ClipEntry& clip) {
        view.controller().selectClip(clip);
        // What the GUI thread then does for it in one turn of the event loop: the screen's queued
        // work, one repaint of all it marked dirty (the contents panel's rows, the rebuilt study
        // panel), and the deletion of the views it replaced.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The first choice of a session loads libmpv and makes the player: timed on its own.
    QElapsedTimer first;
    first.start();
    turn(clips[clips.size() / 2]);
    state.counters["firstChoice_ms"] = first.nsecsElapsed() / 1e6;
    std::vector<double> wall;
    std::vector<double> cpu;
    int n = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        // A selection far from the last, as from the menu or the search.
        turn(clips[(n++ * 997) % clips.size()]);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    state.counters["wall_p50_ms"] = percentile(wall, 0.5);
    state.counters["wall_max_ms"] = percentile(wall, 1.0);
    state.counters["cpu_p50_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
    screen.session->playback().pause();
}
BENCHMARK(BM_ChangeSelection_5000Clips)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home().path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home().path() + QStringLiteral("/config")));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
