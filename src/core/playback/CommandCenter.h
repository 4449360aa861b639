#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace lumaro {

// One posted command or state report. A notification without user info differs from one
// with an empty map only to whoever asks; the reading rules treat both alike.
struct CommandNotification {
    QString name;
    std::optional<QVariantMap> userInfo;
};

// The in-process notification centre of the menus, the status item and the windows: posting
// calls every observer of the name at once, on the GUI thread, in the order they were added.
class CommandCenter {
public:
    using Handler = std::function<void(const CommandNotification&)>;
    using Token = quint64;

    CommandCenter() = default;
    CommandCenter(const CommandCenter&) = delete;
    CommandCenter& operator=(const CommandCenter&) = delete;

    // The application's one centre.
    static CommandCenter& defaultCenter();

    // With a context object, the observer goes away with it.
    Token addObserver(const QString& name, const QObject* context, Handler handler);
    void removeObserver(Token token);
    // Observers added while a post runs are not called for it; ones removed are no longer called.
    void post(const QString& name, std::optional<QVariantMap> userInfo = std::nullopt);

    int observerCount(const QString& name) const;

private:
    struct Observer {
        Token token;
        QString name;
        bool hasContext;
        QPointer<const QObject> context;
        std::shared_ptr<Handler> handler;
    };
    bool isLive(const Observer& observer) const;

    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};

} // namespace lumaro
