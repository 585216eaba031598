#include "storage/DatabaseService.h"

#include "engine/Console.h"
#include "storage/DatabaseFile.h"
#include "storage/SqliteStatement.h"

#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr int MaxPendingUploads = 200;

/// One column of the settings table after "id", with its type, nullability
/// and default; the same text creates the table and adds the column to an
/// older file.
struct ColumnDefinition {
    QString name;
    QString definition;
};

QString quotedText(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

/// The twelve setting columns in table order, which is also the order of the
/// fields of Settings.
const QList<ColumnDefinition>& settingColumns()
{
    static const QList<ColumnDefinition> columns {
        { QStringLiteral("reminder_interval"), QStringLiteral("INTEGER NOT NULL DEFAULT 60") },
        { QStringLiteral("main_countdown"), QStringLiteral("INTEGER NOT NULL DEFAULT 60") },
        { QStringLiteral("mute_start"), QStringLiteral("TEXT") },
        { QStringLiteral("mute_end"), QStringLiteral("TEXT") },
        { QStringLiteral("reminder_text"),
            QStringLiteral("TEXT NOT NULL DEFAULT ") + quotedText(defaultReminderText()) },
        { QStringLiteral("background_image_path"), QStringLiteral("TEXT") },
        { QStringLiteral("background_mode"), QStringLiteral("TEXT NOT NULL DEFAULT 'systemDefault'") },
        { QStringLiteral("system_wallpaper_name"), QStringLiteral("TEXT") },
        { QStringLiteral("background_blur"), QStringLiteral("TEXT NOT NULL DEFAULT 'standard'") },
        { QStringLiteral("idle_pause_enabled"), QStringLiteral("INTEGER NOT NULL DEFAULT 1") },
        { QStringLiteral("idle_pause_minutes"), QStringLiteral("INTEGER NOT NULL DEFAULT 5") },
        { QStringLiteral("background_transparency"), QStringLiteral("INTEGER NOT NULL DEFAULT 0") },
    };
    return columns;
}

/// Older files lack these (reminder_text to idle_pause_minutes); they are
/// added in this order.
constexpr qsizetype FirstLateColumn = 4;
constexpr qsizetype LateColumnCount = 7;
/// background_transparency, migrated on its own.
constexpr qsizetype TransparencyColumn = 11;

const QString TransparencyName = QStringLiteral("background_transparency");
const QString OldTransparencyName = QStringLiteral("mask_transparency");

QString quoted(const QString& identifier)
{
    return u'"' + identifier + u'"';
}

QString columnList()
{
    QStringList names;
    for (const auto& column : settingColumns())
        names << quoted(column.name);
    return names.join(QStringLiteral(", "));
}

const QByteArray& createSettingsSql()
{
    static const QByteArray sql = [] {
        QStringList columns { QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL") };
        for (const auto& column : settingColumns())
            columns << quoted(column.name) + u' ' + column.definition;
        return QStringLiteral("CREATE TABLE IF NOT EXISTS \"settings\" (%1)")
            .arg(columns.join(QStringLiteral(", ")))
            .toUtf8();
    }();
    return sql;
}

const char* const CreatePendingUploadsSql = "CREATE TABLE IF NOT EXISTS \"pending_uploads\" ("
                                            "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                            "\"payload\" TEXT NOT NULL, "
                                            "\"retry_count\" INTEGER NOT NULL DEFAULT 0, "
                                            "\"timestamp\" TEXT NOT NULL)";

// The statistics' log of finished breaks; not part of the settings schema,
// so it is created on its own after it.
const char* const CreateBreakLogSql = "CREATE TABLE IF NOT EXISTS \"break_log\" ("
                                      "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                      "\"started_at\" TEXT NOT NULL, "
                                      "\"ended_at\" TEXT NOT NULL, "
                                      "\"outcome\" TEXT NOT NULL, "
                                      "\"planned_seconds\" INTEGER NOT NULL)";
const char* const CreateBreakLogIndexSql
    = "CREATE INDEX IF NOT EXISTS \"break_log_ended_at\" ON \"break_log\" (\"ended_at\")";

/// The break log's outcome column: "completed", "skipped", or "away" for a
/// break taken away from the computer (never counted as completed).
QString outcome(const BreakRecord& record)
{
    if (record.away)
        return QStringLiteral("away");
    return record.completed ? QStringLiteral("completed") : QStringLiteral("skipped");
}

/// Times are stored as text that sorts in time order: UTC, milliseconds.
QString storedTime(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

/// A time as storedTime() writes it, as milliseconds since the epoch; nothing
/// for any other text. Read from the bytes by hand: the break log's times are
/// read row by row, and QDateTime's format parser is far slower.
std::optional<qint64> storedMSecs(QByteArrayView text)
{
    // yyyy-MM-ddTHH:mm:ss.zzz
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != '.')
        return std::nullopt;
    bool ok = true;
    const auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                ok = false;
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int ms = number(20, 3);
    if (!ok || !date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 dayMs = ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
    constexpr qint64 EpochJulianDay = 2440588;
    return (date.toJulianDay() - EpochJulianDay) * 86400000LL + dayMs;
}

/// A time as storedTime() writes it, read back in UTC; an invalid time for
/// any other text.
QDateTime readStoredTime(QByteArrayView text)
{
    const std::optional<qint64> ms = storedMSecs(text);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, QTimeZone::utc()) : QDateTime();
}

enum class Outcome { Completed = 0, Skipped = 1, Away = 2 };

/// One break log row as SQLite hands out its values.
struct StoredBreak {
    QByteArrayView started;
    QByteArrayView ended;
    QByteArrayView outcome;
    bool plannedIsInteger = false;
    qint64 planned = 0;
};

/// The outcome of a row that reads as a break: both times as storedTime()
/// writes them, a known outcome and a planned duration that is a whole
/// number of seconds an int holds. Nothing for a row another program wrote
/// otherwise. The break list and the counts per span both go by this.
std::optional<Outcome> readOutcome(const StoredBreak& row)
{
    const std::string_view outcome(row.outcome.data(), static_cast<size_t>(row.outcome.size()));
    std::optional<Outcome> read;
    if (outcome == "completed")
        read = Outcome::Completed;
    else if (outcome == "skipped")
        read = Outcome::Skipped;
    else if (outcome == "away")
        read = Outcome::Away;
    if (!read || !row.plannedIsInteger || row.planned < 0 || row.planned > std::numeric_limits<int>::max()
        || !storedMSecs(row.started) || !storedMSecs(row.ended))
        return std::nullopt;
    return read;
}

QByteArrayView valueUtf8(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QByteArrayView(text, sqlite3_value_bytes(value));
}

/// The SQL function break_outcome(started_at, ended_at, outcome,
/// planned_seconds): readOutcome() of its arguments as 0 (completed), 1
/// (skipped) or 2 (away), or NULL, so the counts per span leave out the
/// rows the break list leaves out.
void breakOutcomeFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    if (count != 4) {
        sqlite3_result_null(context);
        return;
    }
    StoredBreak row;
    // The type before the value is read as text, which may change it.
    row.plannedIsInteger = sqlite3_value_type(values[3]) == SQLITE_INTEGER;
    row.planned = sqlite3_value_int64(values[3]);
    row.started = valueUtf8(values[0]);
    row.ended = valueUtf8(values[1]);
    row.outcome = valueUtf8(values[2]);
    const std::optional<Outcome> outcome = readOutcome(row);
    if (outcome)
        sqlite3_result_int(context, static_cast<int>(*outcome));
    else
        sqlite3_result_null(context);
}

QByteArray addColumnSql(const ColumnDefinition& column)
{
    return QStringLiteral("ALTER TABLE \"settings\" ADD COLUMN %1 %2")
        .arg(quoted(column.name), column.definition)
        .toUtf8();
}

const QByteArray& selectSettingsSql()
{
    static const QByteArray sql
        = QStringLiteral("SELECT %1 FROM \"settings\" LIMIT 1").arg(columnList()).toUtf8();
    return sql;
}

const QByteArray& insertSettingsSql()
{
    static const QByteArray sql = [] {
        QStringList marks;
        marks.fill(QStringLiteral("?"), settingColumns().size());
        return QStringLiteral("INSERT INTO \"settings\" (%1) VALUES (%2)")
            .arg(columnList(), marks.join(QStringLiteral(", ")))
            .toUtf8();
    }();
    return sql;
}

/// Reads the settings row column by column and remembers the first value that
/// does not have the column's type (possible only when a migration failed or
/// another program wrote the file).
class SettingsRowReader {
public:
    explicit SettingsRowReader(const SqliteStatement& row)
        : m_row(row)
    { }

    int integer(int column)
    {
        const qint64 value = m_row.columnInt64(column);
        if (m_row.columnType(column) != SQLITE_INTEGER || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max()) {
            fail(column);
            return 0;
        }
        return static_cast<int>(value);
    }

    bool boolean(int column) { return integer(column) != 0; }

    QString text(int column)
    {
        if (m_row.columnType(column) != SQLITE_TEXT) {
            fail(column);
            return {};
        }
        return m_row.columnText(column);
    }

    std::optional<QString> optionalText(int column)
    {
        if (m_row.columnType(column) == SQLITE_NULL)
            return std::nullopt;
        return text(column);
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    void fail(int column)
    {
        if (ok())
            m_error = QStringLiteral("unreadable value in column %1").arg(m_row.columnName(column));
    }

    const SqliteStatement& m_row;
    QString m_error;
};

} // namespace

DatabaseService::DatabaseService(
    const QString& path, const Clock& clock, std::chrono::milliseconds busyTimeout)
    : m_path(path)
    , m_clock(clock)
    , m_busyTimeout(busyTimeout)
{
    setupDatabase();
}

DatabaseService::~DatabaseService()
{
    sqlite3_close_v2(m_db);
}

DatabaseService& DatabaseService::shared()
{
    static DatabaseService service(defaultPath());
    return service;
}

QString DatabaseService::defaultPath()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString folder
        = folders.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : folders.first();
    return folder + QStringLiteral("/pomelle.sqlite3");
}

void DatabaseService::setupDatabase()
{
    // The file is made (private to the user) before SQLite sees it, so the
    // open never creates one, nor follows a dangling link to create one.
    DatabaseFile::prepare(m_path);

    // Serialized mode: the uploader's worker thread shares this connection.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        Console::line(QStringLiteral("Database connection failed: ") + message);
        return;
    }
    // Another program (the sqlite3 shell, a backup) may hold the file for a
    // moment; without a wait every statement it overlaps fails at once and a
    // saved edit is lost. The wait blocks the GUI thread, so it stays short.
    sqlite3_busy_timeout(db, static_cast<int>(m_busyTimeout.count()));
    // Every identifier is written in double quotes. By default SQLite reads a
    // double-quoted name that matches no column as a text literal, so a
    // missing column would quietly read as its own name; make it an error.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // What the statistics count by; for this program's own statements only
    // (never for a trigger or view a file brings along).
    if (sqlite3_create_function_v2(db, "break_outcome", 4,
            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, &breakOutcomeFunction, nullptr,
            nullptr, nullptr)
        != SQLITE_OK)
        Console::line(QStringLiteral("Create function failed: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    m_db = db;
    createTables();
    createBreakLog();
}

void DatabaseService::createTables()
{
    if (!m_db)
        return;
    QStringList names;
    if (!execute(createSettingsSql().constData()) || !execute(CreatePendingUploadsSql)
        || !readColumnNames(names) || !addMissingColumns(names)) {
        Console::line(QStringLiteral("Table creation failed: ") + m_error);
        return;
    }
    migrateTransparency();
}

void DatabaseService::createBreakLog()
{
    // Runs whatever became of the settings tables, and its failure touches
    // neither them nor their lines: only the break count goes without it.
    if (!execute(CreateBreakLogSql) || !execute(CreateBreakLogIndexSql))
        Console::line(QStringLiteral("Create break log failed: ") + m_error);
}

bool DatabaseService::addMissingColumns(const QStringList& existing)
{
    // The set is read once: each name is added at most once anyway.
    for (qsizetype i = FirstLateColumn; i < FirstLateColumn + LateColumnCount; ++i) {
        const ColumnDefinition& column = settingColumns().at(i);
        if (!existing.contains(column.name) && !execute(addColumnSql(column).constData()))
            return false;
    }
    return true;
}

void DatabaseService::migrateTransparency()
{
    // Older files call the column mask_transparency; renaming keeps the user's value.
    QStringList names;
    bool ok = readColumnNames(names);
    if (ok && names.contains(OldTransparencyName) && !names.contains(TransparencyName)) {
        ok = execute("ALTER TABLE settings RENAME COLUMN mask_transparency TO background_transparency");
        if (ok) {
            Console::line(QStringLiteral(
                "[DatabaseService] 迁移：mask_transparency → background_transparency（保留原值）"));
            ok = readColumnNames(names);
        }
    }
    if (ok && !names.contains(TransparencyName))
        ok = execute(addColumnSql(settingColumns().at(TransparencyColumn)).constData());
    if (!ok)
        Console::line(QStringLiteral("[DatabaseService] background_transparency 迁移失败: ") + m_error);
}

bool DatabaseService::readColumnNames(QStringList& names)
{
    names.clear();
    SqliteStatement pragma(m_db, "PRAGMA table_info('settings')");
    int rc = pragma.step();
    for (; rc == SQLITE_ROW; rc = pragma.step()) {
        if (pragma.columnType(1) == SQLITE_TEXT)
            names << pragma.columnText(1);
    }
    if (rc != SQLITE_DONE) {
        m_error = pragma.error();
        return false;
    }
    return true;
}

bool DatabaseService::execute(const char* sql)
{
    SqliteStatement statement(m_db, sql);
    if (statement.run())
        return true;
    m_error = statement.error();
    return false;
}

void DatabaseService::rollback()
{
    // Some failures (a full disk, a trigger's RAISE(ROLLBACK)) already ended
    // the transaction; a second ROLLBACK would only fail.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool DatabaseService::insertSettingsRow(const Settings& settings)
{
    SqliteStatement insert(m_db, insertSettingsSql().constData());
    insert.bind(1, settings.reminderInterval);
    insert.bind(2, settings.mainCountdown);
    insert.bind(3, settings.muteStart);
    insert.bind(4, settings.muteEnd);
    insert.bind(5, settings.reminderText);
    insert.bind(6, settings.backgroundImagePath);
    insert.bind(7, settings.backgroundMode);
    insert.bind(8, settings.systemWallpaperName);
    insert.bind(9, settings.backgroundBlur);
    insert.bind(10, settings.idlePauseEnabled);
    insert.bind(11, settings.idlePauseMinutes);
    insert.bind(12, settings.backgroundTransparency);
    if (insert.run())
        return true;
    m_error = insert.error();
    return false;
}

Settings DatabaseService::getSettings()
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return Settings::defaults();

    {
        SqliteStatement select(m_db, selectSettingsSql().constData());
        const int rc = select.step();
        if (rc == SQLITE_ROW) {
            SettingsRowReader read(select);
            Settings settings {
                read.integer(0),
                read.integer(1),
                read.optionalText(2),
                read.optionalText(3),
                read.text(4),
                read.optionalText(5),
                read.text(6),
                read.optionalText(7),
                read.text(8),
                read.boolean(9),
                read.integer(10),
                read.integer(11),
            };
            if (!read.ok()) {
                // The row is there but cannot be trusted; a second row beside it
                // would change nothing, so the next save replaces it.
                Console::line(QStringLiteral("Get settings failed: ") + read.error());
                return Settings::defaults();
            }
            if (settings.backgroundMode == BackgroundMode::LegacyCustomColor)
                settings.backgroundMode = BackgroundMode::SystemDefault;
            return settings;
        }
        if (rc != SQLITE_DONE)
            Console::line(QStringLiteral("Get settings failed: ") + select.error());
    }

    const Settings defaults = Settings::defaults();
    if (!insertSettingsRow(defaults))
        Console::line(QStringLiteral("Insert default settings failed: ") + m_error);
    return defaults;
}

void DatabaseService::saveSettings(const Settings& settings)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return;
    // Delete and insert commit together: a failed insert (or a crash between
    // the two) keeps the previous row instead of losing every setting.
    const bool saved = execute("BEGIN IMMEDIATE") && execute("DELETE FROM \"settings\"")
        && insertSettingsRow(settings) && execute("COMMIT");
    if (!saved) {
        Console::line(QStringLiteral("Save settings failed: ") + m_error);
        rollback();
    }
}

void DatabaseService::insertPendingUpload(const QString& payload)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return;
    const QString timestamp = storedTime(m_clock.now());

    // The new record and the trim that makes room for it commit together.
    bool queued = execute("BEGIN IMMEDIATE");
    if (queued) {
        SqliteStatement insert(
            m_db, "INSERT INTO \"pending_uploads\" (\"payload\", \"timestamp\") VALUES (?, ?)");
        insert.bind(1, payload);
        insert.bind(2, timestamp);
        queued = insert.run();
        if (!queued)
            m_error = insert.error();
    }
    if (!queued) {
        Console::line(QStringLiteral("Insert pending upload failed: ") + m_error);
        rollback();
        return;
    }

    // A failed trim only leaves the queue long until the next insert; the
    // record itself is still committed, unless the failure ended the
    // transaction and took the record with it.
    if (!trimLocked(MaxPendingUploads) && sqlite3_get_autocommit(m_db)) {
        Console::line(QStringLiteral("Insert pending upload failed: ") + m_error);
        return;
    }
    if (!execute("COMMIT")) {
        Console::line(QStringLiteral("Insert pending upload failed: ") + m_error);
        rollback();
    }
}

void DatabaseService::trimPendingUploads(int maxCount)
{
    QMutexLocker lock(&m_mutex);
    if (m_db)
        trimLocked(maxCount);
}

bool DatabaseService::trimLocked(int maxCount)
{
    // Count and delete in one statement so they always agree. A negative LIMIT
    // means "no limit" to SQLite, hence max(0, ...).
    SqliteStatement trim(m_db,
        "DELETE FROM \"pending_uploads\" WHERE \"id\" IN ("
        "SELECT \"id\" FROM \"pending_uploads\" ORDER BY \"timestamp\", \"id\" "
        "LIMIT max(0, (SELECT count(*) FROM \"pending_uploads\") - ?))");
    trim.bind(1, maxCount);
    if (trim.run())
        return true;
    m_error = trim.error();
    Console::line(QStringLiteral("Trim pending uploads failed: ") + m_error);
    return false;
}

QList<PendingUpload> DatabaseService::getPendingUploads(int limit)
{
    QMutexLocker lock(&m_mutex);
    QList<PendingUpload> uploads;
    if (!m_db)
        return uploads;
    SqliteStatement select(m_db,
        "SELECT \"id\", \"payload\" FROM \"pending_uploads\" "
        "ORDER BY \"timestamp\", \"id\" LIMIT ?");
    select.bind(1, qMax(0, limit)); // a negative LIMIT would mean every row
    int rc = select.step();
    for (; rc == SQLITE_ROW; rc = select.step())
        uploads.append({ select.columnInt64(0), select.columnText(1) });
    if (rc != SQLITE_DONE) {
        Console::line(QStringLiteral("Get pending uploads failed: ") + select.error());
        return {};
    }
    return uploads;
}

void DatabaseService::deletePendingUpload(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return;
    SqliteStatement remove(m_db, "DELETE FROM \"pending_uploads\" WHERE \"id\" = ?");
    remove.bind(1, id);
    if (!remove.run())
        Console::line(QStringLiteral("Delete pending upload failed: ") + remove.error());
}

int DatabaseService::incrementRetryCount(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return 0;
    // Read and update in one statement, so two callers can never both count
    // the same failure.
    SqliteStatement update(m_db,
        "UPDATE \"pending_uploads\" SET \"retry_count\" = \"retry_count\" + 1 "
        "WHERE \"id\" = ? RETURNING \"retry_count\"");
    update.bind(1, id);
    int count = 1; // a record that is gone counts as failing for the first time
    int rc = update.step();
    if (rc == SQLITE_ROW) {
        count
            = static_cast<int>(std::clamp<qint64>(update.columnInt64(0), 0, std::numeric_limits<int>::max()));
        rc = update.step();
    }
    if (rc != SQLITE_DONE) {
        Console::line(QStringLiteral("Increment retry count failed: ") + update.error());
        return 0;
    }
    return count;
}

bool DatabaseService::recordBreak(const BreakRecord& record)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return false;
    SqliteStatement insert(m_db,
        "INSERT INTO \"break_log\" (\"started_at\", \"ended_at\", \"outcome\", \"planned_seconds\") "
        "VALUES (?, ?, ?, ?)");
    insert.bind(1, storedTime(record.start));
    insert.bind(2, storedTime(record.end));
    insert.bind(3, outcome(record));
    insert.bind(4, record.plannedSeconds);
    if (!insert.run()) {
        Console::line(QStringLiteral("Insert break log failed: ") + insert.error());
        return false;
    }
    // A year of breaks is all the statistics look at.
    SqliteStatement purge(m_db, "DELETE FROM \"break_log\" WHERE \"ended_at\" < ?");
    purge.bind(1, storedTime(record.end.addYears(-1)));
    if (!purge.run())
        Console::line(QStringLiteral("Purge break log failed: ") + purge.error());
    return true;
}

std::optional<int> DatabaseService::countCompletedBreaks(const QDateTime& from, const QDateTime& to)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return std::nullopt;
    SqliteStatement count(m_db,
        "SELECT count(*) FROM \"break_log\" "
        "WHERE \"outcome\" = 'completed' AND \"ended_at\" >= ? AND \"ended_at\" < ?");
    count.bind(1, storedTime(from));
    count.bind(2, storedTime(to));
    if (count.step() != SQLITE_ROW) {
        Console::line(QStringLiteral("Count breaks failed: ") + count.error());
        return std::nullopt;
    }
    return static_cast<int>(count.columnInt64(0));
}

std::optional<QList<BreakRecord>> DatabaseService::breaksEndedBetween(
    const QDateTime& from, const QDateTime& to)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return std::nullopt;
    SqliteStatement select(m_db,
        "SELECT \"started_at\", \"ended_at\", \"outcome\", \"planned_seconds\" FROM \"break_log\" "
        "WHERE \"ended_at\" >= ? AND \"ended_at\" < ? ORDER BY \"ended_at\", \"id\"");
    select.bind(1, storedTime(from));
    select.bind(2, storedTime(to));
    QList<BreakRecord> breaks;
    int rc = select.step();
    for (; rc == SQLITE_ROW; rc = select.step()) {
        StoredBreak row;
        row.plannedIsInteger = select.columnType(3) == SQLITE_INTEGER;
        row.planned = select.columnInt64(3);
        row.started = select.columnUtf8(0);
        row.ended = select.columnUtf8(1);
        row.outcome = select.columnUtf8(2);
        const std::optional<Outcome> outcome = readOutcome(row);
        if (!outcome)
            continue;
        breaks.append({ readStoredTime(row.started), readStoredTime(row.ended),
            *outcome == Outcome::Completed, static_cast<int>(row.planned), *outcome == Outcome::Away });
    }
    if (rc != SQLITE_DONE) {
        Console::line(QStringLiteral("Read break log failed: ") + select.error());
        return std::nullopt;
    }
    return breaks;
}

std::optional<QList<OutcomeCounts>> DatabaseService::outcomesBetween(const QList<QDateTime>& bounds)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return std::nullopt;
    QList<OutcomeCounts> spans(std::max<qsizetype>(bounds.size() - 1, 0));
    // The spans go in as a table of bound values, a hundred at most at a time
    // (a statement takes a limited number of them); each span is one range
    // of the end time index, and only the counts come out.
    constexpr qsizetype SpansPerStatement = 100;
    for (qsizetype first = 0; first < spans.size(); first += SpansPerStatement) {
        const qsizetype count = std::min(SpansPerStatement, spans.size() - first);
        QByteArray sql = "WITH \"spans\"(\"span\", \"from\", \"to\") AS (VALUES ";
        for (qsizetype i = 0; i < count; ++i)
            sql += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
        // Rows that are no break have no kind and come out as one group a span.
        sql += ") SELECT \"spans\".\"span\", "
               "break_outcome(\"started_at\", \"ended_at\", \"outcome\", \"planned_seconds\") AS \"kind\", "
               "count(*) FROM \"spans\" JOIN \"break_log\" ON \"ended_at\" >= \"spans\".\"from\" "
               "AND \"ended_at\" < \"spans\".\"to\" GROUP BY \"spans\".\"span\", \"kind\"";
        SqliteStatement select(m_db, sql.constData());
        for (qsizetype i = 0; i < count; ++i) {
            const int column = static_cast<int>(3 * i);
            select.bind(column + 1, static_cast<qint64>(i));
            select.bind(column + 2, storedTime(bounds[first + i]));
            select.bind(column + 3, storedTime(bounds[first + i + 1]));
        }
        int rc = select.step();
        for (; rc == SQLITE_ROW; rc = select.step()) {
            const qint64 span = select.columnInt64(0);
            const int n = static_cast<int>(select.columnInt64(2));
            if (span < 0 || span >= count || select.columnType(1) == SQLITE_NULL)
                continue;
            OutcomeCounts& counts = spans[first + span];
            switch (static_cast<Outcome>(select.columnInt64(1))) {
            case Outcome::Completed:
                counts.completed += n;
                break;
            case Outcome::Skipped:
                counts.skipped += n;
                break;
            case Outcome::Away:
                counts.away += n;
                break;
            }
        }
        if (rc != SQLITE_DONE) {
            Console::line(QStringLiteral("Count break log failed: ") + select.error());
            return std::nullopt;
        }
    }
    return spans;
}
