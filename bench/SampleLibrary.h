// The library the record and store benchmarks work on: 100 projects of 400 clips, 20% of the
// clips with one stored analysis of five words.
#pragma once

#include "BenchHome.h"
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace lumaro::bench {

inline constexpr int kProjects = 100;
inline constexpr int kClipsPerProject = 400;

// A one-byte stand-in for a project's media or caption file, so repair finds it.
inline void touchSampleFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// `placeFiles` sets a project's media and caption paths (the project's id is set by then; `number`
// counts projects from 0).
inline QList<ClipProject> makeSampleLibrary(
    const std::function<void(ClipProject& project, int number)>& placeFiles, int projectCount = kProjects)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1714552200, Qt::UTC);
    const QUuid provider = QUuid::createUuid();
    QList<ClipProject> projects;
    int n = 0;
    for (int p = 0; p < projectCount; ++p) {
        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1 — evening news").arg(p);
        project.tags = { QStringLiteral("Listening"), QStringLiteral("News") };
        project.mediaFileName = QStringLiteral("episode-%1.mp3").arg(p);
        project.mediaFileType = MediaFileType::audio;
        project.captionFileName = QStringLiteral("episode-%1.srt").arg(p);
        project.captionFileType = CaptionFileType::srt;
        placeFiles(project, p);
        project.processStatus = ProcessStatus::completed;
        project.createdAt = project.updatedAt = t0;
        for (int c = 0; c < kClipsPerProject; ++c, ++n) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.projectId = project.id;
            clip.index = c + 1;
            clip.startTime = c * 3.25;
            clip.endTime = c * 3.25 + 4.5;
            clip.text = QStringLiteral("This is caption line number %1 of the evening news.").arg(c);
            clip.status = c % 7 == 0 ? ClipStatus::learned : ClipStatus::new_;
            clip.loopCount = c % 5;
            clip.captionType = CaptionFileType::srt;
            clip.createdAt = clip.updatedAt = t0.addSecs(c);
            if (n % 5 == 0) {
                ClipLearningAnalysis a(QUuid::createUuid(), clip.id, clipLearningSourceHash(clip.text), provider,
                    QStringLiteral("Vocabulary Analysis AI"), QStringLiteral("gpt-4o-mini"), LumaroLanguage::english, 3,
                    {}, t0, t0);
                for (int i = 0; i < 5; ++i) {
                    LearningWordItem w;
                    w.id = QUuid::createUuid();
                    w.originalText = QStringLiteral("evening");
                    w.normalizedForm = QStringLiteral("evening");
                    w.reading = QStringLiteral("ˈiːvnɪŋ");
                    w.meaning = QStringLiteral("the period of time at the end of the day");
                    w.usageNote = QStringLiteral("Used with \"in the\"; common in greetings such as good evening.");
                    for (int e = 0; e < 2; ++e)
                        w.examples.append({ QUuid::createUuid(), QStringLiteral("We walk in the evening."),
                            QStringLiteral("We take a walk after work.") });
                    a.items.append(w);
                }
                clip.saveLearningAnalysis(a);
            }
            project.clips.append(clip);
        }
        projects.append(project);
    }
    return projects;
}

// The sample library with each project's media and caption file in its folder under `storage`
// (one-byte stand-ins), so that the repair at load finds them.
inline QList<ClipProject> makeSampleLibraryWithFiles(const ProjectStorage& storage)
{
    return makeSampleLibrary([&storage](ClipProject& project, int) {
        project.mediaFilePath
            = storage.directory(ImportedFileCategory::media, project.id) + QStringLiteral("/1A2B3C4D-episode.mp3");
        project.captionFilePath
            = storage.directory(ImportedFileCategory::captions, project.id) + QStringLiteral("/1A2B3C4D-episode.srt");
        touchSampleFile(*project.mediaFilePath);
        touchSampleFile(*project.captionFilePath);
    });
}

// The home of the benchmarks on the sample library, for the whole run, and its library folder.
inline QTemporaryDir& sampleHome()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString sampleRoot()
{
    return sampleHome().path() + QStringLiteral("/data/Lumaro");
}

// Points the learner's folders at the sample home and writes projects.json there (no journal);
// the library, with its media and caption files, is made on the first call.
inline void writeSampleLibrary()
{
    static QList<ClipProject> library;
    useHome(sampleHome().path());
    const ProjectStorage storage(sampleRoot());
    if (library.isEmpty())
        library = makeSampleLibraryWithFiles(storage);
    storage.saveProjects(library);
}

} // namespace lumaro::bench
