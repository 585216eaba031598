// Today's break count: completed and skipped breaks, a restart, midnight and
// databases that cannot keep the log, on virtual time and real files.

#include "ManualTime.h"
#include "SqlFile.h"

#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "storage/DatabaseService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

/// A zone eight hours east of UTC, so the local day and the UTC day differ.
const QTimeZone Zone(8 * 3600);

// Wall time in the +8 zone: 9:00 local is 01:00 UTC, as in the stored rows checked below.
QDateTime local(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Zone);
}

/// One break on `counter`: the overlay for `seconds`, then closed.
void takeBreak(ManualTime& time, BreakCounter& counter, bool completed, int seconds = 60)
{
    // The planned length is always 60, which becomes planned_seconds in every log row. `seconds`
    // is only how far the clock runs before the break closes.
    counter.breakStarted(60);
    time.advanceSeconds(seconds);
    counter.breakEnded(completed);
}

} // namespace

class TestBreakCounter : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a fresh temporary folder and database path, so no file carries over
    // between tests.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("pomelle.sqlite3"));
    }

    void completedBreaksCountAndSkippedOnesAreOnlyLogged()
    {
        ManualTime time(local(2, 9, 0));
        DatabaseService db(m_path, time);
        // The same ManualTime serves as both clocks, so advancing it moves both together.
        BreakCounter counter(time, time, db);
        QSignalSpy changed(&counter, &BreakCounter::todayCountChanged);
        // A counter reads nothing until refresh, so before that it shows 0.
        counter.refresh();
        QCOMPARE(counter.todayCount(), 0);

        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 1);
        time.advanceSeconds(600);
        takeBreak(time, counter, false, 12);
        // A skipped break is logged but does not raise the count.
        QCOMPARE(counter.todayCount(), 1);
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 2);
        // The signal fired four times while the count rose only twice, so more emissions than
        // rises are expected.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.last().at(0).toInt(), 2);

        SqlFile file(m_path);
        const QList<QVariantList> rows = file.rows(QStringLiteral(
            "SELECT started_at, ended_at, outcome, planned_seconds FROM break_log ORDER BY id"));
        // Three rows, because the skipped break is logged too.
        QCOMPARE(rows.size(), 3);
        const auto row = [&](int i) {
            QStringList cells;
            for (const QVariant& cell : rows.at(i))
                cells << cell.toString();
            return cells.join(u' ');
        };
        // Stored in UTC, as the upload queue stores its times.
        QCOMPARE(row(0), QStringLiteral("2026-03-02T01:00:00.000 2026-03-02T01:01:00.000 completed 60"));
        // 9:00 local is 01:00 UTC. The first break ends at 01:01, and 600 s later the skipped one
        // starts at 01:11 and lasts 12 s. The third break starts where the skipped one ended.
        QCOMPARE(row(1), QStringLiteral("2026-03-02T01:11:00.000 2026-03-02T01:11:12.000 skipped 60"));
        QCOMPARE(row(2), QStringLiteral("2026-03-02T01:11:12.000 2026-03-02T01:12:12.000 completed 60"));
    }

    void countSurvivesARestart()
    {
        ManualTime time(local(2, 9, 0));
        {
            DatabaseService db(m_path, time);
            BreakCounter counter(time, time, db);
            takeBreak(time, counter, true);
            takeBreak(time, counter, true);
        }
        // The hour passes with no counter alive, so the new counter must read both breaks back
        // from the file.
        time.advanceSeconds(3600);
        DatabaseService db(m_path, time);
        BreakCounter counter(time, time, db);
        QCOMPARE(counter.todayCount(), 0); // nothing read before the first refresh
        counter.refresh();
        QCOMPARE(counter.todayCount(), 2);
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 3);
    }

    void countGoesBackToZeroAtLocalMidnight()
    {
        // 23:58 local is 15:58 UTC: the UTC day does not end here, the local one does.
        ManualTime time(local(2, 23, 58));
        DatabaseService db(m_path, time);
        BreakCounter counter(time, time, db);
        counter.refresh();
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 1);
        QSignalSpy changed(&counter, &BreakCounter::todayCountChanged);
        time.advanceSeconds(59);
        QCOMPARE(changed.count(), 0);
        time.advanceSeconds(1); // 00:00:00
        // The counter notices midnight from the advancing clock alone, with no refresh, and
        // signals once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(counter.todayCount(), 0);

        // A break that began before midnight counts on the day it ended.
        time.setWallTime(local(3, 23, 59, 30));
        counter.refresh();
        // Starts at 23:59:30 and ends 60 s later at 00:00:30 of the next day, which is where it
        // counts.
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 1);

        // After a restart the same day reads it back, and the next day starts at 0.
        DatabaseService reopened(m_path, time);
        BreakCounter next(time, time, reopened);
        next.refresh();
        QCOMPARE(next.todayCount(), 1);
        // A full day later the count falls to zero without a refresh.
        time.advanceSeconds(3600 * 24);
        QCOMPARE(next.todayCount(), 0);
    }

    void unwritableLogStillCountsThisRun()
    {
        ManualTime time(local(2, 9, 0));
        {
            DatabaseService seed(m_path, time);
            BreakCounter counter(time, time, seed);
            takeBreak(time, counter, true);
        }
        SqlFile file(m_path);
        // A trigger that aborts every insert into break_log. The file still opens, but nothing
        // more can be logged.
        QVERIFY(file.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON break_log "
                                         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
        DatabaseService db(m_path, time);
        BreakCounter counter(time, time, db);
        counter.refresh();
        // The break stored before the trigger existed is read back.
        QCOMPARE(counter.todayCount(), 1);
        Console::Capture console;
        takeBreak(time, counter, true);
        takeBreak(time, counter, false);
        takeBreak(time, counter, true);
        // Breaks from this run are counted in memory although not stored. The two completed ones
        // raise 1 to 3, and all three breaks attempt an insert, hence three failure lines.
        QCOMPARE(counter.todayCount(), 3);
        QCOMPARE(console.lines(), QStringList(3, QStringLiteral("Insert break log failed: disk says no")));
        // Midnight forgets them with the day.
        time.setWallTime(local(2, 23, 59, 59));
        counter.refresh();
        // This refresh keeps the in-memory 3 rather than dropping to the single stored break.
        QCOMPARE(counter.todayCount(), 3);
        time.advanceSeconds(1);
        // When the day ends, the unstored breaks go with it.
        QCOMPARE(counter.todayCount(), 0);
    }

    void unopenableDatabaseCountsThisRun()
    {
        ManualTime time(local(2, 9, 0));
        // A directory at the database path makes opening fail.
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be
        Console::Capture console;
        DatabaseService db(m_path, time);
        QVERIFY(!db.isOpen());
        BreakCounter counter(time, time, db);
        counter.refresh();
        takeBreak(time, counter, true);
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 2);
        // Only the failed connection is reported; the later breaks add no lines.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().at(0).startsWith(QStringLiteral("Database connection failed: ")));
    }

    void oldDatabaseGainsTheLog()
    {
        {
            SqlFile old(m_path);
            // Settings in an older layout, with mask_transparency and no break_log, so opening has
            // to migrate the file.
            QVERIFY(old.exec(
                QStringLiteral("CREATE TABLE settings (id INTEGER PRIMARY KEY, reminder_interval INTEGER NOT "
                               "NULL DEFAULT 60, "
                               "main_countdown INTEGER NOT NULL DEFAULT 60, mute_start TEXT, mute_end TEXT, "
                               "mask_transparency INTEGER NOT NULL DEFAULT 0);"
                               "INSERT INTO settings VALUES (1, 20, 40, NULL, NULL, 30);")));
        }
        Console::Capture console;
        // Built without a clock, unlike every other test here.
        DatabaseService db(m_path);
        QCOMPARE(console.lines(),
            QStringList({ QStringLiteral(
                "[DatabaseService] 迁移：mask_transparency → background_transparency（保留原值）") }));
        SqlFile file(m_path);
        QCOMPARE(file.columns(QStringLiteral("break_log")),
            QStringList({ "id", "started_at", "ended_at", "outcome", "planned_seconds" }));
        // The old mask_transparency value 30 survives the rename.
        QCOMPARE(db.getSettings().backgroundTransparency, 30);
    }

    void logThatCannotBeMadeSaysSoAndLeavesTheSettingsAlone()
    {
        {
            // Something else by that name: a view cannot be indexed or written.
            SqlFile odd(m_path);
            // The view has only ended_at, so creating the log's index fails and counting finds no
            // outcome column.
            QVERIFY(odd.exec(QStringLiteral("CREATE VIEW break_log AS SELECT 1 AS ended_at")));
        }
        ManualTime time(local(2, 9, 0));
        Console::Capture console;
        DatabaseService db(m_path, time);
        QCOMPARE(console.lines(),
            QStringList({ QStringLiteral("Create break log failed: views may not be indexed") }));
        // The failed log does not stop settings from being read and saved.
        QCOMPARE(db.getSettings(), Settings::defaults());
        Settings changed;
        changed.reminderInterval = 7;
        db.saveSettings(changed);
        QCOMPARE(db.getSettings(), changed);

        // Drops the earlier line so only the break's messages are compared.
        console.clear();
        BreakCounter counter(time, time, db);
        takeBreak(time, counter, true);
        QCOMPARE(counter.todayCount(), 1);
        // Both the insert and the count query fail, yet the in-memory count still reaches 1.
        QCOMPARE(console.lines(),
            QStringList(
                { QStringLiteral("Insert break log failed: cannot modify break_log because it is a view"),
                    QStringLiteral("Count breaks failed: no such column: outcome") }));
    }

    void breaksOlderThanAYearGo()
    {
        ManualTime time(local(2, 9, 0));
        DatabaseService db(m_path, time);
        SqlFile file(m_path);
        // The first row ended a day more than a year before the new break, and the second a minute
        // less than a year before it. Only the first is gone afterwards.
        QVERIFY(file.exec(
            QStringLiteral("INSERT INTO break_log (started_at, ended_at, outcome, planned_seconds) VALUES "
                           "('2025-03-01T00:59:00.000', '2025-03-01T01:00:00.000', 'completed', 60),"
                           "('2025-03-02T00:59:00.000', '2025-03-02T01:02:00.000', 'completed', 60)")));
        BreakCounter counter(time, time, db);
        takeBreak(time, counter, true);
        QCOMPARE(file.value(QStringLiteral("SELECT group_concat(ended_at, ' ') FROM break_log")).toString(),
            QStringLiteral("2025-03-02T01:02:00.000 2026-03-02T01:01:00.000"));
    }

    void endWithoutStartChangesNothing()
    {
        ManualTime time(local(2, 9, 0));
        // An in-memory store stands in for the database, so the test can see directly that nothing
        // was written.
        MemoryBreakLogStore log;
        BreakCounter counter(time, time, log);
        QSignalSpy changed(&counter, &BreakCounter::todayCountChanged);
        // An end with no start before it must neither signal nor write a record.
        counter.breakEnded(true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(log.records.isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestBreakCounter)
#include "tst_breakcounter.moc"
