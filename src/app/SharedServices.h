#pragma once

#include "engine/ActivityRecorder.h"
#include "engine/BreakLogStore.h"
#include "engine/SettingsStore.h"
#include "storage/UploadQueue.h"

/// The database and the uploader as the rest of the program sees them, made on
/// first use rather than when start-up hands them round: the database opens
/// (and reports any repair of an old file) when the tray first reads the
/// settings, and the uploader fixes its device id at the first recorded event
/// or upload, so their console lines come where the start-up sequence puts
/// them.
class SharedDatabase final : public SettingsStore, public UploadQueue, public BreakLogStore {
public:
    Settings getSettings() override;
    void saveSettings(const Settings& settings) override;
    void insertPendingUpload(const QString& payload) override;
    QList<PendingUpload> getPendingUploads(int limit) override;
    void deletePendingUpload(qint64 id) override;
    int incrementRetryCount(qint64 id) override;
    bool recordBreak(const BreakRecord& record) override;
    std::optional<int> countCompletedBreaks(const QDateTime& from, const QDateTime& to) override;
    std::optional<QList<BreakRecord>> breaksEndedBetween(const QDateTime& from, const QDateTime& to) override;
    std::optional<QList<OutcomeCounts>> outcomesBetween(const QList<QDateTime>& bounds) override;
};

/// Records through the shared uploader, created on first use.
class SharedActivityRecorder final : public ActivityRecorder {
public:
    void logActivity(ActivityType type) override;
};
