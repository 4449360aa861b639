#pragma once

#include "support/Error.h"

#include <QString>
#include <chrono>

class QNetworkAccessManager;

namespace lumaro {

// The one HTTP client of the AI services: a shared QNetworkAccessManager and the transfer
// time-out (60 seconds without progress). Clients keep a pointer to it; it must outlive them.
class AIHttpSession {
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{60000};

    // `manager` is not owned; nullptr makes a manager that the session owns.
    explicit AIHttpSession(QNetworkAccessManager* manager = nullptr);
    ~AIHttpSession();
    AIHttpSession(const AIHttpSession&) = delete;
    AIHttpSession& operator=(const AIHttpSession&) = delete;

    // The application's session, made on first use on the GUI thread after the application object.
    static AIHttpSession& shared();

    QNetworkAccessManager* manager() const { return m_manager; }
    std::chrono::milliseconds transferTimeout() const { return m_timeout; }
    // Tests shorten it; the application keeps the default.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    QNetworkAccessManager* m_manager;
    bool m_owned;
    std::chrono::milliseconds m_timeout = defaultTransferTimeout;
};

// A request that never got an HTTP answer: no connection, time-out, lost connection, refused
// redirect, TLS failure. The message never holds the address, headers or key.
class NetworkError : public Error {
public:
    enum class Kind { timedOut, cannotConnect, hostNotFound, secureConnectionFailed, connectionLost, redirectRefused, other };

    explicit NetworkError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

// Replaces every occurrence of `apiKey` in `text` by a masked form that shows at most its first
// three and last four characters; short keys are hidden whole.
QString maskingAPIKey(const QString& text, const QString& apiKey);

} // namespace lumaro
