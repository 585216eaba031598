// What opening the popover costs: from the tray click (the toggle the tray
// owner calls) to the popover's first frame painted, for the first opening
// (widgets built and polished, fonts loaded and shaped, native window made)
// and for later ones (native window made again), and the resident memory
// before the first opening, after it and after 50 openings and closings.
//
// Runs on whatever platform Qt picks: under bench/measure or
// tests/support/with-xvfb.sh on a virtual X server, else offscreen. Pin it
// to one core (taskset -c 0) for the figures the notes quote.

#include "ResidentMemory.h"
#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/BreakLogStore.h"
#include "engine/Clock.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/tray/PopoverWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

/// Notes the moment the popover's window has finished painting a frame: the
/// synchronous paint of every widget happens inside the window's expose or
/// update request, so the time is taken once that event returns.
class FrameClock : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_view && receiver == m_view && type == QEvent::Paint)
            m_painted = true;
        const bool result = QApplication::notify(receiver, event);
        // The panel's native window is made anew at each opening.
        if (m_window && receiver == m_window->windowHandle() && m_painted && !m_frameAt
            && (type == QEvent::Expose || type == QEvent::UpdateRequest))
            m_frameAt = m_timer.nsecsElapsed();
        return result;
    }

    void watch(QWidget* view, QWidget* window)
    {
        m_view = view;
        m_window = window;
    }
    void start()
    {
        m_painted = false;
        m_frameAt = 0;
        m_timer.start();
    }
    /// Milliseconds from start() to the end of the first frame, or -1.
    double waitForFrame(int timeoutMs)
    {
        while (!m_frameAt && m_timer.elapsed() < timeoutMs)
            processEvents(QEventLoop::AllEvents, 5);
        return m_frameAt ? m_frameAt / 1e6 : -1.0;
    }

private:
    QObject* m_view = nullptr;
    QWidget* m_window = nullptr;
    bool m_painted = false;
    qint64 m_frameAt = 0;
    QElapsedTimer m_timer;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Runs the event loop for `ms`, sleeping between events as the program would.
void settle(QApplication&, int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameClock app(argc, argv);

    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    Settings settings;
    settings.muteStart = QString();
    settings.muteEnd = QString();
    MemorySettingsStore store(settings);
    MemoryBreakLogStore breakLog;
    BreakCounter breaks(SystemClock::instance(), QtTimerSource::instance(), breakLog);
    ReminderScheduler scheduler(SystemClock::instance(), QtTimerSource::instance(), idle, activities);
    scheduler.startReminder(60);

    // As at the tray owner's setup: only the models are made ahead; the
    // window and the widgets wait for the first opening.
    const SettingsPopoverView::Services services { scheduler, store, activities, QtTimerSource::instance(),
        breaks };
    SettingsPopoverView::Models models = SettingsPopoverView::createModels(services);
    std::unique_ptr<PopoverWindow> panel;
    SettingsPopoverView* view = nullptr;
    const auto makePanel = [&] {
        panel = std::make_unique<PopoverWindow>();
        view = new SettingsPopoverView(services, std::move(models));
        panel->setContent(view);
    };
    const QPoint anchor(960, 14);
    settle(app, 100);
    const double beforeFirst = residentMiB();

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    app.start();
    makePanel();
    PopoverWindow& window = *panel;
    app.watch(view, &window);
    window.toggle(anchor);
    const double first = app.waitForFrame(10'000);
    std::printf("first opening: click to first frame %8.2f ms\n", first);
    window.toggle(anchor);
    settle(app, 100);
    const double afterFirst = residentMiB();

    std::vector<double> later;
    for (int i = 0; i < 50; ++i) {
        app.start();
        window.toggle(anchor);
        later.push_back(app.waitForFrame(10'000));
        settle(app, 20);
        window.toggle(anchor);
        settle(app, 20);
    }
    settle(app, 200);
    const double afterFifty = residentMiB();
    std::printf("later openings: click to first frame median %8.2f ms, max %8.2f ms (50 openings)\n",
        median(later), *std::max_element(later.begin(), later.end()));
    std::printf("resident memory: %.1f MiB before the first opening, %.1f MiB after it (closed), "
                "%.1f MiB after 50 more (%+.2f MiB)\n",
        beforeFirst, afterFirst, afterFifty, afterFifty - afterFirst);

    // A minute of the dashboard open, counting down.
    const auto cpuMs = [] {
        timespec ts {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    if (qEnvironmentVariableIsSet("TARRIO_BENCH_OPEN_SECONDS")) {
        const int seconds = qEnvironmentVariableIntValue("TARRIO_BENCH_OPEN_SECONDS");
        window.toggle(anchor);
        const double before = cpuMs();
        settle(app, seconds * 1000);
        std::printf("open for %d s: %.1f ms CPU (%.2f %% of one core)\n", seconds, cpuMs() - before,
            (cpuMs() - before) / (seconds * 10.0));
        window.toggle(anchor);
        const double closedBefore = cpuMs();
        settle(app, seconds * 1000);
        std::printf("closed for %d s: %.1f ms CPU\n", seconds, cpuMs() - closedBefore);
    }
    return 0;
}
