// Kills a process at a random moment of a caption-editor save over a project of clips made by hand
// (in a library of 100 projects), the save coming 1.5 s after the project's last change (a pass),
// then starts the store again as the learner's next start would. Counts the starts that show neither
// the project as before the save nor as after it (its clips with their kind, times, mark, passes and
// note, and whether it has a caption file). Two saves: an edit with a deletion and an added line, and
// a merge. Not a test: it takes minutes. Run: bench_editorSaveKills [kills per save, default 60]
// [latest kill in ms after the save begins, default 30: the save itself takes a few ms].
#include "BenchHome.h"
#include "ChildKills.h"
#include "captions/CaptionSerializer.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace lumaro;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// 99 projects of three clips each, and "Lesson": media and four clips made by hand with work on them.
void makeLibrary(const QString& root, const QString& scratch)
{
    ProjectStore store { ProjectStorage(root) };
    for (int n = 0; n < 99; ++n) {
        const QUuid id = store.createProject(QStringLiteral("Other %1").arg(n));
        for (int c = 0; c < 3; ++c)
            store.addManualClip(id, c * 3, c * 3 + 2, QStringLiteral("clip %1").arg(c), {}, {}, ClipStatus::new_);
    }
    const QUuid id = store.createProject(QStringLiteral("Lesson"));
    QFile media(scratch + QStringLiteral("/talk.mp3"));
    media.open(QIODevice::WriteOnly);
    media.write("media");
    media.close();
    store.importMedia(media.fileName(), id);
    store.waitForImports();
    const auto a = store.addManualClip(
        id, 0.5, 3, QStringLiteral("alpha one"), QStringLiteral("A"), QStringLiteral("NOTE-A"), ClipStatus::difficult);
    store.addManualClip(id, 4, 6, QStringLiteral("beta two"), {}, QStringLiteral("NOTE-B"), ClipStatus::new_);
    store.addManualClip(id, 7, 9, QStringLiteral("gamma three"), {}, QStringLiteral("NOTE-C"), ClipStatus::learned);
    store.addManualClip(id, 10, 12, QStringLiteral("delta four"), {}, {}, ClipStatus::new_);
    store.recordLumaro(*a, id);
    store.recordLumaro(*a, id);
    store.waitForPendingSaves();
}

QUuid lessonOf(const ProjectStore& store)
{
    for (const ClipProject& p : store.projects())
        if (p.name == u"Lesson")
            return p.id;
    return {};
}

// The child: a pass on the first clip, 1.5 s, then the editor's save of `kind`; "ready" just before it.
int save(const QString& kind, const QString& root)
{
    auto* store = new ProjectStore(ProjectStorage(root));
    const QUuid id = lessonOf(*store);
    ClipList clips = store->project(id)->clips;
    store->recordLumaro(clips[0].id, id);
    store->waitForPendingSaves();
    QThread::msleep(1500);
    QCoreApplication::processEvents();
    const auto line = [](const ClipEntry& clip) {
        return CaptionDraftSegment { clip.id, 0, clip.text, clip.startTime, clip.endTime, { clip.id } };
    };
    QList<CaptionDraftSegment> draft;
    if (kind == u"edit") {
        // The first line edited, the second deleted, a line added at the end.
        CaptionDraftSegment edited = line(clips[0]);
        edited.text = QStringLiteral("alpha one, edited");
        draft = { edited, line(clips[2]), line(clips[3]),
            CaptionDraftSegment { QUuid::createUuid(), 0, QStringLiteral("added line"), 14.0, 15.5 } };
    } else {
        // The first two merged.
        CaptionDraftSegment merged = line(clips[0]);
        merged.text = QStringLiteral("alpha one beta two");
        merged.endTime = clips[1].endTime;
        merged.clips.append(clips[1].id);
        draft = { merged, line(clips[2]), line(clips[3]) };
    }
    if (kind == u"none") {
        // The state before the save: the pass on disk.
        delete store;
        return 0;
    }
    // Each line with the clips it stands for, as the editor hands them over.
    ClipDraftLines fromClips;
    for (const ClipEntry& clip : clips)
        fromClips.clips.append(clip.id);
    for (const CaptionDraftSegment& s : draft)
        fromClips.lines.append({ s.clips, s.startTime.value_or(0), s.endTime });
    say("ready");
    store->replaceCaptionContent(CaptionSerializer::serializeLRC(draft, false), CaptionFileType::lrc, id, fromClips);
    store->waitForPendingSaves();
    lumaro::test::waitForProcessing(*store, id);
    store->waitForPendingSaves();
    say("done");
    delete store;
    return 0;
}

// What the next start shows of the lesson: each clip's kind, text, times and work, and its caption file.
QString seenAtStart(const QString& root)
{
    ProjectStore store { ProjectStorage(root) };
    const QUuid id = lessonOf(store);
    if (id.isNull() || store.projects().size() != 100)
        return QStringLiteral("library lost");
    lumaro::test::waitForProcessing(store, id);
    const ClipProject p = *store.project(id);
    QStringList out { p.captionFilePath ? QStringLiteral("caption file") : QStringLiteral("no caption file"),
        displayName(p.processStatus) };
    for (const ClipEntry& clip : p.clips)
        out.append(QStringLiteral("%1 %2 %3-%4 %5 %6 passes %7 '%8'")
                       .arg(clip.captionType ? QStringLiteral("caption") : QStringLiteral("hand"), clip.id.toString())
                       .arg(clip.startTime)
                       .arg(clip.endTime)
                       .arg(clip.text, rawValue(clip.status))
                       .arg(clip.loopCount)
                       .arg(clip.note));
    // A caption clip cut anew gets a new id each run: told by what it shows.
    for (QString& line : out)
        if (line.startsWith(u"caption "))
            line.replace(QRegularExpression(QStringLiteral("\\{[0-9a-f-]+\\}")), QStringLiteral("{new}"));
    return out.join(u'\n');
}

int run(int kills, int latestMs)
{
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.cache/lumaro-editor-kills-XXXXXX"));
    const QString root = bench::useHome(home.path());
    const QString model = home.path() + QStringLiteral("/model");
    makeLibrary(model, home.path());
    int totalWrong = 0;
    for (const QString kind : { "edit", "merge" }) {
        const auto runWhole = [&](const QString& what) {
            TempStorageRoot::copyFolder(model, root);
            QProcess whole;
            whole.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--save"), what, root });
            whole.waitForFinished(120000);
        };
        runWhole(QStringLiteral("none"));
        const QString before = seenAtStart(root);
        runWhole(kind);
        const QString after = seenAtStart(root);
        int asBefore = 0, asAfter = 0, wrong = 0;
        for (int n = 0; n < kills; ++n) {
            TempStorageRoot::copyFolder(model, root);
            if (!bench::startAndKillChild({ QStringLiteral("--save"), kind, root }, latestMs, [](QProcess& child) {
                    child.readAllStandardOutput();
                })) {
                std::printf("the child did not start\n");
                return 1;
            }
            const QString seen = seenAtStart(root);
            if (seen == before) {
                ++asBefore;
            } else if (seen == after) {
                ++asAfter;
            } else {
                if (wrong < 3)
                    std::printf("--- wrong after a kill of the %s save:\n%s\n--- before:\n%s\n--- after:\n%s\n",
                        qPrintable(kind), qPrintable(seen), qPrintable(before), qPrintable(after));
                ++wrong;
            }
        }
        std::printf("%s save: %d kills, %d as before, %d as after, %d wrong\n", qPrintable(kind), kills, asBefore,
            asAfter, wrong);
        totalWrong += wrong;
    }
    return totalWrong == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--save") == 0)
        return save(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return run(argc >= 2 ? std::max(1, std::atoi(argv[1])) : 60, argc >= 3 ? std::max(2, std::atoi(argv[2])) : 30);
}
