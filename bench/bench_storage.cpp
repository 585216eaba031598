// Prints how long the settings row and the upload queue take on a real file,
// and how many commits each operation makes (one flush to disk apiece).

#include "storage/DatabaseService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

/// SQLite raises the file's change counter (header bytes 24..27) once per
/// committed write transaction, whichever connection commits.
quint32 changeCounter(const QString& path)
{
    // Returns 0 when the file cannot be opened or is shorter than 28 bytes; otherwise bytes 24..27
    // read big-endian, so 00 00 01 2C gives 300.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    return header.size() < 28 ? 0 : qFromBigEndian<quint32>(header.constData() + 24);
}

// Median time of one call in microseconds, and change-counter growth divided by the number of
// calls.
struct Figures {
    double medianMicros = 0;
    double commitsPerCall = 0;
};

Figures measure(const QString& path, int runs, const std::function<void(int)>& operation)
{
    std::vector<qint64> times;
    times.reserve(static_cast<size_t>(runs));
    // The counter is read once before and once after all runs, so commits per call is an average:
    // before 10, after 210 over 200 runs gives 1.00.
    const quint32 before = changeCounter(path);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation(i);
        times.push_back(timer.nsecsElapsed());
    }
    const quint32 after = changeCounter(path);
    // nth_element places the element that would sit at index runs / 2 after sorting there; for 200
    // runs that is index 100, the upper of the two middle values. Nanoseconds are divided by 1000
    // to give microseconds.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return { static_cast<double>(times[static_cast<size_t>(runs / 2)]) / 1000.0,
        static_cast<double>(after - before) / runs };
}

void print(const char* where, const char* what, int runs, const Figures& figures)
{
    std::printf("%-10s %-40s %5d runs  median %9.1f us  commits/call %.2f\n", where, what, runs,
        figures.medianMicros, figures.commitsPerCall);
}

void runIn(const char* where, const QString& folder)
{
    const QString path = folder + QStringLiteral("/pomelle.sqlite3");
    DatabaseService db(path);
    // With the row already present, the timed reads find it rather than creating it.
    db.getSettings(); // stores the default row

    constexpr int Runs = 200;
    print(where, "getSettings()", Runs, measure(path, Runs, [&](int) { db.getSettings(); }));

    Settings other = Settings::defaults();
    other.reminderInterval = 25;
    other.backgroundMode = BackgroundMode::CustomImage;
    other.backgroundImagePath = QStringLiteral("background-1700000000.png");
    // Odd runs save `other` and even runs save the defaults, so every timed save changes the
    // stored row.
    print(where, "saveSettings()", Runs,
        measure(path, Runs, [&](int i) { db.saveSettings(i % 2 ? other : Settings::defaults()); }));

    const QString payload = QStringLiteral(
        "{\"device_id\":\"6F1C2B0E-3D4A-4B5C-8D6E-7F8091A2B3C4\",\"activity_type\":\"pause\","
        "\"app_version\":\"0.1.0\",\"created_at\":\"2025-03-01T06:05:09.123Z\",\"details\":{}}");
    // The table is filled before timing, so the timed inserts go into a table that already holds
    // rows.
    for (int i = 0; i < 200; ++i)
        db.insertPendingUpload(payload);
    print(where, "insertPendingUpload() on 200 rows", Runs,
        measure(path, Runs, [&](int) { db.insertPendingUpload(payload); }));
    const int queued = static_cast<int>(db.getPendingUploads(1000).size());
    if (queued != 200)
        std::printf("%-10s queue holds %d rows, not 200\n", where, queued);

    // A read; commits per call above 0 here would mean reading also writes.
    print(where, "getPendingUploads(50) on 200 rows", Runs,
        measure(path, Runs, [&](int) { db.getPendingUploads(50); }));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir disk;
    runIn("temp dir", disk.path());
    // The same on memory, where a commit costs no flush: what the code itself costs.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        // QTemporaryDir replaces the XXXXXX with its own characters and removes the folder when it
        // goes out of scope.
        QTemporaryDir memory(QStringLiteral("/dev/shm/bench_storage-XXXXXX"));
        runIn("/dev/shm", memory.path());
    }
    return 0;
}
