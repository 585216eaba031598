#pragma once

#include "control/ControlState.h"
#include "control/InstanceControl.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

/// The running instance on the session bus: owns the application id's name
/// and serves io.github.tarrio.Tarrio1 (data/dbus/io.github.tarrio.Tarrio1.xml,
/// through the adaptor generated from it) at objectPath. Property changes go
/// out as PropertiesChanged, only when the snapshot changes. Method calls from
/// another user's connection are refused.
class ControlService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(QString State READ stateName)
    Q_PROPERTY(qlonglong Deadline READ deadline)
    Q_PROPERTY(uint Remaining READ remaining)
    Q_PROPERTY(uint Total READ total)
    Q_PROPERTY(qlonglong ResumeAt READ resumeAt)
    Q_PROPERTY(uint BreaksToday READ breaksToday)

public:
    static const QString serviceName; ///< io.github.tarrio.Tarrio
    static const QString objectPath; ///< /io/github/tarrio/Tarrio
    static const QString interfaceName; ///< io.github.tarrio.Tarrio1

    /// `control` must outlive this object.
    explicit ControlService(InstanceControl& control, QObject* parent = nullptr);

    /// Serves the object on `bus` and takes the name; false (nothing left
    /// registered) when either fails, for one because another program holds
    /// the name.
    bool registerOn(QDBusConnection bus);

    QString stateName() const;
    qlonglong deadline() const;
    uint remaining() const;
    uint total() const;
    qlonglong resumeAt() const;
    uint breaksToday() const;

public slots:
    void Pause(uint seconds);
    void Resume();
    void StartBreak();
    void SkipBreak();
    void Quit();

private:
    /// True for callers of this user (and calls not from the bus); others
    /// get an error answer.
    bool callerAllowed();
    void answer(const InstanceControl::Outcome& outcome);
    void announce(const ControlState& before, const ControlState& now);

    InstanceControl& m_control;
    QDBusConnection m_bus { QString() };
};
