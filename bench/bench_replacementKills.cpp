// Kills a process that replaces a project's files and saves its captions from the caption editor,
// at random moments (inside media copies, between a replacement and its record, during caption
// rebuilds), then starts the store again as the learner's next start would. Counts, over every kill:
// files a record on disk names that are gone (at the instant of the kill), projects left without
// their files after the next start, clips out of step with the caption file on disk, partial
// copies left behind, and lines whose acknowledged learner's work (a note) was lost.
// Not a test: it takes minutes. Run: bench_replacementKills [kills, default 300].
#include "BenchHome.h"
#include "ChildKills.h"
#include "captions/CaptionParser.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace lumaro;

namespace {

// An LRC of `count` lines; line k reads "line k" or, edited, "line k v<n>".
QString captions(const QList<QString>& lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += QStringLiteral("[%1:%2.00]%3\n")
                    .arg(i * 3 / 60, 2, 10, QChar(u'0'))
                    .arg(i * 3 % 60, 2, 10, QChar(u'0'))
                    .arg(lines[i]);
    return text;
}

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString noteFor(const QString& text)
{
    return QStringLiteral("note for ") + text;
}

// The child: one project; replaces its media, captions and cover and saves edited captions, and
// writes a note on every clip that has none.
int work(const QString& root, const QString& sources)
{
    auto* store = new ProjectStore(ProjectStorage(root));
    const QUuid id = store->projects().first().id;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    say(QStringLiteral("ready"));
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
        const auto p = store->project(id);
        if (!p)
            return;
        // The learner's work on every clip.
        if (p->processStatus == ProcessStatus::completed)
            for (const ClipEntry& clip : p->clips)
                if (clip.note.isEmpty()) {
                    store->updateClip(clip.id, id, clip.startTime, clip.endTime, clip.text, clip.translation,
                        noteFor(clip.text), ClipStatus::difficult);
                }

        const int choice = int(random.bounded(100));
        if (choice < 20) {
            if (!store->isImportingMedia(id))
                store->importMedia(sources + (choice % 2 ? QStringLiteral("/a.mp4") : QStringLiteral("/b.mp4")), id);
        } else if (choice < 35) {
            store->importCaption(sources + (choice % 2 ? QStringLiteral("/a.lrc") : QStringLiteral("/b.lrc")), id);
        } else if (choice < 45) {
            store->setProjectPhoto(sources + QStringLiteral("/cover.png"), id);
        } else if (choice < 80) {
            // An editor save: a few lines edited, one added, one removed.
            QList<QString> lines;
            for (const ClipEntry& clip : p->clips)
                lines.append(clip.text);
            if (lines.isEmpty())
                return;
            const quint32 stamp = random.generate();
            lines[int(random.bounded(int(lines.size())))] = QStringLiteral("edited %1").arg(stamp);
            lines.removeAt(int(random.bounded(int(lines.size()))));
            lines.insert(int(random.bounded(int(lines.size()) + 1)), QStringLiteral("added %1").arg(stamp));
            try {
                store->replaceCaptionContent(captions(lines), CaptionFileType::lrc, id);
            } catch (const std::exception&) {
            }
        }
    });
    timer->start(5);
    return QCoreApplication::exec();
}

struct Tally {
    int kills = 0;
    int lostFiles = 0; // named by the record on disk at the kill, but gone
    int projectsWithoutFiles = 0; // after the next start
    int clipsOutOfStep = 0;
    int partialCopies = 0;
    int editorFilesLeft = 0;
    int linesWithWork = 0;
    int workLost = 0;
    int startFailures = 0;
    int duringCopy = 0; // kills with a copy under way
    int duringRebuild = 0; // kills with clips on disk not yet cut from the caption file on disk
};

int run(int kills)
{
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.cache/lumaro-kills-XXXXXX"));
    const QString root = bench::useHome(home.path());
    const QString sources = home.path() + QStringLiteral("/sources");
    QDir().mkpath(sources);
    QList<QString> lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // Media large enough that a kill often lands inside its copy.
    write(sources + QStringLiteral("/a.mp4"), QByteArray(48 << 20, 'a'));
    write(sources + QStringLiteral("/b.mp4"), QByteArray(48 << 20, 'b'));
    write(sources + QStringLiteral("/a.lrc"), captions(lines).toUtf8());
    lines[7] = QStringLiteral("line 7 imported");
    lines.removeAt(100);
    write(sources + QStringLiteral("/b.lrc"), captions(lines).toUtf8());
    write(sources + QStringLiteral("/cover.png"), QByteArray(4096, 'p'));
    {
        ProjectStore seed { ProjectStorage(root) };
        const QUuid id = seed.createProject(QStringLiteral("Kills"));
        seed.importMedia(sources + QStringLiteral("/a.mp4"), id);
        seed.waitForImports();
        seed.importCaption(sources + QStringLiteral("/a.lrc"), id);
        seed.setProjectPhoto(sources + QStringLiteral("/cover.png"), id);
        while (seed.project(id)->processStatus != ProcessStatus::completed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    Tally tally;
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < kills; ++round) {
        if (!bench::startAndKillChild(
                { QStringLiteral("--work"), root, sources }, 600, [](QProcess& child) { child.readAll(); })) {
            ++tally.startFailures;
            continue;
        }
        ++tally.kills;

        // The instant of the kill: every file the record on disk names is there.
        QHash<QString, QString> notesAtKill; // line text -> note, as on disk
        try {
            for (const ClipProject& p : ProjectStorage(root).loadProjects()) {
                for (const auto& ref : { p.photoPath, p.mediaFilePath, p.captionFilePath })
                    tally.lostFiles += !ref || !QFileInfo::exists(*ref);
                for (const ClipEntry& clip : p.clips)
                    if (!clip.note.isEmpty())
                        notesAtKill.insert(clip.text, clip.note);
                QFile caption(p.captionFilePath.value_or(QString()));
                tally.duringRebuild += p.processStatus != ProcessStatus::completed || !caption.open(QIODevice::ReadOnly)
                    || p.clipsCaptionHash
                        != QString::fromLatin1(
                            QCryptographicHash::hash(caption.readAll(), QCryptographicHash::Sha256).toHex());
            }
        } catch (const std::exception&) {
            ++tally.lostFiles;
        }

        {
            QDirIterator copies(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            bool copying = false;
            while (copies.hasNext())
                copying = copies.next().endsWith(QStringLiteral(".copying")) || copying;
            tally.duringCopy += copying;
        }

        // The next start: let every rebuild finish.
        ProjectStore store { ProjectStorage(root) };
        const QUuid id = store.projects().first().id;
        const auto inStep = [&] {
            const ClipProject p = *store.project(id);
            if (p.processStatus != ProcessStatus::completed || !p.captionFilePath)
                return false;
            QFile file(*p.captionFilePath);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray bytes = file.readAll();
            if (p.clipsCaptionHash
                != QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
                return false;
            const auto parsed = CaptionParser::parse(QString::fromUtf8(bytes), CaptionFileType::lrc);
            if (parsed.size() != p.clips.size())
                return false;
            for (qsizetype i = 0; i < parsed.size(); ++i)
                if (parsed[i].text != p.clips[i].text)
                    return false;
            return true;
        };
        bench::settleUntil(inStep);
        const ClipProject p = *store.project(id);
        tally.clipsOutOfStep += !inStep();
        tally.projectsWithoutFiles += !(p.photoPath && QFileInfo::exists(*p.photoPath) && p.mediaFilePath
            && QFileInfo::exists(*p.mediaFilePath) && p.captionFilePath && QFileInfo::exists(*p.captionFilePath));
        // A line that had the learner's work on disk at the kill and is there unchanged still has it.
        for (const ClipEntry& clip : p.clips) {
            const auto it = notesAtKill.constFind(clip.text);
            if (it == notesAtKill.cend())
                continue;
            ++tally.linesWithWork;
            tally.workLost += clip.note != *it || clip.status != ClipStatus::difficult;
        }
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            tally.partialCopies += file.endsWith(QStringLiteral(".copying"));
            if (QFileInfo(file).fileName().startsWith(QStringLiteral("caption-editor."))
                && QFileInfo(file).canonicalFilePath() != QFileInfo(*p.captionFilePath).canonicalFilePath()) {
                ++tally.editorFilesLeft;
                std::printf("left: %s (captions: %s)\n", qPrintable(file), qPrintable(*p.captionFilePath));
            }
        }
        store.waitForPendingSaves();

        if ((round + 1) % 50 == 0)
            std::printf("%d kills: lost files %d, without files %d, out of step %d, partial copies %d, "
                        "work lost %d of %d (%.0f s)\n",
                round + 1, tally.lostFiles, tally.projectsWithoutFiles, tally.clipsOutOfStep, tally.partialCopies,
                tally.workLost, tally.linesWithWork, double(total.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    std::printf("\nkills %d (%d inside a media copy, %d between a caption change and its clips), start failures %d\n"
                "files named but gone at the kill %d\n"
                "projects without their files after the next start %d\nprojects with clips out of step %d\n"
                "partial copies left %d\ncaption-editor files no record names after the next start %d\nunchanged lines with acknowledged work %d, work lost on %d (%.1f %% kept)\n"
                "wall time %.0f s\n",
        tally.kills, tally.duringCopy, tally.duringRebuild, tally.startFailures, tally.lostFiles,
        tally.projectsWithoutFiles, tally.clipsOutOfStep, tally.partialCopies, tally.editorFilesLeft,
        tally.linesWithWork, tally.workLost, tally.linesWithWork ? 100.0 * (tally.linesWithWork - tally.workLost) / tally.linesWithWork : 100.0,
        double(total.elapsed()) / 1000.0);
    return tally.lostFiles + tally.projectsWithoutFiles + tally.clipsOutOfStep + tally.partialCopies
            + tally.editorFilesLeft + tally.workLost
        ? 1
        : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--work") == 0)
        return work(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return run(argc >= 2 ? std::max(1, std::atoi(argv[1])) : 300);
}
