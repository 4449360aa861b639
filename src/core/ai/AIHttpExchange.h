#pragma once

// Internal to the AI clients: one HTTP exchange with a capped body, cancellation and the
// transport error mapping.

#include "ai/AIHttpSession.h"
#include "support/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

namespace lumaro::detail {

struct HttpAnswer {
    bool isHttp = false; // false: no HTTP status line came back
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    bool tooLarge = false; // the body passed the cap; `body` is empty then
    QByteArray location; // the Location header, for the redirects followed by hand
};

// A request with the session's time-out; a given `apiKey` adds the bearer header and restricts
// redirects to the same origin. Without a key, redirects may never lower the security.
QNetworkRequest makeRequest(const AIHttpSession& session, const QUrl& url, const std::optional<QString>& apiKey,
                            bool jsonBody);

// Sends the request (POST when `body` is given, GET otherwise). Throws CancellationError when the
// token was cancelled, NetworkError for transport failures; everything else comes back as an answer.
QCoro::Task<HttpAnswer> exchange(AIHttpSession* session, QNetworkRequest request, std::optional<QByteArray> body,
                                 qint64 maxBodyBytes, CancellationToken cancellation);

// The endpoint URL of a base URL as the learner typed it: trimmed; path trimmed of '/';
// a path ending in `endpoint` is used as parsed; one ending in `version` gets "/endpoint";
// any other gets "/version/endpoint" (an empty path is left out of the join). Query and fragment
// stay. Nothing when the text is blank, does not parse, is not http(s) or has no host.
std::optional<QUrl> endpointURL(const QString& baseURL, QStringView endpoint, QStringView version);

} // namespace lumaro::detail
