#include "reporting/SupabaseService.h"

#include "engine/Console.h"
#include "platform/MachineId.h"
#include "reporting/UploadWorker.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdlib>
#include <utility>

namespace {

UploadQueue* g_sharedQueue = nullptr;
SupabaseService* g_shared = nullptr;

// What the shared instance records into when start-up gave it no queue: like a
// database that could not be opened, it keeps nothing and sends nothing.
class DiscardingQueue final : public UploadQueue {
public:
    void insertPendingUpload(const QString&) override { }
    QList<PendingUpload> getPendingUploads(int) override { return {}; }
    void deletePendingUpload(qint64) override { }
    int incrementRetryCount(qint64) override { return 0; }
};

void destroyShared()
{
    delete g_shared;
    g_shared = nullptr;
}

} // namespace

SupabaseService::SupabaseService(UploadQueue& queue, const Clock& clock, BackendConfig config,
    std::chrono::milliseconds perRowWait, QString deviceId, QObject* parent)
    : SupabaseService(
        queue, clock, std::move(config), perRowWait, requestTimeout, std::move(deviceId), parent)
{ }

SupabaseService::SupabaseService(UploadQueue& queue, const Clock& clock, BackendConfig config,
    std::chrono::milliseconds perRowWait, std::chrono::milliseconds requestDeadline, QString deviceId,
    QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_clock(clock)
    , m_deviceId(std::move(deviceId))
{
    m_thread.setObjectName(QStringLiteral("SupabaseUpload"));
    m_worker = new UploadWorker(queue, std::move(config), perRowWait, requestDeadline);
    m_worker->moveToThread(&m_thread);
    // The worker and its network manager die on their own thread, after its
    // event loop has stopped.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(
        m_worker, &UploadWorker::flushFinished, this, &SupabaseService::flushFinished, Qt::QueuedConnection);
    m_thread.start();
}

SupabaseService::~SupabaseService()
{
    m_thread.quit();
    m_thread.wait();
}

SupabaseService& SupabaseService::shared()
{
    if (!g_shared) {
        static DiscardingQueue discarding;
        g_shared = new SupabaseService(g_sharedQueue ? *g_sharedQueue : discarding, SystemClock::instance(),
            BackendConfig::load(), rowWait, MachineId::deviceId());
        // Stop the upload thread while Qt is still whole, not among the
        // static destructors after it.
        qAddPostRoutine(destroyShared);
    }
    return *g_shared;
}

void SupabaseService::configureShared(UploadQueue& queue)
{
    if (!g_shared)
        g_sharedQueue = &queue;
}

void SupabaseService::logActivity(ActivityType type)
{
    const QString wire = wireString(type);
    const QByteArray json = activityRow(m_deviceId, type, m_clock.now());
    // The row is checked by reading it back: what goes into the queue is
    // exactly what the backend will be sent.
    QJsonParseError check {};
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &check);
    if (check.error != QJsonParseError::NoError || !parsed.isObject()) {
        Console::line(QStringLiteral("[SupabaseService] JSON 序列化失败: ") + check.errorString());
        return;
    }
    m_queue.insertPendingUpload(QString::fromUtf8(json));
    // Printed also when the insert failed: the queue reports that itself.
    Console::line(QStringLiteral("[SupabaseService] 已写入本地队列 (%1)").arg(wire));
}

void SupabaseService::flushPendingUploads()
{
    QMetaObject::invokeMethod(m_worker, &UploadWorker::requestFlush, Qt::QueuedConnection);
}

QByteArray SupabaseService::activityRow(const QString& deviceId, ActivityType type, const QDateTime& at)
{
    const QJsonObject row {
        { QStringLiteral("user_id"), deviceId },
        { QStringLiteral("activity_type"), wireString(type) },
        { QStringLiteral("created_at"), formatCreatedAt(at) },
    };
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

QString SupabaseService::formatCreatedAt(const QDateTime& at)
{
    const QString local = at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = at.offsetFromUtc();
    if (offset == 0)
        return local + QLatin1Char('Z');
    const int minutes = std::abs(offset) / 60;
    return local
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
