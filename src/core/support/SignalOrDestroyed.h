#pragma once

#include <QObject>

#include <coroutine>

namespace lumaro {

// `co_await SignalOrDestroyed(object, &Class::signal)` resumes on the signal or when the object is
// destroyed, whichever comes first. A plain wait on a signal never resumes when its sender goes
// first (a reply whose manager is deleted at quit), and every frame awaiting it stays behind.
template<typename Object, typename Signal>
class SignalOrDestroyed {
public:
    SignalOrDestroyed(Object* object, Signal signal) : m_object(object), m_signal(signal) {}
    // Moved only before the wait starts (the connections capture `this`).
    SignalOrDestroyed(SignalOrDestroyed&&) = default;
    SignalOrDestroyed& operator=(SignalOrDestroyed&&) = delete;
    ~SignalOrDestroyed() { disconnect(); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_fired = QObject::connect(m_object, m_signal, m_object, [this] { resume(); });
        // No context object: the connection must outlive the sender's own teardown to be told.
        m_destroyed = QObject::connect(m_object, &QObject::destroyed, [this] { resume(); });
    }
    void await_resume() const noexcept {}

private:
    void disconnect()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_destroyed);
    }
    void resume()
    {
        disconnect();
        m_waiting.resume();
    }

    Object* m_object;
    Signal m_signal;
    std::coroutine_handle<> m_waiting;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_destroyed;
};

} // namespace lumaro
