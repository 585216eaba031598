// The floor for Tarrio's resting cost: a bare Qt 6 tray program that only
// updates its tooltip once a second, and does nothing else.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter(&pixmap).fillRect(6, 4, 10, 14, QColor(0x00, 0x7a, 0xff));
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.show();

    int remaining = 3600;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        --remaining;
        tray.setToolTip(QString::asprintf("%02d:%02d", remaining / 60, remaining % 60));
    });
    tick.start(1000);
    return QApplication::exec();
}
