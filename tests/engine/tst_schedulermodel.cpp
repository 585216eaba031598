// The reminder engine against a reference model: random days of events on
// virtual time (time passing, pauses, idle, locks, sleep, settings, full-screen
// windows, breaks skipped, the program quit and started again), with what
// must hold checked after every event and after every tick.
//
// CI runs a fixed share of time; TARRIO_MODEL_SEQUENCES runs that many
// sequences whatever they take, and RC_PARAMS (seed=..., reproduce=...) is
// RapidCheck's own. A failure prints the seed and the shortest sequence found
// that still fails.
#include "ModelRun.h"

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace { } // namespace

void showValue(const RunStart& start, std::ostream& os);

namespace {

struct Program {
    bool running = true;
};

using Command = rc::state::Command<Program, ModelRun>;
using Commands = std::vector<std::shared_ptr<const Command>>;

// Preconditions are checked for every event drawn: RC_DISCARD, unlike
// RC_PRE, builds its message only when the event is discarded.

/// Most events come while the program runs.
struct WhileRunning : Command {
    void checkPreconditions(const Program& program) const override
    {
        if (!program.running)
            RC_DISCARD("the program is not running");
    }
};

// The generators are built once and drawn from many times: building one
// costs about as much as drawing from it.

const rc::Gen<std::optional<QuietHours>>& quietHours()
{
    static const rc::Gen<std::optional<QuietHours>> gen
        = rc::gen::oneOf(rc::gen::just(std::optional<QuietHours>()),
            rc::gen::map(rc::gen::pair(rc::gen::inRange(0, 1440), rc::gen::inRange(0, 1440)),
                [](const std::pair<int, int>& p) {
                    return std::optional(QuietHours { p.first, p.second });
                }),
            // A window an hour or so from the start of the run, so that it
            // begins and ends while the run goes on.
            rc::gen::map(rc::gen::pair(rc::gen::inRange(0, 4), rc::gen::inRange(1, 90)),
                [](const std::pair<int, int>& p) {
                    const int start = 9 * 60 + p.first * 15;
                    return std::optional(QuietHours { start, (start + p.second) % 1440 });
                }));
    return gen;
}

/// Short intervals most of the time, so that many cycles end in a run.
const rc::Gen<int>& interval()
{
    static const rc::Gen<int> gen
        = rc::gen::weightedOneOf<int>({ { 6, rc::gen::inRange(1, 6) }, { 1, rc::gen::inRange(1, 181) } });
    return gen;
}

const rc::Gen<int>& idleMinutes()
{
    static const rc::Gen<int> gen = rc::gen::element(0, 1, 3, 5, 10);
    return gen;
}

/// A break's length in seconds.
const rc::Gen<int>& breakSeconds()
{
    static const rc::Gen<int> gen = rc::gen::inRange(30, 91);
    return gen;
}

const rc::Gen<bool>& anyBool()
{
    static const rc::Gen<bool> gen = rc::gen::arbitrary<bool>();
    return gen;
}

const rc::Gen<qint64>& passSeconds()
{
    static const rc::Gen<qint64> gen
        = rc::gen::weightedOneOf<qint64>({ { 8, rc::gen::inRange<qint64>(1, 60) },
            { 3, rc::gen::inRange<qint64>(60, 1200) }, { 1, rc::gen::inRange<qint64>(1200, 3 * 3600) } });
    return gen;
}

struct Pass : WhileRunning {
    qint64 seconds = *passSeconds();
    void run(const Program&, ModelRun& run) const override { run.pass(seconds); }
    void show(std::ostream& os) const override { os << "pass " << seconds << " s"; }
};

#define SIMPLE_EVENT(Name, call, text)                                                                       \
    struct Name : WhileRunning {                                                                             \
        void run(const Program&, ModelRun& run) const override { run.call(); }                               \
        void show(std::ostream& os) const override { os << text; }                                           \
    };

SIMPLE_EVENT(PauseByHand, pauseByHand, "pause by hand")
SIMPLE_EVENT(ResumeByHand, resumeByHand, "resume by hand")
SIMPLE_EVENT(DashboardToggle, toggleFromDashboard, "dashboard pause button")
SIMPLE_EVENT(UserLeaves, userLeaves, "user leaves keyboard and mouse")
SIMPLE_EVENT(UserReturns, userReturns, "user input")
SIMPLE_EVENT(Lock, lock, "screen locked")
SIMPLE_EVENT(Unlock, unlock, "screen unlocked")
SIMPLE_EVENT(SkipBreak, skipBreak, "skip the break")
SIMPLE_EVENT(ToggleAwayCounts, toggleAwayCountsAsBreak, "toggle: time away counts as a break")
SIMPLE_EVENT(TogglePostpone, togglePostponeOverFullscreen, "toggle: postpone over full screen")
#undef SIMPLE_EVENT

const rc::Gen<int>& timedPauseSeconds()
{
    static const rc::Gen<int> gen = rc::gen::weightedOneOf<int>(
        { { 3, rc::gen::element(1800, 3600, 7200) }, { 1, rc::gen::inRange(1, 3 * 3600) } });
    return gen;
}

const rc::Gen<qint64>& sleepSeconds()
{
    static const rc::Gen<qint64> gen = rc::gen::weightedOneOf<qint64>(
        { { 1, rc::gen::inRange<qint64>(1, 120) }, { 2, rc::gen::inRange<qint64>(120, 10 * 3600) } });
    return gen;
}

const rc::Gen<bool>& mostlyTrue()
{
    static const rc::Gen<bool> gen
        = rc::gen::weightedOneOf<bool>({ { 3, rc::gen::just(true) }, { 1, rc::gen::just(false) } });
    return gen;
}

const rc::Gen<QuietHours>& someQuietHours()
{
    static const rc::Gen<QuietHours> gen
        = rc::gen::map(rc::gen::suchThat(quietHours(), [](const auto& q) { return q.has_value(); }),
            [](const std::optional<QuietHours>& q) { return *q; });
    return gen;
}

struct TimedPauseEvent : WhileRunning {
    int seconds = *timedPauseSeconds();
    void run(const Program&, ModelRun& run) const override { run.timedPause(seconds); }
    void show(std::ostream& os) const override { os << "timed pause " << seconds << " s"; }
};

struct SleepAndWake : WhileRunning {
    qint64 seconds = *sleepSeconds();
    void run(const Program&, ModelRun& run) const override { run.sleepAndWake(seconds); }
    void show(std::ostream& os) const override { os << "sleep " << seconds << " s and wake"; }
};

struct SaveSettings : WhileRunning {
    int minutes = *interval();
    int countdown = *breakSeconds();
    std::optional<QuietHours> quiet = *quietHours();
    bool idleEnabled = *mostlyTrue();
    int idle = *idleMinutes();
    void run(const Program&, ModelRun& run) const override
    {
        run.saveSettings(minutes, countdown, quiet, idleEnabled, idle);
    }
    void show(std::ostream& os) const override
    {
        os << "save settings: interval " << minutes << " min, break " << countdown << " s, quiet hours "
           << (quiet ? (timeText(quiet->start) + u'-' + timeText(quiet->end)).toStdString() : "none")
           << ", idle pause " << (idleEnabled ? "on" : "off") << " at " << idle << " min";
    }
};

struct SaveQuietHours : WhileRunning {
    QuietHours quiet = *someQuietHours();
    void run(const Program&, ModelRun& run) const override { run.saveQuietHours(quiet); }
    void show(std::ostream& os) const override
    {
        os << "return in the quiet hours: "
           << (timeText(quiet.start) + u'-' + timeText(quiet.end)).toStdString();
    }
};

struct Fullscreen : WhileRunning {
    bool on = *anyBool();
    void run(const Program&, ModelRun& run) const override { run.fullscreen(on); }
    void show(std::ostream& os) const override { os << "full-screen window " << (on ? "on" : "off"); }
};

struct Quit : WhileRunning {
    void apply(Program& program) const override { program.running = false; }
    void run(const Program&, ModelRun& run) const override { run.quit(); }
    void show(std::ostream& os) const override { os << "quit"; }
};

struct Start : Command {
    void checkPreconditions(const Program& program) const override
    {
        if (program.running)
            RC_DISCARD("the program is running");
    }
    void apply(Program& program) const override { program.running = true; }
    void run(const Program&, ModelRun& run) const override { run.start(); }
    void show(std::ostream& os) const override { os << "start"; }
};

/// Keeps the shortest failing sequence seen. Once a fault is seen, shrinking
/// gets a time budget of its own; after that the cases it tries pass
/// untried, and the shortest sequence kept here is the one reported.
class Checked {
public:
    /// `budgetMs` for the cases before a fault (negative: none), on `clock`.
    Checked(const QElapsedTimer& clock, qint64 budgetMs)
        : m_clock(clock)
        , m_budgetMs(budgetMs)
    { }

    /// Fails the case when `fault` is not empty, after the first `ran`
    /// events of `commands`.
    void after(const QString& fault, const RunStart& start, const Commands& commands, std::size_t ran)
    {
        if (fault.isEmpty())
            return;
        if (!m_faultSeenAtMs)
            m_faultSeenAtMs = m_clock.elapsed();
        if (!m_shortestLength || ran < *m_shortestLength) {
            m_shortestLength = ran;
            std::ostringstream os;
            os << "start: ";
            showValue(start, os);
            os << '\n';
            for (std::size_t i = 0; i < ran && i < commands.size(); ++i) {
                os << "  ";
                commands[i]->show(os);
                os << '\n';
            }
            os << "fault: " << fault.toStdString();
            m_shortest = os.str();
        }
        RC_FAIL(fault.toStdString());
    }
    /// Whether the case about to run should pass untried.
    bool overBudget() const
    {
        if (m_faultSeenAtMs)
            return m_clock.elapsed() - *m_faultSeenAtMs > shrinkBudgetMs;
        return m_budgetMs >= 0 && m_clock.elapsed() > m_budgetMs;
    }
    /// Whether a fault was seen.
    bool failed() const { return m_shortestLength.has_value(); }
    /// The shortest failing sequence, its start and its fault.
    const std::string& shortest() const { return m_shortest; }

private:
    static constexpr qint64 shrinkBudgetMs = 120'000;
    const QElapsedTimer& m_clock;
    qint64 m_budgetMs;
    std::optional<qint64> m_faultSeenAtMs;
    std::optional<std::size_t> m_shortestLength;
    std::string m_shortest;
};

/// Every event, time passing the most often. Only the events that can come
/// next are drawn: one whose precondition fails would be drawn again, at the
/// price of an exception.
auto events()
{
    return [whileRunning = rc::state::gen::execOneOfWithArgs<Pass, Pass, Pass, Pass, Pass, Pass, PauseByHand,
                ResumeByHand, DashboardToggle, TimedPauseEvent, UserLeaves, UserLeaves, UserReturns,
                UserReturns, Lock, Unlock, SleepAndWake, SaveSettings, SaveQuietHours, Fullscreen, Fullscreen,
                SkipBreak, ToggleAwayCounts, TogglePostpone, Quit>(),
               whileStopped = rc::state::gen::execOneOfWithArgs<Start>()](const Program& program) {
        return program.running ? whileRunning(program) : whileStopped(program);
    };
}

/// A run's start: somewhere in a year, on the second.
const rc::Gen<RunStart>& runStarts()
{
    static const rc::Gen<qint64> day = rc::gen::inRange<qint64>(0, 365 * 86400);
    static const rc::Gen<qint64> timeOfDay = rc::gen::inRange<qint64>(-3600, 6 * 3600);
    static const rc::Gen<RunStart> gen = rc::gen::exec([] {
        RunStart start;
        start.wallSeconds = 1767225600 + *day;
        start.interval = *interval();
        start.countdown = *breakSeconds();
        start.quiet = *quietHours();
        // The quiet hours near the start of a run begin at 09:00 or later.
        start.wallSeconds = start.wallSeconds / 86400 * 86400 + 9 * 3600 + *timeOfDay;
        start.idleEnabled = *anyBool();
        start.idleMinutes = *idleMinutes();
        start.awayCountsAsBreak = *anyBool();
        start.postponeOverFullscreen = *anyBool();
        return start;
    });
    return gen;
}

/// A run's events, always drawn at the same size.
const rc::Gen<Commands>& days()
{
    static const rc::Gen<Commands> gen = rc::gen::resize(199, rc::state::gen::commands(Program {}, events()));
    return gen;
}

/// Standard output off while the engine's lines would flood it. The engine
/// flushes each line: `stdout` becomes a stream that drops what it is given
/// without a system call, and the descriptor behind it points at /dev/null
/// for anything written past the stream.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        ::close(null);
        cookie_io_functions_t drop {};
        drop.write = [](void*, const char*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
        if (FILE* dropping = fopencookie(nullptr, "w", drop)) {
            m_savedStream = stdout;
            stdout = dropping;
        }
    }
    ~QuietStdout()
    {
        if (m_savedStream) {
            std::fclose(stdout);
            stdout = m_savedStream;
        }
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
    FILE* m_savedStream = nullptr;
};

} // namespace

/// How a failing run's start is printed.
void showValue(const RunStart& start, std::ostream& os)
{
    os << "wall "
       << QDateTime::fromSecsSinceEpoch(start.wallSeconds, QTimeZone::utc())
              .toString(Qt::ISODate)
              .toStdString()
       << ", interval " << start.interval << " min, break " << start.countdown << " s, quiet hours "
       << (start.quiet ? (timeText(start.quiet->start) + u'-' + timeText(start.quiet->end)).toStdString()
                       : "none")
       << ", idle pause " << (start.idleEnabled ? "on" : "off") << " at " << start.idleMinutes
       << " min, away counts " << start.awayCountsAsBreak << ", postpone over full screen "
       << start.postponeOverFullscreen;
}

/// Processor time of this thread, in nanoseconds: on a busy machine the
/// figures mean more than wall time.
qint64 cpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

/// Runs `commands` on `run` from the start, calling `after` with the number
/// of events run after each one (0 first).
template <typename After> void runAll(ModelRun& run, const Commands& commands, bool verbose, After&& after)
{
    after(std::size_t(0));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (verbose) {
            std::ostringstream os;
            commands[i]->show(os);
            std::printf("== %s\n", os.str().c_str());
        }
        commands[i]->run(Program {}, run);
        after(i + 1);
    }
}

class TestSchedulerModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Our defaults first; what RC_PARAMS says wins.
        const qint64 sequences = qEnvironmentVariableIntValue("TARRIO_MODEL_SEQUENCES");
        m_target = sequences > 0 ? sequences : 10'000;
        QByteArray params = "max_success=" + QByteArray::number(m_target) + " max_size=200";
        if (qEnvironmentVariableIsSet("RC_PARAMS"))
            params += ' ' + qgetenv("RC_PARAMS");
        qputenv("RC_PARAMS", params);
        m_budgetMs = sequences > 0 ? -1 : qEnvironmentVariableIntValue("TARRIO_MODEL_SECONDS") * 1000LL;
        if (m_budgetMs == 0)
            m_budgetMs = 60'000;
        m_verbose = qEnvironmentVariableIsSet("TARRIO_MODEL_VERBOSE");
    }

    void engineFollowsTheModel()
    {
        QElapsedTimer clock;
        clock.start();
        Checked checked(clock, m_budgetMs < 0 ? -1 : m_budgetMs * 9 / 10);
        qint64 sequences = 0;
        qint64 eventCount = 0;
        qint64 virtualSeconds = 0;
        qint64 tickChecks = 0;
        qint64 ticksSkipped = 0;
        qint64 skips = 0;
        qint64 generatingNs = 0;
        qint64 runningNs = 0;
        const qint64 cpuAtStart = cpuNs();
        bool ok = false;
        {
            // TARRIO_MODEL_VERBOSE keeps the engine's lines, to follow a
            // reproduced failure.
            std::optional<QuietStdout> quiet;
            if (!m_verbose)
                quiet.emplace();
            ok = rc::check("the engine follows the model", [&] {
                // Over the time budget, the remaining cases pass untried.
                if (checked.overBudget())
                    return;
                const qint64 before = cpuNs();
                const RunStart start = *runStarts();
                const auto commands = *days();
                const qint64 generated = cpuNs();
                generatingNs += generated - before;
                ModelRun run(start);
                runAll(run, commands, m_verbose, [&](std::size_t ran) {
                    eventCount += ran > 0 ? 1 : 0;
                    checked.after(run.fault(), start, commands, ran);
                });
                runningNs += cpuNs() - generated;
                ++sequences;
                virtualSeconds += run.virtualSeconds();
                tickChecks += run.tickChecks();
                ticksSkipped += run.ticksSkipped();
                skips += run.skips();
            });
        }
        qInfo("%lld sequences, %lld events in %lld ms: %s", sequences, eventCount, clock.elapsed(),
            sequences >= m_target ? "all the sequences asked for"
                                  : "stopped by the time budget (TARRIO_MODEL_SECONDS)");
        qInfo("processor time: %lld ms in all, %lld ms generating the sequences, %lld ms running and "
              "checking them",
            (cpuNs() - cpuAtStart) / 1'000'000, generatingNs / 1'000'000, runningNs / 1'000'000);
        qInfo("%lld s of virtual time; %lld ticks run one by one, %lld stepped over in %lld steps",
            virtualSeconds, tickChecks - skips, ticksSkipped, skips);
        if (!ok && checked.failed())
            qWarning("seed %llu; the shortest failing sequence found:\n%s",
                static_cast<unsigned long long>(rc::detail::configuration().testParams.seed),
                checked.shortest().c_str());
        QVERIFY(ok);
    }

    // The same days run twice, once ticking every second and once stepping
    // over the ticks that only count: the console lines, the activities,
    // what the tray and the dashboard show, the timers and the break log are
    // the same after every event.
    void steppingOverQuietTicksChangesNothing()
    {
        QElapsedTimer clock;
        clock.start();
        Checked checked(clock, m_budgetMs < 0 ? -1 : m_budgetMs / 10);
        const qint64 target = std::max<qint64>(m_target / 100, 1);
        qint64 everySecondMs = 0;
        qint64 skippingMs = 0;
        qint64 sequences = 0;
        qint64 eventCount = 0;
        bool ok = false;
        {
            std::optional<QuietStdout> quiet;
            if (!m_verbose)
                quiet.emplace();
            ok = rc::check("stepping over quiet ticks changes nothing", [&] {
                if (sequences >= target || checked.overBudget())
                    return;
                const RunStart start = *runStarts();
                const auto commands = *days();
                QElapsedTimer timing;
                timing.start();
                ModelRun everySecond(start, { .skipQuietTicks = false, .trace = true });
                runAll(everySecond, commands, m_verbose, [](std::size_t) {});
                everySecondMs += timing.restart();
                ModelRun skipping(start, { .skipQuietTicks = true, .trace = true });
                runAll(skipping, commands, m_verbose, [](std::size_t) {});
                skippingMs += timing.elapsed();
                const QStringList& a = everySecond.trace();
                const QStringList& b = skipping.trace();
                for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
                    const QString one = a.value(i, QStringLiteral("(nothing)"));
                    const QString other = b.value(i, QStringLiteral("(nothing)"));
                    if (one != other)
                        checked.after(
                            QStringLiteral("after event %1, ticking every second:\n%2\nstepping over:\n%3")
                                .arg(i)
                                .arg(one, other),
                            start, commands, std::size_t(i));
                }
                checked.after(everySecond.fault(), start, commands, commands.size());
                checked.after(skipping.fault(), start, commands, commands.size());
                ++sequences;
                eventCount += static_cast<qint64>(commands.size());
            });
        }
        qInfo("%lld sequences, %lld events run both ways in %lld ms: %s", sequences, eventCount,
            clock.elapsed(),
            sequences >= target ? "all the sequences asked for" : "stopped by the time budget");
        qInfo("%lld ms ticking every second, %lld ms stepping over quiet ticks", everySecondMs, skippingMs);
        if (!ok && checked.failed())
            qWarning("seed %llu; the shortest failing sequence found:\n%s",
                static_cast<unsigned long long>(rc::detail::configuration().testParams.seed),
                checked.shortest().c_str());
        QVERIFY(ok);
    }

private:
    qint64 m_target = 10'000;
    qint64 m_budgetMs = 60'000;
    bool m_verbose = false;
};

int main(int argc, char** argv)
{
    // A long run on demand outlasts QtTest's watchdog of one test function
    // (five minutes); it is read before the first test function starts.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")
        && (qEnvironmentVariableIsSet("TARRIO_MODEL_SEQUENCES")
            || qEnvironmentVariableIntValue("TARRIO_MODEL_SECONDS") > 150))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(7 * 24 * 3600 * 1000LL));
    QCoreApplication app(argc, argv);
    TestSchedulerModel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_schedulermodel.moc"
