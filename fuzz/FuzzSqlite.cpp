/*
 * Wraps one SQLite connection used to build database files for the fuzz targets. The constructor
 * opens the file, first deleting it and its journal, WAL and shared-memory companions when Fresh;
 * an open failure aborts the run through FuzzSupport::fail. execute runs raw SQL and insert builds
 * a parameterized INSERT; both report failure as false rather than aborting. close, or the
 * destructor, ends the connection.
 */
#include "FuzzSqlite.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>

FuzzSqlite::FuzzSqlite(const QString& path, Open open)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        if (open == Open::Fresh)
            QFile::remove(path + QLatin1String(suffix));
    }
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        FuzzSupport::fail("sqlite3_open", QString::fromUtf8(sqlite3_errmsg(m_db)));
}

FuzzSqlite::~FuzzSqlite()
{
    close();
}

void FuzzSqlite::close()
{
    sqlite3_close(m_db);
    // Nulling the handle lets the destructor's later close pass null, which sqlite3_close accepts
    // as a no-op.
    m_db = nullptr;
}

bool FuzzSqlite::execute(const QByteArray& sql)
{
    return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString FuzzSqlite::quoted(const QString& name)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool FuzzSqlite::insert(const QString& table, const QStringList& columns, const QList<QByteArray>& values)
{
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names << quoted(column);
        marks << QStringLiteral("?");
    }
    // An empty column list inserts the table's defaults.
    const QByteArray sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table)).toUtf8()
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoted(table), names.join(u','), marks.join(u','))
              .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray& value = values.at(i);
        const QByteArray rest = value.mid(2);
        if (value == "n") {
            sqlite3_bind_null(statement, i + 1);
        } else if (value.startsWith("i:")) {
            sqlite3_bind_int64(statement, i + 1, rest.toLongLong());
        } else if (value.startsWith("r:")) {
            sqlite3_bind_double(statement, i + 1, rest.toDouble());
        } else if (value.startsWith("x:")) {
            const QByteArray blob = QByteArray::fromHex(rest);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since blob dies before the step.
            sqlite3_bind_blob(statement, i + 1, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        } else {
            // Only the "t:" form drops its prefix and turns a literal backslash-n into a line
            // break; "i" without a colon stays text as written.
            const QByteArray text = value.startsWith("t:") ? QByteArray(rest).replace("\\n", "\n") : value;
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    // Finalized whether or not the step succeeded.
    sqlite3_finalize(statement);
    return done;
}
