// What one delivery of the countdown's state costs the tray: a repeated
// state (the cache answers), a new second (label and tool tip change), and a
// pause toggle (the drop is redrawn in the other colour as well). The item is
// not on a bus, so this is our own work without the bus round trip.

#include "platform/sni/StatusNotifierItem.h"
#include "ui/tray/TrayIcon.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <cstdio>

namespace {
template <typename Step> void measure(const char* what, int rounds, Step step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        step(i);
    const double micros = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-40s %10.2f us per delivery (%d deliveries)\n", what, micros, rounds);
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TrayIcon icon(QDBusConnection(QStringLiteral("tarrio-bench-no-bus")));
    TrayLabelPainter painter(&icon);

    painter.update(3600, false, false, false);
    measure("same state again (cache hit)", 100000, [&](int) { painter.update(3600, false, false, false); });
    measure("next second (text changes)", 5000,
        [&](int i) { painter.update(3599 - i % 3600, false, false, false); });
    measure("pause toggled (text and colour change)", 2000,
        [&](int i) { painter.update(600, i % 2 == 0, false, false); });
    std::printf("redraws: %d\n", painter.redrawCount());
    return 0;
}
