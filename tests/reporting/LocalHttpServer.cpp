#include "LocalHttpServer.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

LocalHttpServer::LocalHttpServer()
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
            if (m_server->listen(QHostAddress::LocalHost, 0))
                m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

LocalHttpServer::~LocalHttpServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_held.clear();
            m_buffers.clear();
            delete m_server; // closes every connection it accepted
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString LocalHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LocalHttpServer::setStatus(int status)
{
    QMutexLocker lock(&m_mutex);
    m_status = status;
}

void LocalHttpServer::answerHeld(int status)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, status] {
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
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, socket] {
            m_buffers.remove(socket);
            if (m_held.removeAll(socket) > 0) {
                QMutexLocker lock(&m_mutex);
                m_heldCount = static_cast<int>(m_held.size());
            }
            socket->deleteLater();
        });
    }
}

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
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        const qsizetype bodyStart = headEnd + 4;
        if (buffer.size() < bodyStart + length)
            return;
        request.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);
        request.receivedAtMs = m_clock.elapsed();

        int status = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
            status = m_status;
            if (status == hold) {
                m_held.append(socket);
                m_heldCount = static_cast<int>(m_held.size());
            }
        }
        if (status != hold)
            respond(socket, status);
    }
}

void LocalHttpServer::respond(QTcpSocket* socket, int status)
{
    const QByteArray reason = status >= 200 && status <= 299 ? "OK" : "Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: 0\r\n\r\n");
}
