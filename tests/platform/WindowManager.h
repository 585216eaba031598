#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A window manager on the test's X display ($DISPLAY), for as long as this
/// object lives, run with a home of its own so that no user configuration
/// is read: openbox or xfwm4 (without its compositor), each with its
/// defaults.
class WindowManager {
public:
    /// `program` is "openbox" or "xfwm4".
    explicit WindowManager(const QString& program);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    /// Starts it and waits up to `timeoutMs` until it manages the display
    /// (owns the WM_S0 selection and announces itself on the root).
    bool start(int timeoutMs = 20'000);
    /// Why it did not start: the line that installs it when the program is
    /// missing, else what it wrote to standard error.
    QString errors();

private:
    QString m_program;
    QTemporaryDir m_home;
    QProcess m_process;
};
