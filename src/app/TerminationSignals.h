#pragma once

#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace lumaro {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a service manager, Ctrl+C in a terminal) turned
// into a Qt signal on the GUI thread: the handler only writes a byte to a socket that the event loop
// watches. One per process. The first of them sets the default actions back, so that a second ends
// the process at once; one ignored when the process started (nohup) stays ignored. From the moment a
// signal comes, input still queued (keys typed ahead, clicks) is dropped: the end does not wait for
// it to be worked through, and nothing the learner had not seen yet is done.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Once a signal has come and the application is gone (its owed writes made), ends the process
    // at once: unloading its libraries and Qt's ending would wait for work that no longer matters,
    // such as a load of the player library under way. Returns when no signal came.
    static void endProcessIfReceived(int status);
    // Until the event loop runs, nothing the learner did can be owed (the start may still be loading
    // a large library, or the player library): a signal then removes `files` (the locks and the
    // socket) and ends the process in the handler itself, with status 0. What the store writes
    // meanwhile is its own, written so that a process killed at any moment loses nothing.
    void endAtOnceUntilRunning(const QStringList& files);

Q_SIGNALS:
    void received(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumaro
