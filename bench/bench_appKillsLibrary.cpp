// Makes the library that bench/app_kills.py kills the real application on: one project per pair of
// media and caption files, imported and cut into clips by the store as the application would.
// Not a benchmark of its own. Run: bench_appKillsLibrary <storage root> <media> <captions> [<media> <captions> ...]
#include "model/ClipProject.h"
#include "store/ProjectStorage.h"
#include "store/ProjectStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

using namespace lumaro;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: %s <storage root> <media> <captions> [<media> <captions> ...]\n", argv[0]);
        return 2;
    }
    ProjectStore store { ProjectStorage(args[1]) };
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        const QUuid id = store.createProject(QFileInfo(args[i]).completeBaseName());
        store.importMedia(QFileInfo(args[i]).absoluteFilePath(), id);
        store.waitForImports();
        store.importCaption(QFileInfo(args[i + 1]).absoluteFilePath(), id);
        // The caption's copy ends before its processing starts: until then the project is still notReady.
        store.waitForImports();
        const bool settled = QTest::qWaitFor(
            [&] {
                const auto p = store.project(id);
                return p && p->processStatus != ProcessStatus::processing
                    && p->processStatus != ProcessStatus::readyToProcess;
            },
            60000);
        if (!settled) {
            std::fprintf(stderr, "processing of %s did not finish\n", qPrintable(args[i]));
            return 1;
        }
        const auto p = store.project(id);
        if (!p || p->processStatus != ProcessStatus::completed || p->clips.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args[i]), qPrintable(store.lastError().value_or(QString())));
            return 1;
        }
        std::printf("%s %lld clips\n", qPrintable(p->name), static_cast<long long>(p->clips.size()));
    }
    store.waitForPendingSaves();
    return 0;
}
