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
class UploadWorker final : public QObject {
    Q_OBJECT

public:
    /// Rows taken by one flush.
    static constexpr int batchSize = 50;
    /// Transfer timeout of one request: a request that stays silent this long
    /// ends as a transport error.
    static constexpr std::chrono::seconds requestTimeout { 60 };

    UploadWorker(UploadQueue& queue, BackendConfig config, std::chrono::milliseconds perRowWait);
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
    void startFlush();
    void sendNext();
    void rowDone();
    void endFlush();
    void handleReply(QNetworkReply* reply, qint64 id);
    void countFailure(qint64 id);

    UploadQueue& m_queue;
    const BackendConfig m_config;
    const std::chrono::milliseconds m_perRowWait;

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
