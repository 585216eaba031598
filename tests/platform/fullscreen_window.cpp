// A window of another program for the tests: it is shown full screen or
// normal as told on the command line ("--fullscreen") and then on standard
// input ("fullscreen", "normal", one command a line), and answers each with
// a line "fullscreen" or "normal" once the window manager has applied it and
// the window has the focus. It ends at the end of its input.
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

class Window : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(30, 90, 160));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    Window window;
    window.setTitle(QStringLiteral("full-screen test window"));
    window.resize(640, 400);

    bool wantFullscreen = QCoreApplication::arguments().contains(QStringLiteral("--fullscreen"));
    bool answered = false;
    const auto apply = [&] {
        answered = false;
        if (wantFullscreen)
            window.showFullScreen();
        else
            window.showNormal();
        window.requestActivate();
    };

    // Answers once the server holds the state asked for and the focus is here.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (answered || !window.isActive())
            return;
        const bool fullscreen
            = X11WindowHints::states(&window).contains(QByteArrayLiteral("_NET_WM_STATE_FULLSCREEN"));
        if (fullscreen != wantFullscreen)
            return;
        answered = true;
        std::printf("%s\n", fullscreen ? "fullscreen" : "normal");
        std::fflush(stdout);
    });
    poll.start();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "fullscreen" || command == "normal") {
                wantFullscreen = command == "fullscreen";
                apply();
            }
        }
    });

    apply();
    return QGuiApplication::exec();
}
