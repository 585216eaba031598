#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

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

/// A small HTTP/1.1 server on 127.0.0.1 with its own thread, for testing the
/// uploader against real sockets. It reads each request (keep-alive, bodies
/// by Content-Length), records it and answers with the configured status and
/// an empty body, or holds the request unanswered until told to answer.
class LocalHttpServer {
public:
    /// The status that means: never answer (until answerHeld()).
    static constexpr int hold = 0;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    QString url() const;

    /// The answer to every request from now on: an HTTP status or hold.
    void setStatus(int status);
    /// Answers the requests held so far, oldest first, with `status`.
    void answerHeld(int status);

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    int heldCount() const;

    /// A loopback port on which nothing listens (connections are refused).
    static quint16 closedPort();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    static void respond(QTcpSocket* socket, int status);

    QThread m_thread;
    QObject* m_context = nullptr; ///< lives on m_thread
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QElapsedTimer m_clock;

    // Touched on m_thread only.
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QTcpSocket*> m_held;

    mutable QMutex m_mutex; // guards the fields below
    int m_status = 201;
    int m_heldCount = 0;
    QList<RecordedRequest> m_requests;
};
