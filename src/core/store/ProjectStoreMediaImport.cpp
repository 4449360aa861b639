// Media imports of the store: the file is checked and copied on a worker, and the project shows as
// processing meanwhile.
#include "store/ProjectStore.h"

#include "store/ProjectStoreMediaImport.h"
#include "support/LumaroError.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace lumaro {

struct ProjectStore::MediaCopyOutcome {
    std::optional<ImportedFileRecord> copy;
    QString failure;
};

bool ProjectStore::isImportingMedia(const QUuid& id) const
{
    return m_mediaImports.contains(id);
}

void ProjectStore::importMedia(const QString& sourcePath, const QUuid& id)
{
    const auto type = mediaFileTypeFromFileExtension(QFileInfo(sourcePath).suffix());
    if (!type) {
        failImport(id, &ClipProject::mediaFilePath, LumaroError(LumaroError::Kind::unsupportedMediaFile).description());
        return;
    }
    const qsizetype i = indexOfProject(id);
    if (i < 0)
        return;
    cancelMediaImport(id);
    // The run a new media file starts cuts the captions again: a caption clip deleted or split from
    // here on is kept as it was for it.
    if (!m_clipsBeforeRun.contains(id))
        m_clipsBeforeRun.insert(id, {});
    MediaImport import;
    import.serial = ++m_nextImport;
    import.cancel = std::make_shared<std::atomic<bool>>(false);
    import.statusBefore = m_projects[i].processStatus;
    import.errorBefore = m_projects[i].processError;
    import.watcher = new QFutureWatcher<MediaCopyOutcome>(this);
    const quint64 serial = import.serial;
    connect(import.watcher, &QFutureWatcher<MediaCopyOutcome>::finished, this, [this, id, serial] {
        const auto it = m_mediaImports.constFind(id);
        if (it == m_mediaImports.cend() || it->serial != serial)
            return;
        finishMediaImport(id, serial, it->watcher->result());
    });
    m_mediaImports.insert(id, import);
    // Shown while the copy runs; saved as it was, so a stop half-way leaves the project as it was.
    m_projects[i].processStatus = ProcessStatus::processing;
    m_projects[i].processError.reset();
    publishProjects();
    // The copy runs on a worker: a large file never holds up the window.
    const ImportedFileService files = m_fileService;
    const auto cancel = import.cancel;
    const auto probe = m_mediaProbe;
    import.watcher->setFuture(QtConcurrent::run([files, sourcePath, id, cancel, probe]() -> MediaCopyOutcome {
        try {
            // A file that can't play is refused like a wrong extension, before anything is copied.
            if (probe && !probe(sourcePath, *cancel))
                throw LumaroError(LumaroError::Kind::unsupportedMediaFile);
            return { files.copyImportedFile(sourcePath, id, ImportedFileCategory::media, cancel.get()), {} };
        } catch (const std::exception& e) {
            return { std::nullopt, userFacingMessage(e) };
        }
    }));
}

void ProjectStore::finishMediaImport(const QUuid& id, quint64 serial, const MediaCopyOutcome& outcome)
{
    const auto it = m_mediaImports.find(id);
    if (it == m_mediaImports.end() || it->serial != serial)
        return;
    const MediaImport import = it.value();
    m_mediaImports.erase(it);
    import.watcher->deleteLater();
    const qsizetype i = indexOfProject(id);
    if (i >= 0 && restoreStateBeforeImport(m_projects[i], import))
        publishProjects();
    if (!outcome.copy) {
        failImport(id, &ClipProject::mediaFilePath, outcome.failure);
        return;
    }
    if (i < 0) {
        m_fileService.removeFile(outcome.copy->filePath, id);
        return;
    }
    referToImportedFile(
        id, &ClipProject::mediaFilePath, *outcome.copy, [](ClipProject& p, const ImportedFileRecord& copy) {
            p.mediaFileName = copy.fileName;
            p.mediaFilePath = copy.filePath;
            p.mediaFileMissing = false;
            p.mediaFileType = mediaFileTypeFromFileExtension(QFileInfo(copy.filePath).suffix());
        });
}

void ProjectStore::cancelMediaImport(const QUuid& id)
{
    const auto it = m_mediaImports.find(id);
    if (it == m_mediaImports.end())
        return;
    const MediaImport import = it.value();
    m_mediaImports.erase(it);
    import.cancel->store(true);
    QFutureWatcher<MediaCopyOutcome>* watcher = import.watcher;
    // A copy that was already whole is not wanted any more; the store waits for one still running
    // when it goes (endMediaImports).
    const auto dropCopy = [this, watcher, id] {
        m_endingImports.remove(watcher);
        const MediaCopyOutcome outcome = watcher->result();
        if (outcome.copy)
            m_fileService.removeFile(outcome.copy->filePath, id);
        watcher->deleteLater();
    };
    watcher->disconnect(this);
    m_endingImports.insert(watcher, id);
    if (watcher->isFinished())
        dropCopy();
    else
        connect(watcher, &QFutureWatcher<MediaCopyOutcome>::finished, this, dropCopy);
    const qsizetype i = indexOfProject(id);
    if (i >= 0 && restoreStateBeforeImport(m_projects[i], import))
        publishProjects();
}

void ProjectStore::endMediaImports()
{
    // A quit ends the copies under way; each takes its partial file with it, and a copy that was
    // whole but not yet recorded goes too.
    for (auto it = m_mediaImports.cbegin(); it != m_mediaImports.cend(); ++it)
        it->cancel->store(true);
    const auto imports = m_mediaImports;
    m_mediaImports.clear();
    const auto discard = [this](QFutureWatcher<MediaCopyOutcome>* watcher, const QUuid& id) {
        watcher->disconnect(this);
        watcher->waitForFinished();
        if (const auto copy = watcher->result().copy)
            m_fileService.removeFile(copy->filePath, id);
        delete watcher;
    };
    for (auto it = m_endingImports.cbegin(); it != m_endingImports.cend(); ++it)
        discard(it.key(), it.value());
    m_endingImports.clear();
    for (auto it = imports.cbegin(); it != imports.cend(); ++it) {
        discard(it->watcher, it.key());
        const qsizetype i = indexOfProject(it.key());
        if (i >= 0)
            restoreStateBeforeImport(m_projects[i], *it);
    }
}

void ProjectStore::waitForImports()
{
    finishEditorSaves();
    waitForCaptionImports();
    while (!m_mediaImports.isEmpty()) {
        const QUuid id = m_mediaImports.constBegin().key();
        const MediaImport import = m_mediaImports.constBegin().value();
        import.watcher->waitForFinished();
        finishMediaImport(id, import.serial, import.watcher->result());
    }
}

bool ProjectStore::restoreStateBeforeImport(ClipProject& p, const MediaImport& import) const
{
    if (p.processStatus != ProcessStatus::processing || m_processingRuns.contains(p.id))
        return false;
    p.processStatus = import.statusBefore;
    p.processError = import.errorBefore;
    return true;
}

bool ProjectStore::restoreStateBeforeImport(ClipProject& p, const CaptionImport& import) const
{
    // A media copy of the same project shows it processing too, until it ends.
    if (p.processStatus != ProcessStatus::processing || m_processingRuns.contains(p.id)
        || m_mediaImports.contains(p.id))
        return false;
    p.processStatus = import.statusBefore;
    p.processError = import.errorBefore;
    return true;
}

QList<ClipProject> ProjectStore::projectsToSave() const
{
    QList<ClipProject> list = m_projects;
    const auto restore = [&](const auto& imports) {
        for (auto it = imports.cbegin(); it != imports.cend(); ++it) {
            const qsizetype i = indexOfProject(it.key());
            if (i >= 0)
                restoreStateBeforeImport(list[i], *it);
        }
    };
    restore(m_mediaImports);
    restore(m_captionImports);
    return list;
}

} // namespace lumaro
