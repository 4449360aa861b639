// Kills a process in the middle of repeated saves and checks that projects.json always reads.
#include "captions/CaptionParser.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectsFileWriter.h"
#include "store/ProjectsJournal.h"
#include "store/ProjectStore.h"
#include "support/Clock.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace lumaro;

namespace {

QList<ClipProject> sampleProjects(int count)
{
    QList<ClipProject> projects;
    for (int i = 0; i < count; ++i) {
        ClipProject p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Project %1").arg(i);
        p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
        for (int c = 0; c < 200; ++c) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.projectId = p.id;
            clip.index = c + 1;
            clip.startTime = c;
            clip.endTime = c + 2;
            clip.text = QStringLiteral("caption line %1 of project %2").arg(c).arg(i);
            clip.createdAt = clip.updatedAt = p.createdAt;
            p.clips.append(clip);
        }
        projects.append(p);
    }
    return projects;
}

// The child: saves a list whose size and content change on every pass, forever.
int saveForever(const QString& root)
{
    const ProjectStorage storage(root);
    QList<ClipProject> projects = sampleProjects(20);
    for (quint64 pass = 0;; ++pass) {
        ClipProject& p = projects[int(pass % projects.size())];
        ClipEntry& clip = p.clips[int(pass % p.clips.size())];
        clip.loopCount += 1;
        // The text grows and shrinks so that files of different lengths follow each other.
        clip.text = QString(int(pass % 97) + 1, u'x');
        storage.saveProjects(projects);
        std::printf("saved\n");
        std::fflush(stdout);
    }
}

// The child: opens a large library, renames its first project, quits the event loop and ends
// the process without destroying the store, as an exit path that skips destructors would.
int changeAndQuit(const QString& root)
{
    ProjectStorage(root).saveProjects(sampleProjects(200));
    auto* store = new ProjectStore(ProjectStorage(root));
    store->updateProjectName(store->projects()[0].id, QStringLiteral("Last change"));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    std::_Exit(0);
}

// --- Removals killed at every step ---------------------------------------------------------

// What a learner sees of a project after a start: its files (by the names the learner picked), its
// clips, its state, and the files its folders hold.
struct Seen {
    QString media, caption;
    QStringList clips, files;
    ProcessStatus status = ProcessStatus::notReady;

    // What went wrong instead of a project seen, in place of its media.
    static Seen failed(const QString& what)
    {
        Seen seen;
        seen.media = what;
        return seen;
    }
    bool operator==(const Seen&) const = default;
    QString text() const
    {
        return QStringLiteral("media '%1', caption '%2', %3, clips %4, files %5")
            .arg(media, caption, displayName(status), clips.join(u','), files.join(u','));
    }
};

// A copy's name without the prefix the import gave it.
QString pickedName(const QString& path)
{
    static const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}-"));
    return QFileInfo(path).fileName().remove(prefix);
}

QString referenceSeen(const std::optional<QString>& path)
{
    if (!path)
        return {};
    return pickedName(*path) + (QFileInfo::exists(*path) ? QString() : QStringLiteral(" (missing)"));
}

// Starts the store on the library as the application would, lets it settle, and says what it shows,
// each clip as `clipSeen` tells it (`sortClips`: in sorted order rather than the project's).
constexpr int kNeighbourClips = 60;

Seen seenAfterStart(const QString& root, const std::function<QString(const ClipEntry&)>& clipSeen, bool sortClips)
{
    ProjectStore store { ProjectStorage(root) };
    // The lesson, and in a large library its neighbour as it was made.
    QUuid id;
    for (const ClipProject& p : store.projects()) {
        if (p.name == u"Lesson" && id.isNull())
            id = p.id;
        else if (p.name != u"Neighbour" || p.clips.size() != kNeighbourClips)
            return Seen::failed(QStringLiteral("%1 projects").arg(store.projects().size()));
    }
    if (id.isNull())
        return Seen::failed(QStringLiteral("no lesson"));
    lumaro::test::waitForProcessing(store, id);
    store.waitForPendingSaves();
    const ClipProject p = *store.project(id);
    Seen seen;
    seen.media = referenceSeen(p.mediaFilePath);
    seen.caption = referenceSeen(p.captionFilePath);
    for (const ClipEntry& clip : p.clips)
        seen.clips.append(clipSeen(clip));
    if (sortClips)
        seen.clips.sort();
    seen.status = p.processStatus;
    for (const auto category : { ImportedFileCategory::media, ImportedFileCategory::captions })
        for (const QString& name : QDir(store.storage().directory(category, id)).entryList(QDir::Files))
            seen.files.append(pickedName(name));
    seen.files.sort();
    return seen;
}

// What a start shows, clips told by their ids.
Seen seenAtStart(const QString& root)
{
    return seenAfterStart(
        root, [](const ClipEntry& clip) { return clip.id.toString(); }, true);
}

// A library of one project: media, three caption lines cut into clips (one marked) and a clip made by
// hand; or (`captions` false) media and two clips made by hand, one marked. `neighbour`: a second
// project, of many clips, stands beside it, so that the lesson's changes are small beside the library.
void makeLibrary(const QString& root, const QString& scratch, bool captions, bool neighbour = false)
{
    ProjectStore store { ProjectStorage(root) };
    if (neighbour) {
        const QUuid other = store.createProject(QStringLiteral("Neighbour"));
        for (int i = 0; i < kNeighbourClips; ++i)
            store.addManualClip(other, i, i + 0.5, QStringLiteral("neighbour %1").arg(i), {}, {}, ClipStatus::new_);
    }
    const QUuid id = store.createProject(QStringLiteral("Lesson"));
    store.importMedia(TempStorageRoot::writeFile(scratch + QStringLiteral("/talk.mp3"), "old media"), id);
    store.waitForImports();
    if (!captions) {
        store.addManualClip(id, 1, 2, QStringLiteral("First"), {}, {}, ClipStatus::difficult);
        store.addManualClip(id, 7, 8, QStringLiteral("Hand"), {}, QStringLiteral("mine"), ClipStatus::learned);
        return;
    }
    store.importCaption(TempStorageRoot::writeFile(scratch + QStringLiteral("/old.srt"),
                            "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 --> 00:00:04,000\ntwo\n\n"
                            "3\n00:00:05,000 --> 00:00:06,000\nthree\n"),
        id);
    lumaro::test::waitForProcessing(store, id);
    store.markClip(store.project(id)->clips[1].id, id, ClipStatus::difficult);
    store.addManualClip(id, 7, 8, QStringLiteral("Hand"), {}, QStringLiteral("mine"), ClipStatus::learned);
}

// The steps of each removal where the child ends itself, in order.
const QStringList kSubtitleSteps { "opened", "handed", "recorded", "deleted" };
// ("copied later": the copy comes more than a second after the removal, which a start tells apart.)
const QStringList kMediaSteps { "opened", "handed", "recorded", "deleted", "copying", "copied", "copied later",
    "named", "named on disk", "processing" };

// The child: opens the library and makes the removal ("subtitles": Remove Subtitles; "media": Remove
// Media then Import Media of `source`), ending itself by SIGKILL at `step` ("end": never; "removed":
// once the removal is whole). "random": it says when it begins and lets the parent end it.
int removeAndDie(const QString& scenario, const QString& step, const QString& root, const QString& source)
{
    ProjectStore store { ProjectStorage(root) };
    const QUuid id = store.projects().first().id;
    const auto dieAt = [&](const char* here) {
        if (step == QLatin1String(here))
            std::raise(SIGKILL);
    };
    if (step == u"random") {
        std::printf("begin\n");
        std::fflush(stdout);
    }
    dieAt("opened");
    if (scenario == u"subtitles")
        store.removeCaption(id);
    else
        store.removeMedia(id);
    dieAt("handed");
    store.storage().waitForPendingSaves();
    dieAt("recorded");
    store.waitForPendingSaves();
    dieAt("deleted");
    if (scenario == u"media" && step != u"removed") {
        if (step == u"copied later")
            QThread::msleep(1100);
        store.importMedia(source, id);
        dieAt("copying");
        const QString folder = store.storage().directory(ImportedFileCategory::media, id);
        // Whole and in its place, with the store not yet told.
        QElapsedTimer waited;
        waited.start();
        while (QDir(folder).entryList(QDir::Files).isEmpty()) {
            if (waited.elapsed() > lumaro::test::mustHappenWithin(60000)) {
                std::fprintf(stderr, "child: the media was never copied\n");
                return 3;
            }
            QThread::usleep(200);
        }
        dieAt("copied");
        dieAt("copied later");
        store.waitForImports();
        dieAt("named");
        store.storage().waitForPendingSaves();
        dieAt("named on disk");
        QCoreApplication::processEvents();
        dieAt("processing");
        lumaro::test::waitForProcessing(store, id);
    }
    store.waitForPendingSaves();
    return 0;
}

struct RemovalLibrary {
    TempStorageRoot home;
    QString model = home.scratch() + QStringLiteral("/model");
    QString source = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/new.mp3"), "new media");

    explicit RemovalLibrary(bool captions) { makeLibrary(model, home.scratch(), captions); }
    // A fresh copy of the library to end a child in.
    QString freshRoot()
    {
        TempStorageRoot::copyFolder(model, home.root());
        return home.root();
    }
    QProcess* child(const QString& scenario, const QString& step, QObject* owner)
    {
        auto* process = new QProcess(owner);
        process->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--remove-and-die"), scenario, step, freshRoot(), source });
        return process;
    }
    // What a start shows once a child ran to `step`'s end.
    Seen after(const QString& scenario, const QString& step)
    {
        QObject owner;
        QProcess* process = child(scenario, step, &owner);
        if (!process->waitForFinished(lumaro::test::mustHappenWithin(60000)) || process->exitCode() != 0)
            return Seen::failed(QStringLiteral("the child failed"));
        return seenAtStart(home.root());
    }
    // The states a start may show after a kill: before the removal, after it, and for Remove Media then
    // Import Media, after the import.
    QList<Seen> wholeStates(const QString& scenario)
    {
        QList<Seen> states { seenAtStart(freshRoot()), after(scenario, QStringLiteral("removed")) };
        if (scenario == u"media")
            states.append(after(scenario, QStringLiteral("end")));
        return states;
    }
};



// The child: imports new captions over the library's and, while the run parses them, deletes
// ("deleted") or splits ("split") the caption clip of "two" or "three", and waits until that is on disk.
// Then it ends itself by SIGKILL ("killed"), or lets the run land ("landed").
int reshapeWhileParsing(const QString& change, const QString& end, const QString& root, const QString& source)
{
    std::atomic<bool> hold = false;
    QSemaphore entered, release;
    ProjectStore::Services services;
    services.captionReader = [&](const QString& path, CaptionFileType type) {
        if (hold.load()) {
            entered.release();
            release.acquire();
        }
        return CaptionParser::parseFile(path, type);
    };
    ProjectStore store { ProjectStorage(root), services };
    const QUuid id = store.projects().first().id;
    lumaro::test::waitForProcessing(store, id);
    hold = true;
    store.importCaption(source, id);
    if (!lumaro::test::waitFor([&] { return entered.available() > 0; }, "the run to parse"))
        return 2;
    const QString text = change == u"deleted" ? QStringLiteral("two") : QStringLiteral("three");
    std::optional<QUuid> clipID;
    const ClipList clips = store.project(id)->clips;
    for (const ClipEntry& clip : clips)
        if (clip.text == text && clip.captionType)
            clipID = clip.id;
    if (!clipID)
        return 3;
    if (change == u"deleted")
        store.deleteClip(*clipID, id);
    else
        store.splitClip(*clipID, id);
    // Acknowledged: on disk.
    if (store.waitForNewestProjectsSave())
        return 4;
    if (end == u"killed")
        std::raise(SIGKILL);
    hold = false;
    release.release();
    lumaro::test::waitForProcessing(store, id);
    store.waitForPendingSaves();
    return 0;
}

// --- Saves, imports and removals killed at every step -----------------------------------------

// A clock some seconds off the wall clock, as after the learner moved the system clock back.
class ShiftedClock : public Clock {
public:
    explicit ShiftedClock(qint64 seconds)
        : m_seconds(seconds)
    {
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc().addSecs(m_seconds); }

private:
    qint64 m_seconds;
};

// What a learner sees of the project after a start, by what it shows (a rebuilt caption clip gets a new
// id each time a run cuts it, so clips are told by their text, kind and mark).
Seen seenByWork(const QString& root)
{
    const auto byWork = [](const ClipEntry& clip) {
        return QStringLiteral("%1 %2-%3 %4 %5")
            .arg(clip.text)
            .arg(clip.startTime)
            .arg(clip.endTime)
            .arg(clip.captionType ? QStringLiteral("caption") : QStringLiteral("hand"))
            .arg(rawValue(clip.status));
    };
    return seenAfterStart(root, byWork, false);
}

// The changes whose steps a kill may fall between. "editor": a caption-editor save over the project's
// caption file; "media": Import Media of a project whose media was removed (clips made by hand);
// "subtitles": Remove Subtitles.
const QStringList kChangeSteps { "opened", "written", "recorded", "deleted", "processing" };
const QString kInALargeLibrary = QStringLiteral(" in a large library");

const QString kEditedCaptions = QStringLiteral("[00:01.00]one\n[00:03.00]two, edited\n[00:05.00]three\n[00:06.00]four\n");

// The child: makes the change, ending itself by SIGKILL at `step`: "opened" before it, "written" once
// its file is written and the list naming it is about to be (the writer dies before writing it),
// "recorded" once that list is on disk, "deleted" once the file it replaced is gone, "processing" with
// the run under way, "end": never. The store's clock runs `shift` seconds off the wall clock.
int changeAndDie(
    QString scenario, const QString& step, const QString& root, const QString& source, qint64 shift)
{
    // In a large library the change goes into the journal beside projects.json.
    if (scenario.endsWith(kInALargeLibrary)) {
        scenario.chop(kInALargeLibrary.size());
        ProjectsFileWriter::setLeastJournalledFileBytes(0);
    }
    ShiftedClock clock(shift);
    ProjectStore::Services services;
    services.clock = &clock;
    ProjectStore store { ProjectStorage(root), services };
    const QUuid id = store.projects().first().id;
    lumaro::test::waitForProcessing(store, id);
    if (scenario == u"media") {
        store.removeMedia(id);
        store.waitForPendingSaves();
    }
    const auto dieAt = [&](const char* here) {
        if (step == QLatin1String(here))
            std::raise(SIGKILL);
    };
    dieAt("opened");
    std::atomic<bool> armed = step == u"written";
    store.storage().setBeforeProjectsWrite([&armed] {
        if (armed.load())
            std::raise(SIGKILL);
    });
    if (scenario == u"editor")
        store.replaceCaptionContent(kEditedCaptions, CaptionFileType::lrc, id);
    else if (scenario == u"media")
        store.importMedia(source, id);
    else
        store.removeCaption(id);
    store.waitForImports();
    store.storage().waitForPendingSaves();
    dieAt("recorded");
    store.waitForPendingSaves();
    dieAt("deleted");
    QCoreApplication::processEvents();
    dieAt("processing");
    lumaro::test::waitForProcessing(store, id);
    store.waitForPendingSaves();
    return 0;
}

// Where a change lands, and what a start shows of each end.
struct ChangeLibrary {
    TempStorageRoot home;
    QString scenario;
    QString model = home.scratch() + QStringLiteral("/model");
    QString source = TempStorageRoot::writeFile(home.scratch() + QStringLiteral("/new.mp3"), "new media");
    Seen before, after;

    explicit ChangeLibrary(const QString& name)
        : scenario(name)
    {
        makeLibrary(model, home.scratch(), !scenario.startsWith(u"media"), scenario.endsWith(kInALargeLibrary));
        before = seenAfter(QStringLiteral("opened"));
        after = seenAfter(QStringLiteral("end"));
    }
    QString freshRoot()
    {
        TempStorageRoot::copyFolder(model, home.root());
        return home.root();
    }
    // Runs a child to `step` on a fresh copy; false when it did not end as asked.
    bool run(const QString& step, qint64 shift = 0)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--change-and-die"), scenario, step, freshRoot(), source, QString::number(shift) });
        if (!child.waitForFinished(lumaro::test::mustHappenWithin(60000)))
            return false;
        return step == u"end" ? child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                              : child.exitStatus() == QProcess::CrashExit;
    }
    Seen seenAfter(const QString& step)
    {
        if (!run(step))
            return Seen::failed(QStringLiteral("the child did not end at ") + step);
        return seenByWork(home.root());
    }
    // Gives every file in the project's folders that no record on disk names the time `offset`
    // seconds from the project's last change as recorded.
    void setUnnamedFileTimes(double offset)
    {
        const QList<ClipProject> projects = ProjectStorage(home.root()).loadProjects();
        const ClipProject& p = projects.first();
        QSet<QString> named;
        for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
            if (ref)
                named.insert(QFileInfo(*ref).absoluteFilePath());
        const QDateTime when = p.updatedAt.addMSecs(qint64(offset * 1000));
        const ProjectStorage storage(home.root());
        for (const auto category : { ImportedFileCategory::media, ImportedFileCategory::captions }) {
            for (const QFileInfo& entry : QDir(storage.directory(category, p.id)).entryInfoList(QDir::Files)) {
                if (named.contains(entry.absoluteFilePath()))
                    continue;
                QFile file(entry.absoluteFilePath());
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
            }
        }
    }
};

} // namespace

class TestStorageCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectsFileSurvivesKills()
    {
        TempStorageRoot home;
        const ProjectStorage storage(home.root());
        int decoded = 0;
        for (int round = 0; round < 40; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({ QStringLiteral("--save-forever"), home.root() });
            child.start();
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForReadyRead(lumaro::test::mustHappenWithin(20000)), "the child never saved");
            QThread::msleep(QRandomGenerator::global()->bounded(1, 40)); // a kill at a random moment
            child.kill();
            QVERIFY(child.waitForFinished());
            // The file is the old or the new list, whole: it decodes and has every project.
            const QList<ClipProject> loaded = storage.loadProjects();
            QCOMPARE(loaded.size(), 20);
            for (const ClipProject& p : loaded)
                QCOMPARE(p.clips.size(), 200);
            ++decoded;
        }
        QCOMPARE(decoded, 40);
    }

    // A kill at any step of Remove Subtitles (of a project with captions and a clip made by hand), or
    // of Remove Media then Import Media (of a project with clips made by hand only), leaves what the
    // next start shows as it was before or after: the file the record dropped is never taken back,
    // and no project stays Not Ready with its files there.
    void aRemovalKilledAtAnyStepIsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("step");
        for (const QString& step : kSubtitleSteps)
            QTest::addRow("Remove Subtitles, %s", qPrintable(step)) << "subtitles" << step;
        for (const QString& step : kMediaSteps)
            QTest::addRow("Remove Media then Import Media, %s", qPrintable(step)) << "media" << step;
    }
    void aRemovalKilledAtAnyStepIsWholeOrNotAtAll()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, step);
        const bool media = scenario == u"media";
        // Every step of a removal starts from the same library and may end in the same whole states:
        // those are made once for each removal.
        static QHash<QString, std::pair<std::shared_ptr<RemovalLibrary>, QList<Seen>>> made;
        if (!made.contains(scenario)) {
            auto library = std::make_shared<RemovalLibrary>(!media);
            made.insert(scenario, { library, library->wholeStates(scenario) });
        }
        RemovalLibrary& library = *made.value(scenario).first;
        const QList<Seen> states = made.value(scenario).second;
        // The states themselves: before, the project plays; after Remove Subtitles, its clip made by
        // hand plays on; after Remove Media, it waits for media; imported again, its clips play.
        QCOMPARE(states[0].status, ProcessStatus::completed);
        QCOMPARE(states[0].clips.size(), media ? 2 : 4);
        QCOMPARE(states[1].status, media ? ProcessStatus::notReady : ProcessStatus::completed);
        QCOMPARE(states[1].clips.size(), media ? 2 : 1);
        if (scenario == u"media") {
            QCOMPARE(states[2].media, QStringLiteral("new.mp3"));
            QCOMPARE(states[2].status, ProcessStatus::completed);
        }

        QObject owner;
        QProcess* child = library.child(scenario, step, &owner);
        QVERIFY(child->waitForFinished(lumaro::test::mustHappenWithin(60000)));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        const Seen first = seenAtStart(library.home.root());
        QVERIFY2(states.contains(first), qPrintable(first.text()));
        // And every later start shows the same.
        QCOMPARE(seenAtStart(library.home.root()), first);
    }

    // Kills at random moments of each removal of a project with captions: every start shows a whole
    // state (LUMARO_REMOVAL_KILLS sets how many).
    void aRemovalKilledAtRandomIsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("longest"); // ms after the child begins
        QTest::newRow("Remove Subtitles") << "subtitles" << 30;
        QTest::newRow("Remove Media then Import Media") << "media" << 60;
    }
    void aRemovalKilledAtRandomIsWholeOrNotAtAll()
    {
        QFETCH(QString, scenario);
        QFETCH(int, longest);
        RemovalLibrary library(true);
        const QList<Seen> states = library.wholeStates(scenario);
        const int kills = qEnvironmentVariableIntValue("LUMARO_REMOVAL_KILLS") > 0
            ? qEnvironmentVariableIntValue("LUMARO_REMOVAL_KILLS")
            : 60;
        QStringList wrong;
        QList<int> landed(states.size(), 0);
        for (int round = 0; round < kills; ++round) {
            QObject owner;
            QProcess* child = library.child(scenario, QStringLiteral("random"), &owner);
            QVERIFY2(child->waitForReadyRead(lumaro::test::mustHappenWithin(20000)), "the child never began");
            QThread::usleep(QRandomGenerator::global()->bounded(0, longest * 1000));
            child->kill();
            QVERIFY(child->waitForFinished());
            const Seen seen = seenAtStart(library.home.root());
            if (states.contains(seen))
                ++landed[states.indexOf(seen)];
            else
                wrong.append(seen.text());
        }
        QStringList counts;
        for (const int n : landed)
            counts.append(QString::number(n));
        qInfo("%d kills, %lld wrong (whole states before to after: %s)", kills, qlonglong(wrong.size()),
            qPrintable(counts.join(QStringLiteral(", "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }


    // A kill at any step of a caption-editor save over a caption file, of Import Media and of Remove
    // Subtitles leaves the state before the change (its file written, the record naming it not yet
    // on disk) or after it (the record on disk), whole: the caption file named and the clips agree.
    // Whether a start keeps a file no record names goes by what the store recorded before writing or
    // dropping it: the file's time, before, in the same second as, after or far ahead of the record's,
    // and a clock moved back a minute, change nothing.
    void aChangeKilledAtAnyStepIsWholeWhateverTheClocks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("times"); // of the files no record names, against the record's
        QTest::addColumn<bool>("changed"); // the start shows the state after the change
        const QStringList times { "as written", "5 s before", "same second", "2 s after", "a day ahead",
            "clock moved back" };
        for (const QString scenario : { "editor", "media", "subtitles", "editor in a large library",
                 "media in a large library", "subtitles in a large library" }) {
            for (const QString& step : kChangeSteps) {
                // Killed before the list naming its file (or dropping it) is on disk: the state before.
                const bool changed = step != u"opened" && step != u"written";
                const bool timed = (step == u"written" || step == u"recorded") && !scenario.endsWith(kInALargeLibrary);
                for (const QString& time : timed ? times : QStringList { "as written" })
                    QTest::addRow("%s, %s, %s", qPrintable(scenario), qPrintable(step), qPrintable(time))
                        << scenario << step << time << changed;
            }
        }
    }
    void aChangeKilledAtAnyStepIsWholeWhateverTheClocks()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, step);
        QFETCH(QString, times);
        QFETCH(bool, changed);
        static QHash<QString, std::shared_ptr<ChangeLibrary>> libraries;
        if (!libraries.contains(scenario))
            libraries.insert(scenario, std::make_shared<ChangeLibrary>(scenario));
        ChangeLibrary& library = *libraries.value(scenario);
        QVERIFY2(library.before != library.after, qPrintable(library.before.text()));
        QCOMPARE(library.after.status, ProcessStatus::completed);

        QVERIFY(library.run(step, times == u"clock moved back" ? 60 : 0));
        // In a large library the change is a line of the journal, not a new projects.json.
        if (scenario.endsWith(kInALargeLibrary) && step == u"recorded")
            QVERIFY(TempStorageRoot::readFile(library.home.root() + u'/' + projectsjournal::kFileName)
                        .contains("\"projects\":["));
        const QHash<QString, double> offsets { { "5 s before", -5 }, { "same second", 0.4 }, { "2 s after", 2 },
            { "a day ahead", 86400 } };
        if (offsets.contains(times))
            library.setUnnamedFileTimes(offsets.value(times));
        const Seen first = seenByWork(library.home.root());
        const Seen& expected = changed ? library.after : library.before;
        QVERIFY2(first == expected, qPrintable(first.text() + QStringLiteral("\nexpected ") + expected.text()));
        QCOMPARE(seenByWork(library.home.root()), first);
    }


    // A caption clip deleted or split while a run parses new captions stays so when the process is
    // killed once that change is on disk and before the run lands: the next start's run finds the
    // line on what the learner left, as the run would have.
    void aChangeAcknowledgedDuringARunSurvivesAKill_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a caption clip deleted") << "deleted";
        QTest::newRow("a caption clip split") << "split";
    }
    void aChangeAcknowledgedDuringARunSurvivesAKill()
    {
        QFETCH(QString, change);
        RemovalLibrary library(true);
        const QString source = TempStorageRoot::writeFile(library.home.scratch() + QStringLiteral("/new.srt"),
            "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 --> 00:00:04,000\ntwo\n\n"
            "3\n00:00:05,000 --> 00:00:06,000\nthree\n\n4\n00:00:09,000 --> 00:00:10,000\nfour\n");
        const auto run = [&](const QString& end) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--reshape-while-parsing"), change, end, library.freshRoot(), source });
            const bool finished = child.waitForFinished(lumaro::test::mustHappenWithin(60000));
            const bool asAsked
                = finished && (end == u"killed" ? child.exitStatus() == QProcess::CrashExit : child.exitCode() == 0);
            if (!asAsked)
                qWarning("the child ended with %d: %s", child.exitCode(), child.readAllStandardError().constData());
            return asAsked;
        };
        QVERIFY(run(QStringLiteral("landed")));
        const Seen landed = seenByWork(library.home.root());
        QCOMPARE(landed.clips.filter(QStringLiteral("four ")).size(), 1);
        QCOMPARE(landed.clips.filter(QStringLiteral("two ")).size(), change == u"deleted" ? 0 : 1);
        QCOMPARE(landed.clips.filter(QStringLiteral("three ")).size(), change == u"split" ? 2 : 1);
        QVERIFY(run(QStringLiteral("killed")));
        const Seen killed = seenByWork(library.home.root());
        QVERIFY2(killed == landed, qPrintable(killed.text() + QStringLiteral("\nexpected ") + landed.text()));
        QCOMPARE(seenByWork(library.home.root()), killed);
    }

    // The last change reaches the disk when the application quits, destructor or not.
    void quittingFlushesTheLastChange()
    {
        TempStorageRoot home;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--change-and-quit"), home.root() });
        QVERIFY(child.waitForFinished(lumaro::test::mustHappenWithin(60000)));
        QCOMPARE(child.exitCode(), 0);
        const QList<ClipProject> loaded = ProjectStorage(home.root()).loadProjects();
        QCOMPARE(loaded.size(), 200);
        QCOMPARE(loaded[0].name, QStringLiteral("Last change"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--change-and-quit") == 0) {
        QCoreApplication app(argc, argv);
        return changeAndQuit(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 6 && qstrcmp(argv[1], "--remove-and-die") == 0) {
        QCoreApplication app(argc, argv);
        return removeAndDie(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    if (argc == 6 && qstrcmp(argv[1], "--reshape-while-parsing") == 0) {
        QCoreApplication app(argc, argv);
        return reshapeWhileParsing(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    if (argc == 7 && qstrcmp(argv[1], "--change-and-die") == 0) {
        QCoreApplication app(argc, argv);
        return changeAndDie(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6]).toLongLong());
    }
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStorageCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageCrash.moc"
