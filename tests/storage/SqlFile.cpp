/*
 * Gives tests a raw sqlite3 connection beside the program's own. A failing call keeps SQLite's
 * message in m_error instead of throwing. rows() steps a prepared statement and turns each
 * column's storage class into a QVariant, and value() and columns() are built on it. The static
 * helpers read the file's bytes directly, with no connection.
 */
#include "SqlFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

SqlFile::SqlFile(const QString& path)
{
    // A fixture starts private, as the program makes its own file; SQLite
    // alone would create it 0644, which the program then narrows and says so.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        writePrivate(path, {});
    // SQLite usually hands back a handle even when opening fails, so errmsg can still describe the
    // failure.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
}

SqlFile::~SqlFile()
{
    sqlite3_close_v2(m_db);
}

bool SqlFile::exec(const QString& sql)
{
    char* message = nullptr;
    // sqlite3_exec runs the ;-separated statements in order and stops at the first error. Its
    // message buffer belongs to SQLite, hence sqlite3_free.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

QList<QVariantList> SqlFile::rows(const QString& sql)
{
    QList<QVariantList> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_NULL:
                row << QVariant();
                break;
            case SQLITE_INTEGER:
                row << QVariant(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                row << QVariant(sqlite3_column_double(statement, i));
                break;
            // TEXT and BLOB both land here and are read as UTF-8 text.
            default:
                row << QVariant(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
            }
        }
        result << row;
    }
    sqlite3_finalize(statement);
    return result;
}

QVariant SqlFile::value(const QString& sql)
{
    const QList<QVariantList> all = rows(sql);
    // No rows, or a row with no columns, gives an invalid QVariant, the same as a stored NULL.
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

QStringList SqlFile::columns(const QString& table)
{
    QStringList names;
    // Each table_info row describes one column, with its name at index 1.
    for (const QVariantList& row : rows(QStringLiteral("PRAGMA table_info('%1')").arg(table)))
        names << row.at(1).toString();
    return names;
}

quint32 SqlFile::changeCounter(const QString& path)
{
    const QByteArray header = bytes(path);
    // The header keeps the change counter as a big-endian 4-byte integer at offset 24. A missing
    // or shorter file gives 0.
    return header.size() < 28 ? 0 : qFromBigEndian<quint32>(header.constData() + 24);
}

QByteArray SqlFile::bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SqlFile::writePrivate(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // Permissions are set before any byte is written. Opening WriteOnly truncates an existing
    // file. Empty contents give true, since write returns 0 for 0 bytes.
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && file.write(contents) == contents.size();
}
