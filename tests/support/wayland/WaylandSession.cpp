/*
 * Answers questions about the running Wayland session by running the compositor-ctl script through
 * /usr/bin/python3, once per question, and reading its standard output as JSON. Every instance
 * method goes through run(), which tells failure from success by a null versus a non-null byte
 * array and, on failure, keeps the script's arguments and standard error in m_lastError. The
 * static helpers only read this process's environment and run no tool.
 */
#include "WaylandSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

QString WaylandSession::compositor()
{
    return qEnvironmentVariable("TARRIO_COMPOSITOR");
}

QString WaylandSession::installLine(const QString& compositor)
{
    // Anything other than "kwin" or "sway", including an empty name, gets the GNOME packages.
    const QString package = compositor == u"kwin" ? QStringLiteral("kwin-wayland")
        : compositor == u"sway"                   ? QStringLiteral("sway grim")
                                                  : QStringLiteral("gnome-shell");
    return QStringLiteral("apt-get install %1 weston at-spi2-core python3-dbus python3-pyatspi").arg(package);
}

QProcessEnvironment WaylandSession::clientEnvironment()
{
    // Starts from an empty environment, so the client gets only these three variables and nothing
    // else from this process.
    QProcessEnvironment env;
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return env;
}

QByteArray WaylandSession::run(const QStringList& arguments, int* exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/python3"),
        QStringList { qEnvironmentVariable("TARRIO_COMPOSITOR_CTL") } + arguments);
    // A run that takes more than 30 s counts as failed, and its exit code is reported as -1.
    const bool finished = tool.waitForFinished(30'000);
    const QByteArray out = tool.readAllStandardOutput();
    const QString errors = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    // The exit code is reported even when the run failed, so callers can tell exit code 3 apart
    // from other failures.
    if (exitCode)
        *exitCode = finished ? tool.exitCode() : -1;
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        m_lastError = QStringLiteral("compositor-ctl %1: %2").arg(arguments.join(u' '), errors);
        return QByteArray();
    }
    // Success with no output still returns a non-null empty array, so callers that test isNull()
    // see success: for example, "activate" printing nothing and exiting 0 returns "", not a null
    // array.
    return out.isEmpty() ? QByteArray("") : out;
}

QList<QRect> WaylandSession::outputs()
{
    QList<QRect> found;
    // On failure, fromJson() of a null array gives no array, so the loop adds nothing and the list
    // comes back empty; missing fields become 0.
    for (const QJsonValue& value : QJsonDocument::fromJson(run({ QStringLiteral("outputs") })).array()) {
        const QJsonObject o = value.toObject();
        found.append(QRect(o[u"x"].toInt(), o[u"y"].toInt(), o[u"width"].toInt(), o[u"height"].toInt()));
    }
    return found;
}

QList<WaylandSession::Window> WaylandSession::windows(bool* ok)
{
    const QByteArray out = run({ QStringLiteral("windows") });
    // `ok` reports only whether the tool succeeded: output that is not a JSON array still gives
    // true with an empty list.
    if (ok)
        *ok = !out.isNull();
    QList<Window> found;
    for (const QJsonValue& value : QJsonDocument::fromJson(out).array()) {
        const QJsonObject o = value.toObject();
        Window w;
        w.title = o[u"title"].toString();
        w.appId = o[u"app_id"].toString();
        w.pid = o[u"pid"].toInteger();
        w.geometry = QRect(o[u"x"].toInt(), o[u"y"].toInt(), o[u"width"].toInt(), o[u"height"].toInt());
        // The output and stack fields fall back to -1 when the compositor does not send them.
        w.output = o[u"output"].toInt(-1);
        w.fullscreen = o[u"fullscreen"].toBool();
        w.focused = o[u"focused"].toBool();
        w.stack = o[u"stack"].toInt(-1);
        found.append(w);
    }
    return found;
}

QImage WaylandSession::screenshot(int index)
{
    // The temporary folder and its file are removed when this function returns, after QImage has
    // read the file; an unreadable file gives a null image.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("output.png"));
    if (run({ QStringLiteral("screenshot"), QString::number(index), file }).isNull())
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool WaylandSession::activate(qint64 pid)
{
    return !run({ QStringLiteral("activate"), QString::number(pid) }).isNull();
}

bool WaylandSession::makeInput(bool* unsupported)
{
    int exitCode = 0;
    const bool done = !run({ QStringLiteral("input") }, &exitCode).isNull();
    // Exit code 3 is the tool's sign that the compositor offers no such route.
    if (unsupported)
        *unsupported = exitCode == 3;
    return done;
}

bool WaylandSession::switchOutput(const QString& name, bool on, bool* unsupported)
{
    int exitCode = 0;
    const bool done = !run(
        { QStringLiteral("output"), name, on ? QStringLiteral("on") : QStringLiteral("off") }, &exitCode)
                           .isNull();
    if (unsupported)
        *unsupported = exitCode == 3;
    return done;
}

QString WaylandSession::describe(const QList<Window>& windows)
{
    QStringList lines;
    for (const Window& w : windows) {
        // For example, appId "foot", pid 42, geometry 800x600 at 0,0, output 0, focused and stack
        // 1 give "foot (pid 42) 800x600+0+0 output 0 focused stack 1".
        lines << QStringLiteral("%1 (pid %2) %3x%4+%5+%6 output %7%8%9 stack %10")
                     .arg(w.appId)
                     .arg(w.pid)
                     .arg(w.geometry.width())
                     .arg(w.geometry.height())
                     .arg(w.geometry.x())
                     .arg(w.geometry.y())
                     .arg(w.output)
                     .arg(w.fullscreen ? QStringLiteral(" full screen") : QString())
                     .arg(w.focused ? QStringLiteral(" focused") : QString())
                     .arg(w.stack);
    }
    return lines.isEmpty() ? QStringLiteral("(no windows)") : lines.join(QStringLiteral("; "));
}
