#pragma once

#include "engine/BreakLogStore.h"
#include "engine/history/HistoryRange.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

/// One bar of the statistics: a local day, or a week from Monday, with the
/// breaks that ended in it by outcome.
struct HistoryBucket {
    QDate firstDay;
    QDate lastDay; ///< the same as firstDay for a day's bar
    QDateTime start; ///< first moment of firstDay
    QDateTime end; ///< first moment of the day after lastDay
    int completed = 0;
    int skipped = 0;
    int away = 0;
    bool current = false; ///< holds today

    int total() const { return completed + skipped + away; }
    bool operator==(const HistoryBucket&) const = default;
};

/// The figures under the chart, for the whole range.
struct HistorySummary {
    int completed = 0;
    int skipped = 0;
    int away = 0;
    /// completed ÷ (completed + skipped); breaks taken away are not in it.
    /// None while the range has neither.
    std::optional<double> completionRate;
    /// The longest run of consecutive local days, up to today, with at least
    /// one completed break each.
    int longestStreak = 0;

    bool operator==(const HistorySummary&) const = default;
};

/// The statistics of one range as read at one moment.
struct HistorySnapshot {
    HistoryRange range = HistoryRange::Days7;
    QDateTime from; ///< the first bar's start
    QDateTime to; ///< the last bar's end
    QList<HistoryBucket> buckets; ///< oldest first, empty days included
    HistorySummary summary;
    bool readable = true; ///< false when the log could not be read
};
