// A start after an end that left the journal unfolded (a signal, a logout, a crash, a kill): the load
// of a library of one large project (50,000 or 255,000 clips) beside 6 small ones, with the first 1,
// 10, 100, 300 and 1,000 records of a journal made by the store itself (passes and marks, notes, Merge
// with Next, Split, small saves of the caption editor, clips added and deleted), against the load of
// the same state folded into projects.json (goal: at most 1.5 times). The journal is made once per
// size, by a store that is then dropped without its quit's fold; the shorter journals are its first
// records. passMs, noteMs, mergeMs, splitMs and editorSaveMs: how long such a change of the large
// project took until on disk while the journal was made.
#include "CoreBenchmarkMain.h"
#include "SampleLibrary.h"
#include "captions/CaptionDraftFactory.h"
#include "captions/CaptionEditorDraftRules.h"
#include "model/ClipProject.h"
#include "store/ClipRebuild.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "store/ProjectsJournal.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <optional>

using namespace lumaro;

namespace {

constexpr int kRecordCounts[] = { 1, 10, 100, 300, 1000 };

QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QList<ClipProject> makeLibrary(const ProjectStorage& storage, int largeClips)
{
    QList<ClipProject> projects = bench::makeSampleLibrary(
        [&storage](ClipProject& project, int) {
            project.mediaFilePath
                = storage.directory(ImportedFileCategory::media, project.id) + QStringLiteral("/1A2B3C4D-episode.mp3");
            project.captionFilePath = storage.directory(ImportedFileCategory::captions, project.id)
                + QStringLiteral("/1A2B3C4D-episode.srt");
            bench::touchSampleFile(*project.mediaFilePath);
            bench::touchSampleFile(*project.captionFilePath);
        },
        7);
    // The first is the large one: clips as a caption file's run makes them.
    ClipProject& large = projects[0];
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1714552200, Qt::UTC);
    QList<ClipEntry> clips;
    clips.reserve(largeClips);
    for (int c = 0; c < largeClips; ++c) {
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.projectId = large.id;
        clip.index = c + 1;
        clip.startTime = c * 2.5;
        clip.endTime = c * 2.5 + 2;
        clip.text = QStringLiteral("Line %1 the evening news tonight by the river station.").arg(c);
        clip.captionType = CaptionFileType::srt;
        clip.createdAt = clip.updatedAt = t0;
        clips.append(std::move(clip));
    }
    large.clips = ClipList(std::move(clips));
    return projects;
}

enum class Change { pass, mark, note, merge, split, editorSave, add, remove };

// The caption editor's save of a draft of the project's clips (`lines`: each clip's line, as the
// editor shows it): what the editor hands to the store, waited for.
void saveDraft(ProjectStore& store, const ClipProject& project, const QList<CaptionDraftSegment>& lines)
{
    ClipDraftLines record;
    for (const ClipEntry& clip : project.clips)
        record.clips.append(clip.id);
    for (const CaptionDraftSegment& line : lines)
        record.lines.append({ line.clips, line.startTime.value_or(0), line.endTime });
    const QUuid id = project.id;
    store.saveEditorDraft(id, lines, {}, record, [](const ProjectStore::EditorSaveOutcome&) { });
    store.finishEditorSave(id);
}

// A small save of the caption editor, opened on the project's own file: one line's text changed, or a
// line put in after another (the later lines pushed aside, as the editor pushes them).
void saveSmallEdit(ProjectStore& store, const ClipProject& project, QRandomGenerator& random)
{
    QFile file(*project.captionFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<CaptionDraftSegment> lines = ClipRebuild::takingClipsOfLines(
        CaptionDraftFactory::segmentsFromCaptionContent(QString::fromUtf8(file.readAll()), *project.captionFileType),
        project.clips);
    if (lines.isEmpty())
        return;
    const qsizetype line = random.bounded(int(lines.size()));
    if (random.bounded(2) == 0) {
        lines[line].text += QStringLiteral(" again");
    } else {
        CaptionDraftSegment added;
        added.id = QUuid::createUuid();
        added.text = QStringLiteral("A line put in");
        lines = CaptionEditorDraftRules::insert(added, lines, lines.at(line).id);
    }
    saveDraft(store, project, lines);
}

// One change through the store, most of them on the large project: the change made there.
std::optional<Change> change(ProjectStore& store, QRandomGenerator& random)
{
    const QList<ClipProject>& projects = store.projects();
    const bool large = random.bounded(10) < 8;
    const ClipProject& project = projects[large ? 0 : 1 + random.bounded(int(projects.size() - 1))];
    if (project.clips.size() < 4)
        return std::nullopt;
    const ClipEntry& clip = project.clips.at(random.bounded(int(project.clips.size() - 1)));
    const QUuid clipID = clip.id, projectID = project.id;
    int kind = random.bounded(100);
    // Only the large project is saved from the caption editor here; a small one takes a note instead.
    if (!large && kind >= 87 && kind < 93)
        kind = 50;
    Change made = Change::remove;
    if (kind < 33) {
        made = Change::pass;
        store.recordLumaro(clipID, projectID);
    } else if (kind < 48) {
        made = Change::mark;
        store.markClip(clipID, projectID, ClipStatus(random.bounded(3)));
    } else if (kind < 63) {
        made = Change::note;
        store.updateClip(clipID, projectID, clip.startTime, clip.endTime, clip.text, clip.translation,
            QStringLiteral("note %1").arg(random.bounded(1000)), clip.status);
    } else if (kind < 75) {
        made = Change::merge;
        store.mergeClipWithNext(clipID, projectID);
    } else if (kind < 87) {
        made = Change::split;
        store.splitClip(clipID, projectID);
    } else if (kind < 93) {
        made = Change::editorSave;
        saveSmallEdit(store, project, random);
    } else if (kind < 97) {
        made = Change::add;
        store.addManualClip(projectID, clip.startTime + 0.5, clip.startTime + 1.5, QStringLiteral("added"), {}, {},
            ClipStatus::difficult);
    } else {
        store.deleteClip(clipID, projectID);
    }
    return large ? std::optional(made) : std::nullopt;
}

// The folders of one size: "records-N" holds projects.json with the first N records of the journal,
// "folded" the state after all of them folded into projects.json.
struct Prepared {
    QString folder;
    int records = 0;
    double makeSeconds = 0;
    // Of the changes of the large project, the average time until on disk, by kind.
    std::map<Change, std::pair<double, int>> changeMs;
    bool sameState = false;
};

Prepared& prepare(int largeClips)
{
    static std::map<int, Prepared> prepared;
    Prepared& p = prepared[largeClips];
    if (!p.folder.isEmpty())
        return p;
    p.folder = home().path() + QStringLiteral("/clips-%1").arg(largeClips);
    const QString root = bench::useHome(p.folder);
    const ProjectStorage storage(root);
    storage.saveProjects(makeLibrary(storage, largeClips));
    QElapsedTimer timer;
    timer.start();
    QByteArray journal;
    QByteArray file;
    {
        // The large project's first editor save (every clip takes its line's file), folded at the
        // store's end: the journal starts after it.
        ProjectStore store { ProjectStorage(root) };
        const ClipProject& large = store.projects().first();
        saveDraft(store, large, CaptionDraftFactory::segmentsFromClips(large.clips));
    }
    {
        auto store = std::make_unique<ProjectStore>(ProjectStorage(root));
        QRandomGenerator random(largeClips);
        const QString journalPath = root + u'/' + projectsjournal::kFileName;
        // Each change waited for, so that each is a record of its own.
        while (journal.count('\n') < 1 + kRecordCounts[std::size(kRecordCounts) - 1]) {
            QElapsedTimer changeTimer;
            changeTimer.start();
            const auto made = change(*store, random);
            store->waitForPendingSaves();
            if (made) {
                p.changeMs[*made].first += double(changeTimer.nsecsElapsed()) / 1e6;
                ++p.changeMs[*made].second;
            }
            journal = readBytes(journalPath);
        }
        file = readBytes(root + QStringLiteral("/projects.json"));
        p.makeSeconds = double(timer.elapsed()) / 1000;
        // The quit folds the journal: the state folded.
        store.reset();
    }
    p.records = int(journal.count('\n')) - 1;
    for (const int count : kRecordCounts) {
        const QString dir = p.folder + QStringLiteral("/records-%1").arg(count);
        QDir().mkpath(dir);
        qsizetype end = 0;
        for (int line = 0; line <= count; ++line)
            end = journal.indexOf('\n', end) + 1;
        writeBytes(dir + QStringLiteral("/projects.json"), file);
        writeBytes(dir + u'/' + projectsjournal::kFileName, journal.first(end));
    }
    const QString folded = p.folder + QStringLiteral("/folded");
    QDir().mkpath(folded);
    QFile::copy(root + QStringLiteral("/projects.json"), folded + QStringLiteral("/projects.json"));
    // The same state either way; only the folders differ.
    const auto library = [](const QString& dir) {
        QList<ClipProject> projects = ProjectStorage(dir).loadProjects();
        for (ClipProject& project : projects)
            project.mediaFilePath = project.captionFilePath = project.photoPath = std::nullopt;
        return projects;
    };
    p.sameState = library(folded)
        == library(p.folder + QStringLiteral("/records-%1").arg(kRecordCounts[std::size(kRecordCounts) - 1]));
    return p;
}

void load(benchmark::State& state, const QString& dir, const Prepared& p)
{
    if (!p.sameState)
        state.SkipWithError("the journal and the fold disagree");
    for (auto _ : state) {
        const QList<ClipProject> loaded = ProjectStorage(dir).loadProjects();
        if (loaded.size() != 7)
            state.SkipWithError("the library did not load");
    }
    state.counters["fileMiB"] = double(QFileInfo(dir + QStringLiteral("/projects.json")).size()) / 1048576;
    state.counters["journalKiB"] = double(QFileInfo(dir + u'/' + projectsjournal::kFileName).size()) / 1024;
    state.counters["makeSeconds"] = p.makeSeconds;
    static const std::map<Change, const char*> names { { Change::pass, "passMs" }, { Change::note, "noteMs" },
        { Change::merge, "mergeMs" }, { Change::split, "splitMs" }, { Change::editorSave, "editorSaveMs" } };
    for (const auto& [kind, name] : names)
        if (const auto found = p.changeMs.find(kind); found != p.changeMs.end())
            state.counters[name] = found->second.first / std::max(1, found->second.second);
}

// args: clips of the large project, records.
void BM_StartAfterRecords(benchmark::State& state)
{
    const Prepared& p = prepare(int(state.range(0)));
    load(state, p.folder + QStringLiteral("/records-%1").arg(state.range(1)), p);
}
BENCHMARK(BM_StartAfterRecords)
    ->ArgsProduct({ { 50000, 255000 }, { 1, 10, 100, 300, 1000 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_StartAfterFold(benchmark::State& state)
{
    const Prepared& p = prepare(int(state.range(0)));
    load(state, p.folder + QStringLiteral("/folded"), p);
}
BENCHMARK(BM_StartAfterFold)->Arg(50000)->Arg(255000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

LUMARO_CORE_BENCHMARK_MAIN()
