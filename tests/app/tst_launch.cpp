/*
 * Tests how the built program starts and ends. init() gives each test a fresh home and runtime
 * directory, and start() launches the program with an environment pointing at those.
 * waitUntilRunning() then waits until /proc shows the program catching SIGTERM, and stop() signals
 * it and requires exit code 0. Between these steps the tests check the lock file in the runtime
 * directory: it is absent after an orderly end, and a new copy takes it over from a killed one.
 * They also check which windows the X server reports as viewable, and what a start without a
 * usable display prints.
 */
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The built program, started the way a user starts it, under a private X
// server and session bus, with its own home and runtime directory so that the
// real user's files are never touched.
class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Read once for every test; a missing binary or an unset DISPLAY fails the whole case
        // before any test runs.
        m_program = qEnvironmentVariable("TARRIO_BIN");
        QVERIFY2(QFile::exists(m_program), "TARRIO_BIN names the built program");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under tests/support/with-xvfb.sh");
    }

    void init()
    {
        // Made anew for each test, so a lock left behind by a killed copy in one test never
        // reaches the next.
        m_home = std::make_unique<QTemporaryDir>();
        m_runtime = std::make_unique<QTemporaryDir>(); // 0700, as a runtime directory must be
        QVERIFY(m_home->isValid() && m_runtime->isValid());
    }

    void secondLaunchLeavesAtOnce()
    {
        QProcess first;
        start(first);
        QVERIFY(waitUntilRunning(first));
        // Read before the second start, so the later comparison shows the second copy never
        // rewrote the lock.
        const QByteArray lock = lockFileContents();
        QVERIFY(lock.startsWith(QByteArray::number(first.processId()) + '\n'));
        QCOMPARE(visibleWindows(), QStringList());

        QProcess second;
        start(second);
        // The second copy must leave on its own within 10 s, with code 0 and nothing on either
        // stream.
        QVERIFY(second.waitForFinished(10'000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(second.readAllStandardError(), QByteArray());

        // The running copy goes on as it was, still without a window.
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(lockFileContents(), lock);
        QCOMPARE(visibleWindows(), QStringList());
        stop(first, SIGTERM);
    }

    // Start-up registers the reminder callback before it starts the
    // countdown, so the countdown starts with a callback to call. Other lines
    // (from the popover, the idle source, the upload) may come before these.
    void startUpRegistersTheCallbackBeforeTheCountdown()
    {
        const QString registered = QStringLiteral("[StatusBarManager] 注册全局 onReminderTriggered 回调");
        const QString started = QStringLiteral("[ReminderScheduler] 启动定时器: ");
        const QString callbackSet = QStringLiteral("[ReminderScheduler] onReminderTriggered 是否已设置: ");
        QProcess program;
        start(program);
        QByteArray output;
        QStringList lines;
        // Output is split again from all bytes read so far on every poll. The last element may be
        // a half-written line, and the exact-match contains() skips it until its newline arrives.
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += program.readAllStandardOutput();
                lines = QString::fromUtf8(output).split(u'\n');
                return lines.contains(callbackSet + QStringLiteral("true"))
                    || lines.contains(callbackSet + QStringLiteral("false"));
            },
            20'000));
        const auto firstStartingWith = [&lines](const QString& prefix) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(prefix))
                    return i;
            }
            return qsizetype(-1);
        };
        // An exact match here, while the other two lines are found by prefix because a value
        // follows their colon. If the countdown line is missing, startedAt is -1 and the check
        // registeredAt < startedAt fails.
        const qsizetype registeredAt = lines.indexOf(registered);
        const qsizetype startedAt = firstStartingWith(started);
        const qsizetype callbackAt = firstStartingWith(callbackSet);
        const QString transcript = lines.join(u'\n');
        QVERIFY2(registeredAt >= 0, qPrintable(transcript));
        QVERIFY2(registeredAt < startedAt, qPrintable(transcript));
        QVERIFY2(startedAt < callbackAt, qPrintable(transcript));
        // Found by prefix above, so the value printed must be checked here: the callback must
        // already be set when the countdown starts.
        QCOMPARE(lines[callbackAt], callbackSet + QStringLiteral("true"));
        QVERIFY(waitUntilRunning(program));
        stop(program, SIGTERM);
    }

    void endsInOrderWhenAsked_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void endsInOrderWhenAsked()
    {
        QFETCH(int, signalNumber);
        QProcess program;
        start(program);
        QVERIFY(waitUntilRunning(program));
        stop(program, signalNumber);
        // stop() already demanded exit code 0; an orderly end must also remove the lock.
        QVERIFY(!QFile::exists(lockFilePath()));
    }

    void lockOfAKilledCopyIsTakenOver()
    {
        QProcess killed;
        start(killed);
        QVERIFY(waitUntilRunning(killed));
        // QProcess::kill sends SIGKILL, so no handler runs and the lock stays behind, as the next
        // line checks.
        killed.kill();
        QVERIFY(killed.waitForFinished());
        QVERIFY(QFile::exists(lockFilePath()));

        QProcess next;
        start(next);
        QVERIFY(waitUntilRunning(next));
        // Polled, so the test does not depend on exactly when the new copy writes its pid into the
        // lock.
        QTRY_VERIFY(lockFileContents().startsWith(QByteArray::number(next.processId()) + '\n'));
        stop(next, SIGTERM);
    }

    void withoutDesktopExplainsAndFails_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no display at all") << QString() << QStringLiteral("no desktop session was found");
        QTest::newRow("display gone")
            << QStringLiteral(":4711") << QStringLiteral("the X display \":4711\" cannot be opened");
    }
    void withoutDesktopExplainsAndFails()
    {
        QFETCH(QString, display);
        QFETCH(QString, reason);
        QProcessEnvironment env = environment();
        // Both variables are removed so that DISPLAY, or its absence, is the program's only way to
        // a session.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display.isEmpty()) {
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        // Started directly rather than through start(), which would replace the edited
        // environment.
        program.start(m_program, {});
        QVERIFY(program.waitForFinished(10'000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Exit code 1 with empty stdout; stderr must name the reason, say a desktop session is
        // needed and show a command line to get one.
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QString message = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(message.contains(u"needs a desktop session"), qPrintable(message));
        QVERIFY2(message.contains(u"Xvfb :5 -screen 0 1920x1080x24 & DISPLAY=:5 build/bin/tarrio"),
            qPrintable(message));
        QVERIFY(!QFile::exists(lockFilePath()));
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
        // With these removed, the XDG locations fall back to paths under the temporary HOME.
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                 "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "TARRIO_BIN" }) {
            env.remove(QString::fromLatin1(name));
        }
        // The program finds its display like any X client.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    void start(QProcess& program) const
    {
        program.setProcessEnvironment(environment());
        program.start(m_program, {});
        // A failing QVERIFY here returns only from this helper; the caller goes on, and its
        // waitUntilRunning() call then fails.
        QVERIFY(program.waitForStarted());
    }

    // Running means past start-up: the termination handler is installed. The
    // kernel shows it in /proc as a caught signal.
    static bool catchesSigterm(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QRegularExpression caught(
            QStringLiteral("^SigCgt:\\s*([0-9a-f]+)$"), QRegularExpression::MultilineOption);
        const auto match = caught.match(QString::fromLatin1(status.readAll()));
        // SigCgt is a hex mask in which signal n is bit n-1. With SIGTERM as 15, the mask 4002
        // shifted right by 14 gives 1, so SIGTERM is caught.
        return match.hasMatch() && (match.captured(1).toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }

    static bool waitUntilRunning(QProcess& program)
    {
        const qint64 pid = program.processId();
        // Polls for up to 20 s. It gives false if the process exits first or never installs its
        // handler.
        return QTest::qWaitFor(
            [&] { return program.state() == QProcess::Running && catchesSigterm(pid); }, 20'000);
    }

    static void stop(QProcess& program, int signalNumber)
    {
        // kill() returns 0 once the signal is delivered. On a nonzero exit code, stderr is printed
        // with the failure.
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
        QVERIFY(program.waitForFinished(20'000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    }

    // The windows on screen, asked of the X server itself: its root's
    // viewable children, what the user would see. A server that cannot be
    // asked is reported as such, never as "no windows".
    static QStringList visibleWindows()
    {
        const XDisplay display;
        QStringList windows;
        for (const XDisplay::Window& window : display.viewableTopLevels()) {
            const QRect& g = window.geometry;
            // Each entry is the window id in hex, then its position and size, so a failing
            // comparison shows exactly what appeared.
            windows << QStringLiteral("0x%1 at %2,%3 %4x%5")
                           .arg(window.id, 0, 16)
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height());
        }
        if (!display.isConnected())
            windows << QStringLiteral("(the X server could not be asked)");
        return windows;
    }

    // Inside the per-test runtime directory that environment() passes on as XDG_RUNTIME_DIR.
    QString lockFilePath() const { return m_runtime->filePath(QStringLiteral("tarrio.lock")); }

    QByteArray lockFileContents() const
    {
        QFile file(lockFilePath());
        // An empty array when the file cannot be opened, so a missing lock fails the pid prefix
        // checks.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
