#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3;

/// Builds database files with values of every SQLite type, from text: a value
/// is "n" (NULL), "i:<integer>", "r:<real>", "x:<hex>" (a BLOB) or
/// "t:<text>" (in which "\n" stands for a line break); anything else is text
/// as it stands.
class FuzzSqlite {
public:
    enum class Open { Fresh, Existing };
    /// Opens (creating) the file at `path`; Fresh removes an older one first.
    explicit FuzzSqlite(const QString& path, Open open = Open::Fresh);
    ~FuzzSqlite();
    FuzzSqlite(const FuzzSqlite&) = delete;
    FuzzSqlite& operator=(const FuzzSqlite&) = delete;

    /// Runs one statement; false when it failed.
    bool execute(const QByteArray& sql);
    /// Inserts one row of `values` (in the value notation above) into
    /// `columns` of `table`; false when SQLite refused it.
    bool insert(const QString& table, const QStringList& columns, const QList<QByteArray>& values);
    /// Closes the connection, so the file is complete for the next reader.
    void close();

    /// `name` as a double-quoted SQL identifier.
    static QString quoted(const QString& name);

private:
    sqlite3* m_db = nullptr;
};
