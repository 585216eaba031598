#include "engine/history/BreakHistory.h"

#include "engine/LocalDay.h"

#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace {

int dayCount(HistoryRange range)
{
    switch (range) {
    case HistoryRange::Days7:
        return 7;
    case HistoryRange::Days30:
        return 30;
    case HistoryRange::Weeks12:
        return 12 * 7;
    }
    return 7;
}

} // namespace

QList<HistoryBucket> BreakHistory::buckets(HistoryRange range, const QDateTime& now)
{
    const QDate today = LocalDay::of(now);
    QList<HistoryBucket> bars;
    if (range == HistoryRange::Weeks12) {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        for (int week = 11; week >= 0; --week) {
            const QDate first = monday.addDays(-7 * week);
            bars.append({ first, first.addDays(6), LocalDay::start(first, now),
                LocalDay::start(first.addDays(7), now), 0, 0, 0, week == 0 });
        }
        return bars;
    }
    const int days = dayCount(range);
    for (int back = days - 1; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        bars.append({ day, day, LocalDay::start(day, now), LocalDay::start(day.addDays(1), now), 0, 0, 0,
            back == 0 });
    }
    return bars;
}

HistorySnapshot BreakHistory::aggregate(HistoryRange range, const QDateTime& now, QList<BreakRecord> breaks)
{
    HistorySnapshot snapshot;
    snapshot.range = range;
    snapshot.buckets = buckets(range, now);
    snapshot.from = snapshot.buckets.first().start;
    snapshot.to = snapshot.buckets.last().end;

    // Completed breaks per day from the first day to today, for the run;
    // days found by their first moments, so no break needs a time zone
    // conversion of its own.
    const QDate firstDay = snapshot.buckets.first().firstDay;
    const QDate today = LocalDay::of(now);
    std::vector<qint64> dayStarts;
    for (QDate day = firstDay; day <= today.addDays(1); day = day.addDays(1))
        dayStarts.push_back(LocalDay::start(day, now).toMSecsSinceEpoch());
    QList<int> completedPerDay(static_cast<qsizetype>(dayStarts.size()) - 1, 0);

    std::stable_sort(breaks.begin(), breaks.end(),
        [](const BreakRecord& a, const BreakRecord& b) { return a.end < b.end; });
    QList<BreakRecord> kept;
    kept.reserve(breaks.size());
    HistorySummary& sum = snapshot.summary;
    const qint64 from = snapshot.from.toMSecsSinceEpoch();
    const qint64 to = snapshot.to.toMSecsSinceEpoch();
    std::vector<qint64> barEnds;
    for (const HistoryBucket& b : std::as_const(snapshot.buckets))
        barEnds.push_back(b.end.toMSecsSinceEpoch());
    // Bars are in time order and so are the breaks: one pass over both.
    qsizetype bar = 0;
    for (const BreakRecord& record : std::as_const(breaks)) {
        const qint64 end = record.end.toMSecsSinceEpoch();
        if (end < from || end >= to)
            continue;
        while (end >= barEnds[bar])
            ++bar;
        HistoryBucket& bucket = snapshot.buckets[bar];
        if (record.away) {
            ++bucket.away;
            ++sum.away;
        } else if (record.completed) {
            ++bucket.completed;
            ++sum.completed;
            const auto next = std::upper_bound(dayStarts.begin(), dayStarts.end(), end);
            const qsizetype day = next - dayStarts.begin() - 1;
            if (day >= 0 && day < completedPerDay.size())
                ++completedPerDay[day];
        } else {
            ++bucket.skipped;
            ++sum.skipped;
        }
        kept.append(record);
    }
    snapshot.breaks = std::move(kept);
    if (sum.completed + sum.skipped > 0)
        sum.completionRate = double(sum.completed) / double(sum.completed + sum.skipped);
    sum.longestStreak = longestRun(completedPerDay);
    return snapshot;
}

int BreakHistory::longestRun(const QList<int>& completedPerDay)
{
    int longest = 0;
    int run = 0;
    for (const int count : completedPerDay) {
        run = count > 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}
