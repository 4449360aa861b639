#pragma once

#include "store/StoreFileFailure.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

struct ClipProject;

// Writes projects.json on its own thread, so that a save never holds up the interface: the GUI
// thread hands over the list (a cheap shared copy) and goes on. Each write is whole and atomic; a
// list handed over while another waits replaces it, so a burst of changes costs one write. Each
// project's encoded text is kept until it changes, so a small change re-encodes one project.
class ProjectsFileWriter {
public:
    using ToStored = std::function<ClipProject(const ClipProject&)>;
    // Called on the writer's thread once the list (or a newer one that replaced it) is written:
    // none on success, else the failure.
    using CompletionHandler = std::function<void(const std::optional<StoreFileFailure>& failure)>;

    ProjectsFileWriter(QString path, ToStored toStored);
    // Finishes what was handed over, then stops.
    ~ProjectsFileWriter();
    ProjectsFileWriter(const ProjectsFileWriter&) = delete;
    ProjectsFileWriter& operator=(const ProjectsFileWriter&) = delete;

    // Queues the list (in runtime form). The outcome is reported on the writer's thread; the
    // handler of a list replaced before its write is dropped.
    void submit(const QList<ClipProject>& projects, CompletionHandler onDone);
    // Writes the list now, after anything queued; the failure when it fails.
    std::optional<StoreFileFailure> write(const QList<ClipProject>& projects);
    // Returns once nothing is queued or being written.
    void waitForIdle();
    // Returns once the newest list handed over is written: its failure, none when it is on disk.
    std::optional<StoreFileFailure> waitForNewest();
    // Forgets the encoded texts (the file was replaced by other means); waits for idle first.
    void resetCache();
    // Called on the writer's thread before each write; tests hold the writer there.
    void setBeforeWrite(std::function<void()> hook);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace lumaro
