#pragma once

#include <QObject>

class QSocketNotifier;

namespace lumaro {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a service manager, Ctrl+C in a terminal) turned
// into a Qt signal on the GUI thread: the handler only writes a byte to a socket that the event loop
// watches. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumaro
