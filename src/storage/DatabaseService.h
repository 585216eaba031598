#pragma once

#include "engine/BreakLogStore.h"
#include "engine/Clock.h"
#include "engine/SettingsStore.h"
#include "storage/UploadQueue.h"

#include <QMutex>
#include <QString>

#include <chrono>

struct sqlite3;

/// The application's one SQLite file and the single connection to it: the
/// settings row, the queue of activity records waiting for upload and the
/// log of finished breaks.
///
/// Constructing it opens (or creates) the file and brings both tables up to
/// date. Nothing throws: each failure prints one console line and the
/// operation returns a neutral value. When the file cannot be opened at all,
/// every operation quietly returns the neutral value for the rest of the
/// object's life; there is no reopen.
///
/// Safe to use from several threads: the uploader's worker deletes and counts
/// retries while the main thread records activity. Each operation holds the
/// service's lock from its first statement to its last, so a transaction
/// begun by one thread never swallows another thread's statements.
class DatabaseService final : public SettingsStore, public UploadQueue, public BreakLogStore {
public:
    /// How long a statement waits for another connection to let go of the
    /// file before it fails as busy. It waits on the calling thread, which is
    /// mostly the GUI thread.
    static constexpr std::chrono::milliseconds DefaultBusyTimeout { 2000 };

    /// Opens the database at `path`, creating the file (readable by its owner
    /// only) and its folder when missing, and taking group and other
    /// permissions off an existing file. `clock` stamps queued records; it
    /// must outlive the service. Each statement waits up to `busyTimeout` for
    /// a lock another connection holds.
    explicit DatabaseService(const QString& path, const Clock& clock = SystemClock::instance(),
        std::chrono::milliseconds busyTimeout = DefaultBusyTimeout);
    ~DatabaseService() override;
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    /// The process-wide instance on defaultPath(), created on first use and
    /// kept until the process ends.
    static DatabaseService& shared();
    /// The user's documents folder followed by "/pomelle.sqlite3".
    static QString defaultPath();

    /// The path this service was opened on.
    QString path() const { return m_path; }
    /// Whether the connection could be opened.
    bool isOpen() const { return m_db != nullptr; }

    /// The stored record. A missing row is replaced by the default record,
    /// which is stored and returned; an unreadable one reads as the defaults.
    /// The old background mode "customColor" reads as "systemDefault".
    Settings getSettings() override;
    /// Replaces the stored row by `settings`. The old row is removed and the
    /// new one written in one transaction: if writing fails, the old row stays.
    void saveSettings(const Settings& settings) override;

    /// Queues one record stamped with the present time (UTC) and trims the
    /// queue to 200, all in one transaction.
    void insertPendingUpload(const QString& payload) override;
    /// Deletes the oldest records (by time stamp, then by id) beyond
    /// `maxCount`, in one statement.
    void trimPendingUploads(int maxCount);
    /// The `limit` oldest records, oldest first (same-millisecond records in
    /// the order they were queued).
    QList<PendingUpload> getPendingUploads(int limit) override;
    /// Removes the record with `id`; a missing id is no failure.
    void deletePendingUpload(qint64 id) override;
    /// Adds one to the record's failure count and returns the new count: 1 for
    /// a record that is gone, 0 when the update failed.
    int incrementRetryCount(qint64 id) override;

    /// Logs one finished break (times in UTC, outcome "completed", "skipped"
    /// or "away") and drops breaks that ended more than a year before it.
    bool recordBreak(const BreakRecord& record) override;
    /// Completed breaks whose end lies in [from, to).
    std::optional<int> countCompletedBreaks(const QDateTime& from, const QDateTime& to) override;
    /// Breaks whose end lies in [from, to), by end time (then by the order
    /// they were logged), with their times in UTC. A row that cannot be read
    /// as a break (a time or outcome another program wrote) is left out.
    std::optional<QList<BreakRecord>> breaksEndedBetween(const QDateTime& from, const QDateTime& to) override;
    /// The breaks of each span counted in SQL, by the end time index: the
    /// same rows as breaksEndedBetween() reads, none of them read whole.
    std::optional<QList<OutcomeCounts>> outcomesBetween(const QList<QDateTime>& bounds) override;

private:
    void setupDatabase();
    void createTables();
    void createBreakLog();
    bool addMissingColumns(const QStringList& existing);
    void migrateTransparency();
    bool readColumnNames(QStringList& names);
    bool execute(const char* sql);
    bool insertSettingsRow(const Settings& settings);
    bool trimLocked(int maxCount);
    void rollback();

    QString m_path;
    const Clock& m_clock;
    std::chrono::milliseconds m_busyTimeout;
    sqlite3* m_db = nullptr; ///< absent when the file could not be opened
    QMutex m_mutex; ///< held by every operation, first statement to last
    QString m_error; ///< the last failure's description, under m_mutex
};
