#pragma once

// Runs a QCoro task to its end on a local event loop and hands back its value or its exception.

#include "support/WaitScale.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace lumaro::test {

template <typename T>
struct Awaited {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    // Rethrows the task's exception, if any.
    void rethrow() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

template <>
struct Awaited<void> {
    std::exception_ptr error;
    bool finished = false;
    void rethrow() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

namespace detail {

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Awaited<T>> out, std::shared_ptr<QEventLoop*> loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    if (*loop)
        (*loop)->quit();
}

} // namespace detail

// Waits at most `timeoutMs` times the run's wait scale (WaitScale.h): a task must end. `finished` is
// false when it did not end in time (it is then left running).
template <typename T>
Awaited<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto out = std::make_shared<Awaited<T>>();
    auto loopRef = std::make_shared<QEventLoop*>(nullptr);
    auto* driver = new QCoro::Task<void>(detail::drive<T>(std::move(task), out, loopRef));
    if (!out->finished) {
        QEventLoop loop;
        *loopRef = &loop;
        QTimer::singleShot(mustHappenWithin(timeoutMs), &loop, &QEventLoop::quit);
        loop.exec();
        *loopRef = nullptr;
    }
    if (out->finished)
        delete driver; // otherwise it still runs and owns its state; leak it rather than cut it
    return *out;
}

// The task's exception as E, or nothing when it ended otherwise.
template <typename E, typename T>
std::optional<E> errorAs(const Awaited<T>& awaited)
{
    if (!awaited.error)
        return std::nullopt;
    try {
        std::rethrow_exception(awaited.error);
    } catch (const E& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumaro::test
