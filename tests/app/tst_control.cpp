/*
 * Drives the built program's command line end to end, each call as a child process, against an
 * instance that TarrioRun starts on the session bus. prepare seeds the instance's database and
 * time zone before start, and waitUntilServed must succeed before any verb is sent. run launches
 * the command line with clientEnvironment, which points HOME and XDG_RUNTIME_DIR at per-test
 * temporary folders that cleanup then requires to be empty. Each check compares exit codes and
 * output, console lines searched for in the instance's transcript from a remembered index onward,
 * and the activity types read back from the database after the run.
 */
#include "FakeIdleService.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace {

// Exact text that the checks match. notRunning goes to stderr for verbs and to stdout for a plain
// status when no instance holds the bus name.
const QString notRunning = QStringLiteral("Tarrio 没有在运行");
// waitUntilServed takes this console line as the sign that the instance's start-up has got far
// enough to begin polling status.
const QString callbackSet = QStringLiteral("[ReminderScheduler] onReminderTriggered 是否已设置: true");
// Counted after a break request to show that the overlay appeared exactly once, even though
// further verbs were refused while it was on screen.
const QString breakShown = QStringLiteral("[StatusBarManager] 提醒弹窗");
// Searched for after a skip; its index becomes the starting point when looking for the next
// countdown.
const QString breakClosed = QStringLiteral("[StatusBarManager] 全屏提醒关闭");
// Logged when a countdown ends. A forced break must produce it, and a held state must never
// produce it.
const QString countdownFinished
    = QStringLiteral("[ReminderScheduler] ⏰ 定时器触发！准备调用 onReminderTriggered");

/// One run of the command line: what it printed and how it ended.
struct Outcome {
    // Stays -1 when the client does not finish within run's 30 s or ends abnormally, so such cases
    // never match a real exit code.
    int exitCode = -1;
    QString out;
    QString err;
    // Taken right after the client finished. followSeesChanges ignores follower lines read before
    // this moment, so an older line in the same state cannot count.
    qint64 endedAtMs = 0;
};

/// The interface element of an introspection document as sorted lines, one
/// per element with its attributes sorted: the same interface written with
/// another order of attributes or other spacing compares equal.
QStringList interfaceShape(const QByteArray& document, const QString& interfaceName)
{
    // Each entry is an element name followed by its sorted name=value pairs. For example, <method
    // name="Pause"><arg type="u" name="s"/></method> yields "method name=Pause" and "method
    // name=Pause > arg name=s type=u".
    QStringList shape;
    QXmlStreamReader xml(document);
    // 0 means outside the wanted interface, 1 is the interface element itself, 2 its methods,
    // signals and properties, and 3 or more their arguments and annotations.
    int depth = 0; // inside the interface: its element depth
    QString parent;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // Only an interface element whose name attribute matches opens the walk. Other
            // interfaces are skipped entirely because depth stays 0 through them.
            if (depth == 0 && xml.name() == u"interface"
                && attributes.value(QStringLiteral("name")) == interfaceName)
                depth = 1;
            else if (depth > 0)
                ++depth;
            if (depth == 0)
                continue;
            QStringList pairs;
            for (const QXmlStreamAttribute& attribute : attributes)
                pairs << attribute.name().toString() + u'=' + attribute.value().toString();
            // Sorting the pairs makes attribute order irrelevant, and because text nodes are never
            // read, whitespace differences vanish.
            pairs.sort();
            const QString line = xml.name().toString() + u' ' + pairs.join(u' ');
            // Remembered so that deeper elements carry the depth-2 element as a prefix. Two args
            // of different methods then stay distinct after the final sort.
            if (depth == 2)
                parent = line;
            // The interface element itself, at depth 1, is kept without a prefix. Anything deeper
            // than 3 is still prefixed by the depth-2 element only.
            shape << (depth > 2 ? parent + QStringLiteral(" > ") + line : line);
        } else if (token == QXmlStreamReader::EndElement && depth > 0) {
            // Closing the interface element brings depth back to 0, so later elements are ignored
            // again.
            --depth;
        }
    }
    // Sorting makes the order of members irrelevant. Duplicates are kept, so an extra copy of a
    // member still makes the lists differ.
    shape.sort();
    return shape;
}

// Trimming removes the trailing newline of a printed line. Text that is not a JSON object yields
// an empty object, whose values read as empty strings and zeros, so comparisons fail instead of
// crashing.
QJsonObject jsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.trimmed().toUtf8()).object();
}

} // namespace

// The command line against the built program, end to end on a private
// session bus: every verb against a running instance with the console lines
// and activity records it must produce, status in each state, the follower,
// and what happens without an instance. The command line runs with a home
// and runtime folder of its own, which must stay empty: it never opens the
// database and never becomes the instance.
class TestControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both are preconditions for every test; the failure messages say how to meet them.
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
    }

    void init()
    {
        // Fresh folders before every test function and data row, so one run's leftovers cannot
        // hide another's.
        m_clientHome = std::make_unique<QTemporaryDir>();
        m_clientRuntime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_clientHome->isValid() && m_clientRuntime->isValid());
    }

    // Hidden entries are listed too, so a dotfile or dot-folder written under the fake home fails
    // the test.
    void cleanup()
    {
        // Whatever it was asked, the command line left nothing behind.
        QCOMPARE(QDir(m_clientHome->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        QCOMPARE(
            QDir(m_clientRuntime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    void withoutInstance_data()
    {
        // The err column holds literal stderr text, or the marker "usage" meaning that only the
        // shape of a usage message is checked.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Compared byte for byte against stdout, so key order and spacing are part of the expected
        // output.
        const QString stopped = QStringLiteral(
            R"({"state":"stopped","remaining":0,"total":0,"resumeAt":null,"breaksToday":0})");
        // Without an instance every verb exits 1 with an empty stdout and the not-running line on
        // stderr.
        for (const char* verb : { "pause", "resume", "break", "skip", "quit" })
            QTest::newRow(verb) << QStringList { QString::fromLatin1(verb) } << 1 << QString()
                                << notRunning + u'\n';
        QTest::newRow("pause 30m") << QStringList { QStringLiteral("pause"), QStringLiteral("30m") } << 1
                                   << QString() << notRunning + u'\n';
        // Status without an instance exits 3 in both forms: plain text prints the not-running line
        // and JSON prints the stopped object, each on stdout.
        QTest::newRow("status") << QStringList { QStringLiteral("status") } << 3 << notRunning + u'\n'
                                << QString();
        QTest::newRow("status --json") << QStringList { QStringLiteral("status"), QStringLiteral("--json") }
                                       << 3 << stopped + u'\n' << QString();
        // TARRIO_VERSION is spliced into the literal at compile time, so the printed version must
        // equal the one the test was built with.
        QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << 0
                                   << QStringLiteral("tarrio " TARRIO_VERSION "\n") << QString();
        // Usage errors come first: nothing is asked of the bus.
        const QString usage = QStringLiteral("usage");
        QTest::newRow("unknown verb") << QStringList { QStringLiteral("snooze") } << 2 << QString() << usage;
        // "30x" has no known unit; like every row from here on, it exits 2.
        QTest::newRow("no unit") << QStringList { QStringLiteral("pause"), QStringLiteral("30x") } << 2
                                 << QString() << usage;
        QTest::newRow("zero") << QStringList { QStringLiteral("pause"), QStringLiteral("0s") } << 2
                              << QString() << usage;
        // One second beyond a full day is rejected, and so is "0s" above.
        QTest::newRow("over a day") << QStringList { QStringLiteral("pause"), QStringLiteral("24h1s") } << 2
                                    << QString() << usage;
        QTest::newRow("two durations")
            << QStringList { QStringLiteral("pause"), QStringLiteral("1m"), QStringLiteral("2m") } << 2
            << QString() << usage;
        QTest::newRow("argument to resume")
            << QStringList { QStringLiteral("resume"), QStringLiteral("now") } << 2 << QString() << usage;
        QTest::newRow("status option on a verb")
            << QStringList { QStringLiteral("pause"), QStringLiteral("--json") } << 2 << QString() << usage;
        QTest::newRow("unknown format")
            << QStringList { QStringLiteral("status"), QStringLiteral("--format"), QStringLiteral("xml") }
            << 2 << QString() << usage;
        QTest::newRow("unknown option")
            << QStringList { QStringLiteral("status"), QStringLiteral("--colour") } << 2 << QString()
            << usage;
    }
    // Every row also proves that the command line did not become the instance: afterwards the
    // service name is still unregistered.
    void withoutInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, out);
        // Usage text is not pinned down; only the "tarrio: " prefix and a "Usage: " part are
        // required.
        if (err == QStringLiteral("usage")) {
            QVERIFY2(result.err.startsWith(QStringLiteral("tarrio: ")), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("Usage: ")), qPrintable(result.err));
        } else {
            QCOMPARE(result.err, err);
        }
        // No instance came of it.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName()).value());
    }

    // Options that Qt and session managers give a plain start still start
    // the program, which then answers on the bus.
    void plainStartWithQtOptions()
    {
        TarrioRun tarrio;
        QVERIFY(prepare(tarrio));
        // The Qt options go to the program itself; success means the instance came up and a later
        // status reports it running.
        QVERIFY(tarrio.start({ QStringLiteral("-platform"), QStringLiteral("offscreen") }));
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));
        const Outcome status = run({ QStringLiteral("status"), QStringLiteral("--json") });
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(jsonOf(status.out).value(QStringLiteral("state")).toString(), QStringLiteral("running"));
        QVERIFY(tarrio.stop());
    }

    // One instance taken through every verb in order. Each step relies on the state the previous
    // step left behind, so steps cannot be reordered.
    void verbsAgainstInstance()
    {
        TarrioRun tarrio;
        QVERIFY(prepare(tarrio));
        QVERIFY(tarrio.start());
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));

        QJsonObject state = statusJson();
        QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("running"));
        // 3600 s is the 60-minute countdown written by prepare. remaining above 3500 allows for
        // the seconds that start-up took.
        QCOMPARE(state.value(QStringLiteral("total")).toInt(), 3600);
        QVERIFY(state.value(QStringLiteral("remaining")).toInt() > 3500);
        QVERIFY(state.value(QStringLiteral("resumeAt")).isNull());
        QCOMPARE(state.value(QStringLiteral("breaksToday")).toInt(), 0);
        // A countdown of 60 minutes shows 60:00 in its first second.
        const QString runningLine = run({ QStringLiteral("status") }).out;
        // Either form passes because the clock may tick between start and this status.
        QVERIFY2(QRegularExpression(QStringLiteral("^运行中 · 距离下次提醒 (60:00|59:[0-5][0-9])\n$"))
                     .match(runningLine)
                     .hasMatch(),
            qPrintable(runningLine));

        // Pause by hand, as "暂停倒计时": one "pause" record.
        qsizetype from = tarrio.lines().size();
        QCOMPARE(run({ QStringLiteral("pause") }).exitCode, 0);
        // The console line shows that the pause queued an activity record, which activities reads
        // back at the end.
        QVERIFY(tarrio.waitForLine(recorded("pause"), 10'000, from) >= 0);
        QCOMPARE(statusJson().value(QStringLiteral("state")).toString(), QStringLiteral("paused"));
        QCOMPARE(run({ QStringLiteral("status") }).out, QStringLiteral("已暂停\n"));
        // Refused with a reason while paused; nothing changes.
        for (const QString& verb : { QStringLiteral("pause"), QStringLiteral("break") }) {
            const Outcome refused = run({ verb });
            // Refusals exit 4, leave stdout alone, and name the current state on stderr.
            QCOMPARE(refused.exitCode, 4);
            QVERIFY2(refused.err.contains(QStringLiteral("已暂停")), qPrintable(refused.err));
        }
        QCOMPARE(run({ QStringLiteral("skip") }).exitCode, 4);

        // Resume, as "继续倒计时": one "resume" record.
        QCOMPARE(run({ QStringLiteral("resume") }).exitCode, 0);
        // Searched from the same index as the pause. This is safe because no resume has been
        // recorded before this point.
        QVERIFY(tarrio.waitForLine(recorded("resume"), 10'000, from) >= 0);
        QCOMPARE(statusJson().value(QStringLiteral("state")).toString(), QStringLiteral("running"));
        // A second resume while running is refused, which shows that resume is only valid from a
        // pause.
        QCOMPARE(run({ QStringLiteral("resume") }).exitCode, 4);

        // A timed pause, as "暂停 30 分钟".
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCOMPARE(run({ QStringLiteral("pause"), QStringLiteral("30m") }).exitCode, 0);
        const QString resumesAt = before.addSecs(1800).toString(QStringLiteral("HH:mm"));
        // Matched by prefix only, because the rest of the line varies with the time.
        const qsizetype timed = tarrio.waitForLineStartingWith(
            QStringLiteral("[TimedPause] 暂停倒计时 30 分钟，"), 10'000, from);
        QVERIFY2(timed >= 0, qPrintable(tarrio.transcript()));
        state = statusJson();
        QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("paused"));
        const QDateTime resumeAt
            = QDateTime::fromString(state.value(QStringLiteral("resumeAt")).toString(), Qt::ISODate);
        QVERIFY2(std::abs(before.secsTo(resumeAt) - 1800) <= 5, qPrintable(resumeAt.toString(Qt::ISODate)));
        const QString line = run({ QStringLiteral("status") }).out;
        QVERIFY2(line.startsWith(QStringLiteral("已暂停 · ")) && line.endsWith(QStringLiteral(" 自动继续\n")),
            qPrintable(line));
        // Ending the timed pause early queues the second resume record expected at the end.
        QCOMPARE(run({ QStringLiteral("resume") }).exitCode, 0);

        // The break now: the countdown's end, the overlay, and refusals while
        // it is on screen.
        from = tarrio.lines().size();
        QCOMPARE(run({ QStringLiteral("break") }).exitCode, 0);
        // break ends the countdown at once, so the timer line must come before the overlay line.
        QVERIFY(tarrio.waitForLine(countdownFinished, 10'000, from) >= 0);
        QVERIFY(tarrio.waitForLine(breakShown, 10'000, from) >= 0);
        state = statusJson();
        QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("break"));
        // 60 is the break length in seconds written by prepare. remaining above 40 tolerates a
        // slow machine.
        QCOMPARE(state.value(QStringLiteral("total")).toInt(), 60);
        QVERIFY(state.value(QStringLiteral("remaining")).toInt() > 40);
        // A break of 60 s shows 1:00 in its first second.
        const QString breakLine = run({ QStringLiteral("status") }).out;
        QVERIFY2(QRegularExpression(QStringLiteral("^休息中 · (1:00|0:[0-5][0-9])\n$"))
                     .match(breakLine)
                     .hasMatch(),
            qPrintable(breakLine));
        for (const QString& verb : { QStringLiteral("break"), QStringLiteral("pause") }) {
            const Outcome refused = run({ verb });
            QCOMPARE(refused.exitCode, 4);
            QVERIFY2(refused.err.contains(QStringLiteral("休息")), qPrintable(refused.err));
        }
        // Searching again just past the first overlay line finds none, so the refused verbs did
        // not show the overlay a second time.
        QCOMPARE(tarrio.indexOf(breakShown, tarrio.indexOf(breakShown, from) + 1), -1);

        // Skipped as with the button: the overlay closes and the next
        // countdown starts; a skipped break is not counted.
        QCOMPARE(run({ QStringLiteral("skip") }).exitCode, 0);
        // The next countdown is searched for from the closing line, so it must follow the
        // overlay's close rather than any earlier timer line.
        const qsizetype closed = tarrio.waitForLine(breakClosed, 10'000, from);
        QVERIFY(closed >= 0);
        QVERIFY(tarrio.waitForLine(
                    QStringLiteral("[ReminderScheduler] 启动定时器: 60 分钟后触发"), 10'000, closed)
            >= 0);
        state = statusJson();
        QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("running"));
        // Still 0 after a skipped break. Right after the skip, skip is refused with 4 because no
        // break is on screen.
        QCOMPARE(state.value(QStringLiteral("breaksToday")).toInt(), 0);
        QCOMPARE(run({ QStringLiteral("skip") }).exitCode, 4);

        // Quit, as the menu's "退出 Tarrio": the program ends normally.
        QCOMPARE(run({ QStringLiteral("quit") }).exitCode, 0);
        QVERIFY2(tarrio.waitForExit(30'000), qPrintable(tarrio.transcript()));
        // After the instance exits, status falls back to the no-instance exit code 3.
        QCOMPARE(run({ QStringLiteral("status") }).exitCode, 3);

        // Compared exactly, so the break, the skip and the quit must have queued no records, and
        // the timed pause counts as one pause.
        QCOMPARE(activities(tarrio),
            (QStringList { QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("pause"),
                QStringLiteral("resume") }));
    }

    // A 2 s timed pause must end on its own within 15 s, queue a resume, and clear resumeAt.
    void timedPauseEndsByItself()
    {
        TarrioRun tarrio;
        QVERIFY(prepare(tarrio));
        QVERIFY(tarrio.start());
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));
        const qsizetype from = tarrio.lines().size();
        QCOMPARE(run({ QStringLiteral("pause"), QStringLiteral("2s") }).exitCode, 0);
        QVERIFY(tarrio.waitForLineStartingWith(QStringLiteral("[TimedPause] 暂停倒计时 2 秒，"), 10'000, from)
            >= 0);
        QCOMPARE(statusJson().value(QStringLiteral("state")).toString(), QStringLiteral("paused"));
        const qsizetype ended
            = tarrio.waitForLine(QStringLiteral("[TimedPause] 定时暂停结束，继续倒计时"), 15'000, from);
        QVERIFY2(ended >= 0, qPrintable(tarrio.transcript()));
        // Searched from the end line, so the resume record must come from the pause's own end.
        QVERIFY(tarrio.waitForLine(recorded("resume"), 10'000, ended) >= 0);
        const QJsonObject state = statusJson();
        QCOMPARE(state.value(QStringLiteral("state")).toString(), QStringLiteral("running"));
        QVERIFY(state.value(QStringLiteral("resumeAt")).isNull());
        QVERIFY(tarrio.stop());
        QCOMPARE(activities(tarrio), (QStringList { QStringLiteral("pause"), QStringLiteral("resume") }));
    }

    void statusInHeldStates_data()
    {
        // held is also the state name that status --json must report; line is the plain status
        // text.
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("line");
        QTest::newRow("quiet hours") << QStringLiteral("quiet") << QStringLiteral("免打扰中");
        QTest::newRow("idle pause") << QStringLiteral("idle") << QStringLiteral("闲置暂停中");
    }
    void statusInHeldStates()
    {
        QFETCH(QString, held);
        QFETCH(QString, line);
        TarrioRun tarrio;
        std::unique_ptr<FakeIdleService> idle;
        if (held == QStringLiteral("quiet")) {
            // Quiet hours around the present moment, in UTC.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // Quiet hours from an hour before to an hour after now. At 23:30 UTC this gives 22:30
            // to 00:30, a span across midnight. prepare sets the instance's TZ to UTC to match.
            QVERIFY(prepare(tarrio, now.addSecs(-3600).toString(QStringLiteral("HH:mm")),
                now.addSecs(3600).toString(QStringLiteral("HH:mm"))));
        } else {
            // A desktop whose idle monitor says nobody has been here for ten
            // minutes; the idle pause begins at the first tick.
            QVERIFY(prepare(tarrio));
            // Answers GetIdletime at the given object path with 600000 ms, the ten minutes
            // mentioned above. It lives until the end of the test.
            idle = std::make_unique<FakeIdleService>(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                QStringList { QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core") },
                QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"),
                QVariant::fromValue(quint64(600'000)));
            // The instance runs with no X display and the offscreen platform.
            tarrio.setEnvironmentValue(QStringLiteral("DISPLAY"), QString());
            tarrio.setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QVERIFY(tarrio.start());
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));
        // The held state may only begin after a tick, so status is polled for up to 15 s.
        QTRY_COMPARE_WITH_TIMEOUT(statusJson().value(QStringLiteral("state")).toString(), held, 15'000);
        const QJsonObject state = statusJson();
        // The countdown keeps its full length and has lost little time while held.
        QCOMPARE(state.value(QStringLiteral("total")).toInt(), 3600);
        QVERIFY(state.value(QStringLiteral("remaining")).toInt() > 3500);
        QCOMPARE(run({ QStringLiteral("status") }).out, line + u'\n');
        // No break and no pause while held; a resume ends an idle pause only.
        for (const QString& verb : { QStringLiteral("break"), QStringLiteral("pause") }) {
            const Outcome refused = run({ verb });
            QCOMPARE(refused.exitCode, 4);
            QVERIFY2(refused.err.contains(held == QStringLiteral("quiet") ? QStringLiteral("免打扰")
                                                                          : QStringLiteral("闲置暂停")),
                qPrintable(refused.err));
        }
        // No countdown ended during the whole test.
        QCOMPARE(tarrio.indexOf(countdownFinished), -1);
        QVERIFY(tarrio.stop());
    }

    // A panel's follower sees each change within a second, counts by itself
    // in between, and goes on through the instance's quit and next start.
    void followSeesChanges()
    {
        // Declared first: the follower's last output may come while it goes.
        QList<std::pair<qint64, QJsonObject>> seen;
        // Holds a partial line until its newline arrives, because a read can end in the middle of
        // a line.
        QByteArray pending;
        QProcess follower;
        follower.setProcessEnvironment(clientEnvironment());
        follower.start(TarrioRun::program(), { QStringLiteral("status"), QStringLiteral("--follow") });
        QVERIFY(follower.waitForStarted(10'000));
        // Each complete line is stamped with the time the test read it. Data that waits in the
        // pipe while run blocks is therefore stamped later, which can only make a change look
        // slower.
        const auto read = [&] {
            pending += follower.readAllStandardOutput();
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                seen.append({ TarrioRun::nowMs(), jsonOf(QString::fromUtf8(pending.left(end))) });
                pending.remove(0, end + 1);
            }
        };
        // Output is only read while the test spins the event loop, as in qWait and qWaitFor.
        connect(&follower, &QProcess::readyReadStandardOutput, this, read);
        // Returns the read time of the first line at or after sinceMs in the wanted state, or -1
        // if there is none.
        const auto stateSince = [&](qint64 sinceMs, const QString& wanted) -> qint64 {
            for (const auto& [at, object] : seen) {
                if (at >= sinceMs && object.value(QStringLiteral("state")).toString() == wanted)
                    return at;
            }
            return -1;
        };
        // qWaitFor keeps the event loop running, which is what lets read collect new lines while
        // waiting.
        const auto waitFor = [&](qint64 sinceMs, const QString& wanted, int timeoutMs) {
            return QTest::qWaitFor([&] { return stateSince(sinceMs, wanted) >= 0; }, timeoutMs);
        };
        // One line per seen object with its read time, attached to failure messages.
        const auto story = [&] {
            QStringList lines;
            for (const auto& [at, object] : seen)
                lines << QString::number(at) + u' '
                        + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
            return lines.join(u'\n');
        };
        // Stopped at once, with no instance.
        QVERIFY(waitFor(0, QStringLiteral("stopped"), 10'000));

        TarrioRun tarrio;
        QVERIFY(prepare(tarrio));
        QVERIFY(tarrio.start());
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));
        // Any running line counts here, since nothing earlier could have been running.
        QVERIFY2(waitFor(0, QStringLiteral("running"), 10'000), qPrintable(story()));

        // Counting by itself: a line a second, each a second less.
        const qsizetype counted = seen.size();
        // 3.5 s must bring at least 3 more lines while running.
        QTest::qWait(3'500);
        QVERIFY2(seen.size() - counted >= 3, qPrintable(story()));
        // Compares only the lines that arrived during the wait. Each must be exactly one second
        // below the one before, for example 3598, 3597, 3596.
        for (qsizetype i = counted + 1; i < seen.size(); ++i)
            QCOMPARE(seen[i].second.value(QStringLiteral("remaining")).toInt(),
                seen[i - 1].second.value(QStringLiteral("remaining")).toInt() - 1);

        // Order matters: resume needs the pause before it, and skip needs the break before it.
        for (const auto& [verb, wanted] : { std::pair { QStringLiteral("pause"), QStringLiteral("paused") },
                 std::pair { QStringLiteral("resume"), QStringLiteral("running") },
                 std::pair { QStringLiteral("break"), QStringLiteral("break") },
                 std::pair { QStringLiteral("skip"), QStringLiteral("running") } }) {
            const Outcome done = run({ verb });
            QCOMPARE(done.exitCode, 0);
            // Only lines read after the client ended count, so the running line from before the
            // pause cannot satisfy resume.
            QVERIFY2(waitFor(done.endedAtMs, wanted, 5'000), qPrintable(verb + u'\n' + story()));
            // Latency from the client's exit to the first matching line, which must be under a
            // second.
            const qint64 late = stateSince(done.endedAtMs, wanted) - done.endedAtMs;
            QVERIFY2(late < 1000, qPrintable(QStringLiteral("%1: %2 ms\n").arg(verb).arg(late) + story()));
        }
        // While paused nothing counts: one line for the change, none after.
        const Outcome paused = run({ QStringLiteral("pause") });
        QVERIFY(waitFor(paused.endedAtMs, QStringLiteral("paused"), 5'000));
        const qsizetype pausedLines = seen.size();
        QTest::qWait(2'500);
        // Exactly one line for the change and none in the 2.5 s after it, so a paused follower
        // does not count.
        QCOMPARE(seen.size(), pausedLines);

        const Outcome quit = run({ QStringLiteral("quit") });
        QCOMPARE(quit.exitCode, 0);
        // The follower reports stopped when the instance quits, and keeps running.
        QVERIFY2(waitFor(quit.endedAtMs, QStringLiteral("stopped"), 5'000), qPrintable(story()));
        QVERIFY(tarrio.waitForExit(30'000));

        // The next instance is picked up again.
        const qint64 restart = TarrioRun::nowMs();
        QVERIFY(tarrio.start());
        QVERIFY2(waitFor(restart, QStringLiteral("running"), 30'000), qPrintable(story()));
        QCOMPARE(follower.state(), QProcess::Running);
        // Killed because the follower was still running; it is not expected to end by itself.
        follower.kill();
        follower.waitForFinished(10'000);
        QVERIFY(tarrio.stop());
    }

    // The interface the instance serves is the one installed for others to
    // read (tst_install checks the installed file is this one).
    void introspectionMatchesInterfaceFile()
    {
        TarrioRun tarrio;
        QVERIFY(prepare(tarrio));
        QVERIFY(tarrio.start());
        QVERIFY2(waitUntilServed(tarrio), qPrintable(tarrio.transcript()));
        // The live introspection document of the served object.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(serviceName(), QStringLiteral("/io/github/tarrio/Tarrio"),
                QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const QString live = reply.arguments().value(0).toString();
        // The interface file's path is fixed at compile time.
        QFile file(QStringLiteral(TARRIO_CONTROL_INTERFACE_XML));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString name = QStringLiteral("io.github.tarrio.Tarrio1");
        const QStringList expected = interfaceShape(file.readAll(), name);
        // Guards against a wrong interface name: that would give two empty lists, which would
        // compare equal.
        QVERIFY(expected.size() > 10);
        QCOMPARE(interfaceShape(live.toUtf8(), name), expected);
        QVERIFY(tarrio.stop());
    }

private:
    // The bus name whose registration means an instance is running.
    static QString serviceName() { return QStringLiteral("io.github.tarrio.Tarrio"); }

    static QString recorded(const char* activity)
    {
        // The instance logs this when it queues an activity of the given type.
        return QStringLiteral("[SupabaseService] 已写入本地队列 (%1)").arg(QLatin1String(activity));
    }

    /// A 60-minute countdown, breaks of 60 s, an idle threshold of 5 minutes
    /// and the quiet hours given (none by default), on UTC.
    static bool prepare(TarrioRun& tarrio, const QString& muteStart = {}, const QString& muteEnd = {})
    {
        // Makes the instance read the HH:mm quiet hours, computed in UTC, in UTC.
        tarrio.setEnvironmentValue(QStringLiteral("TZ"), QStringLiteral("UTC"));
        TestDatabase database(tarrio.databasePath());
        // Both calls must succeed. An empty quiet-hours argument is stored as a null value.
        return database.createTables()
            && database.setSettings({ { "reminder_interval", 60 }, { "main_countdown", 60 },
                { "mute_start", muteStart.isEmpty() ? QVariant() : QVariant(muteStart) },
                { "mute_end", muteEnd.isEmpty() ? QVariant() : QVariant(muteEnd) } });
    }

    QProcessEnvironment clientEnvironment() const
    {
        // Everything else, the session bus address included, comes from the test's own
        // environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_clientHome->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntime->path());
        // Removed so that the default XDG folders fall under the temporary home, which cleanup
        // checks stays empty.
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.remove(QString::fromLatin1(name));
        return env;
    }

    // Blocks for up to 30 s. On timeout it returns the default Outcome with exit code -1 and empty
    // output.
    Outcome run(const QStringList& arguments) const
    {
        QProcess client;
        client.setProcessEnvironment(clientEnvironment());
        client.start(TarrioRun::program(), arguments);
        Outcome outcome;
        if (!client.waitForFinished(30'000))
            return outcome;
        // The time is taken before the output is read, so reading cannot delay the timestamp.
        outcome.endedAtMs = TarrioRun::nowMs();
        outcome.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        outcome.out = QString::fromUtf8(client.readAllStandardOutput());
        outcome.err = QString::fromUtf8(client.readAllStandardError());
        return outcome;
    }

    QJsonObject statusJson() const
    {
        // Returns an empty object if status printed nothing parsable.
        return jsonOf(run({ QStringLiteral("status"), QStringLiteral("--json") }).out);
    }

    /// Start-up is through and the name is taken.
    bool waitUntilServed(TarrioRun& tarrio) const
    {
        // Up to 60 s for start-up, then status is polled until it exits 0, which shows the bus
        // name is served.
        if (tarrio.waitForLine(callbackSet, 60'000) < 0)
            return false;
        return QTest::qWaitFor([this] { return run({ QStringLiteral("status") }).exitCode == 0; }, 30'000);
    }

    /// The activity records the run queued, oldest first.
    static QStringList activities(const TarrioRun& tarrio)
    {
        // Reads the queued uploads in insertion order and takes each payload's activity_type.
        // Called after the instance has stopped or exited.
        TestDatabase database(tarrio.databasePath());
        QStringList types;
        for (const QVariantMap& row :
            database.rows(QStringLiteral("SELECT payload FROM pending_uploads ORDER BY id")))
            types << jsonOf(row.value(QStringLiteral("payload")).toString())
                         .value(QStringLiteral("activity_type"))
                         .toString();
        return types;
    }

    // Recreated by init for each test function and data row, and checked by cleanup after it.
    std::unique_ptr<QTemporaryDir> m_clientHome;
    std::unique_ptr<QTemporaryDir> m_clientRuntime;
};

// Runs the tests under a non-GUI application object; the tests themselves need no window.
QTEST_GUILESS_MAIN(TestControl)
#include "tst_control.moc"
