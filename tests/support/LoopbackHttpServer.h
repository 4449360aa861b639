#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QSslCertificate;
class QTcpServer;
class QTcpSocket;

namespace lumaro::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;  // "POST"
    QByteArray target;  // "/v1/chat/completions?x=1", as on the request line
    QByteArray version; // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The target without its query.
    QByteArray path() const;
};

// What the server answers to one request.
struct CannedResponse {
    enum class Mode {
        Complete,        // status line, headers, whole body, then close
        Truncated,       // announces the whole body's length, sends `truncateAt` bytes, then closes
        StallAfterHeaders, // sends status and headers, then nothing (the body never arrives)
        NeverAnswer,     // reads the request, sends nothing, keeps the connection open
        CloseWithoutAnswer, // closes the connection as soon as the request is read
    };

    int status = 200;
    QByteArray reason; // empty: a standard reason phrase
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::Complete;
    int delayMs = 0;      // wait this long before answering
    qsizetype truncateAt = 0;

    static CannedResponse json(int status, const QByteArray& body);
    static CannedResponse bytes(int status, const QByteArray& body, const QByteArray& contentType);
    static CannedResponse truncated(int status, const QByteArray& body, qsizetype sendBytes,
                                    const QByteArray& contentType = "application/json");
    static CannedResponse stallAfterHeaders(int status = 200, qsizetype announcedLength = 100);
    static CannedResponse neverAnswer();
    static CannedResponse closeWithoutAnswer();
    static CannedResponse redirect(int status, const QByteArray& location);

    CannedResponse& withHeader(const QByteArray& name, const QByteArray& value);
    CannedResponse& withDelay(int ms);
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: records each request and answers with canned
// responses. One-shot responses queued with `enqueue` are used first, in order; then a response
// set for the request's path; then the fallback (404 with an empty body). Each answer closes the
// connection ("Connection: close").
// Notes for tests: QNetworkAccessManager sends a request once more when the connection drops
// before an answer (Truncated, CloseWithoutAnswer), so set such modes with setFallback to see the
// failure; StallAfterHeaders and NeverAnswer end only by the client's time-out or cancellation,
// so shorten AIHttpSession's transfer time-out in those tests.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Starts listening on a free port of 127.0.0.1; false when that fails.
    bool listen();
    // The same over TLS with the test certificate (tests/data/ai/loopback-tls.crt, for 127.0.0.1
    // and localhost). Clients verify it as usual once trustTestCertificate() has run.
    bool listenTls();
    static QSslCertificate testCertificate();
    // Adds the test certificate to the process's trusted authorities; verification stays on.
    static void trustTestCertificate();
    quint16 port() const;
    // "http://127.0.0.1:<port>" ("https://" after listenTls), then `path` (starting with "/").
    QUrl url(const QString& path = {}) const;
    QString baseUrl() const;

    void enqueue(const CannedResponse& response);
    void setResponse(const QByteArray& path, const CannedResponse& response);
    void setFallback(const CannedResponse& response);

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    RecordedRequest lastRequest() const;
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until `count` requests have arrived, or for `timeoutMs` times the run's wait
    // scale (WaitScale.h): requests that must come.
    bool waitForRequests(int count, int timeoutMs = 10000);
    // Connections still open (stalled or never answered).
    int openConnections() const;

Q_SIGNALS:
    void requestReceived(const lumaro::test::RecordedRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const CannedResponse& response);
    CannedResponse responseFor(const RecordedRequest& request);

    bool startListening(QTcpServer* server);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QList<CannedResponse> m_queue;
    QList<QPair<QByteArray, CannedResponse>> m_byPath;
    CannedResponse m_fallback;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace lumaro::test
