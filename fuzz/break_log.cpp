// The log of finished breaks, as any file could hold it: values of every
// SQLite type in its columns. One row per line, its values for "started_at",
// "ended_at", "outcome" and "planned_seconds" separated by tabs (value
// notation in FuzzSqlite.h; a missing one is NULL); a row SQLite refuses is
// left out. The statistics read it for each range around a fixed moment in a
// zone with daylight saving time, both as counts per day and row by row, and
// write it as CSV.

#include "FuzzSqlite.h"
#include "FuzzSupport.h"
#include "engine/history/BreakHistory.h"
#include "engine/history/BreakHistoryCsv.h"
#include "storage/DatabaseService.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzSupport::folder() + QStringLiteral("/log.sqlite3");
    const QList<QByteArray> lines = FuzzSupport::bytes(data, size).split('\n');
    FuzzSqlite(path).close();
    DatabaseService { path }; // the program's own tables, then closed

    {
        FuzzSqlite file(path, FuzzSqlite::Open::Existing);
        const QStringList columns { QStringLiteral("started_at"), QStringLiteral("ended_at"),
            QStringLiteral("outcome"), QStringLiteral("planned_seconds") };
        file.execute("BEGIN");
        for (const QByteArray& line : lines) {
            QList<QByteArray> values = line.split('\t').mid(0, 4);
            while (values.size() < 4)
                values << "n";
            file.insert(QStringLiteral("break_log"), columns, values);
        }
        file.execute("COMMIT");
    }

    DatabaseService service(path);
    static const QTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2026, 3, 30), QTime(1, 30), zone.isValid() ? zone : QTimeZone::utc());
    for (const HistoryRange range : { HistoryRange::Days7, HistoryRange::Days30, HistoryRange::Weeks12 }) {
        const QList<HistoryBucket> bars = BreakHistory::buckets(range, now);
        const std::optional<QList<BreakRecord>> read
            = service.breaksEndedBetween(bars.first().start, bars.last().end);
        FUZZ_CHECK(read.has_value(), QString());
        // Every break read has real times inside the range, in end order.
        QDateTime previous;
        for (const BreakRecord& r : *read) {
            FUZZ_CHECK(r.start.isValid() && r.end.isValid(), r.end.toString(Qt::ISODateWithMs));
            FUZZ_CHECK(
                r.end >= bars.first().start && r.end < bars.last().end, r.end.toString(Qt::ISODateWithMs));
            FUZZ_CHECK(!previous.isValid() || previous <= r.end, r.end.toString(Qt::ISODateWithMs));
            FUZZ_CHECK(r.plannedSeconds >= 0, QString::number(r.plannedSeconds));
            FUZZ_CHECK(!(r.completed && r.away), QString());
            previous = r.end;
        }
        // Counted in SQL, each day has the breaks read whole, no more (rows
        // that are no break are left out alike); each break is in exactly
        // one bar, and in the CSV file once.
        const QList<QDateTime> bounds = BreakHistory::dayBounds(range, now);
        const std::optional<QList<OutcomeCounts>> perDay = service.outcomesBetween(bounds);
        FUZZ_CHECK(perDay.has_value(), QString());
        MemoryBreakLogStore reference;
        reference.records = *read;
        FUZZ_CHECK(*perDay == *reference.outcomesBetween(bounds), QString::number(bounds.size()));
        const HistorySnapshot snapshot = BreakHistory::aggregate(range, now, *perDay);
        qsizetype counted = 0;
        for (const HistoryBucket& b : snapshot.buckets)
            counted += b.total();
        FUZZ_CHECK(counted == read->size(), QString::number(counted));
        FUZZ_CHECK(snapshot.summary.longestStreak >= 0, QString());
        const QByteArray csv = BreakHistoryCsv::text(*read, now.timeZone());
        FUZZ_CHECK(csv.count("\r\n") == read->size() + 1, QString::fromUtf8(csv));
    }
    return 0;
}
