/*
 * Test HTTP server that listens on a worker thread and answers each request with a configurable
 * canned answer. The test thread sets the answer and reads back recorded requests and counters
 * through mutex-guarded methods, while all socket work runs on the worker through slots and
 * lambdas bound to m_context. Incoming bytes are buffered per socket, split into requests at the
 * blank line and Content-Length, recorded, then either answered or held until answerHeld. Bodies
 * are made up of 'x' bytes: they are fed in chunks as the socket drains, or dripped one byte per
 * timer tick, optionally with the head dripped too.
 */
#include "LocalHttpServer.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
/// How much of a made-up body is handed to a socket at a time, and how much
/// may wait in its buffer.
constexpr qint64 bodyChunk = 256 * 1024;
// feed writes 256 KiB chunks while less than 1 MiB waits, so a large body starts with four chunks
// queued and the rest follows on bytesWritten.
constexpr qint64 maxBuffered = 1024 * 1024;
} // namespace

// Matches names case-insensitively and returns every matching value in received order, duplicates
// included.
QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

// m_context lives on the worker thread, so everything bound to it runs there; the blocking invoke
// returns only after listen, so m_port is settled when the constructor ends.
LocalHttpServer::LocalHttpServer(const QHostAddress& address)
    : m_address(address)
{
    m_clock.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("LocalHttpServer"));
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = new QTcpServer(m_context);
            QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { accept(); });
            // Port 0 lets the system choose; m_port is assigned only if listening succeeds.
            if (m_server->listen(m_address, 0))
                m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

// Sockets and the server belong to the worker thread, so they are torn down there, blocking,
// before the thread is stopped.
LocalHttpServer::~LocalHttpServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_held.clear();
            m_buffers.clear();
            m_outgoing.clear();
            delete m_server; // closes every connection it accepted
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString LocalHttpServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

// Resets every other part of the answer to HttpAnswer's defaults.
void LocalHttpServer::setStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_answer = HttpAnswer();
    m_answer.status = status;
}

void LocalHttpServer::setAnswer(const HttpAnswer& answer)
{
    QMutexLocker lock(&m_mutex);
    m_answer = answer;
}

void LocalHttpServer::answerHeld(int status)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, status] {
            // m_held is emptied before responding, so each held socket is answered once with a
            // bare status answer.
            const QList<QTcpSocket*> held = std::exchange(m_held, {});
            for (QTcpSocket* socket : held)
                respond(socket, status);
            QMutexLocker lock(&m_mutex);
            m_heldCount = 0;
        },
        Qt::BlockingQueuedConnection);
}

QList<RecordedRequest> LocalHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int LocalHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_requests.size());
}

int LocalHttpServer::heldCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_heldCount;
}

qint64 LocalHttpServer::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

int LocalHttpServer::closedConnections() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

qint64 LocalHttpServer::lastCloseAtMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastCloseAt;
}

// Binds a port the system hands out, then closes it, so nothing listens there at that moment.
quint16 LocalHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LocalHttpServer::accept()
{
    // Drains every pending connection; each handler is bound to m_context, so it runs on the
    // worker thread.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this, socket] { readFrom(socket); });
        // Counts the bytes actually written, then refills the socket if a fed body is still
        // pending.
        QObject::connect(socket, &QTcpSocket::bytesWritten, m_context, [this, socket](qint64 written) {
            {
                QMutexLocker lock(&m_mutex);
                m_bytesSent += written;
            }
            feed(socket);
        });
        // Drops the socket's buffer and pending output, counts the close with its time, and
        // removes it from the held sockets.
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, socket] {
            m_buffers.remove(socket);
            m_outgoing.remove(socket);
            QMutexLocker lock(&m_mutex);
            ++m_closed;
            m_lastCloseAt = m_clock.elapsed();
            if (m_held.removeAll(socket) > 0)
                m_heldCount = static_cast<int>(m_held.size());
            socket->deleteLater();
        });
    }
}

// Loops so that several requests arriving in one read are each handled; an incomplete head or
// short body returns and waits for more bytes.
void LocalHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // A colon at position 0 or no colon at all means the line has no header name, so it is
            // skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // Example: a head ending at offset 40 with Content-Length 5 puts the body at 44 and needs
        // 49 bytes buffered.
        const qsizetype bodyStart = headEnd + 4;
        if (buffer.size() < bodyStart + length)
            return;
        request.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);
        request.receivedAtMs = m_clock.elapsed();

        HttpAnswer answer;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
            answer = m_answer;
            // The hold status is a marker: the socket is kept unanswered until answerHeld.
            if (answer.status == hold) {
                m_held.append(socket);
                m_heldCount = static_cast<int>(m_held.size());
            }
        }
        // The answer is written outside the lock, from the copy taken under it.
        if (answer.status != hold)
            respond(socket, answer);
    }
}

void LocalHttpServer::respond(QTcpSocket* socket, int status)
{
    HttpAnswer answer;
    answer.status = status;
    respond(socket, answer);
}

void LocalHttpServer::respond(QTcpSocket* socket, const HttpAnswer& answer)
{
    const int status = answer.status;
    // The reason phrase is OK for 2xx and Error for anything else; Content-Length always reflects
    // bodyLength and comes after the custom headers.
    const QByteArray reason = status >= 200 && status <= 299 ? "OK" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(answer.bodyLength) + "\r\n\r\n";

    Outgoing& out = m_outgoing[socket];
    out.bodyLeft = answer.bodyLength;
    out.dripBody = answer.drip != HttpAnswer::Drip::None;
    // With Drip::Everything the head waits to be dripped; any other mode writes the head at once.
    if (answer.drip == HttpAnswer::Drip::Everything)
        out.pending = head;
    else
        socket->write(head);
    if (!out.dripBody) {
        feed(socket);
        return;
    }
    // The timer is parented to the socket so it dies with it, and it stops once the socket has
    // nothing left to send.
    auto* ticker = new QTimer(socket);
    ticker->setInterval(answer.dripInterval);
    QObject::connect(ticker, &QTimer::timeout, socket, [this, socket, ticker] {
        drip(socket);
        if (!m_outgoing.contains(socket))
            ticker->stop();
    });
    ticker->start();
}

void LocalHttpServer::feed(QTcpSocket* socket)
{
    const auto it = m_outgoing.find(socket);
    // Dripped bodies are left to the timer; feed handles only bodies sent in chunks.
    if (it == m_outgoing.end() || it->dripBody)
        return;
    static const QByteArray filler(bodyChunk, 'x');
    while (it->bodyLeft > 0 && socket->bytesToWrite() < maxBuffered) {
        const qint64 size = std::min(it->bodyLeft, bodyChunk);
        socket->write(filler.constData(), size);
        it->bodyLeft -= size;
    }
    // Once the whole body is queued, the entry is dropped so later bytesWritten signals do
    // nothing.
    if (it->bodyLeft == 0)
        m_outgoing.erase(it);
}

void LocalHttpServer::drip(QTcpSocket* socket)
{
    const auto it = m_outgoing.find(socket);
    if (it == m_outgoing.end())
        return;
    // One byte per tick: head bytes first, then body bytes; the entry is dropped when both are
    // exhausted.
    if (!it->pending.isEmpty()) {
        socket->write(it->pending.left(1));
        it->pending.remove(0, 1);
    } else if (it->bodyLeft > 0) {
        socket->write("x", 1);
        --it->bodyLeft;
    }
    if (it->pending.isEmpty() && it->bodyLeft == 0)
        m_outgoing.erase(it);
}
