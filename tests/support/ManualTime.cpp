/*
 * Keeps virtual time as milliseconds elapsed since a start instant, with timers held in a table
 * keyed by id. advance() runs due timers one at a time in order of due time, and drains posted
 * jobs after each action. The Handle returned for each timer removes its entry when destroyed, but
 * only while the shared alive flag says the ManualTime still exists. suspend() moves the wall
 * clock and brings suspend-aware timers closer. Skippable timers may have a batch of quiet runs
 * skipped in one step.
 */
#include "ManualTime.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

class ManualTime::Handle final : public Timer {
public:
    Handle(ManualTime* owner, quint64 id)
        : m_owner(owner)
        , m_id(id)
        , m_alive(owner->m_alive)
    { }
    ~Handle() override
    {
        // The ManualTime destructor clears this flag, so a Handle that outlives its owner does not
        // call into it.
        if (*m_alive)
            m_owner->cancel(m_id);
    }

private:
    ManualTime* m_owner;
    quint64 m_id;
    std::shared_ptr<bool> m_alive;
};

ManualTime::ManualTime(QDateTime start)
    : m_wallAtZero(std::move(start))
{ }

ManualTime::~ManualTime()
{
    *m_alive = false;
}

QDateTime ManualTime::now() const
{
    return m_wallAtZero.addMSecs(m_elapsed);
}

std::unique_ptr<Timer> ManualTime::startSingleShot(
    std::chrono::milliseconds delay, std::function<void()> action)
{
    // Negative delays clamp to zero; an interval of 0 marks the entry as single-shot.
    return add(std::max<qint64>(delay.count(), 0), 0, std::move(action));
}

std::unique_ptr<Timer> ManualTime::startRepeating(
    std::chrono::milliseconds interval, std::function<void()> action)
{
    // An interval of at least 1 ms keeps a repeating timer from being rescheduled at the same time
    // forever inside advance().
    const qint64 step = std::max<qint64>(interval.count(), 1);
    return add(step, step, std::move(action));
}

void ManualTime::post(std::function<void()> job)
{
    m_posted.push_back(std::move(job));
}

std::unique_ptr<Timer> ManualTime::startRepeatingSkippable(
    std::chrono::milliseconds interval, std::function<void()> action, QuietRuns quiet)
{
    const qint64 step = std::max<qint64>(interval.count(), 1);
    return add(step, step, std::move(action), false, std::make_shared<QuietRuns>(std::move(quiet)));
}

std::unique_ptr<Timer> ManualTime::SuspendAware::startSingleShot(
    std::chrono::milliseconds delay, std::function<void()> action)
{
    return m_owner.add(std::max<qint64>(delay.count(), 0), 0, std::move(action), true);
}

std::unique_ptr<Timer> ManualTime::SuspendAware::startRepeating(
    std::chrono::milliseconds interval, std::function<void()> action)
{
    const qint64 step = std::max<qint64>(interval.count(), 1);
    return m_owner.add(step, step, std::move(action), true);
}

std::unique_ptr<Timer> ManualTime::add(qint64 delay, qint64 interval, std::function<void()> action,
    bool countsSuspend, std::shared_ptr<QuietRuns> quiet)
{
    const quint64 id = m_nextId++;
    // Saturates instead of overflowing, so a huge delay stays pending until a target of that
    // maximum is reached.
    const qint64 due = delay > std::numeric_limits<qint64>::max() - m_elapsed
        ? std::numeric_limits<qint64>::max()
        : m_elapsed + delay;
    m_timers.emplace(id,
        Entry { due, interval, std::make_shared<std::function<void()>>(std::move(action)), countsSuspend,
            std::move(quiet) });
    return std::make_unique<Handle>(this, id);
}

void ManualTime::cancel(quint64 id)
{
    m_timers.erase(id);
}

void ManualTime::advance(std::chrono::milliseconds step)
{
    // A negative step is treated as zero.
    const qint64 target = m_elapsed + std::max<qint64>(step.count(), 0);
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Linear scan for the earliest due time not past the target; on a tie, the entry the
            // scan met first is kept.
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // After a skip, the due times have changed, so the scan starts again.
        if (next->second.quiet && m_skipQuietRuns && skipQuietRuns(target))
            continue;
        // Using max keeps time from going backwards.
        m_elapsed = std::max(m_elapsed, next->second.due);
        const auto action = next->second.action; // may outlive the entry
        // The timer is rescheduled or erased before the action runs, so an action that cancels its
        // own timer erases the rescheduled entry.
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        (*action)();
        runPosted();
    }
    // The time ends at the target even when no timer was due.
    m_elapsed = target;
    runPosted();
}

bool ManualTime::skipQuietRuns(qint64 target)
{
    // Posted jobs still waiting would run before the runs skipped.
    if (!m_posted.empty())
        return false;
    // Runs before `end` may be skipped: not from the next timer that cannot
    // say which of its runs are quiet, nor beyond the step.
    qint64 end = target == std::numeric_limits<qint64>::max() ? target : target + 1;
    // `now` becomes the earliest due time; `end` is capped at the first timer without QuietRuns,
    // or else just past the target.
    qint64 now = end;
    for (const auto& [id, entry] : m_timers) {
        now = std::min(now, entry.due);
        if (!entry.quiet)
            end = std::min(end, entry.due);
    }
    m_elapsed = std::max(m_elapsed, now);
    // Each skippable timer says how many of its runs are quiet; the first run
    // that is not ends the skip for all of them. Asked from the time of the
    // first run due; the answers are kept, as quiet runs change none of them.
    struct Plan {
        quint64 id;
        qint64 due;
        qint64 interval;
        std::shared_ptr<QuietRuns> quiet;
        qint64 runs = 0;
    };
    std::array<Plan, 8> planned {};
    std::size_t count = 0;
    for (const auto& [id, entry] : m_timers) {
        if (!entry.quiet || entry.due >= end)
            continue;
        if (count == planned.size()) {
            // With eight already planned, the skip stops at the ninth timer's due time.
            end = entry.due; // more than enough: the rest run as they come
            break;
        }
        const qint64 quiet
            = std::max<qint64>(entry.quiet->ahead(std::chrono::milliseconds(entry.due - m_elapsed)), 0);
        // With due 100, interval 30 and end 200, (199-100)/30+1 gives 4 runs: at 100, 130, 160 and
        // 190.
        const qint64 reach = (end - 1 - entry.due) / entry.interval + 1; // runs due before end
        if (quiet < reach)
            end = entry.due + quiet * entry.interval;
        planned[count++] = { id, entry.due, entry.interval, entry.quiet };
    }
    const auto plans = std::span(planned.data(), count);
    qint64 total = 0;
    for (Plan& plan : plans) {
        // Recounted against the final end, which later timers may have lowered.
        plan.runs = plan.due < end ? (end - 1 - plan.due) / plan.interval + 1 : 0;
        total += plan.runs;
    }
    if (total < 2)
        return false; // a run at most: it simply runs
    // Each skip at the time of its timer's last run skipped, in that order.
    std::sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) {
        return a.due + (a.runs - 1) * a.interval < b.due + (b.runs - 1) * b.interval;
    });
    for (const Plan& plan : plans) {
        const auto it = m_timers.find(plan.id);
        // A posted job run during an earlier skip may have cancelled this timer.
        if (plan.runs < 1 || it == m_timers.end())
            continue;
        m_elapsed = std::max(m_elapsed, plan.due + (plan.runs - 1) * plan.interval);
        // The timer's next run is the first one after those skipped.
        it->second.due = plan.due + plan.runs * plan.interval;
        m_skippedRuns += plan.runs;
        plan.quiet->skip(plan.runs);
        runPosted();
    }
    ++m_skips;
    return true;
}

void ManualTime::runPosted()
{
    // Jobs posted by running jobs join the same queue and run in first-in, first-out order before
    // it returns.
    while (!m_posted.empty()) {
        auto job = std::move(m_posted.front());
        m_posted.pop_front();
        job();
    }
}

void ManualTime::setWallTime(const QDateTime& time)
{
    // The base is shifted instead of the elapsed time, so timers are unaffected.
    m_wallAtZero = time.addMSecs(-m_elapsed);
}

void ManualTime::suspend(std::chrono::milliseconds duration)
{
    const qint64 slept = std::max<qint64>(duration.count(), 0);
    m_wallAtZero = m_wallAtZero.addMSecs(slept);
    for (auto& [id, entry] : m_timers) {
        if (entry.countsSuspend)
            entry.due = std::max(m_elapsed, entry.due - slept);
    }
}

std::vector<qint64> ManualTime::pendingSingleShotDelays() const
{
    std::vector<qint64> delays;
    for (const auto& [id, entry] : m_timers) {
        // Only single-shot entries (interval 0) are listed, each as the milliseconds still to
        // wait.
        if (entry.interval == 0)
            delays.push_back(entry.due - m_elapsed);
    }
    return delays;
}
