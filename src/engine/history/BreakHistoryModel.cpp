#include "engine/history/BreakHistoryModel.h"

#include "engine/BreakLogStore.h"
#include "engine/Clock.h"
#include "engine/LocalDay.h"
#include "engine/TimerSource.h"
#include "engine/history/BreakHistory.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

BreakHistoryModel::BreakHistoryModel(
    const Clock& clock, TimerSource& timers, BreakLogStore& log, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timers(timers)
    , m_log(log)
{
    m_pool.setMaxThreadCount(1);
    // A worker left idle goes after a while rather than staying for the
    // program's life.
    m_pool.setExpiryTimeout(10000);
}

BreakHistoryModel::~BreakHistoryModel()
{
    // The worker posts its result to this object: it must be done first.
    m_pool.waitForDone();
}

void BreakHistoryModel::setRange(HistoryRange range)
{
    m_range = range;
    if (m_open)
        read();
}

void BreakHistoryModel::open()
{
    if (m_open)
        return;
    m_open = true;
    emit isOpenChanged(true);
    refresh();
}

void BreakHistoryModel::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_generation;
    m_midnight.reset();
    m_snapshot.reset();
    emit isOpenChanged(false);
    emit snapshotChanged();
}

void BreakHistoryModel::refresh()
{
    if (!m_open)
        return;
    read();
    scheduleMidnight();
}

void BreakHistoryModel::read()
{
    const quint64 generation = ++m_generation;
    const HistoryRange range = m_range;
    const QDateTime now = m_clock.now();
    m_pool.start([this, log = &m_log, range, now, generation] {
        // Only the counts per day come from the log, not the breaks.
        const std::optional<QList<OutcomeCounts>> perDay
            = log->outcomesBetween(BreakHistory::dayBounds(range, now));
        HistorySnapshot snapshot
            = BreakHistory::aggregate(range, now, perDay.value_or(QList<OutcomeCounts>()));
        snapshot.readable = perDay.has_value();
        // The destructor waits for this task, so the object is still there
        // to post to; a result it never got to see goes with it.
        QMetaObject::invokeMethod(
            this,
            [this, generation, snapshot = std::move(snapshot)]() mutable {
                if (m_generation != generation || !m_open)
                    return;
                m_snapshot = std::move(snapshot);
                emit snapshotChanged();
            },
            Qt::QueuedConnection);
    });
}

std::optional<QList<BreakRecord>> BreakHistoryModel::breaksShown()
{
    if (!m_snapshot)
        return std::nullopt;
    return m_log.breaksEndedBetween(m_snapshot->from, m_snapshot->to);
}

void BreakHistoryModel::scheduleMidnight()
{
    // As for today's count: the timer may come early or the clock may move;
    // each firing reads for whatever day it is then and aims at its end.
    const QDateTime now = m_clock.now();
    const qint64 ms = std::max<qint64>(1, now.msecsTo(LocalDay::around(now).second));
    m_midnight = m_timers.startSingleShot(std::chrono::milliseconds(ms), [self = QPointer(this)] {
        if (self)
            self->refresh();
    });
}
