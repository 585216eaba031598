// What switching to the settings tab costs: building the form afresh, filling
// it from the model and painting its first frame, as the popover does on every
// switch; the memory the form holds while shown and gives back when it goes;
// and one save (one transaction and its sync on a real database file).
//
// Run on one core for the figure that matters: taskset -c 0 bench_settingstab

#include "engine/ActivityRecorder.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimerSource.h"
#include "storage/DatabaseService.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/settings/SettingsTabView.h"
#include "ui/settings/SettingsViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the ASan runtime (sanitizer/allocator_interface.h, not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

/// Resident memory in KiB, from /proc/self/statm.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : -1;
}

/// Heap bytes in use, in KiB. Resident memory hides what is given back (the
/// allocator keeps freed pages, and ASan quarantines them), so the live heap
/// is the figure that shows it.
long heapKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseService db(dir.filePath(QStringLiteral("pomelle.sqlite3")));
    MemoryActivityRecorder activities;
    NullIdleTimeSource idle;
    ReminderScheduler scheduler(SystemClock::instance(), QtTimerSource::instance(), idle, activities);
    scheduler.startReminder(60);
    SettingsViewModel model(db, activities);
    Settings withWallpaper = db.getSettings();
    withWallpaper.backgroundMode = QStringLiteral("systemFixed");
    db.saveSettings(withWallpaper);
    model.loadSettings();

    // The popover's content area under its status line and tab switcher.
    QWidget host;
    host.resize(360, 504);
    auto* area = new QVBoxLayout(&host);
    area->setContentsMargins(0, 0, 0, 0);
    host.show();
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);

    QElapsedTimer listing;
    listing.start();
    const qsizetype wallpapers = SystemWallpaper::availableNames().size();
    std::printf("wallpaper list read once: %lld names in %.2f ms\n", static_cast<long long>(wallpapers),
        static_cast<double>(listing.nsecsElapsed()) / 1e6);

    const int rounds = 60;
    std::vector<double> switches;
    long before = 0;
    long shown = 0;
    long after = 0;
    long heapBefore = 0;
    long heapShown = 0;
    long heapAfter = 0;
    for (int i = 0; i < rounds; ++i) {
        if (i == rounds - 1) {
            before = residentKiB();
            heapBefore = heapKiB();
        }
        QElapsedTimer timer;
        timer.start();
        auto* tab = new SettingsTabView(model, scheduler, &host);
        area->addWidget(tab);
        tab->show();
        tab->appear();
        frame.fill(Qt::white);
        host.render(&frame); // lays out and paints the first frame
        switches.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (i == rounds - 1) {
            shown = residentKiB();
            heapShown = heapKiB();
        }
        delete tab;
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == rounds - 1) {
            after = residentKiB();
            heapAfter = heapKiB();
        }
    }
    // The first switch pays for fonts and styles once; the rest is the figure.
    std::printf("first switch: %.2f ms\n", switches.front());
    switches.erase(switches.begin());
    std::printf("switch to the settings tab until its first frame: median %.2f ms, min %.2f ms, max %.2f ms "
                "(%zu switches)\n",
        median(switches), *std::min_element(switches.begin(), switches.end()),
        *std::max_element(switches.begin(), switches.end()), switches.size());
    std::printf("resident memory: %ld KiB before, %ld KiB while shown (+%ld), %ld KiB after it goes (%+ld)\n",
        before, shown, shown - before, after, after - before);
    std::printf("heap in use: %ld KiB before, %ld KiB while shown (+%ld), %ld KiB after it goes (%+ld)\n",
        heapBefore, heapShown, heapShown - heapBefore, heapAfter, heapAfter - heapBefore);

    std::vector<double> saves;
    SettingsTabView tab(model, scheduler, &host);
    tab.appear();
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        tab.save();
        saves.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "save (one transaction, one sync): median %.2f ms (%zu saves)\n", median(saves), saves.size());
    return 0;
}
