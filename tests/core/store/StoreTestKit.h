#pragma once

// Small helpers shared by the store tests (header-only, included by each test).
#include "store/ProjectStore.h"
#include "support/Clock.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace storetest {

// One line every 4 s from 0:02, as an LRC file.
inline QByteArray lrc(const QStringList& lines)
{
    QByteArray text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += QStringLiteral("[00:%1.00]%2\n").arg(i * 4 + 2, 2, 10, QChar(u'0')).arg(lines[i]).toUtf8();
    return text;
}

// The clips' texts, in order.
inline QStringList texts(const lumaro::ClipProject& p)
{
    QStringList out;
    for (const lumaro::ClipEntry& c : p.clips)
        out.append(c.text);
    return out;
}

// An analysis of `text` on a clip, as the vocabulary service would give it, saved in the store.
inline void saveAnalysisOf(lumaro::ProjectStore& store, const QUuid& projectID, const QUuid& clipID,
    const QString& text, QTime generated = QTime(9, 30))
{
    lumaro::ClipLearningAnalysis analysis;
    analysis.id = QUuid::createUuid();
    analysis.clipID = clipID;
    analysis.sourceTextHash = lumaro::clipLearningSourceHash(text);
    analysis.providerID = QUuid::createUuid();
    analysis.model = QStringLiteral("m");
    analysis.generatedAt = analysis.updatedAt = QDateTime(QDate(2024, 5, 1), generated, Qt::UTC);
    store.saveAnalysis(analysis, clipID, projectID);
}

inline const QByteArray kSrt = "1\n00:00:00,400 --> 00:00:02,000\nHello there\n\n"
                               "2\n00:00:05,000 --> 00:00:05,000\nSecond line\n";

// A store on the temporary home's default root, with a manual clock.
struct Fixture {
    TempStorageRoot home;
    lumaro::ManualClock clock { QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 900), Qt::UTC) };
    std::unique_ptr<lumaro::ProjectStore> store;

    lumaro::ProjectStore& open()
    {
        store.reset();
        lumaro::ProjectStore::Services services;
        services.clock = &clock;
        store = std::make_unique<lumaro::ProjectStore>(lumaro::ProjectStorage(home.root()), services);
        return *store;
    }
    QString source(const QString& name, const QByteArray& bytes = "data")
    {
        return TempStorageRoot::writeFile(home.scratch() + u'/' + name, bytes);
    }
    // The project once no processing run is pending.
    lumaro::ClipProject settled(const QUuid& id)
    {
        lumaro::test::waitForProcessing(*store, id);
        return store->project(id).value_or(lumaro::ClipProject {});
    }
    // What may follow an editor save: "remove subtitles", "replace media" (another file) or "import
    // the saved file" (a copy of `savedFile`). False for anything else, which is left to the caller.
    bool runAfterSave(const QUuid& id, const QString& then, const QString& savedFile)
    {
        if (then == u"remove subtitles") {
            store->removeCaption(id);
        } else if (then == u"replace media") {
            store->importMedia(source(QStringLiteral("other.mp3"), "other"), id);
            store->waitForImports();
        } else if (then == u"import the saved file") {
            store->importCaption(source(QStringLiteral("saved.lrc"), TempStorageRoot::readFile(savedFile)), id);
            store->waitForImports();
        } else {
            return false;
        }
        return true;
    }
    // What a start would load now: projects.json with the journal applied.
    QList<lumaro::ClipProject> savedProjects()
    {
        store->waitForPendingSaves();
        return lumaro::ProjectStorage(home.root()).loadProjects();
    }
    QByteArray projectsFile()
    {
        store->waitForPendingSaves();
        return TempStorageRoot::readFile(home.root() + QStringLiteral("/projects.json"));
    }
};

} // namespace storetest
