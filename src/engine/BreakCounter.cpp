#include "engine/BreakCounter.h"

#include "engine/Clock.h"
#include "engine/LocalDay.h"
#include "engine/TimerSource.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

BreakCounter::BreakCounter(Clock& clock, TimerSource& timers, BreakLogStore& log, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timers(timers)
    , m_log(log)
{ }

BreakCounter::~BreakCounter() = default;

void BreakCounter::breakStarted(int plannedSeconds)
{
    m_current = BreakRecord { m_clock.now(), {}, false, plannedSeconds };
}

std::optional<BreakRecord> BreakCounter::closeCurrent()
{
    std::optional<BreakRecord> record = std::exchange(m_current, std::nullopt);
    if (record)
        record->end = m_clock.now();
    return record;
}

void BreakCounter::breakEnded(bool completed)
{
    std::optional<BreakRecord> closed = closeCurrent();
    if (!closed)
        return;
    BreakRecord& record = *closed;
    record.completed = completed;
    const bool written = m_log.recordBreak(record);
    if (completed)
        m_seen.append({ record.end, written });
    refresh();
    emit breakLogged();
}

void BreakCounter::breakEndedAway()
{
    std::optional<BreakRecord> record = closeCurrent();
    if (!record)
        return;
    record->away = true;
    // Not a completed break: the count stays as it is.
    m_log.recordBreak(*record);
    emit breakLogged();
}

void BreakCounter::breakTakenAway(const QDateTime& start, int plannedSeconds)
{
    m_log.recordBreak(BreakRecord { start, m_clock.now(), false, plannedSeconds, true });
    emit breakLogged();
}

void BreakCounter::refresh()
{
    const auto [from, to] = LocalDay::around(m_clock.now());
    // Breaks of earlier days are no longer needed.
    m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(),
                     [from = from](const SeenBreak& b) { return b.end < from; }),
        m_seen.end());
    int unwritten = 0;
    int seenToday = 0;
    for (const SeenBreak& b : m_seen) {
        if (b.end >= to)
            continue;
        ++seenToday;
        unwritten += b.written ? 0 : 1;
    }
    const std::optional<int> logged = m_log.countCompletedBreaks(from, to);
    // The log holds this run's written breaks too; what it lacks comes from
    // memory, and an unreadable log still leaves this run's breaks.
    m_todayCount = std::max(logged.value_or(0) + unwritten, seenToday);
    emit todayCountChanged(m_todayCount);
    scheduleMidnight(to);
}

void BreakCounter::scheduleMidnight(const QDateTime& nextDay)
{
    // A timer can come a little early, or the wall clock can move: the count
    // is taken for whatever day it is when it fires, and the next timer aims
    // at that day's end.
    const qint64 ms = std::max<qint64>(1, m_clock.now().msecsTo(nextDay));
    m_midnight
        = m_timers.startSingleShot(std::chrono::milliseconds(ms), [self = QPointer<BreakCounter>(this)] {
              if (self)
                  self->refresh();
          });
}
