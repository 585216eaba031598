#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

/// One queued activity record as handed to the uploader.
struct PendingUpload {
    qint64 id = 0;
    QString payload; ///< the JSON row, exactly as it will be sent
};

/// The local queue of activity records waiting for upload: first in, first
/// out, at most 200 records. DatabaseService implements it; the uploader takes
/// it as a collaborator. Operations never throw: failures print one line and
/// return a neutral value. Safe to call from several threads at once.
class UploadQueue {
public:
    virtual ~UploadQueue() = default;
    /// Queues one record, then trims the queue to 200.
    virtual void insertPendingUpload(const QString& payload) = 0;
    /// The `limit` oldest records, oldest first.
    virtual QList<PendingUpload> getPendingUploads(int limit) = 0;
    /// Removes one record; a missing id is no failure.
    virtual void deletePendingUpload(qint64 id) = 0;
    /// Adds one to the record's failure count and returns the new count
    /// (1 for a missing id); 0 when the update failed.
    virtual int incrementRetryCount(qint64 id) = 0;
};
