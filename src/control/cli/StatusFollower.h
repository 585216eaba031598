#pragma once

#include "control/ControlState.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

/// `tarrio status --follow`: prints the instance's state once now, again on
/// every change it announces, and once a second while a countdown or break
/// counts, counted here from the published deadline. Follows the instance
/// through quit and start: without one it prints the stopped state and waits.
class StatusFollower : public QObject {
    Q_OBJECT

public:
    /// `print` gets each line (without its line feed).
    StatusFollower(QDBusConnection bus, std::function<QString(const ControlState&, qint64 nowMs)> format,
        std::function<void(const QString&)> print, QObject* parent = nullptr);

    void start();

private slots:
    void onPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void onOwnerChanged(const QString& newOwner);
    void fetch();
    void show();
    void scheduleTick();

    QDBusConnection m_bus;
    std::function<QString(const ControlState&, qint64)> m_format;
    std::function<void(const QString&)> m_print;
    QDBusServiceWatcher m_watcher;
    QTimer m_tick;
    ControlState m_state;
    QString m_lastLine;
    bool m_printedOnce = false;
};
