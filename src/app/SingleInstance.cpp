#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

namespace lumaro {

SingleInstance::SingleInstance(const QString& root, std::function<void()> onShow, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_socketPath(runtimeSocketPath(root))
    , m_onShow(std::move(onShow))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // Closing the server removes its socket file.
    if (m_server)
        m_server->close();
    m_lock.reset();
    m_runtimeLock.reset();
}

QStringList SingleInstance::heldFiles() const
{
    QStringList files;
    if (m_server && m_server->isListening())
        files.append(m_server->fullServerName());
    if (m_lock && m_lock->isLocked())
        files.append(m_lock->fileName());
    if (m_runtimeLock && m_runtimeLock->isLocked())
        files.append(m_runtimeLock->fileName());
    return files;
}

QString SingleInstance::lockPath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral(".lumaro.lock"));
}

namespace {

// A file of the runtime folder named after the root (one per storage root and user).
QString runtimePath(const QString& root, const QString& suffix)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::homePath();
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(root), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(QStringLiteral("lumaro-") + QString::fromLatin1(hash.left(16)) + suffix);
}

} // namespace

QString SingleInstance::runtimeLockPath(const QString& root)
{
    return runtimePath(root, QStringLiteral(".lock"));
}

QString SingleInstance::runtimeSocketPath(const QString& root)
{
    return runtimePath(root, QStringLiteral(".socket"));
}

QString SingleInstance::writeProblem(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        // The nearest folder that exists says why (read-only, no permission).
        QString existing = folder;
        while (!existing.isEmpty() && !QFileInfo(existing).isDir())
            existing = QFileInfo(existing).absolutePath();
        const QString reason = writeProblem(existing);
        return reason.isEmpty() ? QStringLiteral("%1 can’t be created.").arg(folder) : reason;
    }
    // A little data, as a save writes: a full disk refuses it even where an empty file still fits.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumaro-write-check-XXXXXX")));
    if (!probe.open())
        return folder + QStringLiteral(": ") + probe.errorString();
    const QByteArray block(4096, '\0');
    if (probe.write(block) != block.size() || !probe.flush())
        return folder + QStringLiteral(": ") + probe.errorString();
    return {};
}

std::future<SingleInstance::AheadLocks> SingleInstance::takeLocksAhead(
    const QString& root, std::function<void()> afterTrying)
{
    // Qt takes the first thread that asks for its own thread record as the process's main thread:
    // should the lock thread come first (a busy machine may run it before this one goes on), the
    // application object would be made on a thread Qt thinks is not the main one, and its windows
    // would never get input. This thread asks first, before the other one exists.
    (void)QThread::currentThread();
    return std::async(std::launch::async, [root, afterTrying = std::move(afterTrying)] {
        const auto take = [](const QString& path) {
            auto lock = std::make_unique<QLockFile>(path);
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0))
                lock.reset();
            return lock;
        };
        AheadLocks ahead;
        ahead.runtime = take(runtimeLockPath(root));
        if (ahead.runtime && QDir().mkpath(root))
            ahead.storage = take(lockPath(root));
        if (afterTrying)
            afterTrying();
        return ahead;
    });
}

std::optional<SingleInstance::Outcome> SingleInstance::takeOrAsk(
    std::unique_ptr<QLockFile>& lock, const QString& lockFile, int answerTimeoutMs)
{
    if (lock && lock->isLocked())
        return Outcome::primary;
    lock = std::make_unique<QLockFile>(lockFile);
    // Only a lock whose process is gone counts as stale, however old it is.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(answerTimeoutMs);
    bool waiting = false;
    const auto waited = qScopeGuard([&] {
        if (waiting && m_whileWaiting)
            m_whileWaiting(false);
    });
    for (;;) {
        if (lock->tryLock(0))
            return Outcome::primary;
        if (lock->error() != QLockFile::LockFailedError) {
            lock.reset();
            return std::nullopt;
        }
        if (!waiting && m_whileWaiting)
            m_whileWaiting(true);
        waiting = true;
        // The holder takes its locks a moment before it listens: until then nobody answers.
        const Answer answer = askOther(deadline);
        if (answer == Answer::shown)
            return Outcome::activatedOther;
        if (answer == Answer::noAnswer || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    qint64 pid = 0;
    QString host, app;
    lock->getLockInfo(&pid, &host, &app);
    m_message = QStringLiteral("Lumaro is already running (process %1) but did not answer. "
                               "Switch to its window, or quit it and start Lumaro again.")
                    .arg(pid);
    return Outcome::otherNotAnswering;
}

SingleInstance::Outcome SingleInstance::start(int answerTimeoutMs)
{
    return start(AheadLocks {}, answerTimeoutMs);
}

SingleInstance::Outcome SingleInstance::start(AheadLocks ahead, int answerTimeoutMs)
{
    m_runtimeLock = std::move(ahead.runtime);
    m_lock = std::move(ahead.storage);
    // The running instance listens in the runtime folder, whatever the storage folder allows.
    m_socketPath = runtimeSocketPath(m_root);
    // The runtime folder's lock first: it can always be made, so a launch never passes an instance
    // that could not lock the storage folder (full, read-only) when it started.
    const auto runtime = takeOrAsk(m_runtimeLock, runtimeLockPath(m_root), answerTimeoutMs);
    if (runtime && *runtime != Outcome::primary)
        return *runtime;
    // Then the storage folder's, which an instance on another machine sharing the folder holds too.
    std::optional<Outcome> storage;
    if (QDir().mkpath(m_root))
        storage = takeOrAsk(m_lock, lockPath(m_root), answerTimeoutMs);
    if (storage && *storage != Outcome::primary) {
        m_runtimeLock.reset();
        return *storage;
    }
    // Whether the storage folder took its lock or not, a full disk still refuses a save: say so
    // from the start. Without a lock there, the library opens as it can be read.
    m_storageProblem = writeProblem(m_root);
    if (!storage && m_storageProblem.isEmpty())
        m_storageProblem = QStringLiteral("%1: the lock file can’t be made.").arg(lockPath(m_root));
    if (!runtime && !storage) {
        m_message = QStringLiteral("Lumaro can’t take its lock file %1.").arg(runtimeLockPath(m_root));
        return Outcome::failed;
    }
    listen();
    return Outcome::primary;
}

void SingleInstance::listen()
{
    // We hold the lock, so whatever is at the socket path is left over or not ours: replace it.
    QFile::remove(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        return; // Still a working instance; a second launch then says that this one did not answer.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                const QByteArray word = socket->readLine();
                if (word == QByteArray(showWord)) {
                    socket->write(answerWord);
                    socket->flush();
                    if (m_onShow)
                        m_onShow();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::Answer SingleInstance::askOther(const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return Answer::nobodyListening;
    socket.write(showWord);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return Answer::noAnswer;
    // The holder answers once its event loop runs (after loading the library).
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return Answer::noAnswer;
    }
    return socket.readLine() == QByteArray(answerWord) ? Answer::shown : Answer::noAnswer;
}

} // namespace lumaro
