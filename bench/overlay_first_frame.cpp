// How long a break takes to reach the screen, measured inside the program:
// from the countdown's deadline (the scheduler's reminder callback) until the
// overlay of every screen has its first complete frame on screen, with the
// background made ahead of the deadline as the program makes it. See
// FirstFrameTracker for what "complete" and "on screen" mean on X11 and on
// Wayland.
//
// The program's own parts run as it runs them: the scheduler (on a hand-turned
// clock, so a break comes every few hundred milliseconds rather than every
// minute), the background preparation 15 s before the deadline with its
// release after the break, the window manager and the overlay views; the
// break's model counts down on Qt's timers. The desktop picture is a
// 3840x2160 picture with detail everywhere, made here; the settings are a new
// installation's (the desktop's picture, blurred) with a one-minute interval
// and no quiet hours.
//
//   overlay_first_frame [RUNS] [LABEL]
//
// Prints the figures of RUNS breaks (default 30) after one more that is
// reported on its own (the first break of a process), and one summary line
// starting with LABEL (default: the Qt platform's name).
#include "FirstFrameTracker.h"
#include "WaylandPresentation.h"

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "platform/LowMemoryMonitor.h"
#include "platform/wayland/WaylandLayerShell.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/LayerShellOverlayRole.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using Steady = FirstFrameTracker::Clock;

/// Hands every event to the tracker while a break is followed.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    FirstFrameTracker* tracker = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!tracker || !tracker->active())
            return QApplication::notify(receiver, event);
        return tracker->notify(receiver, event, [&] { return QApplication::notify(receiver, event); });
    }
};

/// A desktop picture with detail everywhere, as a real one has.
QImage desktopPicture()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor(0x10, 0x40, 0x60));
    gradient.setColorAt(1, QColor(0x60, 0x20, 0x40));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i)
        painter.fillRect(QRect((i * 397) % image.width(), (i * 211) % image.height(), 180, 120),
            QColor::fromHsv((i * 37) % 360, 120, 200, 90));
    return image;
}

/// CPU time the calling thread has used, in milliseconds: unlike the wall
/// clock it hardly grows with the machine's load.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0, p90 = 0, max = 0;
    int count = 0;
};

Stats stats(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
    };
    return { at(0.5), at(0.9), values.back(), int(values.size()) };
}

void printRow(const char* what, const std::vector<double>& values)
{
    const Stats s = stats(values);
    std::printf(
        "  %-46s median %7.1f  p90 %7.1f  max %7.1f ms  (%d)\n", what, s.median, s.p90, s.max, s.count);
}

/// Runs the event loop until `until` holds or `limit` has passed, asking
/// every 2 ms; between events it sleeps.
template <typename Predicate> bool spin(Predicate until, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    QTimer wake;
    wake.start(2);
    while (!until()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// The machine's load averages (1, 5 and 15 minutes), as uptime shows them.
QByteArray loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("unknown");
    return file.readLine().split(' ').mid(0, 3).join(' ');
}

} // namespace

int main(int argc, char* argv[])
{
    // As the program starts: on Wayland the overlay is a layer surface where
    // the compositor offers the layer shell.
    WaylandLayerShell::enableRolelessWindows();
    BenchApplication app(argc, argv);
    // Figures and the program's own lines interleave in the order they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QByteArray label = argc > 2 ? QByteArray(argv[2]) : QGuiApplication::platformName().toUtf8();
    const int screens = int(QGuiApplication::screens().size());

    QTemporaryDir folder;
    const QString picturePath = folder.filePath(QStringLiteral("desktop.jpg"));
    if (!desktopPicture().save(picturePath, "JPG", 90)) {
        std::fprintf(stderr, "overlay_first_frame: cannot write the desktop picture\n");
        return 1;
    }
    SystemWallpaper::setCandidates({});
    SystemWallpaper::setDesktopPictureLookup([picturePath](QSize) { return picturePath; });

    ManualTime time(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()));
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    Settings settings = store.getSettings();
    settings.reminderInterval = 1;
    settings.muteStart = QString();
    settings.muteEnd = QString();
    store.saveSettings(settings);
    ReminderScheduler scheduler(time, time, idle, activities);
    ReminderWindowManager& windows = ReminderWindowManager::shared();
    BreakBackgrounds backgrounds(
        scheduler, store, windows, time, BackgroundLoader::provider(), std::unique_ptr<LowMemoryMonitor>());

    WaylandPresentation presentation;
    FirstFrameTracker tracker(windows, presentation);
    app.tracker = &tracker;
    QTimer presentationPoll;
    presentationPoll.setInterval(1);
    QObject::connect(&presentationPoll, &QTimer::timeout, [&] { presentation.poll(); });
    if (presentation.onWayland())
        presentationPoll.start();

    struct Phases {
        Steady::time_point showStart, showEnd;
        bool prepared = false;
        double cpuAtDeadline = 0;
    } phases;
    std::shared_ptr<ReminderViewModel> model;
    scheduler.setOnReminderTriggered([&] {
        tracker.begin();
        phases.cpuAtDeadline = threadCpuMs();
        // As the program does: the break is shown from the event loop, once
        // the scheduler has finished its own steps.
        QtTimerSource::instance().post([&] {
            phases.showStart = Steady::now();
            model = std::make_shared<ReminderViewModel>(store, QtTimerSource::instance());
            model->triggerReminder();
            phases.prepared = backgrounds.preparedKeys().size() == screens;
            windows.showReminder([&] {
                auto* view = new MainReminderView(model, BackgroundLoader::provider());
                view->setPreparedBackgrounds(backgrounds.source());
                return view;
            });
            phases.showEnd = Steady::now();
        });
    });
    bool released = false;
    QObject::connect(&windows, &ReminderWindowManager::windowsReleased, [&] { released = true; });

    std::vector<double> total, presented, committed, toShow, showing, toExpose, paint, spread, cpu;
    int unprepared = 0, wrongSize = 0, incomplete = 0, discarded = 0, heard = 0;
    double first = -1;
    const bool hearPresentation = presentation.available();
    const QByteArray loadBefore = loadAverages();
    scheduler.startReminder(1);
    for (int run = 0; run <= runs; ++run) {
        // 45 s in (47 after a break): the background is made; then the
        // deadline comes.
        time.advanceSeconds(45);
        MainReminderView::backgroundPool()->waitForDone();
        spin([] { return false; }, std::chrono::milliseconds(300));
        time.advanceSeconds(15);
        if (!tracker.active()) {
            std::fprintf(stderr, "overlay_first_frame: no break at the deadline\n");
            return 1;
        }
        const bool ok = spin([&] { return tracker.done(hearPresentation); }, std::chrono::seconds(5));
        const double cpuUsed = threadCpuMs() - phases.cpuAtDeadline;
        tracker.end();

        const auto& outputs = tracker.outputs();
        Steady::time_point last = tracker.deadline(), lastShown = tracker.deadline();
        Steady::time_point earliest = Steady::time_point::max();
        bool shownAll = hearPresentation;
        for (const auto& output : outputs) {
            wrongSize += output.wrongSize;
            discarded += output.discarded;
            if (output.committed) {
                last = std::max(last, *output.committed);
                earliest = std::min(earliest, *output.committed);
            }
            if (output.presented)
                lastShown = std::max(lastShown, *output.presented);
            else
                shownAll = false;
        }
        const double value = shownAll ? ms(lastShown - tracker.deadline()) : ms(last - tracker.deadline());
        if (!ok && !tracker.done(false)) {
            ++incomplete;
            std::printf("  break %d not complete within 5 s:", run);
            for (const auto& output : outputs)
                std::printf(" [view %d countdown %d committed %d presented %d discarded %d events %d]",
                    output.viewPainted, output.countdownPainted, bool(output.committed),
                    bool(output.presented), output.discarded, output.attempt);
            std::printf(" of %d windows\n", int(windows.windowCount()));
        } else if (run == 0) {
            first = value;
        } else {
            unprepared += !phases.prepared;
            total.push_back(value);
            committed.push_back(ms(last - tracker.deadline()));
            if (shownAll) {
                presented.push_back(ms(lastShown - tracker.deadline()));
                ++heard;
            }
            toShow.push_back(ms(phases.showStart - tracker.deadline()));
            showing.push_back(ms(phases.showEnd - phases.showStart));
            spread.push_back(ms(last - earliest));
            cpu.push_back(cpuUsed);
            for (const auto& output : outputs) {
                if (output.firstEvent)
                    toExpose.push_back(ms(*output.firstEvent - phases.showEnd));
                paint.push_back(output.paintMs);
            }
        }

        // The break ends as a skip ends it; the next countdown starts, and the
        // break's pictures are released two seconds after its windows went.
        released = false;
        windows.dismissAll();
        model.reset();
        scheduler.startReminder(1);
        spin([&] { return released; }, std::chrono::seconds(5));
        time.advanceSeconds(2);
        spin([] { return false; }, std::chrono::milliseconds(200));
    }
    app.tracker = nullptr;

    const char* onScreen = presentation.onWayland()
        ? (hearPresentation ? "presented (wp_presentation feedback of the commit)"
                            : "committed (buffer commit + wl_display.sync round trip; no wp_presentation)")
        : "flushed + XSync (backing store flush of the full paint, then a GetInputFocus round trip)";
    std::printf(
        "overlay first frame, %s, %d outputs, %d breaks (+1 first)\n", label.constData(), screens, runs);
    std::printf("  on screen = %s\n", onScreen);
    std::printf("  overlay windows: %s\n",
        dynamic_cast<LayerShellOverlayRole*>(&windows.surfaceRole()) ? "layer surfaces"
            : presentation.onWayland()                               ? "full-screen toplevels"
                                                                     : "X11 windows");
    std::printf("  load average before: %s, after: %s\n", loadBefore.constData(), loadAverages().constData());
    std::printf("  first break of the process: %.1f ms\n", first);
    printRow("deadline -> every output's frame on screen", total);
    if (presentation.onWayland()) {
        printRow("deadline -> every output's frame committed", committed);
        printRow("deadline -> every output's frame presented", presented);
    }
    printRow("deadline -> showReminder starts", toShow);
    printRow("showReminder (grabs, windows, views, show)", showing);
    printRow("showReminder end -> a window's first expose", toExpose);
    printRow("handling of a window's complete frame", paint);
    printRow("first output -> last output", spread);
    printRow("main thread's CPU time, deadline -> done", cpu);
    std::printf("  breaks without a prepared background: %d, frames at another size: %d, not complete "
                "within 5 s: %d, frames discarded: %d\n",
        unprepared, wrongSize, incomplete, discarded);
    const Stats s = stats(total);
    const QByteArray how = !presentation.onWayland() ? QByteArray("flushed+XSync")
        : hearPresentation ? QByteArray("presented in ") + QByteArray::number(heard) + "/"
            + QByteArray::number(s.count) + " breaks, committed in the others"
                           : QByteArray("committed");
    std::printf("%s: median %.1f ms, p90 %.1f ms, max %.1f ms over %d breaks, %d outputs (%s)\n",
        label.constData(), s.median, s.p90, s.max, s.count, screens, how.constData());
    return incomplete ? 1 : 0;
}
