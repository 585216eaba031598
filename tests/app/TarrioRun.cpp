/*
 * Runs the built program as a child process inside temporary folders and turns its console into
 * timestamped lines that tests can wait on. The constructor connects both output channels:
 * standard output goes to readLines() and is split into lines, and standard error is collected
 * raw. start() builds the child's environment, drops the previous run's output and waits for the
 * launch. The waiting methods spin the event loop until a matching line arrives or the process
 * ends, then read whatever output is left. stop() and waitForExit() read both channels before
 * judging the exit status.
 */
#include "TarrioRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimeZone>

#include <csignal>

TarrioRun::TarrioRun()
{
    // Made before any start, so a test can place preferences or pictures there before the first
    // run.
    QDir(m_home.path()).mkpath(QStringLiteral(".config"));
    QDir(m_home.path()).mkpath(QStringLiteral(".local/share"));
    // A stable order of lines and errors for the transcript.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &TarrioRun::readLines);
    connect(&m_process, &QProcess::readyReadStandardError, this,
        [this] { m_errors += m_process.readAllStandardError(); });
}

TarrioRun::~TarrioRun()
{
    // Ends a run the test left going, giving it up to 10 s to go.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
}

QString TarrioRun::program()
{
    const QString path = qEnvironmentVariable("TARRIO_BIN");
    // An unset variable yields an empty path, which isFile() rejects, so callers get an empty
    // string.
    return QFileInfo(path).isFile() ? path : QString();
}

QString TarrioRun::homePath() const
{
    return m_home.path();
}

QString TarrioRun::documentsPath() const
{
    return m_home.filePath(QStringLiteral("Documents"));
}

QString TarrioRun::databasePath() const
{
    return documentsPath() + QStringLiteral("/pomelle.sqlite3");
}

QString TarrioRun::configPath() const
{
    return m_home.filePath(QStringLiteral(".config"));
}

QString TarrioRun::dataPath() const
{
    return m_home.filePath(QStringLiteral(".local/share"));
}

void TarrioRun::setEnvironmentValue(const QString& name, const QString& value)
{
    m_extra.insert(name, value);
}

bool TarrioRun::start(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every XDG location points into the temporary home or runtime folder.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataPath());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral(".local/state")));
    // No system-wide configuration (/etc/xdg/tarrio/backend.conf) either.
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home.filePath(QStringLiteral(".config-dirs")));
    // These are removed from the inherited environment, so the child never sees the caller's
    // values for them.
    for (const char* name : { "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "TARRIO_BIN", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    // Inserted last, so a value set through setEnvironmentValue() replaces anything above, TZ or
    // DBUS_SYSTEM_BUS_ADDRESS for example.
    for (const QString& name : m_extra.keys())
        env.insert(name, m_extra.value(name));

    // Clearing m_pending too keeps a half line from an earlier run from being joined to the first
    // line of this one.
    m_lines.clear();
    m_pending.clear();
    m_errors.clear();
    m_process.setProcessEnvironment(env);
    m_process.start(program(), arguments);
    // An empty program() path fails here rather than at start(), which never throws.
    return m_process.waitForStarted(10'000);
}

bool TarrioRun::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

void TarrioRun::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    // Every line split from one read shares this arrival time.
    const qint64 now = nowMs();
    // Text after the last newline stays in m_pending until more arrives; "a\nb\nc" gives lines "a"
    // and "b" and leaves "c".
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines.append({ QString::fromUtf8(m_pending.left(end)), now });
        m_pending.remove(0, end + 1);
    }
}

// qWaitFor processes events, which is what delivers readyRead to readLines(); the wait ends early
// once the process is no longer running.
qsizetype TarrioRun::waitForLine(const QString& text, int timeoutMs, qsizetype from)
{
    (void)QTest::qWaitFor([&] { return indexOf(text, from) >= 0 || !isRunning(); }, timeoutMs);
    readLines(); // what a program that just ended still had to say
    return indexOf(text, from);
}

qsizetype TarrioRun::waitForLineStartingWith(const QString& prefix, int timeoutMs, qsizetype from)
{
    (void)QTest::qWaitFor([&] { return indexOfPrefix(prefix, from) >= 0 || !isRunning(); }, timeoutMs);
    readLines();
    return indexOfPrefix(prefix, from);
}

qsizetype TarrioRun::indexOf(const QString& text, qsizetype from) const
{
    // A negative `from` is treated as 0.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < m_lines.size(); ++i) {
        if (m_lines.at(i).text == text)
            return i;
    }
    return -1;
}

qsizetype TarrioRun::indexOfPrefix(const QString& prefix, qsizetype from) const
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < m_lines.size(); ++i) {
        if (m_lines.at(i).text.startsWith(prefix))
            return i;
    }
    return -1;
}

bool TarrioRun::waitForExit(int timeoutMs)
{
    // An already finished process is not waited for; false means it was still running when the
    // time ran out.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return false;
    readLines();
    m_errors += m_process.readAllStandardError();
    // A crash gives CrashExit and so false, whatever the exit code.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool TarrioRun::stop()
{
    if (m_process.state() != QProcess::Running)
        return false;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(30'000))
        return false;
    readLines();
    m_errors += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString TarrioRun::transcript() const
{
    QStringList text { QStringLiteral("console:") };
    // Arrival times print in UTC; 1000 ms since 1970 shows as "00:00:01.000".
    for (const Line& line : m_lines)
        text << QStringLiteral("  %1  %2")
                    .arg(QDateTime::fromMSecsSinceEpoch(line.arrivedAtMs, QTimeZone::utc())
                             .toString(QStringLiteral("HH:mm:ss.zzz")),
                        line.text);
    text << QStringLiteral("standard error (last 3000 bytes):") << QString::fromUtf8(m_errors.right(3000));
    return text.join(u'\n');
}

// The same clock as arrivedAtMs, so tests can add to an arrival time and compare it with now.
qint64 TarrioRun::nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
