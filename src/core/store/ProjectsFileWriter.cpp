#include "store/ProjectsFileWriter.h"

#include "model/ClipProject.h"
#include "model/RecordFiles.h"
#include "store/AtomicFile.h"
#include "support/Error.h"

#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumaro {

namespace {

struct CachedElement {
    ClipProject runtime;
    QByteArray element;
};

} // namespace

struct ProjectsFileWriter::State {
    QString path;
    ToStored toStored;
    // Used on the writer thread only (or while idle): each project's text until it changes, and
    // the file's bytes, kept so that the next write reuses the memory.
    QHash<QUuid, std::shared_ptr<const CachedElement>> cache;
    QByteArray bytes;

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QList<ClipProject>> pending;
    CompletionHandler pendingHandler;
    quint64 submitted = 0; // number of the newest list handed over
    quint64 finished = 0; // number of the newest list written (or replaced)
    std::optional<StoreFileFailure> lastFailure; // of the write numbered `finished`
    bool busy = false;
    bool stopping = false;
    std::function<void()> beforeWrite;
    std::thread thread;

    void run();
    std::optional<StoreFileFailure> writeNow(const QList<ClipProject>& projects);
    void encode(const QList<ClipProject>& projects);
};

void ProjectsFileWriter::State::encode(const QList<ClipProject>& projects)
{
    QHash<QUuid, std::shared_ptr<const CachedElement>> next;
    next.reserve(projects.size());
    QList<QByteArray> elements;
    elements.reserve(projects.size());
    for (const ClipProject& project : projects) {
        std::shared_ptr<const CachedElement> entry = next.value(project.id);
        if (!entry || !(entry->runtime == project)) {
            entry = cache.value(project.id);
            if (!entry || !(entry->runtime == project))
                entry = std::make_shared<const CachedElement>(
                    CachedElement { project, encodeProjectElement(toStored(project)) });
        }
        // Two projects with one id (never written by the store, but possible in a file) each
        // keep their own text; only the last one stays cached.
        next.insert(project.id, entry);
        elements.append(entry->element);
    }
    cache = std::move(next);
    joinFileElements(elements, bytes);
}

std::optional<StoreFileFailure> ProjectsFileWriter::State::writeNow(const QList<ClipProject>& projects)
{
    try {
        createFolder(QFileInfo(path).absolutePath());
        encode(projects);
        writeFileAtomically(path, bytes);
        return std::nullopt;
    } catch (const Error& e) {
        return StoreFileFailure { StoreFileFailure::Operation::saveProjects, e.description() };
    } catch (const std::exception& e) {
        return StoreFileFailure { StoreFileFailure::Operation::saveProjects, QString::fromLocal8Bit(e.what()) };
    }
}

void ProjectsFileWriter::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || pending.has_value(); });
        if (!pending) {
            if (stopping)
                return;
            continue;
        }
        QList<ClipProject> projects = std::move(*pending);
        pending.reset();
        CompletionHandler handler = std::move(pendingHandler);
        const quint64 number = submitted;
        busy = true;
        const std::function<void()> hold = beforeWrite;
        lock.unlock();
        if (hold)
            hold();
        const std::optional<StoreFileFailure> failure = writeNow(projects);
        projects.clear();
        if (handler)
            handler(failure);
        lock.lock();
        busy = false;
        finished = number;
        lastFailure = failure;
        changed.notify_all();
    }
}

ProjectsFileWriter::ProjectsFileWriter(QString path, ToStored toStored)
    : d(std::make_unique<State>())
{
    d->path = std::move(path);
    d->toStored = std::move(toStored);
}

ProjectsFileWriter::~ProjectsFileWriter()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

void ProjectsFileWriter::submit(const QList<ClipProject>& projects, CompletionHandler onDone)
{
    {
        std::lock_guard lock(d->mutex);
        d->pending = projects;
        d->pendingHandler = std::move(onDone);
        ++d->submitted;
        if (!d->thread.joinable())
            d->thread = std::thread([state = d.get()] { state->run(); });
    }
    d->changed.notify_all();
}

std::optional<StoreFileFailure> ProjectsFileWriter::write(const QList<ClipProject>& projects)
{
    submit(projects, {});
    std::unique_lock lock(d->mutex);
    const quint64 number = d->submitted;
    d->changed.wait(lock, [&] { return d->finished >= number; });
    // A later list may have been handed over meanwhile (never from this thread); its result
    // then stands for this one too.
    return d->lastFailure;
}

void ProjectsFileWriter::waitForIdle()
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return !d->busy && !d->pending && d->finished >= d->submitted; });
}

std::optional<StoreFileFailure> ProjectsFileWriter::waitForNewest()
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return !d->busy && !d->pending && d->finished >= d->submitted; });
    return d->lastFailure;
}

void ProjectsFileWriter::setBeforeWrite(std::function<void()> hook)
{
    std::lock_guard lock(d->mutex);
    d->beforeWrite = std::move(hook);
}

void ProjectsFileWriter::resetCache()
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return !d->busy && !d->pending && d->finished >= d->submitted; });
    d->cache.clear();
    d->bytes = QByteArray();
}

} // namespace lumaro
