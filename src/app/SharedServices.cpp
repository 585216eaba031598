/*
 * Adapts the engine's store and recorder interfaces to the program-wide singletons. Every
 * SharedDatabase method forwards its arguments and result unchanged to DatabaseService::shared(),
 * and SharedActivityRecorder forwards to SupabaseService::shared(). The adaptors hold no state, so
 * any number of them can exist. A singleton is reached only at a call, never when an adaptor is
 * built.
 */
#include "app/SharedServices.h"

#include "reporting/SupabaseService.h"
#include "storage/DatabaseService.h"

Settings SharedDatabase::getSettings()
{
    return DatabaseService::shared().getSettings();
}

void SharedDatabase::saveSettings(const Settings& settings)
{
    DatabaseService::shared().saveSettings(settings);
}

void SharedDatabase::insertPendingUpload(const QString& payload)
{
    DatabaseService::shared().insertPendingUpload(payload);
}

QList<PendingUpload> SharedDatabase::getPendingUploads(int limit)
{
    return DatabaseService::shared().getPendingUploads(limit);
}

void SharedDatabase::deletePendingUpload(qint64 id)
{
    DatabaseService::shared().deletePendingUpload(id);
}

int SharedDatabase::incrementRetryCount(qint64 id)
{
    return DatabaseService::shared().incrementRetryCount(id);
}

bool SharedDatabase::recordBreak(const BreakRecord& record)
{
    return DatabaseService::shared().recordBreak(record);
}

// The optional is passed through untouched: an empty one from the database reaches the caller as
// empty, never as zero.
std::optional<int> SharedDatabase::countCompletedBreaks(const QDateTime& from, const QDateTime& to)
{
    return DatabaseService::shared().countCompletedBreaks(from, to);
}

std::optional<QList<BreakRecord>> SharedDatabase::breaksEndedBetween(
    const QDateTime& from, const QDateTime& to)
{
    return DatabaseService::shared().breaksEndedBetween(from, to);
}

std::optional<QList<OutcomeCounts>> SharedDatabase::outcomesBetween(const QList<QDateTime>& bounds)
{
    return DatabaseService::shared().outcomesBetween(bounds);
}

void SharedActivityRecorder::logActivity(ActivityType type)
{
    SupabaseService::shared().logActivity(type);
}
