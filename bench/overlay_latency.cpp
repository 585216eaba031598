// How long a break takes to reach the screen: from the countdown's deadline to
// the overlay window mapped on every monitor, and to its first frame there.
// Runs the given program (in the environment it was started with: a private
// home prepared by bench/measure-overlay-latency.sh) on the X server of
// $DISPLAY, whose monitors must be LEFT 1920x1080+0+0 and RIGHT
// 1920x1080+1920+0, and watches it from outside:
//
// - the deadline is the countdown's start (its "启动定时器" line) plus its one
//   minute; the "⏰ 定时器触发" line is printed when the deadline's job runs;
// - a thread of its own waits for the X server's CreateNotify,
//   ConfigureNotify and MapNotify events on the root's children, stamped as
//   they arrive, and knows each window's geometry from them;
// - from the deadline line on, a few pixels of each monitor are read every
//   millisecond until they differ from what the monitor showed before: the
//   first frame (a mapped window shows black until it is painted).
//
//   overlay_latency PROGRAM [BREAKS]
#include <QCoreApplication>
#include <QProcess>
#include <QRect>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const std::array<QRect, 2> monitors { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) };

/// Top-level windows as the X server reports them, on a connection of its own.
class MapWatcher {
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
        m_thread = std::thread([this] { run(); });
    }

    ~MapWatcher()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            // Wake the waiting thread with an event of our own making.
            xcb_connection_t* poke = xcb_connect(nullptr, nullptr);
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(poke)).data->root;
            const xcb_window_t window = xcb_generate_id(poke);
            xcb_create_window(poke, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_destroy_window(poke, window);
            xcb_flush(poke);
            m_thread.join();
            xcb_disconnect(poke);
        }
        xcb_disconnect(m_connection);
    }

    bool ok() const { return m_ok; }

    /// When a window covering `monitor` was last mapped at or after `since`.
    std::optional<Clock::time_point> mappedOn(const QRect& monitor, Clock::time_point since) const
    {
        std::lock_guard lock(m_mutex);
        for (const Mapping& mapping : m_mappings) {
            if (mapping.geometry == monitor && mapping.at >= since)
                return mapping.at;
        }
        return std::nullopt;
    }

private:
    struct Mapping {
        QRect geometry;
        Clock::time_point at;
    };

    void run()
    {
        std::map<xcb_window_t, QRect> geometry;
        while (!m_stop) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
                xcb_wait_for_event(m_connection), &std::free);
            const Clock::time_point now = Clock::now();
            if (!event)
                return;
            switch (event->response_type & ~0x80) {
            case XCB_CREATE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                geometry[e->window] = QRect(e->x, e->y, e->width, e->height);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
                geometry[e->window] = QRect(e->x, e->y, e->width, e->height);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                std::lock_guard lock(m_mutex);
                m_mappings.push_back({ geometry[e->window], now });
                break;
            }
            case XCB_DESTROY_NOTIFY:
                geometry.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
                break;
            default:
                break;
            }
        }
    }

    xcb_connection_t* m_connection = nullptr;
    bool m_ok = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Mapping> m_mappings;
};

/// A few pixels of each monitor, read on a connection of its own.
class PixelProbe {
public:
    PixelProbe()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~PixelProbe() { xcb_disconnect(m_connection); }

    /// 16 x 16 pixels near the top left corner of `monitor`, clear of
    /// anything the overlay draws but its background.
    std::vector<char> sample(const QRect& monitor) const
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(monitor.x() + 100),
                    int16_t(monitor.y() + 100), 16, 16, ~0u),
                nullptr),
            &std::free);
        if (!image)
            return {};
        const auto* data = reinterpret_cast<const char*>(xcb_get_image_data(image.get()));
        return std::vector<char>(data, data + xcb_get_image_data_length(image.get()));
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct Break {
    Clock::time_point started; ///< the countdown's start line
    std::optional<Clock::time_point> deadlineLine;
    std::array<std::vector<char>, 2> before; ///< each monitor before the break
    std::array<std::optional<Clock::time_point>, 2> firstFrame;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlay_latency PROGRAM [BREAKS]\n");
        return 2;
    }
    const int wanted = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    MapWatcher watcher;
    PixelProbe probe;
    if (!watcher.ok()) {
        std::fprintf(stderr, "overlay_latency: no X display\n");
        return 1;
    }

    const QString startLine = QStringLiteral("[ReminderScheduler] 启动定时器: 1 分钟后触发");
    const QString deadlineLine
        = QStringLiteral("[ReminderScheduler] ⏰ 定时器触发！准备调用 onReminderTriggered");
    const QString closedLine = QStringLiteral("[StatusBarManager] 全屏提醒关闭");
    constexpr auto interval = std::chrono::seconds(60);

    std::vector<Break> breaks;
    QProcess program;
    QByteArray pending;
    int failures = 0;

    QTimer framePoll; // reads the monitors while a break is coming up
    framePoll.setInterval(1);
    framePoll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&framePoll, &QTimer::timeout, [&] {
        Break& current = breaks.back();
        for (size_t m = 0; m < monitors.size(); ++m) {
            if (current.firstFrame[m])
                continue;
            // A window the program has not painted yet shows black here.
            const std::vector<char> now = probe.sample(monitors[m]);
            const bool black = std::all_of(now.begin(), now.end(), [](char c) { return c == 0; });
            if (!now.empty() && !black && now != current.before[m])
                current.firstFrame[m] = Clock::now();
        }
        if (current.firstFrame[0] && current.firstFrame[1])
            framePoll.stop();
    });

    QTimer giveUp; // a break that never comes
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        std::fprintf(stderr, "overlay_latency: no break within 90 s of a countdown's start\n");
        ++failures;
        app.exit(1);
    });

    QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] {
        const Clock::time_point now = Clock::now();
        pending += program.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line == startLine) {
                if (int(breaks.size()) == wanted) {
                    app.exit(0);
                    return;
                }
                breaks.push_back({});
                breaks.back().started = now;
                // What the monitors show between breaks, read once the last
                // overlay is surely gone.
                QTimer::singleShot(20'000, [&, index = breaks.size() - 1] {
                    for (size_t m = 0; m < monitors.size(); ++m)
                        breaks[index].before[m] = probe.sample(monitors[m]);
                });
                giveUp.start(90'000);
            } else if (line == deadlineLine && !breaks.empty()) {
                breaks.back().deadlineLine = now;
                framePoll.start();
            } else if (line == closedLine) {
                framePoll.stop();
                giveUp.stop();
            }
        }
    });

    // Its diagnostics (no tray host on this display, for one) are not ours.
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QString::fromLocal8Bit(argv[1]), {});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "overlay_latency: cannot start %s\n", argv[1]);
        return 1;
    }
    const int status = app.exec();
    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10'000);
    if (status != 0 || failures)
        return 1;

    std::vector<double> late, lineToMapped, deadlineToMapped, deadlineToFrame;
    std::printf("overlay latency, %d breaks, two 1920x1080 monitors\n", wanted);
    std::printf(
        "break  timer late (ms)  line->mapped (ms)  deadline->mapped (ms)  deadline->first frame (ms)\n");
    for (size_t i = 0; i < breaks.size(); ++i) {
        const Break& b = breaks[i];
        const Clock::time_point deadline = b.started + interval;
        std::optional<Clock::time_point> mapped;
        for (const QRect& monitor : monitors) {
            const auto at = watcher.mappedOn(monitor, b.started);
            mapped = !at ? std::nullopt : !mapped ? at : std::max(*mapped, *at);
            if (!at)
                break;
        }
        std::optional<Clock::time_point> frame;
        if (b.firstFrame[0] && b.firstFrame[1])
            frame = std::max(*b.firstFrame[0], *b.firstFrame[1]);
        if (!b.deadlineLine || !mapped) {
            std::printf("%5zu  (incomplete)\n", i + 1);
            continue;
        }
        late.push_back(msBetween(deadline, *b.deadlineLine));
        lineToMapped.push_back(msBetween(*b.deadlineLine, *mapped));
        deadlineToMapped.push_back(msBetween(deadline, *mapped));
        if (frame)
            deadlineToFrame.push_back(msBetween(deadline, *frame));
        std::printf("%5zu  %15.1f  %17.1f  %21.1f  %26s\n", i + 1, late.back(), lineToMapped.back(),
            deadlineToMapped.back(),
            frame ? QByteArray::number(msBetween(deadline, *frame), 'f', 1).constData() : "not seen");
    }
    std::printf("%-6s %15.1f  %17.1f  %21.1f  %26.1f\n", "median", median(late), median(lineToMapped),
        median(deadlineToMapped), median(deadlineToFrame));
    const auto max = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("%-6s %15.1f  %17.1f  %21.1f  %26.1f\n", "max", max(late), max(lineToMapped),
        max(deadlineToMapped), max(deadlineToFrame));
    return 0;
}
