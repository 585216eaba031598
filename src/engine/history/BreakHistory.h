#pragma once

#include "engine/history/HistorySnapshot.h"

/// The break statistics worked out from the break log: which days (or weeks)
/// a range covers, the breaks of each by outcome, the completion rate and the
/// longest run of days with a completed break.
///
/// Days are LocalDay's: the time zone is the one the present moment carries,
/// and a break belongs to the day its end falls in, as for today's count.
/// Pure functions, safe on any thread.
class BreakHistory {
public:
    BreakHistory() = delete;

    /// The bars of `range` ending with the day (or week) of `now`, all empty.
    static QList<HistoryBucket> buckets(HistoryRange range, const QDateTime& now);
    /// The first moments of the days the range covers, one more than there
    /// are days: from its first day's to that of the day after its last.
    static QList<QDateTime> dayBounds(HistoryRange range, const QDateTime& now);
    /// The statistics of `range` at `now` from the breaks of each of its days
    /// (the spans between dayBounds()).
    static HistorySnapshot aggregate(
        HistoryRange range, const QDateTime& now, const QList<OutcomeCounts>& perDay);
    /// The longest run of consecutive entries above zero.
    static int longestRun(const QList<int>& completedPerDay);
};
