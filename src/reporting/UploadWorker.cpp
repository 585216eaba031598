#include "reporting/UploadWorker.h"

#include "engine/Console.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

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

/// One request and what has become of it.
struct UploadWorker::Attempt {
    qint64 id = 0;
    /// The row's outcome has been applied (from the status, or as a failure).
    bool settled = false;
    /// The deadline passed before the outcome was known.
    bool timedOut = false;
    qint64 bodyBytes = 0;
    QTimer* deadline = nullptr; ///< child of the reply
};

UploadWorker::UploadWorker(UploadQueue& queue, BackendConfig config, std::chrono::milliseconds perRowWait,
    std::chrono::milliseconds requestDeadline)
    : m_queue(queue)
    , m_config(std::move(config))
    , m_perRowWait(perRowWait)
    , m_requestDeadline(requestDeadline)
{ }

UploadWorker::~UploadWorker()
{
    // Shutting down: requests still out are dropped without counting a
    // failure; their rows stay queued for the next run.
    if (m_network) {
        const auto replies = m_network->findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies) {
            disconnect(reply, nullptr, this, nullptr);
            for (QTimer* timer : reply->findChildren<QTimer*>())
                disconnect(timer, nullptr, this, nullptr);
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

    m_batch.clear();
    // A row whose earlier request is still out is left for a later flush:
    // sending it again could deliver it twice and count one failure twice.
    const QList<PendingUpload> rows = m_queue.getPendingUploads(batchSize);
    for (const PendingUpload& row : rows) {
        if (!m_inFlight.contains(row.id))
            m_batch.append(row);
    }
    // Nothing to send is nothing to say, whatever the backend.
    if (m_batch.isEmpty()) {
        endFlush();
        return;
    }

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

    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // The key headers go with every request: a redirect must never carry
        // them anywhere else. A 3xx is an answer like any other non-2xx one.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = m_network->post(request, row.payload.toUtf8());
    // Qt's network thread reads no further ahead than this: a server that
    // pours out a huge answer is held back by the connection itself instead
    // of filling memory faster than the answer is drained and ended.
    reply->setReadBufferSize(answerReadAhead);
    auto attempt = std::make_shared<Attempt>();
    attempt->id = row.id;
    m_inFlight.insert(row.id);
    m_waitingFor = reply;

    // A transfer timeout starts again with every byte: a server sending one
    // byte now and then would hold the request for ever. This one does not.
    attempt->deadline = new QTimer(reply);
    attempt->deadline->setSingleShot(true);
    connect(attempt->deadline, &QTimer::timeout, this,
        [this, reply, attempt] { deadlinePassed(reply, *attempt); });
    connect(reply, &QNetworkReply::metaDataChanged, this,
        [this, reply, attempt] { decideFromHeaders(reply, *attempt); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, attempt] { drainBody(reply, *attempt); });
    connect(
        reply, &QNetworkReply::finished, this, [this, reply, attempt] { handleFinished(reply, *attempt); });
    attempt->deadline->start(m_requestDeadline);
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

void UploadWorker::decideFromHeaders(QNetworkReply* reply, Attempt& attempt)
{
    if (attempt.settled)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no status line yet
    // Marked first: ending the answer below reports the reply finished, and
    // the status, not that end, decides the row.
    attempt.settled = true;
    // A long answer is ended before the row is stored: Qt's network thread
    // keeps pulling the body in while this thread waits on the database.
    endLongAnswer(reply, attempt);
    applyStatus(attempt.id, status.toInt());
    settle(reply, attempt);
}

void UploadWorker::drainBody(QNetworkReply* reply, Attempt& attempt)
{
    // Nobody reads the body; it is only counted. Qt would otherwise keep all
    // of it in memory until the reply goes, however large it is.
    char chunk[4096];
    qint64 got = 0;
    while ((got = reply->read(chunk, sizeof chunk)) > 0)
        attempt.bodyBytes += got;
    decideFromHeaders(reply, attempt);
    endLongAnswer(reply, attempt);
}

void UploadWorker::endLongAnswer(QNetworkReply* reply, const Attempt& attempt)
{
    if (!reply->isRunning())
        return;
    // Once the status is applied, ending the answer early costs the row
    // nothing. A length announced in the headers ends it before any of the
    // body arrives.
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (attempt.bodyBytes > maxAnswerBody || (announced && length > maxAnswerBody))
        reply->abort();
}

void UploadWorker::deadlinePassed(QNetworkReply* reply, Attempt& attempt)
{
    if (!attempt.settled)
        attempt.timedOut = true;
    reply->abort();
}

void UploadWorker::handleFinished(QNetworkReply* reply, Attempt& attempt)
{
    attempt.deadline->stop();
    reply->deleteLater();
    if (attempt.settled)
        return; // decided from the status; whatever ended the body changes nothing

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (attempt.timedOut) {
        Console::line(QStringLiteral("[SupabaseService] 上传失败: Operation timed out"));
        countFailure(attempt.id);
    } else if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        Console::line(QStringLiteral("[SupabaseService] 上传失败: ") + reply->errorString());
        countFailure(attempt.id);
    } else {
        applyStatus(attempt.id, status.isValid() ? status.toInt() : -1);
    }
    settle(reply, attempt);
}

void UploadWorker::applyStatus(qint64 id, int status)
{
    if (status >= 200 && status <= 299) {
        m_queue.deletePendingUpload(id);
        Console::line(QStringLiteral("[SupabaseService] 上传成功 (id: %1)").arg(id));
        return;
    }
    Console::line(QStringLiteral("[SupabaseService] 上传失败, HTTP %1").arg(status));
    countFailure(id);
}

void UploadWorker::settle(QNetworkReply* reply, Attempt& attempt)
{
    attempt.settled = true;
    // The row's fate is stored: a later flush may send it again.
    m_inFlight.remove(attempt.id);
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
