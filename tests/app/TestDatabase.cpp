/*
 * Reads and writes the program's SQLite file directly through the SQLite C API. The constructor
 * creates the folder and opens the file read-write, creating it when missing. fail() records only
 * the first error message. setSettings() and queueUpload() first make the tables through the
 * program's own storage class, then call run(), which prepares one statement, binds the parameters
 * positionally and steps it once. rows() steps a query to the end and converts each column value
 * by its SQLite storage type.
 */
#include "TestDatabase.h"

#include "storage/DatabaseService.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Each value is converted by its own storage type, so one column can give different QVariant types
// on different rows; blobs become QByteArray.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
            sqlite3_column_bytes(statement, column));
    }
}

// Int, LongLong and Bool bind as integers (true as 1); every other non-null value binds as its
// string form, so 1.5 is stored as the text "1.5".
bool bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Bool)
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    const QByteArray text = value.toString().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `text` is destroyed when this function
    // returns.
    return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT)
        == SQLITE_OK;
}

} // namespace

TestDatabase::TestDatabase(const QString& path)
    : m_path(path)
{
    // The folder may not exist yet, as with a fresh temporary home's Documents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // fail() reads the message from m_db, so it has to run before the handle is closed.
        fail(QStringLiteral("open"));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

TestDatabase::~TestDatabase()
{
    // sqlite3_close_v2 accepts a null handle as a no-op.
    sqlite3_close_v2(m_db);
}

bool TestDatabase::createTables()
{
    // The program's own storage makes the tables, so the schema lives in one
    // place; opening an existing file changes nothing in it.
    const DatabaseService service(m_path);
    return service.isOpen() || fail(QStringLiteral("create tables"));
}

bool TestDatabase::setSettings(Values columns)
{
    QStringList names;
    QStringList marks;
    QList<QVariant> values;
    for (const auto& [name, value] : columns) {
        names << QStringLiteral("\"%1\"").arg(QString::fromLatin1(name));
        marks << QStringLiteral("?");
        values << value;
    }
    // The tables are made first so DELETE succeeds on a new file; with
    // {"reminder_interval",1},{"main_countdown",5} the insert is INSERT INTO "settings"
    // ("reminder_interval", "main_countdown") VALUES (?, ?).
    return createTables() && run(QStringLiteral("DELETE FROM \"settings\""))
        && run(QStringLiteral("INSERT INTO \"settings\" (%1) VALUES (%2)")
                   .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

bool TestDatabase::queueUpload(const QString& payload, const QString& timestamp)
{
    return createTables()
        && run(QStringLiteral("INSERT INTO \"pending_uploads\" (\"payload\", \"timestamp\") VALUES (?, ?)"),
            { payload, timestamp });
}

QList<QVariantMap> TestDatabase::rows(const QString& sql)
{
    QList<QVariantMap> result;
    if (!m_db)
        return result;
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in `sql` is compiled.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        fail(sql);
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantMap row;
        // A column name that appears twice in the select keeps only its last value, since the map
        // replaces the earlier entry.
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            row.insert(
                QString::fromUtf8(sqlite3_column_name(statement, column)), columnValue(statement, column));
        result.append(row);
    }
    sqlite3_finalize(statement);
    return result;
}

QStringList TestDatabase::tables()
{
    QStringList names;
    for (const QVariantMap& row :
        rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

bool TestDatabase::run(const QString& sql, const QList<QVariant>& values)
{
    if (!m_db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(sql);
    bool ok = true;
    // SQLite parameters count from 1; binding stops at the first failure.
    for (int i = 0; i < values.size() && ok; ++i)
        ok = bind(statement, i + 1, values.at(i));
    // Only SQLITE_DONE counts as success, so a statement that yields a row fails here.
    ok = ok && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return ok || fail(sql);
}

bool TestDatabase::fail(const QString& what)
{
    // Later errors are ignored, so error() names the first step that went wrong.
    if (m_error.isEmpty())
        m_error = what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}
