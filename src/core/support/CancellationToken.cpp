/*
 * Keeps one shared flag and callback list for all copies of a token; cancel sets the flag, then
 * runs and drops every callback, and later subscriptions fire at once.
 */
#include "support/CancellationToken.h"

#include <utility>
#include <vector>

namespace lumaro {

struct CancellationToken::State {
    bool cancelled = false;
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    if (m_state->cancelled)
        return;
    // The flag is set before any callback runs, so a callback that subscribes is run at once
    // instead of being stored.
    m_state->cancelled = true;
    // A callback may unsubscribe or subscribe; work on a copy.
    auto callbacks = std::exchange(m_state->callbacks, {});
    for (auto& entry : callbacks)
        entry.second();
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled;
}

CancellationToken::Subscription CancellationToken::subscribe(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        callback();
        // nextId starts at 1, so id 0 is never stored and unsubscribing it does nothing.
        return 0;
    }
    const int id = m_state->nextId++;
    m_state->callbacks.emplace_back(id, std::move(callback));
    return id;
}

void CancellationToken::unsubscribe(Subscription subscription) const
{
    auto& list = m_state->callbacks;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == subscription) {
            list.erase(it);
            return;
        }
    }
}

} // namespace lumaro
