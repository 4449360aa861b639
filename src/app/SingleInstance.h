#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QLocalServer;

namespace lumaro {

// One running instance per user and storage root: a lock file in the runtime folder and one in the
// root, and a local socket in the runtime folder on which the running instance accepts one fixed
// word and shows its main window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The one word a second launch sends, and the running instance's answer.
    static constexpr const char* showWord = "lumaro-show\n";
    static constexpr const char* answerWord = "ok\n";

    enum class Outcome {
        // This process holds the lock and listens.
        primary,
        // Another instance has been asked to show its window.
        activatedOther,
        // Another instance holds the lock but did not answer; `message()` says why.
        otherNotAnswering,
        // Neither the storage root (which can't be written) nor the runtime folder can hold the
        // lock; `message()` says why.
        failed,
    };

    // `root`: the storage root. `onShow` runs when a second launch asks.
    SingleInstance(const QString& root, std::function<void()> onShow, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock in the runtime folder, then the one in the storage root (a lock left by a
    // process that no longer runs is removed), or, when either is held, asks the holder to show
    // itself. A holder that has not begun to listen yet (two launches at once) is asked again
    // until it answers or `answerTimeoutMs` has passed. The socket is in the runtime folder.
    // A storage root where no lock can be made (read-only, full, no permission) does not stop the
    // run: the runtime folder's lock still keeps a second launch out, and `storageProblem()` says
    // why the root can't be written.
    Outcome start(int answerTimeoutMs = 15000);

    // The two lock files, tried ahead of start(); either is null when it was not taken.
    struct AheadLocks {
        std::unique_ptr<QLockFile> runtime;
        std::unique_ptr<QLockFile> storage;
    };
    // QLockFile syncs each lock file to the disk as it makes it, which can take tens of
    // milliseconds: a launch tries both (in the same order, the storage folder's only once the
    // runtime folder's is held) on a thread of their own while the application object is made.
    // Called on main()'s thread, before the application object is made; it needs none.
    // `afterTrying` runs on that thread once both are tried (tests hold the thread there).
    static std::future<AheadLocks> takeLocksAhead(const QString& root, std::function<void()> afterTrying = {});
    // As start(), keeping the locks taken ahead; one that was not taken is taken or asked for here.
    Outcome start(AheadLocks ahead, int answerTimeoutMs = 15000);
    // Called with true when the launch begins to wait for another instance's answer (which may take
    // up to `answerTimeoutMs`), and with false when the wait is over; what is held meanwhile is
    // heldFiles().
    void setWhileWaiting(std::function<void(bool waiting)> hook) { m_whileWaiting = std::move(hook); }
    // Stops listening and removes the socket and both lock files, as the end of the run does; for an
    // end that leaves without tearing anything down (a termination signal), once the owed writes
    // are made.
    void release();
    // The lock files this process holds and the socket it listens on.
    QStringList heldFiles() const;
    QString message() const { return m_message; }
    QString socketPath() const { return m_socketPath; }
    // Why nothing can be written to the storage root; empty when the lock could be made there.
    QString storageProblem() const { return m_storageProblem; }

    static QString lockPath(const QString& root);
    // The lock and the socket in the runtime folder, named after the root.
    static QString runtimeLockPath(const QString& root);
    static QString runtimeSocketPath(const QString& root);
    // Why a file can't be written in `folder` (the system's reason and the folder); empty when it can.
    static QString writeProblem(const QString& folder);

private:
    enum class Answer { shown, nobodyListening, noAnswer };
    // Lock at `lockFile` or ask at m_socketPath; nullopt when the lock can't be made at all.
    std::optional<Outcome> takeOrAsk(std::unique_ptr<QLockFile>& lock, const QString& lockFile, int answerTimeoutMs);
    void listen();
    Answer askOther(const QDeadlineTimer& deadline);

    QString m_root;
    QString m_socketPath;
    std::function<void()> m_onShow;
    std::function<void(bool)> m_whileWaiting;
    std::unique_ptr<QLockFile> m_runtimeLock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_message;
    QString m_storageProblem;
};

} // namespace lumaro
