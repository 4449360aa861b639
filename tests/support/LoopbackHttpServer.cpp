/*
 * Runs a loopback HTTP/1.1 server for tests and builds the canned answers it gives.
 * onNewConnection gives each accepted socket a buffer in m_buffers. onReadyRead collects bytes
 * until the header block and the announced body have arrived, records the request, and picks a
 * response through responseFor. It then hands that response to answer, at once or after the
 * response's delay, and answer writes the status line and headers and shapes the body by mode. A
 * socket leaves m_buffers only when it disconnects, so openConnections counts sockets still held
 * open.
 */
#include "support/LoopbackHttpServer.h"
#include "support/WaitScale.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace lumaro::test {

namespace {

// Only the codes the tests use are named; any other code gets the word "Status", so the status
// line still has its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Largest request we accept; tests never send more.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

} // namespace

// Scans in arrival order, so with repeated headers the first one wins; names are compared ignoring
// case, as HTTP header names are.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Example: "/v1/x?a=1" gives "/v1/x"; a target without '?' comes back whole. This is the key that
// setResponse entries are matched against.
QByteArray RecordedRequest::path() const
{
    const auto q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

CannedResponse CannedResponse::json(int status, const QByteArray& body)
{
    return bytes(status, body, "application/json");
}

// An empty content type adds no Content-Type header; answer still adds Content-Length from the
// body's size.
CannedResponse CannedResponse::bytes(int status, const QByteArray& body, const QByteArray& contentType)
{
    CannedResponse r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

// The whole body is kept so that answer announces its full length, while only the first sendBytes
// bytes go out. Example: a 100-byte body with sendBytes 10 promises 100 bytes and delivers 10
// before the close.
CannedResponse CannedResponse::truncated(int status, const QByteArray& body, qsizetype sendBytes,
                                         const QByteArray& contentType)
{
    CannedResponse r = bytes(status, body, contentType);
    r.mode = Mode::Truncated;
    r.truncateAt = sendBytes;
    return r;
}

// The filler body is never sent; it only makes answer announce announcedLength in Content-Length,
// so the client waits for bytes that never come.
CannedResponse CannedResponse::stallAfterHeaders(int status, qsizetype announcedLength)
{
    CannedResponse r;
    r.status = status;
    r.mode = Mode::StallAfterHeaders;
    r.body = QByteArray(announcedLength, 'x');
    return r;
}

CannedResponse CannedResponse::neverAnswer()
{
    CannedResponse r;
    r.mode = Mode::NeverAnswer;
    return r;
}

CannedResponse CannedResponse::closeWithoutAnswer()
{
    CannedResponse r;
    r.mode = Mode::CloseWithoutAnswer;
    return r;
}

CannedResponse CannedResponse::redirect(int status, const QByteArray& location)
{
    CannedResponse r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// Returns *this so that calls chain on a factory result, as in json(200, body).withDelay(50); a
// name given twice is sent twice.
CannedResponse& CannedResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

CannedResponse& CannedResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

namespace {

// A missing or unreadable file gives an empty array, which listenTls then sees as a null key or
// certificate.
QByteArray readTestData(const char* name)
{
    QFile f(QStringLiteral(LUMARO_TEST_DATA "/ai/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    m_fallback.status = 404;
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

// Replaces and deletes any earlier server, so listen and listenTls may be called again; port 0
// lets the system pick a free port, which port() then reports.
bool LoopbackHttpServer::startListening(QTcpServer* server)
{
    delete m_server;
    m_server = server;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool LoopbackHttpServer::listen()
{
    m_tls = false;
    return startListening(new QTcpServer(this));
}

bool LoopbackHttpServer::listenTls()
{
    const QSslKey key(readTestData("loopback-tls.key"), QSsl::Ec, QSsl::Pem);
    const QSslCertificate certificate = testCertificate();
    // If either file fails to load, this returns before startListening, so m_tls and any earlier
    // server stay as they were.
    if (key.isNull() || certificate.isNull())
        return false;
    auto* server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients send no certificate
    server->setSslConfiguration(config);
    m_tls = true;
    return startListening(server);
}

QSslCertificate LoopbackHttpServer::testCertificate()
{
    return QSslCertificate(readTestData("loopback-tls.crt"), QSsl::Pem);
}

// Changes the process-wide default configuration, so every TLS connection made afterwards in the
// process trusts the test certificate, not only connections to this server.
void LoopbackHttpServer::trustTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(testCertificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

QString LoopbackHttpServer::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port());
}

void LoopbackHttpServer::enqueue(const CannedResponse& response)
{
    m_queue.append(response);
}

// Setting a path again replaces its response in place instead of adding a second entry; paths are
// compared byte for byte.
void LoopbackHttpServer::setResponse(const QByteArray& path, const CannedResponse& response)
{
    for (auto& entry : m_byPath) {
        if (entry.first == path) {
            entry.second = response;
            return;
        }
    }
    m_byPath.append({path, response});
}

void LoopbackHttpServer::setFallback(const CannedResponse& response)
{
    m_fallback = response;
}

RecordedRequest LoopbackHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.constLast();
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor runs the event loop, which is what lets this server accept and read while the test
    // waits.
    return QTest::qWaitFor([&] { return requestCount() >= count; }, test::mustHappenWithin(timeoutMs));
}

int LoopbackHttpServer::openConnections() const
{
    return int(m_buffers.size());
}

void LoopbackHttpServer::onNewConnection()
{
    // Drains every pending connection in one call. On disconnect the buffer is erased before the
    // socket is scheduled for deletion, and onReadyRead looks the socket up first, so data from an
    // untracked socket is ignored.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    QByteArray& buffer = *it;
    // A request larger than 64 MiB aborts the connection instead of being parsed.
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    // Until the blank line arrives the headers are incomplete; wait for the next readyRead.
    const auto headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    // Each line is trimmed, which removes the '\r' of CRLF. Lines with no colon, or a colon at the
    // start, are skipped; missing request-line parts stay empty.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const auto colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // A later Content-Length overrides an earlier one; a value that does not parse gives 0, so
        // the body is taken as empty.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // Example: headers ending at index 100 put the body at 104; with Content-Length 5 the request
    // is complete once the buffer holds 109 bytes.
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    request.body = buffer.mid(bodyStart, contentLength);
    buffer.clear();
    // One request per connection: ignore anything the client sends later.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // The response is chosen before requestReceived is emitted, so a slot that changes the queue
    // or path responses affects only later requests.
    m_requests.append(request);
    const CannedResponse response = responseFor(request);
    Q_EMIT requestReceived(request);

    if (response.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        // The QPointer makes the delayed answer do nothing if the socket was deleted meanwhile.
        QTimer::singleShot(response.delayMs, this, [this, guard, response] {
            if (guard)
                answer(guard, response);
        });
    } else {
        answer(socket, response);
    }
}

// A queued response is consumed; a path response stays for every later request to that path.
CannedResponse LoopbackHttpServer::responseFor(const RecordedRequest& request)
{
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    const QByteArray path = request.path();
    for (const auto& entry : m_byPath) {
        if (entry.first == path)
            return entry.second;
    }
    return m_fallback;
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const CannedResponse& response)
{
    using Mode = CannedResponse::Mode;
    // NeverAnswer keeps the socket open and in m_buffers, where openConnections counts it.
    if (response.mode == Mode::NeverAnswer)
        return;
    if (response.mode == Mode::CloseWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
    }
    // A Content-Length given by the caller is sent as given; otherwise the full body size is
    // announced, which is how Truncated promises more than it sends.
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    switch (response.mode) {
    case Mode::Complete:
        out += response.body;
        socket->write(out);
        socket->disconnectFromHost();
        break;
    case Mode::Truncated:
        out += response.body.left(response.truncateAt);
        socket->write(out);
        socket->disconnectFromHost();
        break;
    // Flush pushes the headers out now; with no disconnect the socket stays open until the client
    // gives up.
    case Mode::StallAfterHeaders:
        socket->write(out);
        socket->flush();
        break;
    case Mode::NeverAnswer:
    case Mode::CloseWithoutAnswer:
        break;
    }
}

} // namespace lumaro::test
