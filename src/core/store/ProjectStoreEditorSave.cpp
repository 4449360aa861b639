#include "store/ProjectStore.h"

#include "captions/CaptionSerializer.h"
#include "store/AtomicFile.h"
#include "support/LumaroError.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace lumaro {

// What the worker did of an editor save: the file on disk and its lines read back, or the failure.
struct ProjectStore::EditorWrite {
    std::exception_ptr error;
    QList<ParsedCaption> lines;
    std::optional<DraftClips> made;
};

void ProjectStore::saveEditorDraft(const QUuid& id, const QList<CaptionDraftSegment>& segments,
    const QSet<QUuid>& freelyTimed, const std::optional<ClipDraftLines>& fromClips,
    std::function<void(const EditorSaveOutcome&)> done)
{
    if (m_editorSaves.contains(id)) {
        if (indexOfProject(id) < 0)
            throw LumaroError(LumaroError::Kind::failedToCopyImportedFile);
        // Saves of one project land in the order they were made: this one is made of the clips the one
        // under way leaves.
        afterEditorSave(id, [this, id, segments, freelyTimed, fromClips, done] {
            try {
                saveEditorDraft(id, segments, freelyTimed, fromClips, done);
            } catch (...) {
                if (done)
                    done({ std::current_exception(), {}, {}, {} });
            }
        });
        return;
    }
    const CaptionFileType type = CaptionFileType::lrc;
    const QString target = editorCaptionTarget(id, type);
    EditorSave save;
    save.serial = ++m_nextEditorSave;
    save.target = target;
    save.fromClips = fromClips;
    save.done = std::move(done);
    save.watcher = new QFutureWatcher<EditorWrite>(this);
    const quint64 serial = save.serial;
    connect(save.watcher, &QFutureWatcher<EditorWrite>::finished, this,
        [this, id, serial] { applyEditorSave(id, serial); });
    m_editorSaves.insert(id, save);
    // The text of a long draft takes a while to make, write and read back: the window goes on
    // meanwhile, and what must follow the save waits its turn (afterEditorSave). The store's end waits
    // for it (finishEditorSaves), so nothing here outlives the store.
    const ProjectStorage* storage = &m_storage;
    // The clips are made of the draft on the worker too, from the project's clips as they are now;
    // should the learner change them meanwhile, they are made again from the clips as they are then.
    const ClipList clips = m_projects[indexOfProject(id)].clips;
    const QDateTime savedAt = now();
    save.watcher->setFuture(
        QtConcurrent::run([storage, segments, freelyTimed, target, id, fromClips, type, clips, savedAt]() {
            EditorWrite write;
            try {
                const QString content = CaptionSerializer::serializeLRC(segments, false, freelyTimed);
                // The record naming the file is handed over once the file is on disk.
                write.lines = writeEditorCaption(*storage, target, id, content, type, fromClips.has_value());
                if (fromClips && write.lines.size() == fromClips->lines.size()) {
                    DraftClips made { clips, {}, {} };
                    made.clips = ClipList(
                        ClipRebuild::savedDraft(clips, write.lines, *fromClips, id, type, savedAt, &made.lineClips));
                    write.made = std::move(made);
                }
            } catch (...) {
                write.error = std::current_exception();
            }
            return write;
        }));
}

void ProjectStore::applyEditorSave(const QUuid& id, quint64 serial)
{
    const auto it = m_editorSaves.find(id);
    if (it == m_editorSaves.end() || it->serial != serial)
        return;
    const EditorSave save = it.value();
    m_editorSaves.erase(it);
    save.watcher->disconnect(this);
    const EditorWrite write = save.watcher->result();
    save.watcher->deleteLater();
    EditorSaveOutcome outcome;
    outcome.error = write.error;
    if (!outcome.error && indexOfProject(id) < 0) {
        // The library was replaced meanwhile: the file belongs to no project.
        QFile::remove(save.target);
        m_storage.settleFileIntent(save.target);
        outcome.error = std::make_exception_ptr(LumaroError(LumaroError::Kind::failedToCopyImportedFile));
    }
    if (!outcome.error) {
        const quint64 errorSerial = m_errorSerial;
        const quint64 generation = m_savedGeneration;
        try {
            outcome.lineClips
                = takeWrittenCaption(id, save.target, CaptionFileType::lrc, write.lines, save.fromClips, write.made);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (m_errorSerial != errorSerial && m_lastError)
            outcome.raised = m_lastError;
        if (m_savedGeneration != generation)
            outcome.generation = m_savedGeneration;
    }
    if (save.done)
        save.done(outcome);
    // An end by a signal makes no new work.
    if (!m_endingPromptly)
        runAfterEditorSave(id, save.then);
}

void ProjectStore::runAfterEditorSave(const QUuid& id, QList<std::function<void()>> waiting)
{
    for (qsizetype n = 0; n < waiting.size(); ++n) {
        const auto next = m_editorSaves.find(id);
        if (next != m_editorSaves.end()) {
            // One of them started another save: the rest follow that one, ahead of what it was asked after.
            waiting.remove(0, n);
            next->then = waiting + next->then;
            return;
        }
        waiting[n]();
    }
}

void ProjectStore::afterEditorSave(const QUuid& id, std::function<void()> then)
{
    const auto it = m_editorSaves.find(id);
    if (it == m_editorSaves.end()) {
        then();
        return;
    }
    it->then.append(std::move(then));
}

void ProjectStore::afterEditorSaves(std::function<void()> then)
{
    if (m_editorSaves.isEmpty()) {
        then();
        return;
    }
    // After the first save under way, then again after any other still under way.
    afterEditorSave(m_editorSaves.constBegin().key(), [this, then] { afterEditorSaves(then); });
}

void ProjectStore::finishEditorSave(const QUuid& id)
{
    for (auto it = m_editorSaves.constFind(id); it != m_editorSaves.cend(); it = m_editorSaves.constFind(id)) {
        ++m_editorSaveWaits;
        const quint64 serial = it->serial;
        it->watcher->waitForFinished();
        applyEditorSave(id, serial);
    }
}

void ProjectStore::finishEditorSaves()
{
    while (!m_editorSaves.isEmpty()) {
        // A copy: the entry goes while the save is applied.
        const QUuid id = m_editorSaves.constBegin().key();
        finishEditorSave(id);
    }
}

} // namespace lumaro
