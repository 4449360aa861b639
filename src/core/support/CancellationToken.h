#pragma once

#include <functional>
#include <memory>

namespace lumaro {

// Lets the owner of an asynchronous task cancel it. Copies share one state; a task keeps a copy
// and subscribes while it waits. GUI thread only.
class CancellationToken {
public:
    using Subscription = int;

    CancellationToken();

    // Idempotent; runs every subscribed callback once, in subscription order.
    void cancel() const;
    bool isCancelled() const;

    // `callback` runs on cancel(); at once when the token is already cancelled.
    Subscription subscribe(std::function<void()> callback) const;
    void unsubscribe(Subscription subscription) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace lumaro
