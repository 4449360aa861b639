/*
 * Keeps a flat list of observers, each with a token from an ever-growing counter, a name, an
 * optional guarded context and a shared handler. addObserver appends to the list, removeObserver
 * clears a handler, and post calls the matching handlers in list order and then sweeps out entries
 * that are no longer live. An entry dies when its handler is cleared or, if it was given a
 * context, when that object is destroyed. Every call except observerCount asserts that it runs on
 * the application's thread.
 */
#include "playback/CommandCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace lumaro {

namespace {
void assertGuiThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
        "CommandCenter", "commands are posted and observed on the GUI thread only");
}
} // namespace

CommandCenter& CommandCenter::defaultCenter()
{
    // Built on the first call and kept until program exit.
    static CommandCenter center;
    return center;
}

bool CommandCenter::isLive(const Observer& observer) const
{
    // Observers added without a context depend on the handler alone; with one, the QPointer turns
    // null once the object is destroyed.
    return observer.handler && (!observer.hasContext || observer.context);
}

CommandCenter::Token CommandCenter::addObserver(const QString& name, const QObject* context, Handler handler)
{
    assertGuiThread();
    const Token token = m_nextToken++;
    m_observers.push_back({ token, name, context != nullptr, QPointer<const QObject>(context),
        std::make_shared<Handler>(std::move(handler)) });
    return token;
}

void CommandCenter::removeObserver(Token token)
{
    assertGuiThread();
    for (auto& observer : m_observers) {
        if (observer.token == token)
            observer.handler.reset(); // swept after any post in progress
    }
    m_observers.erase(
        std::remove_if(m_observers.begin(), m_observers.end(), [this](const Observer& o) { return !isLive(o); }),
        m_observers.end());
}

void CommandCenter::post(const QString& name, std::optional<QVariantMap> userInfo)
{
    assertGuiThread();
    const CommandNotification notification { name, std::move(userInfo) };
    // Tokens grow, so the observers present now are exactly those below this mark.
    const Token mark = m_nextToken;
    std::vector<Token> tokens;
    for (const auto& observer : m_observers) {
        if (observer.name == name && observer.token < mark)
            tokens.push_back(observer.token);
    }
    for (const Token token : tokens) {
        auto it = std::find_if(
            m_observers.begin(), m_observers.end(), [token](const Observer& o) { return o.token == token; });
        // Looked up again for each token, because a handler may have removed or added observers,
        // and a push_back can move the vector.
        if (it == m_observers.end() || !isLive(*it))
            continue;
        const auto handler = it->handler; // keeps the handler alive if it removes itself
        (*handler)(notification);
    }
    m_observers.erase(
        std::remove_if(m_observers.begin(), m_observers.end(), [this](const Observer& o) { return !isLive(o); }),
        m_observers.end());
}

int CommandCenter::observerCount(const QString& name) const
{
    // Only live entries count, so an observer whose context has died reads as gone even before the
    // next sweep.
    return int(std::count_if(
        m_observers.begin(), m_observers.end(), [&](const Observer& o) { return o.name == name && isLive(o); }));
}

} // namespace lumaro
