#pragma once

#include "reporting/BackendConfig.h"
#include "storage/UploadQueue.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

/// The delivery loop of SupabaseService. Lives on the service's upload thread
/// and owns the network access manager there, so waiting for the backend never
/// holds the GUI thread. Not used directly: SupabaseService starts it.
///
/// A flush sends up to 50 queued rows, oldest first, strictly one after
/// another: the next row goes out when the previous one has been answered or
/// when the per-row wait has passed, whichever comes first. A request still
/// running after the wait is not cancelled; its answer is applied to its row
/// whenever it arrives.
///
/// The answer's status decides the row as soon as the headers are in: a
/// redirect is an answer like any other (never followed, so the key never
/// goes to another origin), and the body, which nobody reads, is counted and
/// dropped, the request ended once it passes maxAnswerBody. Each request ends
/// at its deadline, however slowly the server keeps sending.
class UploadWorker final : public QObject {
    Q_OBJECT

public:
    /// Rows taken by one flush.
    static constexpr int batchSize = 50;
    /// The most of an answer's body taken in before the request is ended.
    static constexpr qint64 maxAnswerBody = 8 * 1024;
    /// How far ahead of the drained answer the network thread may read.
    static constexpr qint64 answerReadAhead = 64 * 1024;

    /// Each request is ended `requestDeadline` after it was sent; one that
    /// has no answer by then counts as a transport failure.
    UploadWorker(UploadQueue& queue, BackendConfig config, std::chrono::milliseconds perRowWait,
        std::chrono::milliseconds requestDeadline);
    ~UploadWorker() override;

    /// Starts a flush, on the worker's thread. A request made while a flush
    /// runs is served by one more flush right after it; any further requests
    /// made in the meantime join that one, so flushes never overlap and none
    /// that was asked for is lost.
    void requestFlush();

signals:
    /// A flush has finished with all its rows (late answers may still come).
    void flushFinished();

private:
    struct Attempt;

    void startFlush();
    void sendNext();
    void rowDone();
    void endFlush();
    void decideFromHeaders(QNetworkReply* reply, Attempt& attempt);
    void drainBody(QNetworkReply* reply, Attempt& attempt);
    /// Ends an answer whose body is (or is announced to be) longer than
    /// maxAnswerBody.
    void endLongAnswer(QNetworkReply* reply, const Attempt& attempt);
    void deadlinePassed(QNetworkReply* reply, Attempt& attempt);
    void handleFinished(QNetworkReply* reply, Attempt& attempt);
    void applyStatus(qint64 id, int status);
    void settle(QNetworkReply* reply, Attempt& attempt);
    void countFailure(qint64 id);

    UploadQueue& m_queue;
    const BackendConfig m_config;
    const std::chrono::milliseconds m_perRowWait;
    const std::chrono::milliseconds m_requestDeadline;

    // Created on the worker's thread at the first flush.
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_rowWait = nullptr;

    QList<PendingUpload> m_batch;
    qsizetype m_next = 0;
    QNetworkReply* m_waitingFor = nullptr; ///< the row the loop waits for
    QSet<qint64> m_inFlight; ///< rows whose request has not ended
    bool m_running = false;
    bool m_flushAgain = false;
};
