#pragma once

#include "storage/UploadQueue.h"

#include <QList>
#include <QMutex>
#include <QStringList>

/// An upload queue in memory with the database queue's rules: first in, first
/// out, ids ascending, at most 200 rows (the oldest dropped), and a failure
/// count per row. Thread-safe, as the uploader uses it from its own thread.
class MemoryUploadQueue final : public UploadQueue {
public:
    static constexpr int capacity = 200;

    void insertPendingUpload(const QString& payload) override;
    QList<PendingUpload> getPendingUploads(int limit) override;
    void deletePendingUpload(qint64 id) override;
    int incrementRetryCount(qint64 id) override;

    /// Inspection for tests.
    int size() const;
    QList<qint64> ids() const;
    bool contains(qint64 id) const;
    /// The row's failure count, or -1 when it is not queued.
    int retryCount(qint64 id) const;
    QString payload(qint64 id) const;
    /// Makes incrementRetryCount() fail (return 0, change nothing), as a
    /// database error would.
    void setIncrementFails(bool fails);
    /// What the uploader did to the queue, in order: "take" for each
    /// getPendingUploads(), "delete <id>" for each deletePendingUpload().
    QStringList calls() const;

private:
    struct Row {
        qint64 id = 0;
        QString payload;
        int retries = 0;
    };
    const Row* find(qint64 id) const;

    mutable QMutex m_mutex;
    QList<Row> m_rows;
    qint64 m_nextId = 1;
    bool m_incrementFails = false;
    QStringList m_calls;
};
