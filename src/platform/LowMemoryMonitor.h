#pragma once

#include <QObject>

/// Tells when the system is short of memory, so that caches can be given
/// back before the kernel starts reclaiming pages or killing processes. This
/// base class never reports anything by itself; tests emit lowMemory() by hand.
class LowMemoryMonitor : public QObject {
    Q_OBJECT

public:
    explicit LowMemoryMonitor(QObject* parent = nullptr);
    ~LowMemoryMonitor() override;

    /// Starts listening for the system's notices; calls after the first do
    /// nothing. Nothing is heard before: a monitor costs nothing until the
    /// program holds something worth giving back.
    virtual void listen() { }

signals:
    /// The system asks processes to free what they can. Delivered on the
    /// thread the monitor lives in.
    void lowMemory();
};

/// GIO's GMemoryMonitor: the low-memory-monitor daemon on the system bus, or
/// the desktop portal inside a sandbox. Any warning level counts. Without
/// either service it stays silent. Its notices arrive through the GLib main
/// context, which Qt's event loop runs on Linux.
///
/// GIO's monitor is made at listen(), not before: it loads GIO's modules,
/// starts GLib's worker threads and connects to the system bus, about 2 MB
/// that a program with nothing to give back would carry for nothing.
class GioLowMemoryMonitor final : public LowMemoryMonitor {
    Q_OBJECT

public:
    explicit GioLowMemoryMonitor(QObject* parent = nullptr);
    ~GioLowMemoryMonitor() override;

    void listen() override;

    /// The GMemoryMonitor listened to (a GMemoryMonitor*), or null before
    /// listen() or when GIO offered none. Tests emit its "low-memory-warning"
    /// signal.
    void* gioMonitor() const { return m_monitor; }

private:
    void* m_monitor = nullptr;
    unsigned long m_handler = 0;
    bool m_listening = false;
};
