#pragma once

#include "engine/ActivityRecorder.h"
#include "engine/Clock.h"
#include "reporting/BackendConfig.h"
#include "storage/UploadQueue.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>

class UploadWorker;

/// Records activity events as JSON rows in the local upload queue and
/// delivers them to the backend's REST interface.
///
/// Recording never touches the network: logActivity() appends one row to the
/// queue, on the caller's thread. Delivery happens in flushes (at start-up and
/// every four hours): up to 50 rows, oldest first, one POST per row. A row is
/// deleted on a 2xx answer and dropped at its third failure; the count lives
/// in the queue, so it survives restarts.
///
/// Flushes run on the service's own upload thread, which owns the network
/// access manager and its event loop, so the tray and the overlay never wait
/// on the network. flushPendingUploads() returns at once; flushFinished()
/// tells when a flush is over.
class SupabaseService final : public QObject, public ActivityRecorder {
    Q_OBJECT

public:
    /// How long a flush waits for one row's answer before it sends the next.
    static constexpr std::chrono::seconds rowWait { 30 };
    /// The hard limit of one request, from sending to the end of the answer:
    /// a request not answered by then is abandoned as a transport failure.
    static constexpr std::chrono::seconds requestTimeout { 60 };

    /// `queue` and `clock` must outlive the service. `clock` stamps the rows'
    /// created_at; `perRowWait` is how long a flush waits for one row's
    /// answer before going on (rowWait in production); `deviceId` is the
    /// user_id of every row. Requests end at requestTimeout.
    SupabaseService(UploadQueue& queue, const Clock& clock, BackendConfig config,
        std::chrono::milliseconds perRowWait, QString deviceId, QObject* parent = nullptr);
    /// As above, with each request ended `requestDeadline` after it was sent
    /// (tests shorten it).
    SupabaseService(UploadQueue& queue, const Clock& clock, BackendConfig config,
        std::chrono::milliseconds perRowWait, std::chrono::milliseconds requestDeadline, QString deviceId,
        QObject* parent = nullptr);
    /// Stops the upload thread. Requests still out are abandoned without
    /// counting a failure; their rows wait for the next run.
    ~SupabaseService() override;

    /// The process-wide instance, created on first use with the queue given
    /// to configureShared(), the system clock, the deployment's backend
    /// configuration (BackendConfig::load()) and this machine's device id
    /// (MachineId::deviceId()). It lives until the application object is
    /// destroyed; create it on the GUI thread, after the application object.
    static SupabaseService& shared();
    /// Hands the shared instance its queue (the database's). Start-up calls it
    /// before the first use of shared(); once the instance exists it changes
    /// nothing. Without it the shared instance records into a queue that keeps
    /// nothing, as when the database cannot be opened.
    static void configureShared(UploadQueue& queue);

    /// Appends one row for `type` to the queue and prints
    /// "[SupabaseService] 已写入本地队列 (<wire string>)".
    void logActivity(ActivityType type) override;

    /// Starts delivering up to 50 queued rows on the upload thread and returns
    /// at once. Callable from any thread. A flush asked for while one runs
    /// follows right after it; requests made meanwhile share that one flush.
    void flushPendingUploads();

    /// The user_id of every row of this run.
    QString deviceId() const { return m_deviceId; }

    /// The activity row for one event: a compact JSON object with user_id,
    /// activity_type and created_at.
    static QByteArray activityRow(const QString& deviceId, ActivityType type, const QDateTime& at);
    /// `at` as an ISO 8601 internet date-time with milliseconds and the
    /// offset of its time zone: 2025-03-01T14:05:09.123+08:00, or ...Z for a
    /// zero offset.
    static QString formatCreatedAt(const QDateTime& at);

signals:
    /// A flush is over, also one that found nothing to send or no backend.
    /// Emitted on the service's thread, once per flush run. Answers that came
    /// too late for the flush's wait may still be applied afterwards.
    void flushFinished();

private:
    UploadQueue& m_queue;
    const Clock& m_clock;
    const QString m_deviceId;
    QThread m_thread;
    UploadWorker* m_worker = nullptr; ///< lives on m_thread, deleted there
};
