#include "BreakScreens.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "WaylandSession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cstdlib>

// The built program end to end on a real Wayland compositor (GNOME Shell,
// sway or KWin, named by TARRIO_COMPOSITOR), started headless with two
// 1920x1080 outputs by tests/support/wayland/with-compositor.sh. The program
// runs on Qt's Wayland platform over a full-screen terminal that has the focus
// on the first output, through two breaks of thirty seconds (the shortest the
// settings allow), each asked for with `tarrio break`, the second as soon as
// the first has ended, then an idle pause:
// - during each break every output shows the overlay at its full size over
//   the test picture, and each overlay's countdown (read as a screen reader
//   reads it) goes down, the outputs within one second of each other;
// - after each break the terminal is full screen and focused again;
// - on sway the second output goes away during the first break and comes
//   back after it: the first keeps its overlay and countdown, the break ends
//   as usual and the second break covers both again;
// - the idle threshold (one minute, the shortest) runs out during the two
//   breaks, as the last input comes right before the first is asked for:
//   the countdown after the second break pauses at once, and input through
//   the compositor's own route lets it go on.

namespace {

constexpr int breakSeconds = 30;
// How long a break's checks may go on at most (while the break is up).
constexpr int breakLimitMs = (breakSeconds + 60) * 1'000;
// sway's name for the second output, which one run unplugs for a while.
const QString secondOutput = QStringLiteral("HEADLESS-2");
const QString idleSince = QStringLiteral("[ReminderScheduler] 系统闲置 ");
const QString idleResumed = QStringLiteral("[ReminderScheduler] 检测到用户恢复操作，继续倒计时");

struct Overlay {
    QSize size;
    int countdown = -1;
};

struct OverlayReadings {
    QList<Overlay> first;
    QList<Overlay> second; ///< 1.5 s later
};

/// The break overlays as AT-SPI lists them (see popover_atspi.py), read twice
/// 1.5 s apart: each time every overlay's countdown at one moment.
OverlayReadings readOverlays(QString* error)
{
    QProcess script;
    const qint64 started = TarrioRun::nowMs();
    script.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(TARRIO_OVERLAY_ATSPI), QStringLiteral("overlays"), QStringLiteral("1.5") });
    if (!script.waitForFinished(20'000) || script.exitCode() != 0) {
        *error = QStringLiteral("AT-SPI script failed after %1 ms: ").arg(TarrioRun::nowMs() - started)
            + QString::fromUtf8(script.readAllStandardError());
        return {};
    }
    const QJsonArray both = QJsonDocument::fromJson(script.readAllStandardOutput()).array();
    const auto overlaysIn = [](const QJsonArray& list) {
        QList<Overlay> found;
        for (const QJsonValue& value : list) {
            const QJsonObject o = value.toObject();
            found.append({ QSize(o[u"width"].toInt(), o[u"height"].toInt()), o[u"countdown"].toInt(-1) });
        }
        return found;
    };
    OverlayReadings readings { overlaysIn(both.at(0).toArray()), overlaysIn(both.at(1).toArray()) };
    return readings;
}

QString describe(const QList<Overlay>& overlays)
{
    QStringList parts;
    for (const Overlay& o : overlays)
        parts << QStringLiteral("%1x%2 reading %3").arg(o.size.width()).arg(o.size.height()).arg(o.countdown);
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

class TestWaylandEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString compositor = WaylandSession::compositor();
        QVERIFY2(!compositor.isEmpty(),
            "run under tests/support/wayland/with-compositor.sh; it needs the compositor: "
            "apt-get install gnome-shell sway kwin-wayland grim weston");
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyatspi")),
            qPrintable(WaylandSession::installLine(compositor)));
        m_outputs = m_session.outputs();
        QCOMPARE(m_outputs, QList<QRect>({ QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) }));

        // The user's full-screen terminal, focused on the first output.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(WaylandSession::clientEnvironment());
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        m_terminal.setProcessEnvironment(env);
        m_terminal.start(QStringLiteral("weston-terminal"), { QStringLiteral("-f") });
        QVERIFY2(m_terminal.waitForStarted(), "weston-terminal: apt-get install weston");
        QVERIFY2(QTest::qWaitFor([this] { return terminal().pid != 0; }, 20'000),
            qPrintable(WaylandSession::describe(m_session.windows()) + u' ' + m_session.lastError()));
        QVERIFY2(m_session.activate(m_terminal.processId()), qPrintable(m_session.lastError()));
        QString problem;
        QVERIFY2(QTest::qWaitFor([&] { return (problem = terminalProblem()).isEmpty(); }, 10'000),
            qPrintable(problem));

        TestDatabase database(m_run.databasePath());
        const QString picture = BreakScreens::installPicture(m_run.dataPath());
        QVERIFY(!picture.isEmpty());
        QVERIFY2(
            database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", breakSeconds },
                { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") },
                { "idle_pause_enabled", true }, { "idle_pause_minutes", 1 },
                { "background_mode", QStringLiteral("customImage") }, { "background_image_path", picture } }),
            qPrintable(database.error()));

        const QProcessEnvironment client = WaylandSession::clientEnvironment();
        for (const QString& name : client.keys())
            m_run.setEnvironmentValue(name, client.value(name));
        m_run.setEnvironmentValue(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QVERIFY(m_run.start());
        m_from = m_run.waitForLine(BreakScreens::countdownStarted(1), 60'000);
        QVERIFY2(m_from >= 0, qPrintable(m_run.transcript()));
    }

    void firstBreakCoversEveryOutput()
    {
        QVERIFY2(QTest::qWaitFor([] { return control(QStringLiteral("status")) == 0; }, 30'000),
            qPrintable(m_run.transcript()));
        // The last input before the two breaks: the idle threshold runs out
        // during them, however long the start took. (Between them the
        // countdown runs for the few seconds the checks take.)
        QVERIFY2(m_session.makeInput(), qPrintable(m_session.lastError()));
        const qsizetype due = requestBreak();
        QVERIFY2(due >= 0, qPrintable(m_run.transcript()));
        m_closed = -1;
        checkBreak(due);
        if (WaylandSession::compositor() == u"sway")
            secondOutputLeaves(due);
        waitForBreakEnd(due);
        // Back for the next break, which covers it again.
        if (m_outputGone) {
            QVERIFY2(m_session.switchOutput(secondOutput, true), qPrintable(m_session.lastError()));
            QVERIFY(QTest::qWaitFor([this] { return m_session.outputs() == m_outputs; }, 10'000));
            m_outputGone = false;
        }
        QVERIFY2(m_closed >= 0, qPrintable(m_run.transcript()));
    }

    void terminalFullScreenAndFocusedAfterFirstBreak()
    {
        QVERIFY2(m_closed >= 0, "the first break did not end");
        QString problem;
        QVERIFY2(QTest::qWaitFor([&] { return (problem = terminalProblem()).isEmpty(); }, 5'000),
            qPrintable(problem));
    }

    void secondBreakCoversEveryOutput()
    {
        QVERIFY2(m_closed >= 0, "the first break did not end");
        const qsizetype restarted
            = m_run.waitForLine(BreakScreens::countdownStarted(1), 10'000, m_closed + 1);
        QVERIFY2(restarted >= 0, qPrintable(m_run.transcript()));
        m_from = restarted + 1;
        const qsizetype due = requestBreak();
        QVERIFY2(due >= 0, qPrintable(m_run.transcript()));
        m_closed = -1;
        checkBreak(due);
        waitForBreakEnd(due);
        QVERIFY2(m_closed >= 0, qPrintable(m_run.transcript()));
    }

    void terminalFullScreenAndFocusedAfterSecondBreak()
    {
        QVERIFY2(m_closed >= 0, "the second break did not end");
        QString problem;
        QVERIFY2(QTest::qWaitFor([&] { return (problem = terminalProblem()).isEmpty(); }, 5'000),
            qPrintable(problem));
    }

    void idlePauseStartsAndEnds()
    {
        QVERIFY2(m_closed >= 0, "the second break did not end");
        const qsizetype restarted
            = m_run.waitForLine(BreakScreens::countdownStarted(1), 10'000, m_closed + 1);
        QVERIFY2(restarted >= 0, qPrintable(m_run.transcript()));
        m_from = restarted + 1;
        // No input for more than the threshold: the countdown pauses at its
        // first tick, or at the first after the compositor's notice.
        const qsizetype idle = m_run.waitForLineStartingWith(idleSince, 30'000, m_from);
        QVERIFY2(idle >= 0,
            qPrintable(QStringLiteral("no idle pause after two breaks without input on %1:\n%2")
                           .arg(WaylandSession::compositor(), m_run.transcript())));
        QCOMPARE(controlLine(QStringLiteral("status")), QStringLiteral("闲置暂停中"));

        bool unsupported = false;
        const bool moved = m_session.makeInput(&unsupported);
        QVERIFY2(!unsupported, "this compositor gives a test no input route: only the idle start is checked");
        QVERIFY2(moved, qPrintable(m_session.lastError()));
        const qsizetype resumed = m_run.waitForLine(idleResumed, 10'000, idle + 1);
        QVERIFY2(resumed >= 0, qPrintable(m_run.transcript()));
        QVERIFY(controlLine(QStringLiteral("status")).startsWith(QStringLiteral("运行中")));
    }

    void cleanupTestCase()
    {
        const bool stopped = !m_run.isRunning() || m_run.stop();
        // A failed check's message is cut short: TARRIO_TEST_SHOTS also gets
        // the whole console and, uncut, the run's standard error (a leak
        // report with its full stacks).
        if (qEnvironmentVariableIsSet("TARRIO_TEST_SHOTS")) {
            const QString stem = QStringLiteral("%1/%2-%3-")
                                     .arg(qEnvironmentVariable("TARRIO_TEST_SHOTS"), WaylandSession::compositor())
                                     .arg(QCoreApplication::applicationPid());
            QFile story(stem + QStringLiteral("console.txt"));
            if (story.open(QIODevice::WriteOnly))
                story.write(m_run.transcript().toUtf8());
            QFile errors(stem + QStringLiteral("stderr.txt"));
            if (errors.open(QIODevice::WriteOnly))
                errors.write(m_run.errors());
        }
        if (m_terminal.state() != QProcess::NotRunning) {
            m_terminal.terminate();
            if (!m_terminal.waitForFinished(5'000)) {
                m_terminal.kill();
                m_terminal.waitForFinished(5'000);
            }
        }
        QVERIFY2(stopped, qPrintable(m_run.transcript()));
    }

private:
    /// The program run as a command against the running one (`status`,
    /// `break`); its exit status, or -1.
    static int control(const QString& verb)
    {
        QProcess client;
        client.start(TarrioRun::program(), { verb });
        if (!client.waitForFinished(30'000) || client.exitStatus() != QProcess::NormalExit)
            return -1;
        return client.exitCode();
    }

    /// The first line the program prints as a command against the running
    /// one (`status`); empty on failure.
    static QString controlLine(const QString& verb)
    {
        QProcess client;
        client.start(TarrioRun::program(), { verb });
        if (!client.waitForFinished(30'000) || client.exitStatus() != QProcess::NormalExit
            || client.exitCode() != 0)
            return QString();
        return QString::fromUtf8(client.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    }

    /// Asks the running program for a break with `tarrio break`; the index of
    /// the break's first line from m_from on, or -1 (refused, say, because
    /// the idle pause has begun).
    qsizetype requestBreak()
    {
        if (const int refused = control(QStringLiteral("break")); refused != 0) {
            qWarning("tarrio break: exit status %d", refused);
            return -1;
        }
        return m_run.waitForLine(BreakScreens::breakLines().constFirst(), 10'000, m_from);
    }

    /// The break from console line `due` on (its first line): every output's
    /// overlay, its countdown and what the output shows.
    void checkBreak(qsizetype due)
    {
        qsizetype at = due;
        for (const QString& line : BreakScreens::breakLines().mid(1)) {
            at = m_run.waitForLine(line, 10'000, at + 1);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no \"%1\"\n%2").arg(line, m_run.transcript())));
        }

        // Where the compositor lists the overlays as windows: one per output,
        // covering it, above the terminal. Until its first frame a window is
        // listed without a size (how long that takes is the latency bench's
        // business); once it has one, it is its output's.
        QList<WaylandSession::Window> shown;
        QString problem;
        QString wrongSize;
        (void)QTest::qWaitFor(
            [&] {
                shown = m_session.windows();
                for (const WaylandSession::Window& w : std::as_const(shown)) {
                    if (wrongSize.isEmpty() && w.pid == m_run.processId() && !w.geometry.isEmpty()
                        && !m_outputs.contains(w.geometry))
                        wrongSize = WaylandSession::describe(shown);
                }
                problem = overlayWindowsProblem(shown);
                return problem.isEmpty() || breakOver(due);
            },
            breakLimitMs);
        QVERIFY2(wrongSize.isEmpty(),
            qPrintable(QStringLiteral("an overlay shown at a size not its output's: ") + wrongSize));
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u'\n' + WaylandSession::describe(shown)));

        // What each output shows: the overlay over the test picture, drawn at
        // the output's size (first: the pictures are there from the start,
        // and a screen reader's questions take long on a busy machine).
        for (int i = 0; i < m_outputs.size(); ++i) {
            QString picture;
            QImage shot;
            (void)QTest::qWaitFor(
                [&] {
                    shot = m_session.screenshot(i);
                    return (picture = BreakScreens::monitorPictureProblem(shot)).isEmpty() || breakOver(due);
                },
                breakLimitMs);
            // TARRIO_TEST_SHOTS names a folder for what a failed output showed.
            if (!picture.isEmpty() && qEnvironmentVariableIsSet("TARRIO_TEST_SHOTS"))
                shot.save(QStringLiteral("%1/%2-output%3.png")
                              .arg(qEnvironmentVariable("TARRIO_TEST_SHOTS"), WaylandSession::compositor())
                              .arg(i));
            QVERIFY2(picture.isEmpty(),
                qPrintable(QStringLiteral("output %1: %2 %3").arg(i).arg(picture, m_session.lastError())));
        }

        // Both overlays, each at its output's size, counting down together.
        QString error;
        OverlayReadings read;
        (void)QTest::qWaitFor(
            [&] {
                read = readOverlays(&error);
                return (read.first.size() == 2 && read.second.size() == 2) || breakOver(due);
            },
            breakLimitMs);
        const QList<Overlay>& first = read.first;
        const QList<Overlay>& second = read.second;
        QVERIFY2(first.size() == 2 && second.size() == 2,
            qPrintable(describe(first) + u' ' + describe(second) + u' ' + error));
        for (const QList<Overlay>* sample :
            std::initializer_list<const QList<Overlay>*> { &first, &second }) {
            for (const Overlay& o : *sample)
                QVERIFY2(o.size == QSize(1920, 1080), qPrintable(describe(*sample)));
            QVERIFY2(std::abs((*sample)[0].countdown - (*sample)[1].countdown) <= 1,
                qPrintable(describe(*sample)));
        }
        QVERIFY2(second[0].countdown < first[0].countdown && second[1].countdown < first[1].countdown,
            qPrintable(QStringLiteral("countdowns %1 then %2").arg(describe(first), describe(second))));

        // And still so once the countdown runs.
        problem = overlayWindowsProblem(shown = m_session.windows());
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u'\n' + WaylandSession::describe(shown)));
    }

    /// The second output goes away during the break, as an unplugged
    /// monitor: the first keeps its overlay at full size, counting down, and
    /// the program runs on. Seen twice: in the first output's pictures, as
    /// the compositor shows it, and as a screen reader reads it.
    void secondOutputLeaves(qsizetype due)
    {
        bool unsupported = false;
        if (!m_session.switchOutput(secondOutput, false, &unsupported)) {
            // Not skipped in silence: the run says what it could not check.
            QVERIFY2(unsupported, qPrintable(m_session.lastError()));
            qWarning("no output unplugged during the break, this compositor keeps it: %s",
                qPrintable(m_session.lastError()));
            return;
        }
        m_outputGone = true;
        QCOMPARE(m_session.outputs().size(), 1);

        QImage before;
        QString picture;
        (void)QTest::qWaitFor(
            [&] {
                before = m_session.screenshot(0);
                return (picture = BreakScreens::monitorPictureProblem(before)).isEmpty() || breakOver(due);
            },
            breakLimitMs);
        QVERIFY2(picture.isEmpty(),
            qPrintable(QStringLiteral("the first output without its overlay once the second went: %1 %2")
                           .arg(picture, m_session.lastError())));
        QImage later;
        bool movedOn = false;
        (void)QTest::qWaitFor(
            [&] {
                later = m_session.screenshot(0);
                movedOn = BreakScreens::monitorPictureProblem(later).isEmpty()
                    && BreakScreens::countdownDigits(later) != BreakScreens::countdownDigits(before);
                return movedOn || breakOver(due);
            },
            breakLimitMs);
        QVERIFY2(movedOn,
            qPrintable(QStringLiteral("the first output's countdown stood still once the second went: %1")
                           .arg(BreakScreens::monitorPictureProblem(later))));

        QString error;
        OverlayReadings read;
        (void)QTest::qWaitFor(
            [&] {
                read = readOverlays(&error);
                return (read.first.size() == 1 && read.second.size() == 1) || breakOver(due);
            },
            breakLimitMs);
        QVERIFY2(read.first.size() == 1 && read.second.size() == 1,
            qPrintable(describe(read.first) + u' ' + describe(read.second) + u' ' + error));
        QCOMPARE(read.second[0].size, QSize(1920, 1080));
        QVERIFY2(read.second[0].countdown < read.first[0].countdown,
            qPrintable(
                QStringLiteral("countdowns %1 then %2").arg(describe(read.first), describe(read.second))));
        QVERIFY2(m_run.isRunning(), qPrintable(m_run.transcript()));
    }

    /// Whether the break whose first line is `due` has closed: its checks
    /// run as long as it is up (a busy machine slows the program's second
    /// ticks and a screen reader's questions alike).
    bool breakOver(qsizetype due) const { return m_run.indexOf(BreakScreens::breakClosed(), due + 1) >= 0; }

    /// Waits for the end of the break whose first line is `due`; a failed
    /// check during the break still lets the later steps run from there.
    void waitForBreakEnd(qsizetype due)
    {
        m_closed = m_run.waitForLine(BreakScreens::breakClosed(), breakLimitMs, due + 1);
        if (m_closed >= 0)
            m_from = m_closed + 1;
    }

    WaylandSession::Window terminal()
    {
        for (const WaylandSession::Window& w : m_session.windows()) {
            if (w.pid == m_terminal.processId())
                return w;
        }
        return {};
    }

    QString terminalProblem()
    {
        const QList<WaylandSession::Window> shown = m_session.windows();
        for (const WaylandSession::Window& t : shown) {
            if (t.pid == m_terminal.processId() && t.fullscreen && t.focused
                && t.geometry == m_outputs.value(0))
                return QString();
        }
        return QStringLiteral("the terminal is not full screen and focused on the first output: ")
            + WaylandSession::describe(shown);
    }

    QString overlayWindowsProblem(const QList<WaylandSession::Window>& shown) const
    {
        QList<WaylandSession::Window> overlays;
        int terminalStack = -1;
        for (const WaylandSession::Window& w : shown) {
            if (w.pid == m_run.processId())
                overlays.append(w);
            else if (w.pid == m_terminal.processId())
                terminalStack = w.stack;
        }
        if (overlays.isEmpty())
            return QString(); // layer surfaces: the compositor lists none
        if (overlays.size() != m_outputs.size())
            return QStringLiteral("%1 overlay windows for %2 outputs")
                .arg(overlays.size())
                .arg(m_outputs.size());
        for (const WaylandSession::Window& w : overlays) {
            if (w.output < 0 || w.geometry != m_outputs[w.output])
                return QStringLiteral("an overlay window does not cover its output");
            if (w.output == 0 && w.stack >= 0 && terminalStack >= 0 && w.stack < terminalStack)
                return QStringLiteral("the first output's overlay is below the terminal");
        }
        if (overlays[0].output == overlays[1].output)
            return QStringLiteral("both overlay windows on one output");
        return QString();
    }

    WaylandSession m_session;
    QList<QRect> m_outputs;
    QProcess m_terminal;
    TarrioRun m_run;
    qsizetype m_from = 0;
    qsizetype m_closed = -1;
    bool m_outputGone = false;
};

QTEST_GUILESS_MAIN(TestWaylandEndToEnd)
#include "tst_wayland_e2e.moc"
