#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaro {

namespace {

int g_signalSocket[2] = { -1, -1 };
bool g_received = false;
constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
constexpr int kSignalCount = int(std::size(kSignals));
// Whether the handler is installed for each: one ignored when the process started (as under nohup)
// stays ignored.
volatile sig_atomic_t g_handled[kSignalCount] = {};

void restoreDefaultActions()
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        if (g_handled[i])
            ::sigaction(kSignals[i], &action, nullptr);
}

void forwardSignal(int signal)
{
    const int saved = errno;
    // The first signal starts the end; should that end hang, a second ends the process at once.
    restoreDefaultActions();
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(g_signalSocket[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (g_signalSocket[0] >= 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSocket) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalSocket[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(g_signalSocket[0], &byte, 1) == 1) {
            g_received = true;
            Q_EMIT received(int(byte));
        }
    });
    struct sigaction action { };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // Each of them waits while the handler runs: the first one in sets the default actions.
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction previous { };
        if (::sigaction(kSignals[i], nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        g_handled[i] = 1;
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

void TerminationSignals::endProcessIfReceived(int status)
{
    if (!g_received)
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The default actions again: a signal after this ends the process as it would any other.
    restoreDefaultActions();
    for (auto& handled : g_handled)
        handled = 0;
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_signalSocket) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace lumaro
