#pragma once

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <optional>

/// One break as it ended: when its overlay appeared and closed, whether its
/// countdown reached zero (completed) or the user skipped it, and how many
/// seconds it was planned to last. A break the user took away from the
/// computer (a locked screen, a sleeping machine) is marked `away` and is
/// never completed; its times are those of the time away, or of its overlay
/// when one was on screen.
struct BreakRecord {
    QDateTime start;
    QDateTime end;
    bool completed = false;
    int plannedSeconds = 0;
    bool away = false;

    bool operator==(const BreakRecord&) const = default;
};

/// How many breaks ended in one span of time, by outcome.
struct OutcomeCounts {
    int completed = 0;
    int skipped = 0;
    int away = 0;

    bool operator==(const OutcomeCounts&) const = default;
};

/// Where finished breaks are kept for the statistics. The database implements
/// it; the break counter reads and writes through it, so tests can hand it
/// their own. Failures are printed by the store, never thrown.
class BreakLogStore {
public:
    virtual ~BreakLogStore() = default;
    /// Keeps one finished break; false when it could not be stored.
    virtual bool recordBreak(const BreakRecord& record) = 0;
    /// How many completed breaks ended in [from, to); nothing when the store
    /// cannot be read.
    virtual std::optional<int> countCompletedBreaks(const QDateTime& from, const QDateTime& to) = 0;
    /// Every break whose end lies in [from, to), in the order they ended;
    /// nothing when the store cannot be read. May be called from a worker
    /// thread while the main thread records.
    virtual std::optional<QList<BreakRecord>> breaksEndedBetween(const QDateTime& from, const QDateTime& to)
        = 0;
    /// For each span [bounds[i], bounds[i + 1]) of the ascending `bounds`,
    /// the breaks breaksEndedBetween() would read in it, counted by outcome:
    /// one entry fewer than `bounds`. Nothing when the store cannot be read.
    /// May be called from a worker thread while the main thread records.
    virtual std::optional<QList<OutcomeCounts>> outcomesBetween(const QList<QDateTime>& bounds) = 0;
};

/// Keeps breaks in memory; can be told to refuse writes or reads. Main
/// thread only.
class MemoryBreakLogStore final : public BreakLogStore {
public:
    bool recordBreak(const BreakRecord& record) override
    {
        if (!writable)
            return false;
        records.append(record);
        return true;
    }
    std::optional<int> countCompletedBreaks(const QDateTime& from, const QDateTime& to) override
    {
        if (!readable)
            return std::nullopt;
        int count = 0;
        for (const BreakRecord& r : records)
            count += r.completed && r.end >= from && r.end < to ? 1 : 0;
        return count;
    }
    std::optional<QList<BreakRecord>> breaksEndedBetween(const QDateTime& from, const QDateTime& to) override
    {
        if (!readable)
            return std::nullopt;
        QList<BreakRecord> ended;
        for (const BreakRecord& r : records) {
            if (r.end >= from && r.end < to)
                ended.append(r);
        }
        std::stable_sort(ended.begin(), ended.end(),
            [](const BreakRecord& a, const BreakRecord& b) { return a.end < b.end; });
        return ended;
    }
    std::optional<QList<OutcomeCounts>> outcomesBetween(const QList<QDateTime>& bounds) override
    {
        if (!readable)
            return std::nullopt;
        QList<OutcomeCounts> spans(std::max<qsizetype>(bounds.size() - 1, 0));
        for (const BreakRecord& r : records) {
            const auto next = std::upper_bound(bounds.begin(), bounds.end(), r.end);
            const qsizetype span = next - bounds.begin() - 1;
            if (span < 0 || span >= spans.size())
                continue;
            OutcomeCounts& counts = spans[span];
            ++(r.away ? counts.away : r.completed ? counts.completed : counts.skipped);
        }
        return spans;
    }

    QList<BreakRecord> records;
    bool writable = true;
    bool readable = true;
};
