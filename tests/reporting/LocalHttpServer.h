#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <chrono>
#include <utility>

class QTcpServer;
class QTcpSocket;

/// One request as the server read it off the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers; ///< in order, as sent
    QByteArray body;
    qint64 receivedAtMs = 0; ///< since the server started

    /// Values of the header `name` (case-insensitive), in order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
};

/// How the server answers every request (see LocalHttpServer::setAnswer).
struct HttpAnswer {
    enum class Drip {
        None, ///< the whole answer at once
        Everything, ///< status line, headers and body one byte per dripInterval
        Body, ///< the head at once, then the body one byte per dripInterval
    };
    int status = 201;
    /// Sent after the status line, before Content-Length.
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// Length of the body, made up on the fly as the peer takes it, so that a
    /// body of any size costs the server next to no memory.
    qint64 bodyLength = 0;
    Drip drip = Drip::None;
    std::chrono::milliseconds dripInterval { 1000 };
};

/// A small HTTP/1.1 server on a loopback address with its own thread, for
/// testing the uploader against real sockets. It reads each request
/// (keep-alive, bodies by Content-Length), records it and answers with the
/// configured status and an empty body, or holds the request unanswered until
/// told to answer. setAnswer() makes it answer with extra headers, a large
/// body or one byte at a time.
class LocalHttpServer {
public:
    /// The status that means: never answer (until answerHeld()).
    static constexpr int hold = 0;

    /// Listens on a free port of `address` (127.0.0.1 unless told otherwise).
    explicit LocalHttpServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    quint16 port() const { return m_port; }
    /// "http://<address>:<port>"
    QString url() const;

    /// The answer to every request from now on: an HTTP status or hold.
    void setStatus(int status);
    /// The answer to every request from now on, in full.
    void setAnswer(const HttpAnswer& answer);
    /// Answers the requests held so far, oldest first, with `status`.
    void answerHeld(int status);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    int heldCount() const;
    /// Bytes of answers the peers took off the server so far.
    qint64 bytesSent() const;
    /// Connections the peer has closed so far.
    int closedConnections() const;
    /// When the last connection closed, in ms since the server started; -1
    /// before any did.
    qint64 lastCloseAtMs() const;
    /// A loopback port on which nothing listens (connections are refused).
    static quint16 closedPort();

private:
    void accept();
    struct Outgoing {
        QByteArray pending; ///< head (and for drips, what is left of it)
        qint64 bodyLeft = 0;
        bool dripBody = false;
    };
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status);
    void respond(QTcpSocket* socket, const HttpAnswer& answer);
    void feed(QTcpSocket* socket);
    void drip(QTcpSocket* socket);

    QThread m_thread;
    QHostAddress m_address;
    QObject* m_context = nullptr; ///< lives on m_thread
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QElapsedTimer m_clock;

    // Touched on m_thread only.
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QTcpSocket*> m_held;
    QHash<QTcpSocket*, Outgoing> m_outgoing;

    mutable QMutex m_mutex; // guards the fields below
    HttpAnswer m_answer;
    int m_heldCount = 0;
    qint64 m_bytesSent = 0;
    int m_closed = 0;
    qint64 m_lastCloseAt = -1;
    QList<RecordedRequest> m_requests;
};
