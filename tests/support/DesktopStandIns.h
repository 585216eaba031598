#pragma once

#include "SniTestHost.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

/// The parts of a desktop session that the built program meets, started on
/// the test's private session bus: the accessibility bus (as a session starts
/// it), a StatusNotifier watcher and a tray host (tests/tray/sni_test_host.py)
/// registered with it. The destructor stops them. The program's tray item and
/// its windows are then read and pressed from outside, as a panel and a
/// screen reader would (the AT-SPI walker, tests/popover/popover_atspi.py).
class DesktopStandIns {
public:
    DesktopStandIns();
    ~DesktopStandIns();
    DesktopStandIns(const DesktopStandIns&) = delete;
    DesktopStandIns& operator=(const DesktopStandIns&) = delete;

    /// Starts the accessibility bus, the watcher and the host, each once the
    /// one before is on the bus. False with error() set when one does not
    /// come; a missing program's error is the line that installs it.
    bool start();
    /// What stopped start().
    const QString& error() const { return m_error; }

    /// Whether `name` has an owner on the session bus.
    static bool onBus(const QString& name);

    /// The tray host, for questions beyond the ones below.
    SniTestHost& host() { return m_host; }
    /// The bus name of a tray item registered with the watcher (the one that
    /// process `pid` owns, when given), waiting up to 20 s; empty if none
    /// comes.
    QString itemService(qint64 pid = 0);
    /// The item's properties as the host reads them (empty on failure).
    QJsonObject itemProperties(const QString& service);
    /// A click on the item at the top of the screen, which opens the popover.
    bool openPopover(const QString& service);

    /// The first accessible name in the program that matches `pattern` as a
    /// whole, waiting up to 20 s; empty if none comes.
    static QString accessibleName(const QString& pattern);
    /// Does the default action of the button or tab named `name`.
    static bool press(const QString& name);
    /// Sets the slider named `name` to `value`, as a screen reader's value
    /// keys would; true once it reads back.
    static bool setValue(const QString& name, double value);
    /// Every name, description and text of the program's windows.
    static QStringList texts();

private:
    /// Starts `program` and waits for it to own `busName`.
    bool startOnBus(QProcess& process, const QString& program, const QStringList& arguments,
        const QString& busName, const QString& package);
    void stop(QProcess& process);
    /// One run of the AT-SPI walker; its JSON answer (null on time-out).
    static QJsonValue walker(const QStringList& arguments);

    QString m_error;
    QProcess m_a11yBus;
    QProcess m_watcher;
    SniTestHost m_host;
};
