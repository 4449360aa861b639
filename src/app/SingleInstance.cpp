#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace lumaro {

SingleInstance::SingleInstance(const QString& root, std::function<void()> onShow, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_socketPath(socketPathFor(root))
    , m_onShow(std::move(onShow))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockPath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral(".lumaro.lock"));
}

QString SingleInstance::socketPathFor(const QString& root)
{
    // A socket path must stay short (about 100 bytes); a long root uses the runtime folder.
    const QString inRoot = QDir(root).filePath(QStringLiteral(".lumaro.socket"));
    if (QFile::encodeName(inRoot).size() < 100)
        return inRoot;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::homePath();
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(root), QCryptographicHash::Sha256).toHex();
    return QDir(runtime).filePath(
        QStringLiteral("lumaro-") + QString::fromLatin1(hash.left(16)) + QStringLiteral(".socket"));
}

SingleInstance::Outcome SingleInstance::start(int answerTimeoutMs)
{
    if (!QDir().mkpath(m_root)) {
        m_message = QStringLiteral("Lumaro can’t create its storage folder %1.").arg(m_root);
        return Outcome::failed;
    }
    m_lock = std::make_unique<QLockFile>(lockPath(m_root));
    // Only a lock whose process is gone counts as stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Outcome::primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_message = QStringLiteral("Lumaro can’t take its lock file %1.").arg(lockPath(m_root));
        return Outcome::failed;
    }
    if (askOther(answerTimeoutMs))
        return Outcome::activatedOther;
    qint64 pid = 0;
    QString host, app;
    m_lock->getLockInfo(&pid, &host, &app);
    m_message = QStringLiteral("Lumaro is already running (process %1) but did not answer. "
                               "Switch to its window, or quit it and start Lumaro again.")
                    .arg(pid);
    return Outcome::otherNotAnswering;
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

bool SingleInstance::askOther(int answerTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(showWord);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return false;
    }
    return socket.readLine() == QByteArray(answerWord);
}

} // namespace lumaro
