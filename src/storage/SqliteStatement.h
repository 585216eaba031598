#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

/// One prepared statement on a connection, finalized when it goes out of
/// scope. Values are only ever bound, never pasted into the SQL text. A failed
/// prepare or bind is remembered, and step() then reports it, so callers check
/// one result code and read the connection's message once.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    /// SQLITE_OK while nothing has failed yet.
    int status() const { return m_status; }
    /// The connection's description of the first failure, taken when it
    /// happened (later statements overwrite the connection's own message);
    /// a busy database is described as such.
    const QString& error() const { return m_error; }

    // Parameters count from 1, as in SQLite.
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, static_cast<qint64>(value)); }
    void bind(int index, bool value) { bind(index, static_cast<qint64>(value ? 1 : 0)); }
    void bind(int index, const QString& value);
    /// An absent value is bound as NULL.
    void bind(int index, const std::optional<QString>& value);

    /// SQLITE_ROW, SQLITE_DONE, or the error code (also of an earlier failed
    /// prepare or bind).
    int step();
    /// Steps until the statement is done; true when it ran to the end.
    bool run();

    // Columns count from 0, as in SQLite; valid after step() gave SQLITE_ROW.
    int columnType(int column) const;
    qint64 columnInt64(int column) const;
    QString columnText(int column) const;
    /// The column's value as UTF-8 bytes, valid until the next step (or
    /// the next call for this column); no copy is made.
    QByteArrayView columnUtf8(int column) const;
    QString columnName(int column) const;

private:
    void remember(int rc);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_status = 0;
    QString m_error;
};
