// The break statistics: outcomes per local day (UTC, east of UTC and a zone
// that changes to and from daylight saving time), ranges across midnight and
// month ends, the longest run of days, the completion rate, the CSV file,
// and the model that reads them on a worker thread, on virtual time and real
// database files.

#include "ManualTime.h"
#include "SqlFile.h"

#include "engine/BreakCounter.h"
#include "engine/history/BreakHistory.h"
#include "engine/history/BreakHistoryCsv.h"
#include "engine/history/BreakHistoryModel.h"
#include "storage/DatabaseService.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

// Registering HistoryRange as a metatype lets QTest::addColumn and QFETCH carry it in data rows;
// without it rangesAcrossMidnightAndMonthEnds_data would not compile.
Q_DECLARE_METATYPE(HistoryRange)

namespace {

// A zone with daylight saving time, built once from the system zone database; initTestCase stops
// the run if it is invalid, since the spring and autumn rows and the CSV offsets depend on its
// transitions.
const QTimeZone Berlin("Europe/Berlin");

/// A break of `outcome` ("c", "s" or "a") that ended at `end`, a minute long.
BreakRecord ended(const QDateTime& end, const QString& outcome)
{
    // Fields in declaration order: start a minute before end, completed only for "c", 60 planned
    // seconds, away only for "a". So "s", like any other string, gives a record that is neither
    // completed nor away, which is how a skipped break is written.
    return BreakRecord { end.addSecs(-60), end, outcome == QLatin1String("c"), 60,
        outcome == QLatin1String("a") };
}

/// The bars as "completed/skipped/away", oldest first.
QString bars(const HistorySnapshot& snapshot)
{
    // Each bucket becomes one "completed/skipped/away" token, so a whole snapshot compares as one
    // string; a snapshot with no buckets yields an empty string.
    QStringList out;
    for (const HistoryBucket& b : snapshot.buckets)
        out << QStringLiteral("%1/%2/%3").arg(b.completed).arg(b.skipped).arg(b.away);
    return out.join(u' ');
}

/// The bars' first days as "MM-dd", the current one marked with a star.
QString days(const QList<HistoryBucket>& buckets)
{
    // Tests expect the star only on the last bucket, the one flagged current.
    QStringList out;
    for (const HistoryBucket& b : buckets)
        out << b.firstDay.toString(QStringLiteral("MM-dd")) + (b.current ? QStringLiteral("*") : QString());
    return out.join(u' ');
}

} // namespace

// Data-driven tests on fixed times: ManualTime stands in for the clock, and each test function
// gets a fresh temporary directory and database path from init.
class TestBreakHistory : public QObject {
    Q_OBJECT

private:
    // Replaced by init before every test function, so each one starts with an empty directory and
    // no database file; the old directory goes when the unique_ptr is reassigned.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by throughDatabase and the model tests. Within one test function every call opens the
    // same file, so earlier records stay visible to later reads.
    QString m_path;

    /// The statistics of `range` at `now` as read back from a database file
    /// holding `breaks`.
    HistorySnapshot throughDatabase(
        HistoryRange range, const QDateTime& now, const QList<BreakRecord>& breaks)
    {
        // The database and the range both read the same fixed now, so the bars cannot move between
        // writing and reading.
        ManualTime time(now);
        DatabaseService db(m_path, time);
        for (const BreakRecord& record : breaks)
            db.recordBreak(record);
        // dayBounds gives the bucket edges for the range at now, outcomesBetween counts each span
        // between neighbouring edges (three edges give two spans), and aggregate folds the per-day
        // counts into buckets and the summary.
        const std::optional<QList<OutcomeCounts>> perDay
            = db.outcomesBetween(BreakHistory::dayBounds(range, now));
        // A failed read gives a default snapshot, whose bars() string is empty, so the comparison
        // shows the failure.
        if (!perDay)
            return {};
        return BreakHistory::aggregate(range, now, *perDay);
    }

    /// The same, counted in memory from the breaks themselves.
    static HistorySnapshot inMemory(
        HistoryRange range, const QDateTime& now, const QList<BreakRecord>& breaks)
    {
        // The same day bounds counted by the in-memory store's own outcomesBetween, so comparing
        // with throughDatabase checks the SQL day splitting against plain code.
        MemoryBreakLogStore log;
        log.records = breaks;
        return BreakHistory::aggregate(range, now, *log.outcomesBetween(BreakHistory::dayBounds(range, now)));
    }

private slots:
    // Every Berlin row, the clock-change tests and the CSV offsets need the zone, so the whole run
    // stops here rather than failing row by row.
    void initTestCase() { QVERIFY2(Berlin.isValid(), "the system time zone database (tzdata) is needed"); }

    void init()
    {
        // The previous QTemporaryDir, and the database in it, is deleted when this assignment
        // replaces it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("pomelle.sqlite3"));
    }

    // Each row gives now, the breaks to record and the expected Days7 bars, oldest first, as
    // completed/skipped/away.
    void outcomesPerLocalDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<BreakRecord>>("breaks");
        QTest::addColumn<QString>("expected");

        const QTimeZone utc = QTimeZone::utc();
        // Wall-clock time in the given zone on a fixed year, so each row reads as local hours.
        const auto at = [](int month, int day, int hour, int minute, const QTimeZone& zone) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), zone);
        };
        // Now is noon on the 10th, so the bars are the 4th to the 10th. The break ending at 00:00
        // on the 4th counts in the first bar, 23:59 on the 3rd is outside the range, 23:59:59 on
        // the 9th lands in the sixth bar and 00:00 on the 10th in today's. The 6th gets one of
        // each, hence 1/1/1.
        QTest::newRow("utc, empty days stay bars") << at(3, 10, 12, 0, utc)
                                                   << QList<BreakRecord> {
                                                          ended(at(3, 4, 0, 0, utc), "c"),
                                                          ended(at(3, 6, 9, 0, utc), "c"),
                                                          ended(at(3, 6, 10, 0, utc), "s"),
                                                          ended(at(3, 6, 11, 0, utc), "a"),
                                                          ended(at(3, 9, 23, 59, utc).addSecs(59), "c"),
                                                          ended(at(3, 10, 0, 0, utc), "s"),
                                                          // Before the range: left out.
                                                          ended(at(3, 3, 23, 59, utc), "c"),
                                                      }
                                                   << "1/0/0 0/0/0 1/1/1 0/0/0 0/0/0 1/0/0 0/1/0";
        // 17:00 UTC is 01:00 of the next day at UTC+8.
        const QTimeZone east(8 * 3600);
        // At UTC+8, 17:00 UTC on the 8th is 01:00 on the 9th (sixth bar, completed) and 15:59 UTC
        // is 23:59 on the 8th (fifth bar, skipped); splitting by UTC days would put both in the
        // fifth bar.
        QTest::newRow("east of utc") << at(3, 10, 12, 0, east)
                                     << QList<BreakRecord> {
                                            ended(at(3, 8, 17, 0, utc), "c"),
                                            ended(at(3, 8, 15, 59, utc), "s"),
                                        }
                                     << "0/0/0 0/0/0 0/0/0 0/0/0 0/1/0 1/0/0 0/0/0";
        // Just after local midnight the UTC day is still yesterday: today is
        // the local one.
        QTest::newRow("east of utc, just after midnight")
            << at(3, 10, 0, 30, east)
            << QList<BreakRecord> {
                   ended(at(3, 10, 0, 10, east), "c"),
                   ended(at(3, 9, 23, 50, east), "s"),
               }
            << "0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/1/0 1/0/0";
        // 29 March has 23 hours in Berlin: 01:30 CET and 23:30 CEST are the
        // same day, 00:00 CEST of the 30th the next.
        QTest::newRow("spring forward") << at(4, 1, 12, 0, Berlin)
                                        << QList<BreakRecord> {
                                               ended(at(3, 29, 1, 30, Berlin), "c"),
                                               ended(at(3, 29, 3, 30, Berlin), "s"),
                                               ended(at(3, 29, 23, 30, Berlin), "a"),
                                               ended(at(3, 30, 0, 0, Berlin), "c"),
                                           }
                                        << "0/0/0 0/0/0 0/0/0 1/1/1 1/0/0 0/0/0 0/0/0";
        // 25 October has 25 hours: 02:30 comes twice (CEST, then CET), and
        // 23:30 CET is still the same day.
        const QDateTime firstHalfPast = QDateTime(QDate(2026, 10, 25), QTime(0, 30), utc);
        // Now is noon on the 27th, so the 25th is the fifth bar. firstHalfPast is 00:30 UTC, 02:30
        // CEST; an hour later is 02:30 CET, the repeated hour. Both, the 23:30 CET skip and the
        // 00:30 CEST away make 2/1/1 there, while 21:59 UTC is the 24th's last CEST minute and
        // lands in the fourth bar.
        QTest::newRow("fall back") << at(10, 27, 12, 0, Berlin)
                                   << QList<BreakRecord> {
                                          ended(firstHalfPast, "c"),
                                          ended(firstHalfPast.addSecs(3600), "c"),
                                          ended(at(10, 25, 23, 30, Berlin), "s"),
                                          ended(at(10, 24, 22, 30, utc), "a"), // 00:30 CEST on the 25th
                                          ended(at(10, 24, 21, 59, utc), "c"), // 23:59 CEST on the 24th
                                      }
                                   << "0/0/0 0/0/0 0/0/0 1/0/0 2/1/1 0/0/0 0/0/0";
    }

    // Runs every row through SQLite and in memory and checks that the bars join up.
    void outcomesPerLocalDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(QList<BreakRecord>, breaks);
        QFETCH(QString, expected);
        // Days7 gives seven daily bars ending with today.
        const HistorySnapshot snapshot = throughDatabase(HistoryRange::Days7, now, breaks);
        QCOMPARE(bars(snapshot), expected);
        // The last bar is today's, whatever the zone.
        QVERIFY(snapshot.buckets.last().current);
        // Each bar runs from the first moment of its day to the next day's.
        for (qsizetype i = 1; i < snapshot.buckets.size(); ++i)
            QCOMPARE(snapshot.buckets[i].start, snapshot.buckets[i - 1].end);
        // Counted in SQL as in memory, over the days around the clock change too.
        QCOMPARE(bars(snapshot), bars(inMemory(HistoryRange::Days7, now, breaks)));
    }

    // The bucket for a clock-change day must span its real length, not a fixed 24 hours.
    void dayAroundTheClockChangeLasts23Or25Hours_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("hours");
        // Berlin springs forward on this day, so local midnight to midnight is an hour short.
        QTest::newRow("spring") << QDate(2026, 3, 29) << 23;
        // Berlin falls back on this day, repeating an hour.
        QTest::newRow("autumn") << QDate(2026, 10, 25) << 25;
        // The day after the change is the ordinary case, checking that the extra hour does not
        // spill over.
        QTest::newRow("ordinary") << QDate(2026, 10, 26) << 24;
    }

    // Only BreakHistory::buckets is used here; no database is opened.
    void dayAroundTheClockChangeLasts23Or25Hours()
    {
        QFETCH(QDate, day);
        QFETCH(int, hours);
        // Now is noon two days after the day, so the Days7 bars run from four days before it to
        // two after, putting the day itself at index 4.
        const QDateTime now(day.addDays(2), QTime(12, 0), Berlin);
        const QList<HistoryBucket> bars = BreakHistory::buckets(HistoryRange::Days7, now);
        const HistoryBucket& bucket = bars.at(4);
        QCOMPARE(bucket.firstDay, day);
        // The span from the bucket's start to its end is measured in real seconds, so a skipped or
        // repeated hour shows up as 23 or 25 hours.
        QCOMPARE(bucket.start.secsTo(bucket.end), hours * 3600);
    }

    // Each row gives a range, now, and the expected first days of the buckets, the current one
    // starred.
    void rangesAcrossMidnightAndMonthEnds_data()
    {
        // HistoryRange can be a column only because of the metatype declaration at the top.
        QTest::addColumn<HistoryRange>("range");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QTimeZone utc = QTimeZone::utc();
        // At 00:00 exactly the new day is already today; the seven days reach back across the
        // 28-day February.
        QTest::newRow("7 days into March")
            << HistoryRange::Days7 << QDateTime(QDate(2026, 3, 2), QTime(0, 0), utc)
            << "02-24 02-25 02-26 02-27 02-28 03-01 03-02*";
        // One second before midnight still belongs to the earlier day, so every bar moves back by
        // one.
        QTest::newRow("7 days, a second before midnight")
            << HistoryRange::Days7 << QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), utc)
            << "02-23 02-24 02-25 02-26 02-27 02-28 03-01*";
        // 2028 is a leap year, so February 29 appears as a bar of its own.
        QTest::newRow("7 days over a leap day")
            << HistoryRange::Days7 << QDateTime(QDate(2028, 3, 2), QTime(8, 0), utc)
            << "02-25 02-26 02-27 02-28 02-29 03-01 03-02*";
        // A local zone over the year end: the bars wrap from December to January without a gap.
        QTest::newRow("7 days over the new year")
            << HistoryRange::Days7 << QDateTime(QDate(2027, 1, 2), QTime(8, 0), Berlin)
            << "12-27 12-28 12-29 12-30 12-31 01-01 01-02*";
        // Weeks start on Monday: at 23:00 on a Sunday the current week began six days earlier, and
        // the first bar is eleven Mondays before it.
        QTest::newRow("12 weeks from a Sunday")
            << HistoryRange::Weeks12 << QDateTime(QDate(2026, 3, 1), QTime(23, 0), utc)
            << "12-08 12-15 12-22 12-29 01-05 01-12 01-19 01-26 02-02 02-09 02-16 02-23*";
        // At 00:00 on a Monday that Monday opens a new current week, so every bar moves on by one
        // week compared with the row before.
        QTest::newRow("12 weeks from a Monday")
            << HistoryRange::Weeks12 << QDateTime(QDate(2026, 3, 2), QTime(0, 0), utc)
            << "12-15 12-22 12-29 01-05 01-12 01-19 01-26 02-02 02-09 02-16 02-23 03-02*";
    }

    // Checks the bucket days and that each bucket's edges are whole local days in now's zone.
    void rangesAcrossMidnightAndMonthEnds()
    {
        QFETCH(HistoryRange, range);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // Computed from the range and now alone, without any break data.
        const QList<HistoryBucket> buckets = BreakHistory::buckets(range, now);
        QCOMPARE(days(buckets), expected);
        for (const HistoryBucket& b : buckets) {
            // Start and end come from startOfDay in now's zone, so a weekly bucket spans the local
            // midnight before its first day to the one after its last.
            QCOMPARE(b.start, b.firstDay.startOfDay(now.timeZone()));
            QCOMPARE(b.end, b.lastDay.addDays(1).startOfDay(now.timeZone()));
        }
    }

    // Thirty buckets from 29 days before today: at 00:00:30 the new day is already current, so the
    // first is the 31st of January.
    void thirtyDaysEndWithToday()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(0, 0, 30), QTimeZone::utc());
        const QList<HistoryBucket> buckets = BreakHistory::buckets(HistoryRange::Days30, now);
        QCOMPARE(buckets.size(), 30);
        QCOMPARE(buckets.first().firstDay, QDate(2026, 1, 31));
        QCOMPARE(buckets.last().firstDay, QDate(2026, 3, 1));
        QVERIFY(buckets.last().current);
    }

    // Every break of a week counts in that week's bar, wherever in the seven days it ended.
    void weeksCountEveryBreakOfTheirSevenDays()
    {
        const QTimeZone utc = QTimeZone::utc();
        // The current week began on Monday the 2nd, so the twelve weeks start on Monday the 15th
        // of December.
        const QDateTime now(QDate(2026, 3, 4), QTime(12, 0), utc); // a Wednesday
        // Breaks sit on the week edges: the first minute of a Monday, the last of a Sunday, and
        // one a minute before the range starts.
        const HistorySnapshot snapshot = throughDatabase(HistoryRange::Weeks12, now,
            {
                ended(QDateTime(QDate(2026, 2, 23), QTime(0, 0), utc), "c"), // Monday
                ended(QDateTime(QDate(2026, 3, 1), QTime(23, 59), utc), "s"), // Sunday
                ended(QDateTime(QDate(2026, 3, 2), QTime(0, 0), utc), "a"), // this Monday
                ended(QDateTime(QDate(2025, 12, 15), QTime(0, 0), utc), "c"), // the first week's Monday
                ended(QDateTime(QDate(2025, 12, 14), QTime(23, 59), utc), "c"), // before it
            });
        // The first bar holds the Monday break, the week of the 23rd has its Monday completion and
        // its Sunday skip, the current week has the away break, and the break before the range is
        // left out.
        QCOMPARE(bars(snapshot),
            QStringLiteral("1/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 1/1/0 0/0/1"));
        // Only breaks inside the range count: two completions, not three.
        QCOMPARE(snapshot.summary.completed, 2);
    }

    // The weekly split and the longest run over Berlin's short day, counted in SQL by local bounds
    // and checked against memory.
    void weeksAndRunAcrossTheClockChange()
    {
        // Berlin's 23-hour 29 March is counted by its local bounds in SQL:
        // 23:30 CEST is still Sunday's week, 00:00 CEST the next Monday's
        // (22:00 UTC, before that Sunday's UTC midnight).
        const auto at = [](int month, int day, int hour, int minute) {
            // All times are Berlin wall-clock times, so the bars follow local midnights.
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), Berlin);
        };
        // Now is Wednesday the 8th of April, so the last four bars are the weeks from the 16th,
        // 23rd and 30th of March and the 6th of April.
        const QList<BreakRecord> breaks {
            ended(at(3, 22, 23, 59), "s"),
            ended(at(3, 28, 12, 0), "c"),
            ended(at(3, 29, 23, 30), "c"),
            ended(at(3, 30, 0, 0), "c"),
            ended(at(3, 31, 0, 30), "c"),
            ended(at(3, 31, 9, 0), "a"),
            ended(at(4, 8, 10, 0), "s"),
        };
        // The current week starts on Monday the 6th.
        const QDateTime now = at(4, 8, 12, 0); // a Wednesday
        const HistorySnapshot snapshot = throughDatabase(HistoryRange::Weeks12, now, breaks);
        // Week of the 16th: the skip at 23:59 on its Sunday. Week of the 23rd: the completions on
        // the 28th and at 23:30 on the 29th. Week of the 30th: two completions and the away break.
        // Current week: the skip on the 8th. The completed days from the 28th to the 31st make the
        // run of four.
        QCOMPARE(bars(snapshot),
            QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/0/0 0/1/0 2/0/0 2/0/1 0/1/0"));
        // 28 to 31 March, the short day among them.
        QCOMPARE(snapshot.summary.longestStreak, 4);
        // The in-memory count must agree with SQL across the 23-hour day.
        QCOMPARE(bars(snapshot), bars(inMemory(HistoryRange::Weeks12, now, breaks)));
    }

    // Each row gives completed counts per day, oldest first, and the longest run of consecutive
    // days with a completed break.
    void longestRun_data()
    {
        QTest::addColumn<QList<int>>("perDay");
        QTest::addColumn<int>("expected");
        // No days give a run of zero, not an error.
        QTest::newRow("none") << QList<int> {} << 0;
        QTest::newRow("no completed day") << QList<int> { 0, 0, 0 } << 0;
        QTest::newRow("one day") << QList<int> { 0, 4, 0 } << 1;
        // Runs are 1, then 3 (2, 1, 3), then 2; any positive count continues a run and a zero ends
        // it, so the answer is 3.
        QTest::newRow("longest in the middle") << QList<int> { 1, 0, 2, 1, 3, 0, 1, 1 } << 3;
        // A run that reaches the last day counts without a zero after it.
        QTest::newRow("longest at the end") << QList<int> { 1, 1, 0, 1, 1, 1 } << 3;
        QTest::newRow("every day") << QList<int> { 1, 1, 1, 1, 1, 1, 1 } << 7;
    }

    // longestRun is checked on its own, without buckets or a database.
    void longestRun()
    {
        QFETCH(QList<int>, perDay);
        QFETCH(int, expected);
        // A static function called with a plain list of counts.
        QCOMPARE(BreakHistory::longestRun(perDay), expected);
    }

    // The run counts days with at least one completed break; a day with only skipped or away
    // breaks ends it.
    void streakCountsOnlyDaysWithACompletedBreak()
    {
        // Completed on the 4th, 5th and 7th to 9th; the 6th has a skipped and
        // an away break only, which end the run.
        const QTimeZone utc = QTimeZone::utc();
        // All times are whole hours in UTC on the test's month.
        const auto at
            = [&](int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0), utc); };
        // Runs are the 4th and 5th (two days) and the 7th to 9th (three days); the 6th has no
        // completion and today, the 10th, has none yet, so the longest is 3.
        const HistorySnapshot snapshot = throughDatabase(HistoryRange::Days7, at(10, 12),
            { ended(at(4, 9), "c"), ended(at(5, 23), "c"), ended(at(6, 9), "s"), ended(at(6, 10), "a"),
                ended(at(7, 0), "c"), ended(at(8, 9), "c"), ended(at(9, 9), "c"), ended(at(9, 10), "c") });
        // The two completions on the 9th still count as one day.
        QCOMPARE(snapshot.summary.longestStreak, 3);
        // Weeks count days too, not weeks.
        const HistorySnapshot weeks = throughDatabase(HistoryRange::Weeks12, at(10, 12), {});
        // No new breaks are recorded, but the same database file still holds the earlier ones; the
        // weekly range counts its run in days too, so it is also 3.
        QCOMPARE(weeks.summary.longestStreak, 3);
    }

    // Each row gives outcomes of breaks ending today, the expected rate (-1 for none) and the away
    // count.
    void completionRate_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<double>("rate"); // -1: none
        QTest::addColumn<int>("away");
        QTest::newRow("no breaks") << QStringList {} << -1.0 << 0;
        // Away breaks stay out of the rate, so with only away breaks nothing remains to divide by
        // and there is no rate.
        QTest::newRow("only away") << QStringList { "a", "a" } << -1.0 << 2;
        // One skip and no completion give a rate of 0, which differs from having no rate.
        QTest::newRow("all skipped") << QStringList { "s" } << 0.0 << 0;
        // Three completed out of three completed plus one skipped: 3 / 4 = 0.75; the away break is
        // only counted in away.
        QTest::newRow("away is beside the rate") << QStringList { "c", "c", "c", "s", "a" } << 0.75 << 1;
    }

    // Builds the breaks from the row, sends them through the database and checks the summary.
    void completionRate()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(double, rate);
        QFETCH(int, away);
        // Noon, so the breaks ending one hour and more before it all fall on today within the
        // 30-day range.
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
        QList<BreakRecord> breaks;
        // The i-th break ends i + 1 hours before now; each gets its own end time, all on the same
        // day.
        for (int i = 0; i < outcomes.size(); ++i)
            breaks << ended(now.addSecs(-3600 * (i + 1)), outcomes[i]);
        // Days30 is used so that the whole list falls inside the range.
        const HistorySummary summary = throughDatabase(HistoryRange::Days30, now, breaks).summary;
        // The rate is absent exactly when the row gives -1.
        QCOMPARE(summary.completionRate.has_value(), rate >= 0);
        // The exact comparison holds for these rows, whose rates are 0 and 0.75.
        if (rate >= 0)
            QCOMPARE(*summary.completionRate, rate);
        QCOMPARE(summary.away, away);
    }

    // Rows written behind the service's back that it cannot read are skipped when reading and
    // counting, and the well-formed rows are still returned.
    void unreadableRowsAreLeftOut()
    {
        // Noon in UTC, with every raw row on the same day.
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
        {
            // The inner scope closes this DatabaseService before SqlFile opens the same file; a
            // new one is opened afterwards to read.
            ManualTime time(now);
            DatabaseService db(m_path, time);
            // A completed break ending ten minutes before now, written the normal way.
            db.recordBreak(ended(now.addSecs(-600), "c"));
        }
        // SqlFile writes rows straight into break_log, bypassing recordBreak.
        SqlFile file(m_path);
        // Each row but the last differs from a readable one in one column: an unknown outcome, a
        // start that is not a time, text in planned_seconds, a day that does not exist, an hour of
        // 25. Only the last, an away break, is well formed.
        QVERIFY(file.exec(
            QStringLiteral("INSERT INTO break_log (started_at, ended_at, outcome, planned_seconds) VALUES "
                           "('2026-03-10T11:00:00.000', '2026-03-10T11:01:00.000', 'lunch', 60), "
                           "('yesterday', '2026-03-10T11:02:00.000', 'completed', 60), "
                           "('2026-03-10T11:00:00.000', '2026-03-10T11:03:00.000', 'completed', 'sixty'), "
                           "('2026-02-30T11:00:00.000', '2026-03-10T11:04:00.000', 'skipped', 60), "
                           "('2026-03-10T11:00:00.000', '2026-03-10T25:05:00.000', 'skipped', 60), "
                           "('2026-03-10T11:04:00.000', '2026-03-10T11:05:00.000', 'away', 60)")));
        // A fresh service reads back the rows written by both paths.
        ManualTime time(now);
        DatabaseService db(m_path, time);
        // A window of a day either side of now holds every row, so only unreadable ones can be
        // missing.
        const std::optional<QList<BreakRecord>> read = db.breaksEndedBetween(now.addDays(-1), now.addDays(1));
        QVERIFY(read);
        // Two rows remain: the raw away row and the one from recordBreak.
        QCOMPARE(read->size(), 2);
        // In the order they ended.
        QCOMPARE(read->at(0).end, QDateTime(QDate(2026, 3, 10), QTime(11, 5), QTimeZone::utc()));
        // The outcome text "away" is read into the away flag.
        QVERIFY(read->at(0).away);
        // The recorded break comes back equal to what was written.
        QCOMPARE(read->at(1), ended(now.addSecs(-600), "c"));
        // Counted per span, they are left out alike.
        const std::optional<QList<OutcomeCounts>> counts
            = db.outcomesBetween({ now.addDays(-1), now.addSecs(-1800), now.addDays(1) });
        QVERIFY(counts);
        // Away at 11:05 falls in the first span, the completion at 11:50 in the second; counts
        // read as completed, skipped, away, and the bad rows add to neither.
        QCOMPARE(*counts, (QList<OutcomeCounts> { { 0, 0, 1 }, { 1, 0, 0 } }));
    }

    // The CSV gives each time in the chosen zone with its offset, and the actual length from start
    // to end in whole seconds.
    void csvHasLocalTimesWithTheirOffset()
    {
        const QTimeZone utc = QTimeZone::utc();
        // The same records as BreakRecord holds them: start, end, completed, planned seconds,
        // away.
        const QList<BreakRecord> breaks {
            // Across the spring change: 01:59:30 CET to 03:00:29.6 CEST is a minute.
            { QDateTime(QDate(2026, 3, 29), QTime(0, 59, 30), utc),
                QDateTime(QDate(2026, 3, 29), QTime(1, 0, 29, 600), utc), true, 60, false },
            { QDateTime(QDate(2026, 7, 1), QTime(10, 0), utc),
                QDateTime(QDate(2026, 7, 1), QTime(10, 0, 12), utc), false, 90, false },
            { QDateTime(QDate(2026, 12, 1), QTime(8, 0), utc),
                QDateTime(QDate(2026, 12, 1), QTime(8, 45), utc), false, 60, true },
        };
        // The first break runs 59.6 seconds across the spring change, written as 60, while the end
        // time drops its fraction; summer times get +02:00, winter +01:00. Lines end with CRLF,
        // and the away record reads away with 45 minutes, 2700 seconds.
        const QByteArray expected = "started_at,ended_at,outcome,planned_seconds,actual_seconds\r\n"
                                    "2026-03-29T01:59:30+01:00,2026-03-29T03:00:29+02:00,completed,60,60\r\n"
                                    "2026-07-01T12:00:00+02:00,2026-07-01T12:00:12+02:00,skipped,90,12\r\n"
                                    "2026-12-01T09:00:00+01:00,2026-12-01T09:45:00+01:00,away,60,2700\r\n";
        // The whole text is built in memory for a given zone, so the expected bytes do not depend
        // on the machine's zone.
        QCOMPARE(BreakHistoryCsv::text(breaks, Berlin), expected);
        // West of UTC and UTC itself keep a written offset.
        const QDateTime t(QDate(2026, 1, 1), QTime(0, 0), utc);
        // An offset of minus three and a half hours moves midnight UTC back to 20:30 on the day
        // before and is written as -03:30.
        QCOMPARE(BreakHistoryCsv::localTime(t, QTimeZone(-(3 * 3600 + 30 * 60))),
            QStringLiteral("2025-12-31T20:30:00-03:30"));
        // UTC is written as +00:00, so every line has the same form.
        QCOMPARE(BreakHistoryCsv::localTime(t, utc), QStringLiteral("2026-01-01T00:00:00+00:00"));
    }

    // A successful write gives no reason, and the file then holds exactly the bytes passed in.
    void csvIsWrittenWhole()
    {
        // A path in the test's own temporary directory, removed with it.
        const QString path = m_dir->filePath(QStringLiteral("breaks.csv"));
        // write returns an empty optional on success and a reason on failure.
        QCOMPARE(BreakHistoryCsv::write(path, "a,b\r\n"), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the bytes unchanged, CRLF included.
        QCOMPARE(file.readAll(), QByteArray("a,b\r\n"));
    }

    // Each row names a path, relative to the temporary directory, that cannot be written as a
    // file.
    void failedCsvWriteSaysWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << QStringLiteral("missing/breaks.csv");
        // A path that will be a directory by the time write runs.
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    // A failed write must return a non-empty reason.
    void failedCsvWriteSaysWhy()
    {
        QFETCH(QString, path);
        // The folder is made for every row, so the second row's path names a directory.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        // Both paths are made absolute inside the temporary directory.
        const std::optional<QString> reason = BreakHistoryCsv::write(m_dir->filePath(path), "a,b\r\n");
        QVERIFY(reason);
        QVERIFY(!reason->isEmpty());
        // The write does not create the missing folder on the way.
        QVERIFY(!QFileInfo(m_dir->filePath(QStringLiteral("missing"))).exists());
    }

    // The model reads on a worker, follows logged breaks and local midnight, and drops its
    // snapshot on close.
    void modelReadsFollowsBreaksAndDropsOnClose()
    {
        const QTimeZone utc = QTimeZone::utc();
        // Two minutes before midnight, so the day change can be reached by advancing the clock.
        ManualTime time(QDateTime(QDate(2026, 3, 10), QTime(23, 58), utc));
        DatabaseService db(m_path, time);
        // A completion two days back lands in the fifth of the seven bars.
        db.recordBreak(ended(time.now().addDays(-2), "c"));
        // The counter logs breaks into the same database the model reads.
        BreakCounter counter(time, time, db);
        BreakHistoryModel model(time, time, db);
        // Each logged break triggers a new read, so a break that ends while the model is open
        // appears in the bars.
        connect(&counter, &BreakCounter::breakLogged, &model, &BreakHistoryModel::refresh);
        // Records snapshotChanged emissions; cleared before the midnight step.
        QSignalSpy changed(&model, &BreakHistoryModel::snapshotChanged);

        // Before open there is nothing to show.
        QVERIFY(!model.snapshot());
        // open starts a read; the result comes back through the event loop.
        model.open();
        // Immediately after open the worker's result has not been delivered yet.
        QVERIFY(!model.snapshot()); // read on the worker, delivered later
        // QTRY_VERIFY spins the event loop until the snapshot arrives or the wait times out.
        QTRY_VERIFY(model.snapshot());
        // The default range shows seven daily bars.
        QCOMPARE(bars(*model.snapshot()), QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0 1/0/0 0/0/0 0/0/0"));

        // A break that ends while open shows up.
        counter.breakStarted(60);
        // A minute into the break; breakEnded(false) is then written as a skip in today's bar.
        time.advanceSeconds(60);
        counter.breakEnded(false);
        // The logged break arrives through breakLogged, refresh and a new read.
        QTRY_COMPARE(bars(*model.snapshot()), QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0 1/0/0 0/0/0 0/1/0"));
        counter.breakStarted(60);
        time.advanceSeconds(30);
        // Ending away adds to the away count of the same bar.
        counter.breakEndedAway();
        QTRY_COMPARE(bars(*model.snapshot()), QStringLiteral("0/0/0 0/0/0 0/0/0 0/0/0 1/0/0 0/0/0 0/1/1"));

        // Midnight moves the range by a day.
        changed.clear();
        // 23:58 plus 60, 30 and 29 seconds is 23:59:59, still the same day.
        time.advanceSeconds(29);
        // No events are processed, and the snapshot still ends on the 10th.
        QCOMPARE(model.snapshot()->buckets.last().firstDay, QDate(2026, 3, 10));
        // Reaching 00:00:00 makes the model read a new range.
        time.advanceSeconds(1); // 00:00:00
        QTRY_COMPARE(model.snapshot()->buckets.last().firstDay, QDate(2026, 3, 11));
        // Every bar moves one to the left: the old completion is now fourth, the day's skip and
        // away sixth, and the new day is empty.
        QCOMPARE(bars(*model.snapshot()), QStringLiteral("0/0/0 0/0/0 0/0/0 1/0/0 0/0/0 0/1/1 0/0/0"));

        // The range switch reads again.
        model.setRange(HistoryRange::Days30);
        // Changing the range starts a new read with thirty daily buckets.
        QTRY_COMPARE(model.snapshot()->buckets.size(), 30);

        // Closing drops what was read, and a read under way is thrown away.
        model.refresh();
        // refresh has just started a read, and close drops the snapshot at once.
        model.close();
        // The snapshot is gone immediately, without waiting for the worker.
        QVERIFY(!model.snapshot());
        // Waiting and processing events gives the pending result time to arrive; it must not bring
        // the snapshot back after close.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(!model.snapshot());
    }

    // Setting the wall clock moves the range once refresh is called, and the next midnight is then
    // the new day's.
    void wallClockChangeMovesTheRange()
    {
        const QTimeZone utc = QTimeZone::utc();
        // Noon on the 10th, with an empty database.
        ManualTime time(QDateTime(QDate(2026, 3, 10), QTime(12, 0), utc));
        DatabaseService db(m_path, time);
        // The model is opened on a database with no breaks, so only the days matter here.
        BreakHistoryModel model(time, time, db);
        model.open();
        // Wait for the first read to arrive before moving the clock.
        QTRY_VERIFY(model.snapshot());
        // The clock is set two days on; what follows the wall clock calls refresh().
        time.setWallTime(QDateTime(QDate(2026, 3, 12), QTime(9, 0), utc));
        // Setting the wall time alone does not make the model read again.
        model.refresh();
        // After the read, the last bar is the new day.
        QTRY_COMPARE(model.snapshot()->buckets.last().firstDay, QDate(2026, 3, 12));
        // The next midnight is that day's, not the old one's.
        time.advanceSeconds(15 * 3600 - 1);
        QTRY_COMPARE(model.snapshot()->buckets.last().firstDay, QDate(2026, 3, 12));
        // The last second reaches midnight of the new day, so the range moves on to the 13th.
        time.advanceSeconds(1);
        QTRY_COMPARE(model.snapshot()->buckets.last().firstDay, QDate(2026, 3, 13));
    }

    // A log that cannot be read still gives a snapshot, marked as unreadable.
    void unreadableLogIsSaid()
    {
        // A default ManualTime suffices, since only the readable flag and the bucket count are
        // checked.
        ManualTime time;
        MemoryBreakLogStore log;
        // The in-memory store then reports a failed read.
        log.readable = false;
        // The in-memory store takes the place of the database.
        BreakHistoryModel model(time, time, log);
        model.open();
        // A failed read still delivers a snapshot instead of leaving it empty.
        QTRY_VERIFY(model.snapshot());
        // The snapshot says the log could not be read.
        QVERIFY(!model.snapshot()->readable);
        // The bars are still there for the default seven-day range.
        QCOMPARE(model.snapshot()->buckets.size(), 7);
    }
};

// No GUI is needed; QTRY waits and the worker's results only need the core event loop.
QTEST_GUILESS_MAIN(TestBreakHistory)
#include "tst_breakhistory.moc"
