#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

/// A second, plain connection to a database file, independent of the code
/// under test: builds old-schema fixtures, adds triggers, holds locks and
/// reads back exactly what was stored.
class SqlFile {
public:
    /// Opens `path`, first creating it (mode 0600) when missing.
    explicit SqlFile(const QString& path);
    ~SqlFile();
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    /// Runs one or more statements; false (with error()) on the first failure.
    bool exec(const QString& sql);
    /// Every row of a query; SQL NULL becomes an invalid QVariant.
    QList<QVariantList> rows(const QString& sql);
    /// The first column of the first row.
    QVariant value(const QString& sql);
    /// Column names of a table, in table order.
    QStringList columns(const QString& table);
    const QString& error() const { return m_error; }

    /// The file's change counter: SQLite raises it by one for every committed
    /// write transaction (rollback-journal mode), so it counts commits made
    /// by any connection.
    static quint32 changeCounter(const QString& path);
    static QByteArray bytes(const QString& path);
    /// Writes `contents` to a file readable and writable by its owner only.
    static bool writePrivate(const QString& path, const QByteArray& contents);

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};
