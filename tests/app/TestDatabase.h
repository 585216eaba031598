#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

struct sqlite3;

/// The program's database file, opened with plain SQL from outside the
/// program: to prepare it before a run (the tables exactly as the program
/// creates them, a settings row, queued uploads) and to read what a run left
/// in it. The file and its folder are created when missing.
class TestDatabase {
public:
    using Values = std::initializer_list<std::pair<const char*, QVariant>>;

    explicit TestDatabase(const QString& path);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    /// The first error, empty while there is none.
    const QString& error() const { return m_error; }

    /// Creates both tables through the program's own storage, if missing.
    bool createTables();
    /// Replaces the settings row by one with these columns; the others take
    /// their defaults. A null QVariant stores NULL.
    bool setSettings(Values columns);
    /// Queues one activity row for upload, stamped `timestamp`
    /// ("yyyy-MM-ddTHH:mm:ss.zzz", UTC).
    bool queueUpload(const QString& payload, const QString& timestamp);

    /// Runs one statement that returns no rows.
    bool execute(const QString& sql) { return run(sql); }
    /// Every row of `sql`, each as column name -> value.
    QList<QVariantMap> rows(const QString& sql);
    /// The names of the tables in the file.
    QStringList tables();

private:
    bool run(const QString& sql, const QList<QVariant>& values = {});
    bool fail(const QString& what);

    QString m_path;
    sqlite3* m_db = nullptr;
    QString m_error;
};
