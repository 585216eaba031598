#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

/// A window of another program on the test's X display: the small test
/// program fullscreen_window, whose path the build passes in as
/// TARRIO_FULLSCREEN_WINDOW. Each change waits until the window manager has
/// applied it and the window has the focus.
class OtherWindow {
public:
    OtherWindow();
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    /// Shows the window, full screen or not, and waits up to `timeoutMs`.
    bool start(bool fullscreen, int timeoutMs = 20'000);
    /// Puts it into or out of full screen and waits up to `timeoutMs`.
    bool setFullscreen(bool fullscreen, int timeoutMs = 20'000);
    /// What it wrote so far, for a failed check.
    QString transcript();

private:
    /// Waits for `fullscreen`'s answer in the output from byte `from` on.
    bool waitForAnswer(bool fullscreen, qsizetype from, int timeoutMs);

    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};
