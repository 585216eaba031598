#pragma once

#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

/// The Wayland session that tests/support/wayland/with-compositor.sh started
/// around this process, seen from outside through compositor-ctl.py: the
/// outputs, the windows the compositor manages, a screenshot per output,
/// focus and input. Every question runs the tool once; a failed one leaves
/// its story in lastError().
class WaylandSession {
public:
    struct Window {
        QString title;
        QString appId;
        qint64 pid = 0;
        QRect geometry; ///< in the layout's coordinates
        int output = -1; ///< index into outputs()
        bool fullscreen = false;
        bool focused = false;
        int stack = -1; ///< 0 = bottom; -1 where the compositor does not tell
    };

    /// gnome, sway or kwin; empty when not run under with-compositor.sh.
    static QString compositor();
    /// The apt-get line that installs what with-compositor.sh needs for
    /// `compositor`.
    static QString installLine(const QString& compositor);

    /// The environment a client of this session needs (its socket as an
    /// absolute path, the session type, Qt's Wayland platform).
    static QProcessEnvironment clientEnvironment();

    /// The outputs, left to right (empty on failure).
    QList<QRect> outputs();
    /// The managed windows, bottom to top where the compositor tells it.
    QList<Window> windows(bool* ok = nullptr);
    /// What output `index` shows (null on failure).
    QImage screenshot(int index);
    /// Gives the window of process `pid` the focus.
    bool activate(qint64 pid);
    /// A small pointer motion through the compositor's own route.
    /// `unsupported` is set when the compositor offers none.
    bool makeInput(bool* unsupported = nullptr);
    /// Turns the output the compositor calls `name` on or off, as a user
    /// plugging or unplugging a monitor (sway only: `unsupported` is set
    /// elsewhere).
    bool switchOutput(const QString& name, bool on, bool* unsupported = nullptr);

    const QString& lastError() const { return m_lastError; }

    /// One line per window, for a failed check's message.
    static QString describe(const QList<Window>& windows);

private:
    /// Runs the tool; its standard output, or a null array on failure.
    QByteArray run(const QStringList& arguments, int* exitCode = nullptr);

    QString m_lastError;
};
