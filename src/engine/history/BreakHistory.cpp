/*
 * Lays out the bars of a history range, lists the day boundaries the log is queried with, and
 * folds per-day outcome counts into bars and a summary. buckets() is the base for the others.
 * dayBounds() walks its days, and aggregate() expects perDay in that same order, starting from the
 * first bar's first day. longestRun() then sees only the days up to today.
 */
#include "engine/history/BreakHistory.h"

#include "engine/LocalDay.h"

#include <QTimeZone>

#include <algorithm>

namespace {

// The final return covers a value outside the enum's three cases.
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
        // dayOfWeek() is 1 for Monday, so a Thursday (4) steps back 3 days to its Monday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        // Counting down from 11 puts the oldest week first; week 0, the last, is the current one.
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

QList<QDateTime> BreakHistory::dayBounds(HistoryRange range, const QDateTime& now)
{
    const QList<HistoryBucket> bars = buckets(range, now);
    QList<QDateTime> bounds;
    // This gives one bound per day plus the last bar's end: 7 day bars yield 8 bounds, and 12
    // weeks yield 85.
    for (QDate day = bars.first().firstDay; day <= bars.last().lastDay; day = day.addDays(1))
        bounds.append(LocalDay::start(day, now));
    bounds.append(bars.last().end);
    return bounds;
}

HistorySnapshot BreakHistory::aggregate(
    HistoryRange range, const QDateTime& now, const QList<OutcomeCounts>& perDay)
{
    HistorySnapshot snapshot;
    snapshot.range = range;
    snapshot.buckets = buckets(range, now);
    snapshot.from = snapshot.buckets.first().start;
    snapshot.to = snapshot.buckets.last().end;

    // Days in order, each in its bar; the run counts days up to today only
    // (a clock set back may have left breaks in days still to come).
    const QDate firstDay = snapshot.buckets.first().firstDay;
    // This is the index of today within perDay; for Days7 it is 6.
    const qsizetype today = firstDay.daysTo(LocalDay::of(now));
    QList<int> completedPerDay;
    HistorySummary& sum = snapshot.summary;
    qsizetype bar = 0;
    // perDay may be shorter than the range (an unreadable log gives an empty list); entries past
    // the last bar are never counted.
    for (qsizetype day = 0; day < perDay.size() && bar < snapshot.buckets.size(); ++day) {
        const QDate date = firstDay.addDays(day);
        // This moves to the bar holding the date: for weeks, days 0 to 6 stay in bar 0 and day 7
        // moves to bar 1.
        while (bar < snapshot.buckets.size() && date > snapshot.buckets[bar].lastDay)
            ++bar;
        if (bar == snapshot.buckets.size())
            break;
        const OutcomeCounts& counts = perDay[day];
        HistoryBucket& bucket = snapshot.buckets[bar];
        bucket.completed += counts.completed;
        bucket.skipped += counts.skipped;
        bucket.away += counts.away;
        sum.completed += counts.completed;
        sum.skipped += counts.skipped;
        sum.away += counts.away;
        if (day <= today)
            completedPerDay.append(counts.completed);
    }
    // The rate stays unset when nothing was completed or skipped, so there is no division by zero;
    // 6 completed and 2 skipped give 0.75.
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
        // Any zero resets the run; 1,2,0,3,1,1 gives 3.
        run = count > 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}
