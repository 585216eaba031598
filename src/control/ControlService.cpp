/*
 * Publishes an InstanceControl on the session bus. The properties read the control's current
 * state. Each control method first checks the caller, then forwards to the control and turns a
 * refusal into a D-Bus error. registerOn() must succeed before any change is announced, because
 * announce() sends nothing until the bus is stored. Each change the control reports becomes one
 * PropertiesChanged signal that carries only the properties that differ.
 */
#include "control/ControlService.h"

#include "ControlAdaptor.h"
#include "control/InstanceControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

const QString ControlService::serviceName = QStringLiteral("io.github.tarrio.Tarrio");
const QString ControlService::objectPath = QStringLiteral("/io/github/tarrio/Tarrio");
const QString ControlService::interfaceName = QStringLiteral("io.github.tarrio.Tarrio1");

namespace {

QString errorName(InstanceControl::Refusal refusal)
{
    // Every refusal other than InvalidArgument is reported as NotAllowed.
    return refusal == InstanceControl::Refusal::InvalidArgument
        ? QStringLiteral("io.github.tarrio.Tarrio1.Error.InvalidArgument")
        : QStringLiteral("io.github.tarrio.Tarrio1.Error.NotAllowed");
}

} // namespace

ControlService::ControlService(InstanceControl& control, QObject* parent)
    : QObject(parent)
    , m_control(control)
{
    // The adaptor is a child of this object and is exported with it by registerObject().
    new ControlAdaptor(this);
    connect(&m_control, &InstanceControl::changed, this, &ControlService::announce);
}

bool ControlService::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.registerObject(objectPath, this))
        return false;
    // Without the name, the object is unregistered again, so a failed call leaves nothing
    // half-registered on the bus.
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    // Stored only on success; announce() treats an unconnected default bus as not registered.
    m_bus = bus;
    return true;
}

QString ControlService::stateName() const
{
    return ControlState::kindName(m_control.state().kind);
}

qlonglong ControlService::deadline() const
{
    return m_control.state().deadlineMs;
}

uint ControlService::remaining() const
{
    return uint(m_control.state().remainingAt(m_control.nowMs()));
}

uint ControlService::total() const
{
    // A negative total is clamped before the cast: -1 becomes 0 rather than 4294967295.
    return uint(std::max(m_control.state().total, 0));
}

qlonglong ControlService::resumeAt() const
{
    return m_control.state().resumeAtMs;
}

uint ControlService::breaksToday() const
{
    return uint(std::max(m_control.state().breaksToday, 0));
}

bool ControlService::callerAllowed()
{
    // Direct calls from C++ are always allowed; only bus callers are checked.
    if (!calledFromDBus())
        return true;
    // The session bus is this user's already; a bus opened to others (or a
    // system-wide one given as the session bus) must still not let them in.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // An unknown sender, where the uid lookup fails, is refused like another user.
    if (uid.isValid() && uid.value() == ::getuid())
        return true;
    sendErrorReply(QStringLiteral("io.github.tarrio.Tarrio1.Error.AccessDenied"),
        QStringLiteral("只有运行 Tarrio 的用户可以控制它"));
    return false;
}

void ControlService::answer(const InstanceControl::Outcome& outcome)
{
    // An accepted outcome sends nothing here, so Qt gives the caller the ordinary empty reply.
    if (!outcome.accepted() && calledFromDBus())
        sendErrorReply(errorName(outcome.refusal), outcome.message);
}

void ControlService::Pause(uint seconds)
{
    if (callerAllowed())
        answer(m_control.pause(seconds));
}

void ControlService::Resume()
{
    if (callerAllowed())
        answer(m_control.resume());
}

void ControlService::StartBreak()
{
    if (callerAllowed())
        answer(m_control.startBreak());
}

void ControlService::SkipBreak()
{
    if (callerAllowed())
        answer(m_control.skipBreak());
}

void ControlService::Quit()
{
    if (callerAllowed())
        answer(m_control.quit());
}

void ControlService::announce(const ControlState& before, const ControlState& now)
{
    if (!m_bus.isConnected())
        return;
    const QVariantMap values = now.toProperties(m_control.nowMs());
    QVariantMap changed;
    const auto note = [&](bool differs, const char* name) {
        if (differs)
            changed.insert(QLatin1String(name), values.value(QLatin1String(name)));
    };
    note(before.kind != now.kind, "State");
    note(before.deadlineMs != now.deadlineMs, "Deadline");
    // Remaining is resent when the deadline moves as well as when the stored remaining value
    // changes.
    note(before.remaining != now.remaining || before.deadlineMs != now.deadlineMs, "Remaining");
    note(before.total != now.total, "Total");
    note(before.resumeAtMs != now.resumeAtMs, "ResumeAt");
    note(before.breaksToday != now.breaksToday, "BreaksToday");
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // Changed values go in the second argument, so the list of invalidated names stays empty.
    signal << interfaceName << changed << QStringList();
    m_bus.send(signal);
}
