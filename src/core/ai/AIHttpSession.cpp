#include "ai/AIHttpSession.h"
#include "ai/AIHttpExchange.h"

#include "support/SignalOrDestroyed.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace lumaro {

AIHttpSession::AIHttpSession(QNetworkAccessManager* manager)
    : m_manager(manager ? manager : new QNetworkAccessManager)
    , m_owned(manager == nullptr)
{
}

AIHttpSession::~AIHttpSession()
{
    if (m_owned)
        delete m_manager;
}

AIHttpSession& AIHttpSession::shared()
{
    // The manager goes with the application object; the session itself lives to the end of the
    // process so that no static destructor touches Qt after the application is gone.
    static AIHttpSession* session = new AIHttpSession(new QNetworkAccessManager(QCoreApplication::instance()));
    return *session;
}

QString NetworkError::description() const
{
    switch (m_kind) {
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::cannotConnect:
        return QStringLiteral("Could not connect to the server.");
    case Kind::hostNotFound:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Kind::secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case Kind::connectionLost:
        return QStringLiteral("The network connection was lost.");
    case Kind::redirectRefused:
        return QStringLiteral("The server redirected the request to another address.");
    case Kind::other:
        return QStringLiteral("The network request failed.");
    }
    return {};
}

QString maskingAPIKey(const QString& text, const QString& apiKey)
{
    const QString key = trimmed(apiKey);
    if (key.isEmpty() || text.isEmpty())
        return text;
    const QString masked = key.size() >= 16 ? key.left(3) + QStringLiteral("…") + key.right(4) : QStringLiteral("…");
    QString out = text;
    if (apiKey != key)
        out.replace(apiKey, masked);
    // Text around one masked key could join into the key again; the text shrinks each round.
    for (int round = 0; round < 64 && out.contains(key); ++round)
        out.replace(key, masked);
    return out;
}

namespace detail {

QNetworkRequest makeRequest(
    const AIHttpSession& session, const QUrl& url, const std::optional<QString>& apiKey, bool jsonBody)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(session.transferTimeout().count()));
    if (apiKey) {
        request.setRawHeader("Authorization", "Bearer " + apiKey->toUtf8());
        // The key never follows a redirect to another origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    if (jsonBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

namespace {

// A request body that can be read once. When the connection closes before any answer, Qt's HTTP
// layer sends the request again if it can rewind the body; a request that carries the API key
// must reach the service at most once, so this body refuses to rewind and the reply fails with
// ContentReSendError instead. A redirect the policy follows is a new request and may rewind.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_position; }
    bool atEnd() const override { return m_position >= m_data.size(); }
    bool reset() override { return m_position == 0; }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        if (m_position >= m_data.size())
            return -1;
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_position);
        std::memcpy(out, m_data.constData() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

NetworkError::Kind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return NetworkError::Kind::cannotConnect;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::Kind::hostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
        return NetworkError::Kind::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError::Kind::secureConnectionFailed;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ContentReSendError: // closed before answering; not sent again
        return NetworkError::Kind::connectionLost;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return NetworkError::Kind::redirectRefused;
    default:
        return NetworkError::Kind::other;
    }
}

// Qt can end a reply whose connection closed partway through the body as if it were whole (seen
// on a busy machine: 10 of 1,000 announced bytes, no error). An answer shorter than its own
// Content-Length is a lost connection. A decoded body is not measured against the encoded length.
bool cutShort(const QNetworkReply& reply, const HttpAnswer& answer)
{
    if (answer.status < 200 || answer.status == 204 || answer.status == 304)
        return false;
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    bool ok = false;
    const qint64 announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && answer.body.size() < announced;
}

} // namespace

QCoro::Task<HttpAnswer> exchangeOnce(AIHttpSession* session, QNetworkRequest request, std::optional<QByteArray> body,
    qint64 maxBodyBytes, CancellationToken cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
    QNetworkReply* raw = nullptr;
    if (body) {
        // Streamed from a body that can't be rewound: never sent twice (see OneShotBody).
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* upload = new OneShotBody(*body, nullptr);
        raw = session->manager()->post(request, upload);
        upload->setParent(raw);
    } else {
        raw = session->manager()->get(request);
    }
    QPointer<QNetworkReply> guard(raw);
    // The reply goes when this exchange ends, however it ends; its manager may have taken it first.
    const auto release = qScopeGuard([guard] {
        if (!guard)
            return;
        // No signal may reach this frame again. Only what has the reply as context (this frame's
        // lambdas, the awaiter): Qt's own connections carry an abort to the HTTP thread, and
        // without them a cancelled request's connection stays open. An abort resumes this frame
        // from inside abort(), before it signals that thread.
        QObject::disconnect(guard.data(), nullptr, guard.data(), nullptr);
        if (!guard->isFinished())
            guard->abort();
        guard->deleteLater();
    });
    bool tooLarge = false;
    auto abortTooLarge = [&tooLarge, guard] {
        if (!tooLarge && guard) {
            tooLarge = true;
            QTimer::singleShot(0, guard.data(), [guard] {
                if (guard)
                    guard->abort();
            });
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBodyBytes, abortTooLarge] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            abortTooLarge();
    });
    QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [maxBodyBytes, abortTooLarge](qint64 received, qint64) {
            if (received > maxBodyBytes)
                abortTooLarge();
        });
    const auto subscription = cancellation.subscribe([guard] {
        // Deferred: aborting resumes this coroutine, which must not happen inside cancel().
        QTimer::singleShot(0, guard.data(), [guard] {
            if (guard)
                guard->abort();
        });
    });

    if (!raw->isFinished())
        co_await SignalOrDestroyed(raw, &QNetworkReply::finished);
    cancellation.unsubscribe(subscription);

    // A reply deleted unfinished went with its manager (at quit): nobody waits for an answer.
    if (cancellation.isCancelled() || !guard)
        throw CancellationError();
    HttpAnswer answer;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge && status.isValid()) {
        answer.isHttp = true;
        answer.status = status.toInt();
        answer.tooLarge = true;
        co_return answer;
    }
    // Qt reports HTTP error statuses as reply errors too (400 even as a protocol error); only
    // failures below HTTP count as transport errors.
    const QNetworkReply::NetworkError error = raw->error();
    const bool transportFailure = (int(error) >= 1 && int(error) <= 99) || error == QNetworkReply::ProtocolFailure
        || (!status.isValid() && error != QNetworkReply::NoError);
    if (transportFailure)
        throw NetworkError(transportKind(error));
    if (!status.isValid())
        co_return answer; // not an HTTP answer
    answer.isHttp = true;
    answer.status = status.toInt();
    answer.contentType = raw->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.location = raw->rawHeader("Location");
    answer.body = raw->read(maxBodyBytes + 1);
    if (answer.body.size() > maxBodyBytes) {
        answer.body.clear();
        answer.tooLarge = true;
        co_return answer;
    }
    if (cutShort(*raw, answer))
        throw NetworkError(NetworkError::Kind::connectionLost);
    co_return answer;
}

namespace {

int portOf(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// The redirect policy of the request: with the key only to the same origin, without it never
// from https to http.
bool mayFollow(const QNetworkRequest& request, const QUrl& target)
{
    const QUrl from = request.url();
    const QString scheme = target.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || target.host().isEmpty())
        return false;
    if (request.hasRawHeader("Authorization"))
        return scheme == from.scheme().toLower() && target.host().compare(from.host(), Qt::CaseInsensitive) == 0
            && portOf(target) == portOf(from);
    return !(from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"));
}

} // namespace

QCoro::Task<HttpAnswer> exchange(AIHttpSession* session, QNetworkRequest request, std::optional<QByteArray> body,
    qint64 maxBodyBytes, CancellationToken cancellation)
{
    // Qt follows no 307 or 308 for a body it can't rewind; those that keep the body are followed
    // here, with a fresh body, under the request's own redirect policy.
    for (int redirects = 0;; ++redirects) {
        QCoro::Task<HttpAnswer> attempt = exchangeOnce(session, request, body, maxBodyBytes, cancellation);
        HttpAnswer answer = co_await std::move(attempt);
        if (!body || (answer.status != 307 && answer.status != 308) || answer.location.isEmpty())
            co_return answer;
        const QUrl target = request.url().resolved(QUrl::fromEncoded(answer.location));
        if (redirects >= 10 || !target.isValid() || !mayFollow(request, target))
            throw NetworkError(NetworkError::Kind::redirectRefused);
        request.setUrl(target);
    }
}

std::optional<QUrl> endpointURL(const QString& baseURL, QStringView endpoint, QStringView version)
{
    const QString text = trimmed(baseURL);
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == u'/')
        ++start;
    while (end > start && path.at(end - 1) == u'/')
        --end;
    path = path.mid(start, end - start);
    if (path.endsWith(endpoint))
        return url;
    QStringList parts;
    if (!path.isEmpty())
        parts << path;
    if (!path.endsWith(version))
        parts << version.toString();
    parts << endpoint.toString();
    url.setPath(u'/' + parts.join(u'/'), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace detail
} // namespace lumaro
