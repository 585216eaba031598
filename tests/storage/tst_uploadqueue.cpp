/*
 * Drives the pending-upload queue of DatabaseService: inserts stamped from a clock, trimming to a
 * cap, reading the oldest first, retry counts, deletes, failure lines, and use from two threads.
 * init gives each test a fresh folder and a ManualTime fixed at one moment. It opens a service
 * that reads that clock and a separate SqlFile connection for seeding and checking rows. cleanup
 * closes both connections before the next init replaces the folder.
 */
#include "ManualTime.h"
#include "SqlFile.h"
#include "engine/Console.h"
#include "storage/DatabaseService.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

/// Time stamps one second apart, starting in 2025, in the stored form.
QString stampAt(int second)
{
    // stampAt(-1) gives 2024-12-31T23:59:59.000 and stampAt(1000) gives 2025-01-01T00:16:40.000,
    // the same form insertPendingUpload stores.
    return QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())
        .addSecs(second)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Ids in the order the service returned them, so tests check the order as well as the membership.
QList<qint64> idsOf(const QList<PendingUpload>& uploads)
{
    QList<qint64> ids;
    for (const PendingUpload& upload : uploads)
        ids << upload.id;
    return ids;
}

QList<qint64> range(qint64 first, qint64 last)
{
    QList<qint64> ids;
    // Both ends are included, counting down when first > last: range(120, 71) gives the 50 ids
    // 120, 119, …, 71, and range(3, 1) gives 3, 2, 1.
    for (qint64 id = first; first <= last ? id <= last : id >= last; id += first <= last ? 1 : -1)
        ids << id;
    return ids;
}

} // namespace

// Each private slot is a test function; every test starts from an empty queue in a new file.
class TestUploadQueue : public QObject {
    Q_OBJECT

public:
    // Selects the call failuresPrintOneLine makes after sabotaging the table.
    enum class Operation { Insert, InsertIntoFullQueue, Read, Delete, Increment };
    Q_ENUM(Operation)

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The service holds the clock by reference, so it must outlive m_db. cleanup resets only m_sql
    // and m_db, and the next init replaces it after them.
    std::unique_ptr<ManualTime> m_time;
    std::unique_ptr<DatabaseService> m_db;
    std::unique_ptr<SqlFile> m_sql;

    QString dbPath() const { return m_dir->filePath(QStringLiteral("pomelle.sqlite3")); }

    /// Queues rows with ids 1, 2, ... and the given stamps, by plain SQL.
    bool fill(const QStringList& stamps)
    {
        // One transaction, so hundreds of rows cost one commit. On a new file the ids come out as
        // 1, 2, … in stamp order, with payloads p1, p2, … matching them.
        QString sql = QStringLiteral("BEGIN;");
        for (qsizetype i = 0; i < stamps.size(); ++i)
            sql += QStringLiteral("INSERT INTO pending_uploads (payload, timestamp) VALUES ('p%1', '%2');")
                       .arg(i + 1)
                       .arg(stamps.at(i));
        return m_sql->exec(sql + QStringLiteral("COMMIT;"));
    }

    QList<qint64> storedIds() const
    {
        QList<qint64> ids;
        for (const QVariantList& row :
            m_sql->rows(QStringLiteral("SELECT id FROM pending_uploads ORDER BY id")))
            ids << row.first().toLongLong();
        return ids;
    }

    QList<QVariantList> table() const
    {
        return m_sql->rows(QStringLiteral("SELECT * FROM pending_uploads ORDER BY id"));
    }

private slots:
    void init()
    {
        // Most of these tests commit hundreds of times; on a memory-backed
        // folder, where one is at hand, that is not hundreds of disk flushes.
        const QString memory = QStringLiteral("/dev/shm");
        // Checks whether the memory-backed folder exists and is writable, and falls back to the
        // system temporary folder otherwise.
        m_dir = QFileInfo(memory).isWritable()
            ? std::make_unique<QTemporaryDir>(memory + QStringLiteral("/tst_uploadqueue-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // 14:05:09.123 at UTC+8 is 06:05:09.123 UTC.
        m_time = std::make_unique<ManualTime>(
            QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123), QTimeZone(8 * 3600)));
        // This service uses the manual clock, so stamps written by insertPendingUpload are
        // predictable.
        m_db = std::make_unique<DatabaseService>(dbPath(), *m_time);
        m_sql = std::make_unique<SqlFile>(dbPath());
    }

    void cleanup()
    {
        // Both connections close before the next init drops the folder they point into.
        m_sql.reset();
        m_db.reset();
    }

    void trimKeepsTheNewest_data()
    {
        QTest::addColumn<QStringList>("stamps");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QList<qint64>>("kept");

        // Ids run against time here, so the oldest rows are the last ids.
        QStringList backwards;
        for (int i = 0; i < 203; ++i)
            backwards << stampAt(1000 - i);
        // Five identical stamps: ties fall to the lower id, so keeping three leaves ids 3, 4 and
        // 5.
        const QStringList sameMillisecond(5, stampAt(0));
        const QStringList five = backwards.mid(0, 5);

        // 203 rows cut to 200: ids 201 to 203, the oldest, are removed.
        QTest::newRow("203 to 200: the three oldest go") << backwards << 200 << range(1, 200);
        QTest::newRow("same millisecond: first queued goes first") << sameMillisecond << 3 << range(3, 5);
        QTest::newRow("at the cap") << backwards.mid(0, 200) << 200 << range(1, 200);
        QTest::newRow("below the cap") << five << 200 << range(1, 5);
        // Zero and negative caps both empty the queue.
        QTest::newRow("to zero") << five << 0 << QList<qint64>();
        QTest::newRow("negative keeps nothing") << five << -1 << QList<qint64>();
        QTest::newRow("empty") << QStringList() << 200 << QList<qint64>();
    }
    void trimKeepsTheNewest()
    {
        QFETCH(QStringList, stamps);
        QFETCH(int, maxCount);
        QFETCH(QList<qint64>, kept);
        QVERIFY2(fill(stamps), qPrintable(m_sql->error()));
        Console::Capture console;
        // The cap is the argument here; nothing else is inserted.
        m_db->trimPendingUploads(maxCount);
        QCOMPARE(storedIds(), kept);
        QCOMPARE(console.lines(), QStringList());
    }

    void insertIntoAFullQueueDropsTheOldest()
    {
        QStringList stamps;
        for (int i = 0; i < 200; ++i)
            stamps << stampAt(i);
        // Row 100 holds the earliest stamp while its id is in the middle, so an id-ordered trim
        // would remove the wrong row.
        stamps[99] = stampAt(-1); // the oldest sits in the middle
        QVERIFY(fill(stamps));

        Console::Capture console;
        const quint32 commits = SqlFile::changeCounter(dbPath());
        // 200 rows plus this one; afterwards 200 remain and only id 100 is missing.
        m_db->insertPendingUpload(QStringLiteral("{\"type\":\"pause\"}"));
        // Insert and trim commit together.
        QCOMPARE(SqlFile::changeCounter(dbPath()), commits + 1);

        QList<qint64> expected = range(1, 201);
        expected.removeOne(100);
        QCOMPARE(storedIds(), expected);
        // The new row's stamp is the manual clock's 14:05:09.123 at UTC+8 turned into UTC, with
        // milliseconds and no zone suffix.
        QCOMPARE(
            table().last(), (QVariantList { 201, "{\"type\":\"pause\"}", 0, "2025-03-01T06:05:09.123" }));
        QCOMPARE(console.lines(), QStringList());
    }

    void insertStampsTheSystemTimeInUtc()
    {
        // This service reads the system clock; the test's own connection is still used to read the
        // row.
        DatabaseService db(dbPath()); // on the real clock
        const QDateTime before = QDateTime::currentDateTimeUtc();
        db.insertPendingUpload(QStringLiteral("{}"));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QString stamp = m_sql->value("SELECT timestamp FROM pending_uploads").toString();
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                     .match(stamp)
                     .hasMatch(),
            qPrintable(stamp));
        // fromString reads the text as local time; setTimeZone keeps the same date and time and
        // marks them UTC, so nothing shifts.
        QDateTime read = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        read.setTimeZone(QTimeZone::utc());
        // The stamp must fall between the two readings taken around the insert.
        QVERIFY2(before <= read && read <= after, qPrintable(stamp));
    }

    void readsTheOldestFirst_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<qint64>>("ids");
        // Ids run against time: the oldest rows are the last ids.
        QTest::newRow("50 of 120") << 120 << 50 << range(120, 71);
        QTest::newRow("more than there are") << 3 << 50 << range(3, 1);
        QTest::newRow("empty queue") << 0 << 50 << QList<qint64>();
        // A limit of zero or less returns nothing, even when rows exist.
        QTest::newRow("limit 0") << 10 << 0 << QList<qint64>();
        QTest::newRow("negative limit") << 10 << -1 << QList<qint64>();
    }
    void readsTheOldestFirst()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        QFETCH(QList<qint64>, ids);
        QStringList stamps;
        for (int i = 0; i < rows; ++i)
            stamps << stampAt(-i);
        QVERIFY(fill(stamps));

        Console::Capture console;
        const QList<PendingUpload> uploads = m_db->getPendingUploads(limit);
        QCOMPARE(idsOf(uploads), ids);
        for (const PendingUpload& upload : uploads)
            QCOMPARE(upload.payload, QStringLiteral("p%1").arg(upload.id));
        QCOMPARE(console.lines(), QStringList());
    }

    void payloadComesBackUnchanged()
    {
        // Quotes, an escaped newline and non-ASCII text must come back byte for byte.
        const QString payload = QStringLiteral("{\"note\":\"it's \\\"休息\\\"\\n\",\"x\":1}");
        m_db->insertPendingUpload(payload);
        const QList<PendingUpload> uploads = m_db->getPendingUploads(50);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().payload, payload);
    }

    void incrementCountsFailures()
    {
        m_db->insertPendingUpload(QStringLiteral("a"));
        m_db->insertPendingUpload(QStringLiteral("b"));
        Console::Capture console;
        // Each call returns the count after the increment; the second row stays at 0.
        QCOMPARE(m_db->incrementRetryCount(1), 1);
        QCOMPARE(m_db->incrementRetryCount(1), 2);
        QCOMPARE(m_db->incrementRetryCount(1), 3);
        QCOMPARE(m_sql->rows("SELECT id, retry_count FROM pending_uploads ORDER BY id"),
            (QList<QVariantList> { { 1, 3 }, { 2, 0 } }));

        // A record that is already gone counts as its first failure; nothing changes.
        const QList<QVariantList> before = table();
        // A missing id returns 1 and changes no row.
        QCOMPARE(m_db->incrementRetryCount(99), 1);
        QCOMPARE(table(), before);
        QCOMPARE(console.lines(), QStringList());
    }

    void deleteRemovesOneRecord()
    {
        m_db->insertPendingUpload(QStringLiteral("a"));
        m_db->insertPendingUpload(QStringLiteral("b"));
        Console::Capture console;
        m_db->deletePendingUpload(1);
        QCOMPARE(storedIds(), QList<qint64> { 2 });
        // Deleting a missing id prints nothing.
        m_db->deletePendingUpload(99); // not there: no failure
        QCOMPARE(storedIds(), QList<qint64> { 2 });
        QCOMPARE(console.lines(), QStringList());
    }

    void failuresPrintOneLine_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QStringList>("lines");
        // -1 means the table was dropped, so the row count is not checked.
        QTest::addColumn<int>("rowsAfter");

        const QString noTable = QStringLiteral("DROP TABLE pending_uploads;");
        const QString refuse = QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON pending_uploads "
                                              "BEGIN SELECT RAISE(%2, 'refused'); END;");
        // Dropping the table makes every statement on it fail with "no such table".
        QTest::newRow("insert")
            << Operation::Insert << noTable
            << QStringList { "Insert pending upload failed: no such table: pending_uploads" } << -1;
        QTest::newRow("read") << Operation::Read << noTable
                              << QStringList { "Get pending uploads failed: no such table: pending_uploads" }
                              << -1;
        QTest::newRow("delete") << Operation::Delete << refuse.arg("DELETE", "ABORT")
                                << QStringList { "Delete pending upload failed: refused" } << 1;
        QTest::newRow("increment") << Operation::Increment << refuse.arg("UPDATE", "ABORT")
                                   << QStringList { "Increment retry count failed: refused" } << 1;
        QTest::newRow("increment, no table")
            << Operation::Increment << noTable
            << QStringList { "Increment retry count failed: no such table: pending_uploads" } << -1;
        // A failed trim keeps the new record; the queue is trimmed by the next insert.
        QTest::newRow("trim after insert") << Operation::InsertIntoFullQueue << refuse.arg("DELETE", "ABORT")
                                           << QStringList { "Trim pending uploads failed: refused" } << 201;
        // ...unless the failure ended the transaction, taking the record with it.
        QTest::newRow("trim rolls back the insert")
            << Operation::InsertIntoFullQueue << refuse.arg("DELETE", "ROLLBACK")
            << QStringList { "Trim pending uploads failed: refused", "Insert pending upload failed: refused" }
            << 200;
    }
    void failuresPrintOneLine()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, sabotage);
        QFETCH(QStringList, lines);
        QFETCH(int, rowsAfter);
        // A full queue of 200 rows for the trim cases, otherwise one row with id 1 for delete and
        // increment to find.
        QVERIFY(fill(QStringList(operation == Operation::InsertIntoFullQueue ? 200 : 1, stampAt(0))));
        QVERIFY2(m_sql->exec(sabotage), qPrintable(m_sql->error()));

        Console::Capture console;
        switch (operation) {
        case Operation::Insert:
        case Operation::InsertIntoFullQueue:
            m_db->insertPendingUpload(QStringLiteral("new"));
            break;
        case Operation::Read:
            QVERIFY(m_db->getPendingUploads(50).isEmpty());
            break;
        case Operation::Delete:
            m_db->deletePendingUpload(1);
            break;
        case Operation::Increment:
            // A failed increment returns 0, unlike the 1 returned for a missing row.
            QCOMPARE(m_db->incrementRetryCount(1), 0);
            break;
        }
        QCOMPARE(console.lines(), lines);
        if (rowsAfter >= 0) {
            QCOMPARE(m_sql->value("SELECT count(*) FROM pending_uploads").toInt(), rowsAfter);
            // No failed operation left a retry count raised.
            QCOMPARE(m_sql->value("SELECT max(retry_count) FROM pending_uploads").toInt(), 0);
        }
        // Nothing is left half done: the next operation works.
        console.clear();
        // With the trigger gone, a read must work. After a dropped table the read still fails, so
        // its line is not checked.
        m_sql->exec("DROP TRIGGER IF EXISTS refuse");
        m_db->getPendingUploads(1);
        if (rowsAfter >= 0)
            QCOMPARE(console.lines(), QStringList());
    }

    void concurrentUseLosesAndDuplicatesNothing()
    {
        // The main thread records while the uploader's worker counts failures
        // and deletes what it delivered. The recorder holds back near the cap
        // so that trimming never drops a record on purpose.
        constexpr int Records = 600;
        // Written by the worker; the recorder reads it to stay under the cap, and the worker reads
        // it to know when it is done.
        std::atomic<int> delivered { 0 };
        std::atomic<bool> stop { false };
        // Filled only by the worker; the main thread reads them only after wait has returned.
        QStringList seen;
        QList<int> counts;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            while (!stop.load() && delivered.load() < Records) {
                const QList<PendingUpload> batch = m_db->getPendingUploads(50);
                for (const PendingUpload& upload : batch) {
                    counts << m_db->incrementRetryCount(upload.id);
                    m_db->deletePendingUpload(upload.id);
                    seen << upload.payload;
                    ++delivered;
                }
                if (batch.isEmpty())
                    QThread::yieldCurrentThread();
            }
        }));

        // A lost record would leave both sides waiting: give up after a minute.
        const QDeadlineTimer deadline(60000);
        Console::Capture console;
        worker->start();
        for (int i = 0; i < Records; ++i) {
            // The recorder pauses while 190 or more records are undelivered, which keeps the queue
            // below the 200 a trim keeps.
            while (i - delivered.load() >= 190 && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            m_db->insertPendingUpload(QStringLiteral("r%1").arg(i));
        }
        // If the deadline passes, stop ends the worker's loop, and the second wait makes sure the
        // thread is gone before the captured locals are.
        const bool finished = worker->wait(deadline);
        stop = true;
        worker->wait();
        QVERIFY(finished);

        QStringList expected;
        for (int i = 0; i < Records; ++i)
            expected << QStringLiteral("r%1").arg(i);
        // Each record delivered exactly once, in the order it was queued.
        QCOMPARE(seen, expected); // every record once, first in first out
        // Each record was counted once before its delete, so no batch returned a record already
        // handled.
        QCOMPARE(counts, QList<int>(Records, 1));
        QCOMPARE(m_sql->value("SELECT count(*) FROM pending_uploads").toInt(), 0);
        QCOMPARE(console.lines(), QStringList());
    }

    void insertsFromTwoThreadsDoNotMeet()
    {
        // Each insert is a transaction on the one shared connection; two of
        // them must never interleave.
        constexpr int PerThread = 95;
        const auto record = [this](const QString& prefix) {
            for (int i = 0; i < PerThread; ++i)
                m_db->insertPendingUpload(prefix + QString::number(i));
        };
        Console::Capture console;
        std::unique_ptr<QThread> other(QThread::create(record, QStringLiteral("other ")));
        other->start();
        record(QStringLiteral("main "));
        QVERIFY(other->wait(60000));

        QStringList payloads;
        // A limit of 200 reads every row.
        for (const PendingUpload& upload : m_db->getPendingUploads(200))
            payloads << upload.payload;
        QCOMPARE(payloads.size(), 2 * PerThread);
        // As many distinct payloads as rows, so nothing is duplicated.
        QCOMPARE(QSet<QString>(payloads.begin(), payloads.end()).size(), 2 * PerThread);
        QCOMPARE(payloads.filter(QRegularExpression("^main ")).size(), PerThread);
        QCOMPARE(console.lines(), QStringList());
    }

    void withoutAConnectionEverythingIsQuiet()
    {
        // A folder at the database path keeps the connection from opening.
        const QString folder = m_dir->filePath(QStringLiteral("in-the-way"));
        QVERIFY(QDir().mkpath(folder));
        Console::Capture console;
        DatabaseService db(folder, *m_time);
        QCOMPARE(console.lines(), QStringList { "Database connection failed: unable to open database file" });
        QVERIFY(!db.isOpen());

        console.clear();
        // Without a connection every call returns its empty or zero result and prints nothing.
        db.insertPendingUpload(QStringLiteral("lost"));
        db.trimPendingUploads(0);
        QVERIFY(db.getPendingUploads(50).isEmpty());
        db.deletePendingUpload(1);
        QCOMPARE(db.incrementRetryCount(1), 0);
        QCOMPARE(db.getSettings(), Settings::defaults());
        db.saveSettings(Settings::defaults());
        QCOMPARE(console.lines(), QStringList());
        // Nothing is written into the folder standing in the database's place.
        QVERIFY(QDir(folder).isEmpty());
    }
};

// A test main without a GUI application.
QTEST_GUILESS_MAIN(TestUploadQueue)
#include "tst_uploadqueue.moc"
