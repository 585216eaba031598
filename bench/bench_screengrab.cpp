// How long a picture of each screen takes on an X server without a
// compositor: Qt's grab (a copy of every pixel through the X socket) against
// the grab through MIT-SHM that the overlay uses. Run under an X server, e.g.
//   tests/support/with-xvfb.sh build/bin/bench_screengrab [ROUNDS]
// Prints the median and max over ROUNDS (default 20) grabs of every screen.

#include "platform/FreedMemory.h"
#include "platform/x11/X11ScreenGrab.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void measure(const char* name, int rounds, const std::function<QPixmap(QScreen*)>& grab)
{
    std::vector<double> times;
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (QScreen* screen : QGuiApplication::screens())
            complete = !grab(screen).isNull() && complete;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // As between two breaks: the heap's free pages go back to the system.
        FreedMemory::giveBack();
    }
    std::sort(times.begin(), times.end());
    std::printf("%-22s %10.1f %10.1f%s\n", name, times[times.size() / 2], times.back(),
        complete ? "" : "   (some grabs came back empty)");
}

} // namespace

int main(int argc, char** argv)
{
    FreedMemory::shareOneArena();
    QGuiApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20);
    std::printf(
        "all %lld screens grabbed, %d rounds\n", qlonglong(QGuiApplication::screens().size()), rounds);
    std::printf("%-22s %10s %10s\n", "grab", "median ms", "max ms");
    measure("QScreen::grabWindow", rounds, [](QScreen* screen) { return screen->grabWindow(0); });
    measure("X11ScreenGrab (SHM)", rounds, [](QScreen* screen) { return X11ScreenGrab::grab(screen); });
    return 0;
}
