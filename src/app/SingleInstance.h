#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace lumaro {

// One running instance per user and storage root: a lock file in the root, and a local socket
// beside it on which the running instance accepts one fixed word and shows its main window.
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
        // The lock could not be taken for another reason; `message()` says why.
        failed,
    };

    // `root`: the storage root. `onShow` runs when a second launch asks.
    SingleInstance(const QString& root, std::function<void()> onShow, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a lock left by a process that no longer runs is removed) or asks the
    // holder to show itself, waiting up to `answerTimeoutMs` for its answer.
    Outcome start(int answerTimeoutMs = 5000);
    QString message() const { return m_message; }
    QString socketPath() const { return m_socketPath; }

    static QString lockPath(const QString& root);
    static QString socketPathFor(const QString& root);

private:
    void listen();
    bool askOther(int answerTimeoutMs);

    QString m_root;
    QString m_socketPath;
    std::function<void()> m_onShow;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_message;
};

} // namespace lumaro
