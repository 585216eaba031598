#include "platform/LowMemoryMonitor.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#undef signals
#include <gio/gio.h>

/// GIO's low-memory notices reach Qt as LowMemoryMonitor::lowMemory().
class TestLowMemoryMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gioWarningsOfEveryLevelAreReported_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("low") << int(G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
        QTest::newRow("medium") << int(G_MEMORY_MONITOR_WARNING_LEVEL_MEDIUM);
        QTest::newRow("critical") << int(G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL);
    }

    void gioWarningsOfEveryLevelAreReported()
    {
        QFETCH(int, level);
        GioLowMemoryMonitor monitor;
        monitor.listen();
        // Without the daemon on a system bus GIO still hands out a monitor;
        // it just never warns by itself. The warning is raised here instead.
        QVERIFY(monitor.gioMonitor());
        QSignalSpy lowMemory(&monitor, &LowMemoryMonitor::lowMemory);
        g_signal_emit_by_name(monitor.gioMonitor(), "low-memory-warning", GMemoryMonitorWarningLevel(level));
        QCOMPARE(lowMemory.size(), 1);
    }

    void nothingIsLoadedBeforeListening()
    {
        GioLowMemoryMonitor monitor;
        QVERIFY(!monitor.gioMonitor());
        monitor.listen();
        QVERIFY(monitor.gioMonitor());
    }

    void aGoneMonitorHearsNothing()
    {
        GMemoryMonitor* gio = nullptr;
        {
            GioLowMemoryMonitor monitor;
            monitor.listen();
            monitor.listen();
            gio = G_MEMORY_MONITOR(g_object_ref(monitor.gioMonitor()));
        }
        // Would reach freed memory if the handler were still connected.
        g_signal_emit_by_name(gio, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
        g_object_unref(gio);
    }
};

QTEST_GUILESS_MAIN(TestLowMemoryMonitor)
#include "tst_lowmemorymonitor.moc"
