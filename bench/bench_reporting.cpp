// Activity upload figures: how fast a flush delivers against a backend that
// answers at once, and how long the GUI thread is held while a flush waits on
// a backend that never answers. Prints figures; asserts nothing.
#include "../tests/reporting/LocalHttpServer.h"
#include "../tests/reporting/MemoryUploadQueue.h"

#include "engine/Clock.h"
#include "engine/Console.h"
#include "reporting/SupabaseService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("bench.anon.key");
const QString kDevice = QStringLiteral("5B0E1A6C-2F0D-4C31-9E8B-7A6D5C4B3A29");

void fill(MemoryUploadQueue& queue, const Clock& clock, int rows)
{
    for (int i = 0; i < rows; ++i)
        queue.insertPendingUpload(
            QString::fromUtf8(SupabaseService::activityRow(kDevice, ActivityType::Pause, clock.now())));
}

/// A 1 ms timer on this (GUI) thread that records the longest gap between
/// its ticks: how long the thread was held from running its events.
class GapMeter {
public:
    GapMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestGap = std::max(m_longestGap, now - m_lastTick);
            m_lastTick = now;
        });
        m_clock.start();
        m_ticker.start();
    }

    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    /// The longest gap so far, counting the one since the last tick.
    double longestGapMs() const { return std::max(m_longestGap, m_clock.nsecsElapsed() - m_lastTick) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

/// Runs one flush to its end under a GapMeter. Returns {flush ms, longest gap ms}.
std::pair<double, double> timedFlush(SupabaseService& service)
{
    QEventLoop loop;
    QObject::connect(&service, &SupabaseService::flushFinished, &loop, &QEventLoop::quit);
    GapMeter meter;
    service.flushPendingUploads();
    loop.exec();
    return { meter.elapsedMs(), meter.longestGapMs() };
}

/// The longest gap of the same meter with nothing else going on.
double idleGap(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    GapMeter meter;
    loop.exec();
    return meter.longestGapMs();
}

/// The process's peak resident set size so far, in MiB (VmHWM), or -1.
double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Sends standard output (where the uploader prints its lines) to /dev/null
/// while alive, so that only the figures show.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SystemClock& clock = SystemClock::instance();
    LocalHttpServer server;
    constexpr int rows = 50;
    constexpr int runs = 7;

    std::printf("activity upload: one POST per row to a local HTTP/1.1 server on 127.0.0.1\n");

    // Throughput against a backend that stores each row at once.
    {
        std::vector<double> rates;
        std::vector<double> gaps;
        server.setStatus(201);
        for (int run = 0; run < runs; ++run) {
            MemoryUploadQueue queue;
            fill(queue, clock, rows);
            SupabaseService service(
                queue, clock, BackendConfig(server.url(), kKey), SupabaseService::rowWait, kDevice);
            std::pair<double, double> figures;
            {
                QuietStdout quiet;
                figures = timedFlush(service);
            }
            if (queue.size() != 0)
                std::printf("  warning: %d rows left after the flush\n", queue.size());
            rates.push_back(rows / (figures.first / 1000.0));
            gaps.push_back(figures.second);
        }
        std::printf("flush of %d rows, server answers 201 at once: %.0f rows/s median "
                    "(min %.0f, max %.0f, %d runs); longest GUI-thread gap %.2f ms median, %.2f ms worst\n",
            rows, median(rates), *std::min_element(rates.begin(), rates.end()),
            *std::max_element(rates.begin(), rates.end()), runs, median(gaps),
            *std::max_element(gaps.begin(), gaps.end()));
    }

    // A backend that never answers: the flush waits out every row while the
    // GUI thread keeps ticking. The per-row wait is shortened from 30 s so
    // that one flush of 50 rows takes about a second.
    {
        constexpr auto wait = 20ms;
        std::vector<double> gaps;
        std::vector<double> durations;
        server.setStatus(LocalHttpServer::hold);
        for (int run = 0; run < 3; ++run) {
            MemoryUploadQueue queue;
            fill(queue, clock, rows);
            SupabaseService service(queue, clock, BackendConfig(server.url(), kKey), wait, kDevice);
            std::pair<double, double> figures;
            {
                QuietStdout quiet;
                figures = timedFlush(service);
            }
            durations.push_back(figures.first);
            gaps.push_back(figures.second);
        }
        server.answerHeld(201);
        const double baseline = idleGap(1000ms);
        std::printf("flush of %d rows, server never answers (wait %lld ms per row): flush %.0f ms median; "
                    "longest GUI-thread gap %.2f ms median, %.2f ms worst (target < 16 ms; "
                    "same timer with nothing running: %.2f ms)\n",
            rows, static_cast<long long>(wait.count()), median(durations), median(gaps),
            *std::max_element(gaps.begin(), gaps.end()), baseline);
    }

    // Answers with a 1 GiB body: the status decides the row, the body is
    // dropped and the answer ended after a few KiB. Peak memory stays flat.
    for (const int status : { 201, 500 }) {
        LocalHttpServer huge;
        HttpAnswer answer;
        answer.status = status;
        answer.bodyLength = qint64(1) << 30;
        huge.setAnswer(answer);
        MemoryUploadQueue queue;
        fill(queue, clock, 1);
        SupabaseService service(
            queue, clock, BackendConfig(huge.url(), kKey), SupabaseService::rowWait, kDevice);
        const double peakBefore = peakRssMiB();
        QElapsedTimer timer;
        timer.start();
        {
            QuietStdout quiet;
            timedFlush(service);
            while (huge.closedConnections() == 0 && timer.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::printf("answer %d with a 1 GiB body: row %s, answer ended after %lld ms and %.2f MiB sent; "
                    "peak RSS %.1f MiB before, %.1f MiB after\n",
            status, queue.size() == 0 ? "deleted" : "kept", static_cast<long long>(timer.elapsed()),
            huge.bytesSent() / 1048576.0, peakBefore, peakRssMiB());
    }

    // A server that drips its answer one byte every 2 s: the request's
    // deadline ends it (shortened from 60 s to 5 s here).
    {
        LocalHttpServer slow;
        HttpAnswer answer;
        answer.drip = HttpAnswer::Drip::Everything;
        answer.dripInterval = 2s;
        slow.setAnswer(answer);
        MemoryUploadQueue queue;
        fill(queue, clock, 1);
        SupabaseService service(
            queue, clock, BackendConfig(slow.url(), kKey), SupabaseService::rowWait, 5s, kDevice);
        std::pair<double, double> figures;
        {
            QuietStdout quiet;
            figures = timedFlush(service);
        }
        std::printf("server dripping one byte every 2 s, deadline 5 s: flush %.0f ms, retry count %d\n",
            figures.first, queue.retryCount(1));
    }

    // Recording on the caller's thread: building the row and queueing it.
    {
        MemoryUploadQueue queue;
        SupabaseService service(queue, clock, BackendConfig(), SupabaseService::rowWait, kDevice);
        constexpr int events = 2000;
        QElapsedTimer timer;
        {
            QuietStdout quiet;
            timer.start();
            for (int i = 0; i < events; ++i)
                service.logActivity(ActivityType::Pause);
        }
        std::printf("logActivity into an in-memory queue: %.1f us per event (%d events)\n",
            timer.nsecsElapsed() / 1e3 / events, events);
    }
    return 0;
}
