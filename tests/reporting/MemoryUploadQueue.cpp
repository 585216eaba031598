/*
 * Keeps upload rows in a list under one mutex and gives each an id from a counter that only grows,
 * so list order is insertion order and ids ascend. Inserts trim the front beyond capacity, reads
 * copy from the front, and deletes and retry increments find rows by id. Take and delete calls are
 * also logged in order so tests can inspect them.
 */
#include "MemoryUploadQueue.h"

#include <QMutexLocker>

#include <algorithm>

void MemoryUploadQueue::insertPendingUpload(const QString& payload)
{
    QMutexLocker lock(&m_mutex);
    m_rows.append({ m_nextId++, payload, 0 });
    // With capacity 200, the 201st insert removes one row from the front, the oldest (id 1), which
    // leaves ids 2 to 201.
    if (m_rows.size() > capacity)
        m_rows.remove(0, m_rows.size() - capacity);
}

QList<PendingUpload> MemoryUploadQueue::getPendingUploads(int limit)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("take"));
    QList<PendingUpload> result;
    for (const Row& row : std::as_const(m_rows)) {
        // A limit of zero or less returns an empty list. Rows are copied, not removed, so a row
        // stays queued until it is deleted.
        if (result.size() >= limit)
            break;
        result.append({ row.id, row.payload });
    }
    return result;
}

void MemoryUploadQueue::deletePendingUpload(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("delete %1").arg(id));
    m_rows.removeIf([id](const Row& row) { return row.id == id; });
}

int MemoryUploadQueue::incrementRetryCount(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    // Returning 0 leaves the row's count unchanged.
    if (m_incrementFails)
        return 0;
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& row) { return row.id == id; });
    // An id that is not queued reports 1 and adds no row.
    if (it == m_rows.end())
        return 1;
    return ++it->retries;
}

int MemoryUploadQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_rows.size());
}

QList<qint64> MemoryUploadQueue::ids() const
{
    QMutexLocker lock(&m_mutex);
    QList<qint64> result;
    for (const Row& row : m_rows)
        result.append(row.id);
    return result;
}

bool MemoryUploadQueue::contains(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return find(id) != nullptr;
}

int MemoryUploadQueue::retryCount(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    const Row* row = find(id);
    return row ? row->retries : -1;
}

QString MemoryUploadQueue::payload(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    const Row* row = find(id);
    return row ? row->payload : QString();
}

void MemoryUploadQueue::setIncrementFails(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_incrementFails = fails;
}

// Takes no lock itself, because callers already hold m_mutex. The returned pointer is valid only
// while they hold it and m_rows is unchanged.
const MemoryUploadQueue::Row* MemoryUploadQueue::find(qint64 id) const
{
    for (const Row& row : m_rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

QStringList MemoryUploadQueue::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}
