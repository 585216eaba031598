#include "storage/SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
    : m_db(db)
{
    remember(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::remember(int rc)
{
    if (m_status != SQLITE_OK || rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    m_status = rc;
    // SQLite calls a busy file "locked", which reads like a fault of the file;
    // it only means another connection held it for longer than the wait.
    if ((rc & 0xff) == SQLITE_BUSY)
        m_error = QStringLiteral("database is busy: another connection kept it locked");
    else
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (m_status == SQLITE_OK)
        remember(sqlite3_bind_int64(m_statement, index, value));
}

void SqliteStatement::bind(int index, const QString& value)
{
    if (m_status != SQLITE_OK)
        return;
    const QByteArray utf8 = value.toUtf8();
    remember(sqlite3_bind_text64(m_statement, index, utf8.constData(),
        static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int index, const std::optional<QString>& value)
{
    if (value)
        bind(index, *value);
    else if (m_status == SQLITE_OK)
        remember(sqlite3_bind_null(m_statement, index));
}

int SqliteStatement::step()
{
    if (m_status != SQLITE_OK)
        return m_status;
    const int rc = sqlite3_step(m_statement);
    remember(rc);
    return rc;
}

bool SqliteStatement::run()
{
    int rc = step();
    while (rc == SQLITE_ROW)
        rc = step();
    return rc == SQLITE_DONE;
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text pointer is only valid until the next call on the column, and
    // the byte count must be asked for after it.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView SqliteStatement::columnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}
