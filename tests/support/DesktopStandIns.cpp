/*
 * Brings up, on the test's session bus, an accessibility bus launcher, a StatusNotifier watcher
 * and a tray host, in that order, each only after the one before is reachable. start() stops at
 * the first stage that fails and leaves the reason in m_error. Once started, tray questions go to
 * the host as request lines whose JSON answers are unpacked here, while window questions each run
 * the AT-SPI walker script once in python3 and read the JSON it prints. The destructor stops the
 * two launched processes before the host member is destroyed.
 */
#include "DesktopStandIns.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#ifndef TARRIO_ATSPI_WALKER
#error "TARRIO_ATSPI_WALKER must name popover_atspi.py"
#endif

DesktopStandIns::DesktopStandIns() = default;

DesktopStandIns::~DesktopStandIns()
{
    // The tray host quits after them, when its member goes.
    stop(m_watcher);
    // Stopped in the reverse of start() order, so the watcher goes before the bus it was started
    // after.
    stop(m_a11yBus);
}

bool DesktopStandIns::start()
{
    // Without a session bus, neither the onBus() checks nor the host's requests can work, so this
    // fails before any process is launched.
    if (!QDBusConnection::sessionBus().isConnected()) {
        m_error = QStringLiteral("run inside dbus-run-session");
        return false;
    }
    // Checked before anything starts, so a missing package is reported as the command that
    // installs it rather than as a later, vaguer failure.
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyatspi"))) {
        m_error = QStringLiteral("apt-get install python3-pyatspi gir1.2-atspi-2.0");
        return false;
    }
    // startOnBus() sets m_error itself, so a false here only needs to return.
    if (!startOnBus(m_a11yBus, QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
            { QStringLiteral("--launch-immediately") }, QStringLiteral("org.a11y.Bus"),
            QStringLiteral("at-spi2-core")))
        return false;
    if (!startOnBus(m_watcher, QStringLiteral("/usr/bin/status-notifier-watcher"), {},
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("haskell-status-notifier-item-utils")))
        return false;
    if (!m_host.start()) {
        m_error = QStringLiteral("the tray host (sni_test_host.py) did not report ready");
        return false;
    }
    // An empty answer counts as no registration.
    if (m_host.request(QStringLiteral("register-host"), QStringLiteral("host-registered")).isEmpty()) {
        m_error = QStringLiteral("the tray host did not register with the watcher");
        return false;
    }
    return true;
}

bool DesktopStandIns::startOnBus(QProcess& process, const QString& program, const QStringList& arguments,
    const QString& busName, const QString& package)
{
    // The error names the package to install, matching the style of the checks in start().
    if (!QFile::exists(program)) {
        m_error = QStringLiteral("%1 is missing: apt-get install %2").arg(program, package);
        return false;
    }
    process.setProgram(program);
    process.setArguments(arguments);
    // Nothing reads its output, so it goes to the null device.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    // Waits up to 5 s for the launch, then up to 10 s for the bus name; QTest::qWaitFor keeps
    // processing events while it polls.
    if (!process.waitForStarted(5000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    if (!QTest::qWaitFor([&] { return onBus(busName); }, 10'000)) {
        m_error = QStringLiteral("%1 did not take %2 on the bus").arg(program, busName);
        return false;
    }
    return true;
}

void DesktopStandIns::stop(QProcess& process)
{
    // Makes stopping a no-op for a process that was never started, for example when start() failed
    // earlier, or one that has already exited.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    process.waitForFinished(5000);
}

bool DesktopStandIns::onBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

QString DesktopStandIns::itemService(qint64 pid)
{
    QString found;
    // An empty name, if none comes, fails the caller's check.
    (void)QTest::qWaitFor(
        [&] {
            const QJsonArray items = m_host.request(QStringLiteral("items"), QStringLiteral("items"))
                                         .value(QStringLiteral("items"))
                                         .toArray();
            for (const QJsonValue& item : items) {
                // Each entry is split at its first slash and the part before it is kept, so
                // ":1.42/StatusNotifierItem" gives ":1.42".
                const QString service = item.toString().section(u'/', 0, 0);
                // With no PID given, the first listed item is taken at once.
                if (pid == 0) {
                    found = service;
                    break;
                }
                // Each item's bus name is resolved to its owner's PID; when several match, the
                // last one in the host's list wins.
                const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(service);
                if (owner.isValid() && owner.value() == pid)
                    found = service;
            }
            return !found.isEmpty();
        },
        20'000);
    return found;
}

QJsonObject DesktopStandIns::itemProperties(const QString& service)
{
    // Sends "props " plus the service and reads the "props" object out of the "props" answer.
    return m_host.request(QStringLiteral("props ") + service, QStringLiteral("props"))
        .value(QStringLiteral("props"))
        .toObject();
}

bool DesktopStandIns::openPopover(const QString& service)
{
    // An empty answer counts as not activated.
    return !m_host.request(QStringLiteral("activate %1 960 10").arg(service), QStringLiteral("activated"))
                .isEmpty();
}

QJsonValue DesktopStandIns::walker(const QStringList& arguments)
{
    QProcess script;
    // The script's error output is forwarded to the test's own, so its failures show in the log
    // while only standard output is parsed.
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(
        QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral(TARRIO_ATSPI_WALKER) } + arguments);
    // A run that has not finished within 40 s gives a null value, which the helpers below read as
    // an empty name, false or an empty list.
    if (!script.waitForFinished(40'000))
        return {};
    const QJsonDocument answer = QJsonDocument::fromJson(script.readAllStandardOutput());
    // Output that is not valid JSON gives an empty object here, so the callers see an empty or
    // false answer.
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
}

QString DesktopStandIns::accessibleName(const QString& pattern)
{
    // Gives an empty string when the answer has no "name" key.
    return walker({ QStringLiteral("find-name"), pattern })
        .toObject()
        .value(QStringLiteral("name"))
        .toString();
}

bool DesktopStandIns::press(const QString& name)
{
    return walker({ QStringLiteral("press"), name }).toObject().value(QStringLiteral("pressed")).toBool();
}

bool DesktopStandIns::setValue(const QString& name, double value)
{
    return walker({ QStringLiteral("set-value"), name, QString::number(value) })
        .toObject()
        .value(QStringLiteral("set"))
        .toBool();
}

// A non-array answer gives an empty list.
QStringList DesktopStandIns::texts()
{
    QStringList found;
    for (const QJsonValue& value : walker({ QStringLiteral("texts") }).toArray())
        found.append(value.toString());
    return found;
}
