#include "ModelRun.h"

#include <QTimeZone>

namespace {

const QString idlePauseWire = QStringLiteral("idle_pause");
const QString idleResumeWire = QStringLiteral("idle_resume");
const QString resumeWire = QStringLiteral("resume");
/// A day of UTC, the time zone of the runs.
constexpr qint64 msPerDay = 86'400'000;

QString flags(const ReminderScheduler& s)
{
    return QStringLiteral("active=%1 paused=%2 idle=%3 muted=%4 remaining=%5")
        .arg(s.isTimerActive())
        .arg(s.isPaused())
        .arg(s.isIdlePaused())
        .arg(s.isMuted())
        .arg(s.remainingSeconds());
}

} // namespace

// The clock runs on UTC as Qt keeps it without a zone object (as Qt 6.5 and
// later keep QTimeZone::utc() too): the same instants and the same wall
// times, without a zone behind every time the engine reads.
ModelRun::ModelRun(const RunStart& start, Options options)
    : m_time(QDateTime::fromSecsSinceEpoch(start.wallSeconds, Qt::UTC))
    , m_startWallMs(start.wallSeconds * 1000)
    , m_awayCounts(start.awayCountsAsBreak)
    , m_postpone(start.postponeOverFullscreen)
{
    m_time.setSkipQuietRuns(options.skipQuietTicks);
    if (options.trace)
        m_console.emplace();
    Settings stored;
    stored.reminderInterval = start.interval;
    stored.mainCountdown = start.countdown;
    stored.muteStart = start.quiet ? std::optional(timeText(start.quiet->start)) : std::nullopt;
    stored.muteEnd = start.quiet ? std::optional(timeText(start.quiet->end)) : std::nullopt;
    stored.idlePauseEnabled = start.idleEnabled;
    stored.idlePauseMinutes = start.idleMinutes;
    m_settings.saveSettings(stored);
    this->start();
}

ModelRun::~ModelRun() = default;

// ---- Events ----------------------------------------------------------------

void ModelRun::beginEvent()
{
    m_activitiesBefore = m_activities.events().size();
    m_idlePausedBefore = m_engine && m_engine->scheduler.isIdlePaused();
}

void ModelRun::expireTimedPause()
{
    if (m_timedPauseEndBootMs && m_boot.boottimeMs() >= *m_timedPauseEndBootMs) {
        m_timedPauseEndBootMs.reset();
        m_pausedByHand = false;
    }
}

void ModelRun::pass(qint64 seconds)
{
    beginEvent();
    const bool timed = m_timedPauseEndBootMs.has_value();
    m_time.advanceSeconds(seconds);
    expireTimedPause();
    endEvent({}, timed && !m_timedPauseEndBootMs ? 1 : 0);
}

void ModelRun::pauseByHand()
{
    beginEvent();
    const ReminderScheduler& s = m_engine->scheduler;
    // Pausing takes effect on a countdown that runs: not inside the quiet
    // hours, not finished, not paused already.
    const bool takes = s.isTimerActive() && !s.isMuted() && !s.isPaused();
    m_engine->scheduler.pause();
    m_pausedByHand = m_pausedByHand || takes;
    endEvent(takes ? QStringList { QStringLiteral("pause") } : QStringList {}, 0);
}

void ModelRun::resumeByHand()
{
    beginEvent();
    // The tray's and the command line's resume: an idle pause ends as a
    // pause by hand does.
    const bool paused = m_engine->scheduler.isPaused();
    if (paused) {
        m_engine->scheduler.setIsIdlePaused(false);
        m_engine->scheduler.resume();
    }
    m_pausedByHand = false;
    m_timedPauseEndBootMs.reset();
    endEvent(paused ? QStringList { resumeWire } : QStringList {}, 0);
}

void ModelRun::toggleFromDashboard()
{
    beginEvent();
    const ReminderScheduler& s = m_engine->scheduler;
    const bool paused = s.isPaused();
    const bool takes = s.isTimerActive() && !s.isMuted() && !s.isPaused();
    m_engine->togglePause();
    if (paused) {
        m_pausedByHand = false;
        m_timedPauseEndBootMs.reset();
        endEvent({ resumeWire }, 0);
    } else {
        m_pausedByHand = takes;
        endEvent(takes ? QStringList { QStringLiteral("pause") } : QStringList {}, 0);
    }
}

void ModelRun::timedPause(int seconds)
{
    beginEvent();
    const ReminderScheduler& s = m_engine->scheduler;
    const bool takes = s.isTimerActive() && !s.isMuted() && !s.isPaused();
    if (m_engine->timedPause.canStart() != takes)
        fail(QStringLiteral("a timed pause offered while pausing would not take effect: ") + flags(s));
    const bool started = m_engine->timedPause.start(std::chrono::seconds(seconds));
    if (started != takes)
        fail(QStringLiteral("a timed pause took effect where pausing would not, or the reverse"));
    if (takes) {
        m_pausedByHand = true;
        m_timedPauseEndBootMs = m_boot.boottimeMs() + seconds * 1000LL;
    }
    endEvent(takes ? QStringList { QStringLiteral("pause") } : QStringList {}, 0);
}

void ModelRun::userLeaves()
{
    beginEvent();
    if (!m_idle.away) {
        m_idle.away = true;
        m_idle.lastInputMs = m_time.elapsedMs();
    }
    endEvent({}, 0);
}

void ModelRun::userReturns()
{
    beginEvent();
    m_idle.away = false;
    m_idle.lastInputMs = m_time.elapsedMs();
    endEvent({}, 0);
}

void ModelRun::lock()
{
    beginEvent();
    if (!m_locked) {
        m_locked = true;
        m_lockedSinceBootMs = m_boot.boottimeMs();
    }
    emit m_engine->locker.notice(AwayReason::Locked, true);
    endEvent({}, 0);
}

void ModelRun::unlock()
{
    beginEvent();
    if (m_locked) {
        m_locked = false;
        expectAwayEnd(m_boot.boottimeMs() - m_lockedSinceBootMs);
    }
    emit m_engine->locker.notice(AwayReason::Locked, false);
    endEvent({}, 0);
}

void ModelRun::sleepAndWake(qint64 seconds)
{
    beginEvent();
    const bool timed = m_timedPauseEndBootMs.has_value();
    emit m_engine->logind.notice(AwayReason::Asleep, true);
    m_boot.sleep(std::chrono::seconds(seconds));
    // Inside a locked screen the episode goes on after waking.
    if (!m_locked)
        expectAwayEnd(seconds * 1000);
    emit m_engine->logind.notice(AwayReason::Asleep, false);
    // Awake again: the day may have changed, and what counts suspended time
    // falls due.
    m_engine->breaks.refresh();
    m_time.advance(std::chrono::milliseconds(0));
    expireTimedPause();
    endEvent({}, timed && !m_timedPauseEndBootMs ? 1 : 0);
}

void ModelRun::saveSettings(
    int interval, int countdown, std::optional<QuietHours> quiet, bool idleEnabled, int idleMinutes)
{
    beginEvent();
    ReminderScheduler& s = m_engine->scheduler;
    const int cycleBefore = s.currentIntervalMinutes() * 60;
    Settings edited = m_settings.getSettings();
    edited.reminderInterval = interval;
    edited.mainCountdown = countdown;
    edited.muteStart = quiet ? std::optional(timeText(quiet->start)) : std::nullopt;
    edited.muteEnd = quiet ? std::optional(timeText(quiet->end)) : std::nullopt;
    edited.idlePauseEnabled = idleEnabled;
    edited.idlePauseMinutes = idleMinutes;
    m_engine->saveSettings(edited);
    m_quiet = quiet;
    m_idleEnabled = idleEnabled;
    m_idleMinutes = idleMinutes;

    const Settings stored = m_settings.getSettings();
    if (stored.reminderInterval != interval || stored.mainCountdown != countdown
        || stored.idlePauseEnabled != idleEnabled || stored.idlePauseMinutes != idleMinutes)
        fail(QStringLiteral("the saved settings are not the ones edited"));
    // A running cycle only ever gets shorter, and only to the new interval.
    const int cycleAfter = s.currentIntervalMinutes() * 60;
    if (cycleAfter != cycleBefore) {
        if (cycleAfter != interval * 60 || cycleAfter >= cycleBefore)
            fail(QStringLiteral("the running cycle went from %1 s to %2 s on saving %3 minutes")
                     .arg(cycleBefore)
                     .arg(cycleAfter)
                     .arg(interval));
        m_cycleSeconds = cycleAfter;
    }
    // Switching the idle pause off during one resumes and records "resume".
    // The idle pause may have begun within the same save: quiet hours that
    // end there let a countdown held at its deadline finish, and an idle
    // user turns that into an idle pause before the new idle setting
    // arrives.
    endEvent({ QStringLiteral("update_setting") }, !idleEnabled ? 1 : 0);
}

void ModelRun::saveQuietHours(QuietHours quiet)
{
    beginEvent();
    m_engine->saveQuietHours(timeText(quiet.start), timeText(quiet.end));
    m_quiet = quiet;
    endEvent({ QStringLiteral("update_setting") }, 0);
}

void ModelRun::fullscreen(bool on)
{
    beginEvent();
    m_fullscreen.on = on;
    endEvent({}, 0);
}

void ModelRun::skipBreak()
{
    beginEvent();
    if (m_engine->isBreakOnScreen())
        m_engine->onScreen->skip();
    endEvent({}, 0);
}

void ModelRun::toggleAwayCountsAsBreak()
{
    beginEvent();
    m_awayCounts = !m_awayCounts;
    endEvent({}, 0);
}

void ModelRun::togglePostponeOverFullscreen()
{
    beginEvent();
    m_postpone = !m_postpone;
    // Switched off while a break is held back: the break comes now.
    if (!m_postpone)
        m_engine->postponement.releaseNow();
    m_time.runPosted();
    endEvent({}, 0);
}

void ModelRun::quit()
{
    beginEvent();
    m_engine.reset();
    // A pause, a held break and an away episode end with the program.
    m_pausedByHand = false;
    m_timedPauseEndBootMs.reset();
    m_heldSinceMs.reset();
    m_locked = false;
    endEvent({}, 0);
    if (m_time.pendingTimers() != 0)
        fail(QStringLiteral("%1 timers outlive the program").arg(m_time.pendingTimers()));
}

void ModelRun::start()
{
    beginEvent();
    const Settings stored = m_settings.getSettings();
    m_quiet = stored.muteStart && stored.muteEnd
        ? std::optional(QuietHours { *ReminderScheduler::parseMinutes(stored.muteStart),
            *ReminderScheduler::parseMinutes(stored.muteEnd) })
        : std::nullopt;
    m_idleEnabled = stored.idlePauseEnabled;
    m_idleMinutes = stored.idlePauseMinutes;
    m_cycleSeconds = stored.reminderInterval * 60;
    m_engine = std::make_unique<ModelEngine>(ModelEngine::World { m_time, m_boot, m_idle, m_activities,
        m_settings, m_log, m_fullscreen, [this] { return m_awayCounts; }, [this] { return m_postpone; },
        [this] { checkAfterTick(); }, [this] { onOverlayStarting(); },
        [this](const QString& end) { onOverlayEnded(end); }, [this] { onBreakHeld(); } });
    endEvent({}, 0);
}

// ---- The reference model ---------------------------------------------------

qint64 ModelRun::wallMs() const
{
    return m_startWallMs + m_time.elapsedMs() + m_boot.sleptMs();
}

bool ModelRun::inQuietHours() const
{
    if (!m_quiet || m_quiet->start == m_quiet->end)
        return false;
    const int minute = static_cast<int>((wallMs() / 60000) % 1440);
    if (m_quiet->start < m_quiet->end)
        return minute >= m_quiet->start && minute < m_quiet->end;
    return minute >= m_quiet->start || minute < m_quiet->end;
}

bool ModelRun::userIdleBeyondThreshold()
{
    return m_idleEnabled && m_idleMinutes >= 1 && m_idle.idleSeconds() >= m_idleMinutes * 60.0;
}

void ModelRun::expectAwayEnd(qint64 awayMs)
{
    // The rule as the user sees it: time away at least as long as a break,
    // with the choice on, counts as the break unless the user paused by hand.
    // A countdown under way starts afresh and the break is logged as taken
    // away; a break on screen closes as taken away.
    const ReminderScheduler& s = m_engine->scheduler;
    const int breakMs = m_settings.getSettings().mainCountdown * 1000;
    if (!m_awayCounts || awayMs < breakMs || m_pausedByHand)
        return;
    const bool onScreen = m_engine->isBreakOnScreen();
    if (s.isTimerActive() || (!onScreen && m_engine->postponement.isPostponing())) {
        m_outcomes << QStringLiteral("away");
        m_cycleSeconds = m_settings.getSettings().reminderInterval * 60;
        m_heldSinceMs.reset();
    }
}

void ModelRun::onBreakHeld()
{
    m_heldSinceMs = m_time.elapsedMs();
}

void ModelRun::onOverlayStarting()
{
    expireTimedPause();
    const ReminderScheduler& s = m_engine->scheduler;
    if (m_engine->isBreakOnScreen())
        fail(QStringLiteral("a second overlay started over the one on screen"));
    if (inQuietHours())
        fail(QStringLiteral("an overlay started inside the quiet hours at %1")
                 .arg(QDateTime::fromMSecsSinceEpoch(wallMs(), QTimeZone::utc()).toString(Qt::ISODate)));
    if (m_pausedByHand || s.isPaused() || m_engine->timedPause.isPending())
        fail(QStringLiteral("an overlay started while paused: ") + flags(s));
    // Over another program's full-screen window only once the longest wait
    // is over.
    if (m_postpone && m_fullscreen.on
        && (!m_heldSinceMs || m_time.elapsedMs() - *m_heldSinceMs < 15 * 60 * 1000))
        fail(QStringLiteral("an overlay started over a full-screen window held for %1 ms")
                 .arg(m_heldSinceMs ? m_time.elapsedMs() - *m_heldSinceMs : -1));
    m_heldSinceMs.reset();
}

void ModelRun::onOverlayEnded(const QString& end)
{
    m_outcomes << end;
    m_cycleSeconds = m_settings.getSettings().reminderInterval * 60;
}

void ModelRun::checkAfterTick()
{
    ++m_tickChecks;
    expireTimedPause();
    const ReminderScheduler& s = m_engine->scheduler;
    if (!s.isTimerActive())
        return;
    // Each tick brings the quiet-hours hold in line with the clock.
    if (s.isMuted() != inQuietHours())
        fail(QStringLiteral("after a tick the quiet-hours hold is %1 at %2 with %3 to %4")
                 .arg(s.isMuted())
                 .arg(QDateTime::fromMSecsSinceEpoch(wallMs(), QTimeZone::utc()).toString(Qt::ISODate))
                 .arg(m_quiet ? timeText(m_quiet->start) : QStringLiteral("none"))
                 .arg(m_quiet ? timeText(m_quiet->end) : QStringLiteral("none")));
    // An idle pause lasts exactly while the idle time is at the threshold.
    const bool idle = userIdleBeyondThreshold();
    if (s.isIdlePaused() && !idle)
        fail(QStringLiteral("still idle-paused after a tick that saw the user back: ") + flags(s));
    if (!s.isPaused() && !s.isMuted() && idle)
        fail(QStringLiteral("a running countdown did not idle-pause at %1 s idle: ").arg(m_idle.idleSeconds())
            + flags(s));
}

void ModelRun::endEvent(const QStringList& prefix, int resumes)
{
    // The main queue runs what the event posted once the event's own work
    // returns, before anything else can happen.
    m_time.runPosted();
    checkActivities(prefix, resumes);
    checkState();
    if (m_console)
        addTrace();
}

void ModelRun::addTrace()
{
    QStringList entry = m_console->lines();
    m_console->clear();
    const QList<ActivityType>& all = m_activities.events();
    for (qsizetype i = m_activitiesBefore; i < all.size(); ++i)
        entry << QStringLiteral("activity ") + wireString(all[i]);
    entry << QStringLiteral("at %1 ms, wall %2")
                 .arg(m_time.elapsedMs())
                 .arg(m_time.now().toString(Qt::ISODateWithMs));
    if (m_engine) {
        const ReminderScheduler& s = m_engine->scheduler;
        const TrayLabel tray
            = TrayLabel::forState(s.remainingSeconds(), s.isPaused(), s.isIdlePaused(), s.isMuted());
        entry << QStringLiteral("tray %1 %2 %3").arg(tray.text).arg(tray.paused).arg(tray.colour.name());
        entry << QStringLiteral("dashboard %1 %2")
                     .arg(PopoverStatus::statusText(s.isMuted(), s.isIdlePaused(), s.isPaused()))
                     .arg(PopoverStatus::showsTime(s.isMuted(), s.isIdlePaused(), s.isPaused()));
        entry << flags(s)
                + QStringLiteral(" progress=%1 next=%2 cycle=%3")
                      .arg(s.progress(), 0, 'g', 17)
                      .arg(s.nextReminderDate().toString(Qt::ISODateWithMs))
                      .arg(s.intervalMinutes());
        entry << QStringLiteral("timed pause until %1; break on screen %2 at %3 s; held %4; today %5")
                     .arg(m_engine->timedPause.endsAt().toString(Qt::ISODateWithMs))
                     .arg(m_engine->isBreakOnScreen())
                     .arg(m_engine->onScreen ? m_engine->onScreen->remainingSeconds() : -1)
                     .arg(m_engine->postponement.isPostponing())
                     .arg(m_engine->breaks.todayCount());
    }
    QStringList delays;
    for (qint64 delay : m_time.pendingSingleShotDelays())
        delays << QString::number(delay);
    entry << QStringLiteral("timers %1, single shots in %2 ms")
                 .arg(m_time.pendingTimers())
                 .arg(delays.join(u' '));
    // The log only grows: the rows new since the last event.
    entry << QStringLiteral("%1 breaks logged").arg(m_log.records.size());
    for (const BreakRecord& r : m_log.records.mid(std::min(m_tracedRecords, m_log.records.size())))
        entry << QStringLiteral("break %1 to %2, %3 s, completed %4, away %5")
                     .arg(r.start.toString(Qt::ISODateWithMs), r.end.toString(Qt::ISODateWithMs))
                     .arg(r.plannedSeconds)
                     .arg(r.completed)
                     .arg(r.away);
    m_tracedRecords = m_log.records.size();
    m_trace << entry.join(u'\n');
}

void ModelRun::checkActivities(const QStringList& prefix, int resumes)
{
    const QList<ActivityType>& all = m_activities.events();
    QStringList recorded;
    for (qsizetype i = m_activitiesBefore; i < all.size(); ++i)
        recorded << wireString(all[i]);
    // What was recorded, for a fault's message only.
    const auto seen = [&recorded] { return QStringLiteral(" (recorded: %1)").arg(recorded.join(u',')); };
    if (recorded.mid(0, prefix.size()) != prefix) {
        fail(QStringLiteral("expected the activities to begin with %1").arg(prefix.join(u',')) + seen());
        return;
    }
    // A resume named in the prefix ends an idle pause too.
    bool idlePaused = m_idlePausedBefore && !prefix.contains(resumeWire);
    for (qsizetype i = prefix.size(); i < recorded.size(); ++i) {
        const QString& wire = recorded[i];
        if (wire == idlePauseWire && !idlePaused) {
            idlePaused = true;
        } else if (wire == idleResumeWire && idlePaused) {
            idlePaused = false;
        } else if (wire == resumeWire && resumes > 0) {
            --resumes;
            idlePaused = false;
        } else {
            fail(QStringLiteral("activity %1 out of place").arg(wire) + seen());
            return;
        }
    }
    if (m_engine && idlePaused != m_engine->scheduler.isIdlePaused())
        fail(QStringLiteral("the idle pauses recorded do not end in the state shown") + seen());
}

void ModelRun::checkState()
{
    if (!m_engine)
        return;
    const ReminderScheduler& s = m_engine->scheduler;
    if ((s.isPaused() && !s.isIdlePaused()) != m_pausedByHand)
        fail(QStringLiteral("paused by hand should be %1: ").arg(m_pausedByHand) + flags(s));
    // A timed pause ends by itself unless a resume ended it first.
    if (m_engine->timedPause.isPending() != m_timedPauseEndBootMs.has_value())
        fail(QStringLiteral("a timed pause should %1 be pending").arg(m_timedPauseEndBootMs ? "" : "not"));
    if (s.remainingSeconds() < 0 || s.remainingSeconds() > m_cycleSeconds || s.progress() < 0.0
        || s.progress() > 1.0)
        fail(QStringLiteral("remaining time out of 0..%1 s or progress out of 0..1: %2")
                 .arg(m_cycleSeconds)
                 .arg(s.progress())
            + flags(s));
    if (s.currentIntervalMinutes() * 60 != m_cycleSeconds)
        fail(QStringLiteral("the cycle runs %1 minutes, should be %2 s")
                 .arg(s.currentIntervalMinutes())
                 .arg(m_cycleSeconds));

    // The tray and the dashboard name the same state, in the order quiet
    // hours, idle pause, pause, time left.
    const QString time = PopoverStatus::timeString(s.remainingSeconds());
    const QString expected = s.isMuted() ? QStringLiteral("免打扰中")
        : s.isIdlePaused()               ? QStringLiteral("闲置暂停中")
        : m_pausedByHand                 ? QStringLiteral("已暂停")
                                         : time;
    const QString tray
        = TrayLabel::forState(s.remainingSeconds(), s.isPaused(), s.isIdlePaused(), s.isMuted()).text;
    const QString dashboard = PopoverStatus::showsTime(s.isMuted(), s.isIdlePaused(), s.isPaused())
        ? time
        : PopoverStatus::statusText(s.isMuted(), s.isIdlePaused(), s.isPaused());
    if (tray != expected || dashboard != expected)
        fail(QStringLiteral("shown %1 in the tray and %2 on the dashboard, expected %3: ")
                 .arg(tray, dashboard, expected)
            + flags(s));

    // One row per break that reached the screen or was taken away. The store
    // only appends copies: each row is read once, and its outcome and the day
    // it ended are kept.
    const QList<BreakRecord>& records = m_log.records;
    if (records.size() < m_rows.size())
        fail(QStringLiteral("the break log lost rows: %1, had %2").arg(records.size()).arg(m_rows.size()));
    for (qsizetype i = m_rows.size(); i < records.size(); ++i) {
        const BreakRecord& r = records[i];
        m_rows << (r.away     ? QStringLiteral("away")
                : r.completed ? QStringLiteral("completed")
                              : QStringLiteral("skipped"));
        m_rowCompletedDay << (r.completed ? r.end.toMSecsSinceEpoch() / msPerDay : -1);
    }
    if (m_rows != m_outcomes)
        fail(QStringLiteral("break log %1, expected %2").arg(m_rows.join(u','), m_outcomes.join(u',')));
    const int completedToday = static_cast<int>(m_rowCompletedDay.count(wallMs() / msPerDay));
    if (m_engine->breaks.todayCount() != completedToday)
        fail(QStringLiteral("today's count is %1, the log has %2")
                 .arg(m_engine->breaks.todayCount())
                 .arg(completedToday));
}

void ModelRun::fail(const QString& what)
{
    if (m_fault.isEmpty())
        m_fault = QStringLiteral("at %1 (+%2 s): ")
                      .arg(QDateTime::fromMSecsSinceEpoch(wallMs(), QTimeZone::utc()).toString(Qt::ISODate))
                      .arg(m_time.elapsedMs() / 1000)
            + what;
}
