#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// The openbox window manager on the test's X display ($DISPLAY), for as
/// long as this object lives: it focuses new windows, keeps the root's
/// `_NET_ACTIVE_WINDOW` and applies `_NET_WM_STATE_FULLSCREEN` as a desktop
/// does. It runs with a home of its own, so no user configuration is read.
class Openbox {
public:
    Openbox();
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    /// Starts it and waits up to `timeoutMs` until it manages the display
    /// (owns the WM_S0 selection and announces itself on the root).
    bool start(int timeoutMs = 20'000);
    /// What it wrote to standard error, for a failed check.
    QString errors();

private:
    QTemporaryDir m_home;
    QProcess m_process;
};
