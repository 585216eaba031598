// What opening the break statistics costs with a year of breaks in the log
// (100,000 rows): from the menu click (the window made or shown again) to the
// first frame whose chart carries the statistics read on the worker thread,
// for the first opening and for later ones, for each range; the counts read
// and their aggregation alone, and the export's read of the rows; and the
// resident memory with the window closed, open, and closed again (the
// statistics dropped).
//
// Runs on whatever platform Qt picks: under tests/support/with-xvfb.sh on a
// virtual X server, else offscreen; inside a session bus (dbus-run-session),
// as the program always has one. Pin it to one core (taskset -c 0) for
// figures to compare.

#include "engine/BreakCounter.h"
#include "engine/Clock.h"
#include "engine/TimerSource.h"
#include "engine/history/BreakHistory.h"
#include "engine/history/BreakHistoryModel.h"
#include "storage/DatabaseService.h"
#include "storage/Preferences.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryWindow.h"

#include "ResidentMemory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rows = 100'000;
constexpr int Openings = 10;

/// Notes when the window has finished a frame in which the chart was
/// painted with data: the widgets paint inside the window's expose or update
/// request, so the time is taken once that event returns.
class FrameClock : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        // A repaint of a shown window is an update request to the window
        // widget itself; the first frame comes with the native window's
        // expose.
        if (m_window && m_chartPainted && !m_frameAt
            && (receiver == m_window || receiver == m_window->windowHandle())
            && (type == QEvent::Expose || type == QEvent::UpdateRequest))
            m_frameAt = m_timer.nsecsElapsed();
        return result;
    }

    void watch(HistoryWindow* window)
    {
        m_window = window;
        QObject::connect(window->chart(), &HistoryChart::paintedWithData, window, [this] {
            if (m_started)
                m_chartPainted = true;
        });
    }
    void start()
    {
        m_started = true;
        m_chartPainted = false;
        m_frameAt = 0;
        m_timer.start();
    }
    /// Milliseconds from start() to the end of the first frame with data, or -1.
    double waitForFrame(int timeoutMs)
    {
        while (!m_frameAt && m_timer.elapsed() < timeoutMs)
            processEvents(QEventLoop::AllEvents, 5);
        m_started = false;
        return m_frameAt ? m_frameAt / 1e6 : -1.0;
    }

private:
    HistoryWindow* m_window = nullptr;
    bool m_started = false;
    bool m_chartPainted = false;
    qint64 m_frameAt = 0;
    QElapsedTimer m_timer;
};

/// A year of breaks, written as the program writes them, in one transaction.
bool fillLog(const QString& path, const QDateTime& now)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO break_log (started_at, ended_at, outcome, planned_seconds) VALUES (?, ?, ?, 60)", -1,
        &insert, nullptr);
    const char* outcomes[] = { "completed", "completed", "completed", "skipped", "away" };
    const qint64 span = 365LL * 86400 * 1000;
    const QDateTime first = now.addMSecs(-span);
    for (int i = 0; i < Rows; ++i) {
        const QDateTime end = first.addMSecs(span * i / Rows);
        const QByteArray started
            = end.addSecs(-60).toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toUtf8();
        const QByteArray ended = end.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toUtf8();
        sqlite3_bind_text(insert, 1, started.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, ended.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, outcomes[i % 5], -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    FrameClock app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pomelle.sqlite3"));
    const QDateTime now = SystemClock::instance().now();
    {
        DatabaseService create(path);
    }
    if (!fillLog(path, now)) {
        std::fprintf(stderr, "could not fill the log\n");
        return 1;
    }
    DatabaseService db(path);
    std::printf("platform: %s, %d breaks over a year\n", qPrintable(QGuiApplication::platformName()), Rows);
    // The program always has one; without it, Qt's first look for it starts
    // one (dbus-launch) while the window is made.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        std::printf(
            "no session bus: the first opening includes starting one (run inside dbus-run-session)\n");

    for (const auto& [range, name] :
        { std::pair { HistoryRange::Days7, "7 days" }, std::pair { HistoryRange::Days30, "30 days" },
            std::pair { HistoryRange::Weeks12, "12 weeks" } }) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QList<OutcomeCounts>> perDay
            = db.outcomesBetween(BreakHistory::dayBounds(range, now));
        const double readMs = timer.nsecsElapsed() / 1e6;
        timer.start();
        const HistorySnapshot snapshot
            = BreakHistory::aggregate(range, now, perDay.value_or(QList<OutcomeCounts>()));
        const double aggregateMs = timer.nsecsElapsed() / 1e6;
        int counted = 0;
        for (const HistoryBucket& b : snapshot.buckets)
            counted += b.total();
        // The export reads the same breaks whole.
        timer.start();
        const std::optional<QList<BreakRecord>> breaks = db.breaksEndedBetween(snapshot.from, snapshot.to);
        std::printf(
            "%-8s: count %6d breaks per day %7.2f ms, aggregate %6.2f ms; read %6lld rows whole %7.2f ms\n",
            name, counted, readMs, aggregateMs, static_cast<long long>(breaks ? breaks->size() : -1),
            timer.nsecsElapsed() / 1e6);
    }

    BreakCounter counter(SystemClock::instance(), QtTimerSource::instance(), db);
    counter.refresh();
    BreakHistoryModel model(SystemClock::instance(), QtTimerSource::instance(), db);
    Preferences preferences { QString() };
    const double before = residentMiB();

    // The menu click makes the window the first time.
    app.start();
    QElapsedTimer made;
    made.start();
    HistoryWindow window(model, counter, preferences);
    const double madeMs = made.nsecsElapsed() / 1e6;
    app.watch(&window);
    window.present();
    const double presentedMs = made.nsecsElapsed() / 1e6;
    const double first = app.waitForFrame(10'000);
    const double open = residentMiB();
    std::printf("first opening: click to first frame with data %8.2f ms (window made in %.2f ms, shown in "
                "%.2f ms)\n",
        first, madeMs, presentedMs - madeMs);

    for (const auto& [range, name] :
        { std::pair { HistoryRange::Days7, "7 days" }, std::pair { HistoryRange::Days30, "30 days" },
            std::pair { HistoryRange::Weeks12, "12 weeks" } }) {
        window.close();
        app.processEvents();
        window.rangeButton(range)->click();
        std::vector<double> times;
        for (int i = 0; i < Openings; ++i) {
            app.start();
            window.present();
            times.push_back(app.waitForFrame(10'000));
            window.close();
            app.processEvents();
        }
        std::printf(
            "later openings, %-8s: click to first frame with data median %8.2f ms, max %8.2f ms (%d)\n", name,
            median(times), *std::max_element(times.begin(), times.end()), Openings);
    }
    app.processEvents();
    const double closed = residentMiB();
    // What the allocator keeps of the memory freed: given back, the rest is
    // what is still in use.
    malloc_trim(0);
    std::printf("resident memory: %.1f MiB before the first opening, %.1f MiB open, %.1f MiB after closing "
                "(%.1f MiB once the allocator gives back what is free; SQLite holds %.1f MiB, its page cache "
                "among it)\n",
        before, open, closed, residentMiB(), static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0));
    return 0;
}
