#include "app/TerminationSignals.h"

#include <QEvent>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace lumaro {

namespace {

int g_signalSocket[2] = { -1, -1 };
bool g_received = false;
// Set by the handler itself, on whichever thread it runs: the GUI thread sees it between two events.
std::atomic<bool> g_arrived = false;
static_assert(std::atomic<bool>::is_always_lock_free);
// Files to remove when a signal ends the process from its handler.
constexpr int kMaxLeftFiles = 4;
constexpr int kMaxPath = 4096;
char g_leftFiles[kMaxLeftFiles][kMaxPath] = {};
std::atomic<bool> g_endsAtOnce = false;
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
    if (g_endsAtOnce.load()) {
        for (const char* file : g_leftFiles)
            if (file[0])
                ::unlink(file);
        ::_exit(0);
    }
    // The first signal starts the end; should that end hang, a second ends the process at once.
    restoreDefaultActions();
    g_arrived.store(true);
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(g_signalSocket[1], &byte, 1);
    errno = saved;
}

// Called before every event is delivered, ahead of any event filter (some act on keys and clicks
// themselves): once a signal has come, input is dropped.
bool dropInputOnceArrived(void** data)
{
    const QEvent* event = static_cast<const QEvent*>(data[1]);
    // Input handled, in whatever loop: an end from then on makes the owed writes first.
    if (g_endsAtOnce.load(std::memory_order_relaxed) && event->isInputEvent())
        g_endsAtOnce.store(false);
    if (!g_arrived.load(std::memory_order_relaxed))
        return false;
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        // Keys (shortcuts among them), the mouse, the wheel, touch, tablets, context menus.
        if (!event->isInputEvent())
            return false;
    }
    *static_cast<bool*>(data[2]) = true;
    return true;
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
    QInternal::registerCallback(QInternal::EventNotifyCallback, dropInputOnceArrived);
}

void TerminationSignals::endAtOnceUntilRunning(const QStringList& files)
{
    if (!m_notifier)
        return;
    int n = 0;
    for (const QString& file : files) {
        const QByteArray path = QFile::encodeName(file);
        if (n == kMaxLeftFiles || path.size() >= kMaxPath)
            continue;
        std::memcpy(g_leftFiles[n], path.constData(), size_t(path.size()) + 1);
        ++n;
    }
    g_endsAtOnce.store(true);
    // The first turn of the loop: from then on input may have been handled.
    QTimer::singleShot(0, this, [] { g_endsAtOnce.store(false); });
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
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, dropInputOnceArrived);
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
