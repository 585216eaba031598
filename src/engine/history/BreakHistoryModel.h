#pragma once

#include "engine/history/HistorySnapshot.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

class BreakLogStore;
class Clock;
class Timer;
class TimerSource;

/// The break statistics while someone looks at them: reads the log for the
/// chosen range on a worker thread and publishes the result on the main
/// thread, again whenever a break is logged, at local midnight and when the
/// wall clock is set; closing drops what was read.
///
/// The midnight timer should run on while the machine sleeps (boot time), so
/// that the range moves on as soon as it wakes. Reads never overlap on the
/// main thread: a result that a later read has overtaken is thrown away.
/// Main thread only; the log must be safe to read from another thread and
/// outlive this object.
class BreakHistoryModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    BreakHistoryModel(const Clock& clock, TimerSource& timers, BreakLogStore& log, QObject* parent = nullptr);
    /// Waits for a read under way to finish.
    ~BreakHistoryModel() override;

    HistoryRange range() const { return m_range; }
    /// Shows `range` from now on; read at once when open.
    void setRange(HistoryRange range);

    /// Starts following the log: reads the range now.
    void open();
    /// Stops following it and drops the statistics read so far.
    void close();
    bool isOpen() const { return m_open; }

    /// The statistics last read; none before the first read completes after
    /// open(), and none once closed.
    const std::optional<HistorySnapshot>& snapshot() const { return m_snapshot; }
    /// The breaks the statistics count, in the order they ended, read whole
    /// on the calling thread (for the export); nothing without statistics or
    /// when the log cannot be read.
    std::optional<QList<BreakRecord>> breaksShown();

public slots:
    /// Reads the range again (and sets the midnight timer) when open: a break
    /// was logged, the wall clock was set, the machine woke.
    void refresh();

signals:
    void isOpenChanged(bool open);
    /// A read completed (or the statistics were dropped): snapshot() changed.
    void snapshotChanged();

private:
    void read();
    void scheduleMidnight();

    const Clock& m_clock;
    TimerSource& m_timers;
    BreakLogStore& m_log;
    HistoryRange m_range = HistoryRange::Days7;
    bool m_open = false;
    quint64 m_generation = 0; ///< bumped at each read and at close
    std::optional<HistorySnapshot> m_snapshot;
    std::unique_ptr<Timer> m_midnight;
    QThreadPool m_pool; ///< one worker: reads run one after the other
};
