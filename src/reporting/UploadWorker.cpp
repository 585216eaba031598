#include "reporting/UploadWorker.h"

#include "engine/Console.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Qt turns HTTP statuses of 400 and above into these reply errors. They mean
// the server answered, so they take the HTTP status path; every other error
// means no (complete) answer came, which is a transport error.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::ProtocolUnknownError:
        return true;
    default:
        return false;
    }
}

} // namespace

UploadWorker::UploadWorker(UploadQueue& queue, BackendConfig config, std::chrono::milliseconds perRowWait)
    : m_queue(queue)
    , m_config(std::move(config))
    , m_perRowWait(perRowWait)
{ }

UploadWorker::~UploadWorker()
{
    // Shutting down: requests still out are dropped without counting a
    // failure; their rows stay queued for the next run.
    if (m_network) {
        const auto replies = m_network->findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies) {
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
        }
    }
}

void UploadWorker::requestFlush()
{
    if (m_running) {
        m_flushAgain = true;
        return;
    }
    startFlush();
}

void UploadWorker::startFlush()
{
    m_running = true;
    switch (m_config.status()) {
    case BackendConfig::Status::Ready:
        break;
    case BackendConfig::Status::NotConfigured:
        Console::line(QStringLiteral("[SupabaseService] 未配置上传后端，跳过上传"));
        endFlush();
        return;
    case BackendConfig::Status::InsecureUrl:
        Console::line(QStringLiteral("[SupabaseService] 上传地址不是 HTTPS，拒绝发送密钥，跳过上传"));
        endFlush();
        return;
    }

    m_batch.clear();
    // A row whose earlier request is still out is left for a later flush:
    // sending it again could deliver it twice and count one failure twice.
    const QList<PendingUpload> rows = m_queue.getPendingUploads(batchSize);
    for (const PendingUpload& row : rows) {
        if (!m_inFlight.contains(row.id))
            m_batch.append(row);
    }
    if (m_batch.isEmpty()) {
        endFlush();
        return;
    }

    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_rowWait = new QTimer(this);
        m_rowWait->setSingleShot(true);
        connect(m_rowWait, &QTimer::timeout, this, [this] {
            // The request stays out; its answer is applied when it comes.
            m_waitingFor = nullptr;
            rowDone();
        });
    }
    Console::line(QStringLiteral("[SupabaseService] 开始批量上传，共 %1 条待上报").arg(m_batch.size()));
    m_next = 0;
    sendNext();
}

void UploadWorker::sendNext()
{
    if (m_next >= m_batch.size()) {
        Console::line(QStringLiteral("[SupabaseService] 批量上传完成"));
        endFlush();
        return;
    }
    const PendingUpload& row = m_batch.at(m_next);

    QNetworkRequest request(m_config.endpoint());
    const QByteArray key = m_config.key().toUtf8();
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("apikey", key);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Prefer", "return=minimal");
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(requestTimeout).count()));

    QNetworkReply* reply = m_network->post(request, row.payload.toUtf8());
    const qint64 id = row.id;
    m_inFlight.insert(id);
    m_waitingFor = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, id] { handleReply(reply, id); });
    m_rowWait->start(m_perRowWait);
}

void UploadWorker::rowDone()
{
    ++m_next;
    sendNext();
}

void UploadWorker::endFlush()
{
    m_batch.clear();
    m_running = false;
    emit flushFinished();
    if (m_flushAgain) {
        m_flushAgain = false;
        startFlush();
    }
}

void UploadWorker::handleReply(QNetworkReply* reply, qint64 id)
{
    reply->deleteLater();
    m_inFlight.remove(id);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        Console::line(QStringLiteral("[SupabaseService] 上传失败: ") + reply->errorString());
        countFailure(id);
    } else if (status.isValid() && status.toInt() >= 200 && status.toInt() <= 299) {
        m_queue.deletePendingUpload(id);
        Console::line(QStringLiteral("[SupabaseService] 上传成功 (id: %1)").arg(id));
    } else {
        const int code = status.isValid() ? status.toInt() : -1;
        Console::line(QStringLiteral("[SupabaseService] 上传失败, HTTP %1").arg(code));
        countFailure(id);
    }

    if (reply == m_waitingFor) {
        m_rowWait->stop();
        m_waitingFor = nullptr;
        rowDone();
    }
}

void UploadWorker::countFailure(qint64 id)
{
    // A failed increment returns 0 and keeps the row: better one attempt too
    // many than a row dropped on a count that was never stored.
    if (m_queue.incrementRetryCount(id) >= 3) {
        m_queue.deletePendingUpload(id);
        Console::line(QStringLiteral("[SupabaseService] 重试超限，丢弃记录 (id: %1)").arg(id));
    }
}
