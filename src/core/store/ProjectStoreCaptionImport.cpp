#include "store/ProjectStore.h"

#include "captions/CaptionParser.h"
#include "support/LumaroError.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace lumaro {

struct ProjectStore::CaptionCopyOutcome {
    std::optional<ImportedFileRecord> copy;
    QString failure; // the learner's message when there is no copy
};

namespace {

using Kind = LumaroError::Kind;

// At most `limit` bytes of a regular file, and one more to tell a larger file.
QByteArray readAtMost(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    // Regular files only: a device or a pipe could never end.
    if (!info.isFile())
        throw LumaroError(Kind::failedToReadCaptionFile);
    // Refused by its size alone: a large file is never read.
    if (info.size() > limit)
        throw LumaroError(Kind::captionFileTooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LumaroError(Kind::failedToReadCaptionFile);
    const QByteArray bytes = CaptionParser::readAtMost(file, limit);
    if (file.error() != QFileDevice::NoError)
        throw LumaroError(Kind::failedToReadCaptionFile);
    if (bytes.size() > limit)
        throw LumaroError(Kind::captionFileTooLarge);
    return bytes;
}

// A caption file is taken in only when it reads as captions: strict UTF-8 text that gives at least
// one line, within the size limit. Then it is copied, and the copy must hold the bytes checked.
ImportedFileRecord checkAndCopy(const ImportedFileService& files, const QString& sourcePath, const QUuid& id,
    CaptionFileType type, const std::atomic<bool>* cancel)
{
    const qint64 limit = CaptionParser::maximumImportedFileSize;
    const QByteArray bytes = readAtMost(sourcePath, limit);
    const auto text = CaptionParser::decodeText(bytes);
    if (!text)
        throw LumaroError(Kind::failedToReadCaptionFile);
    if (CaptionParser::parse(*text, type, cancel).isEmpty())
        throw LumaroError(Kind::emptyCaptionFile);
    if (cancel->load())
        throw LumaroError(Kind::failedToCopyImportedFile);
    const ImportedFileRecord copy = files.copyImportedFile(sourcePath, id, ImportedFileCategory::captions, cancel);
    // A source changed between the check and the copy: the copy is not what was checked.
    bool same = false;
    try {
        same = readAtMost(copy.filePath, limit) == bytes;
    } catch (const std::exception&) {
    }
    if (!same) {
        files.removeFile(copy.filePath, id);
        throw LumaroError(Kind::failedToReadCaptionFile);
    }
    return copy;
}

} // namespace

void ProjectStore::startCaptionImport(const QString& sourcePath, const QUuid& id, CaptionFileType type)
{
    // The newest change of the captions wins: an editor save under way lands first.
    if (isSavingEditorDraft(id)) {
        afterEditorSave(id, [this, sourcePath, id, type] { startCaptionImport(sourcePath, id, type); });
        return;
    }
    if (indexOfProject(id) < 0)
        return;
    cancelCaptionImport(id);
    const qsizetype i = indexOfProject(id);
    // From here, a caption clip deleted or split is kept as it was for the run this import starts.
    if (!m_clipsBeforeRun.contains(id))
        m_clipsBeforeRun.insert(id, {});
    CaptionImport import;
    import.serial = ++m_nextCaptionImport;
    import.type = type;
    import.statusBefore = m_projects[i].processStatus;
    import.errorBefore = m_projects[i].processError;
    import.cancel = std::make_shared<std::atomic<bool>>(false);
    import.watcher = new QFutureWatcher<CaptionCopyOutcome>(this);
    const quint64 serial = import.serial;
    connect(import.watcher, &QFutureWatcher<CaptionCopyOutcome>::finished, this, [this, id, serial] {
        const auto it = m_captionImports.constFind(id);
        if (it != m_captionImports.cend() && it->serial == serial)
            finishCaptionImport(id, serial, it->watcher->result());
    });
    m_captionImports.insert(id, import);
    // Shown processing until its run lands, whatever the learner adds meanwhile; saved as it was until
    // the file has been checked and copied.
    if (m_projects[i].processStatus != ProcessStatus::processing) {
        m_projects[i].processStatus = ProcessStatus::processing;
        m_projects[i].processError.reset();
        publishProjects();
    }
    const ImportedFileService files = m_fileService;
    const auto cancel = import.cancel;
    import.watcher->setFuture(QtConcurrent::run([files, sourcePath, id, type, cancel]() -> CaptionCopyOutcome {
        try {
            return { checkAndCopy(files, sourcePath, id, type, cancel.get()), {} };
        } catch (const std::exception& e) {
            return { std::nullopt, userFacingMessage(e) };
        } catch (...) {
            return { std::nullopt, LumaroError(Kind::failedToReadCaptionFile).description() };
        }
    }));
}

void ProjectStore::finishCaptionImport(const QUuid& id, quint64 serial, const CaptionCopyOutcome& outcome)
{
    const auto it = m_captionImports.find(id);
    if (it == m_captionImports.end() || it->serial != serial)
        return;
    const CaptionImport import = it.value();
    m_captionImports.erase(it);
    import.watcher->deleteLater();
    if (const qsizetype i = indexOfProject(id); i >= 0 && restoreStateBeforeImport(m_projects[i], import))
        publishProjects();
    if (!outcome.copy) {
        // Nothing changed: a project with a caption file keeps it, its clips and its state.
        failImport(id, &ClipProject::captionFilePath, outcome.failure);
        return;
    }
    if (indexOfProject(id) < 0) {
        m_fileService.removeFile(outcome.copy->filePath, id);
        return;
    }
    const CaptionFileType type = import.type;
    referToImportedFile(
        id, &ClipProject::captionFilePath, *outcome.copy, [type](ClipProject& p, const ImportedFileRecord& copy) {
            p.captionFileName = copy.fileName;
            p.captionFilePath = copy.filePath;
            p.captionFileType = type;
        });
}

void ProjectStore::cancelCaptionImport(const QUuid& id)
{
    const auto it = m_captionImports.find(id);
    if (it == m_captionImports.end())
        return;
    const CaptionImport import = it.value();
    m_captionImports.erase(it);
    import.cancel->store(true);
    if (const qsizetype i = indexOfProject(id); i >= 0 && restoreStateBeforeImport(m_projects[i], import))
        publishProjects();
    QFutureWatcher<CaptionCopyOutcome>* watcher = import.watcher;
    const auto dropCopy = [this, watcher, id] {
        m_endingCaptionImports.remove(watcher);
        if (const auto copy = watcher->result().copy)
            m_fileService.removeFile(copy->filePath, id);
        watcher->deleteLater();
    };
    watcher->disconnect(this);
    m_endingCaptionImports.insert(watcher, id);
    if (watcher->isFinished())
        dropCopy();
    else
        connect(watcher, &QFutureWatcher<CaptionCopyOutcome>::finished, this, dropCopy);
}

void ProjectStore::endCaptionImports()
{
    // Each check or copy under way ends, and takes what it made with it.
    for (auto it = m_captionImports.cbegin(); it != m_captionImports.cend(); ++it)
        it->cancel->store(true);
    QHash<QFutureWatcher<CaptionCopyOutcome>*, QUuid> ending = m_endingCaptionImports;
    for (auto it = m_captionImports.cbegin(); it != m_captionImports.cend(); ++it) {
        ending.insert(it->watcher, it.key());
        if (const qsizetype i = indexOfProject(it.key()); i >= 0)
            restoreStateBeforeImport(m_projects[i], *it);
    }
    m_captionImports.clear();
    m_endingCaptionImports.clear();
    for (auto it = ending.cbegin(); it != ending.cend(); ++it) {
        it.key()->disconnect(this);
        it.key()->waitForFinished();
        if (const auto copy = it.key()->result().copy)
            m_fileService.removeFile(copy->filePath, it.value());
        delete it.key();
    }
}

void ProjectStore::waitForCaptionImports()
{
    while (!m_captionImports.isEmpty()) {
        const QUuid id = m_captionImports.constBegin().key();
        const CaptionImport import = m_captionImports.constBegin().value();
        import.watcher->waitForFinished();
        finishCaptionImport(id, import.serial, import.watcher->result());
    }
}

} // namespace lumaro
