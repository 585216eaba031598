/*
 * Runs the flush once on start, then on a repeating timer every interval until stopped.
 */
#include "reporting/UploadTimer.h"

#include <utility>

UploadTimer::UploadTimer(TimerSource& timers, std::function<void()> flush)
    : m_timers(timers)
    , m_flush(std::move(flush))
{ }

void UploadTimer::start()
{
    m_repeat = m_timers.startRepeating(interval, [this] { m_flush(); });
    m_flush();
}

void UploadTimer::stop()
{
    // Dropping the timer makes isActive() false.
    m_repeat.reset();
}
