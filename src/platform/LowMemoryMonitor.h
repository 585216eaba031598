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

signals:
    /// The system asks processes to free what they can. Delivered on the
    /// thread the monitor lives in.
    void lowMemory();
};

/// GIO's GMemoryMonitor: the low-memory-monitor daemon on the system bus, or
/// the desktop portal inside a sandbox. Any warning level counts. Without
/// either service it stays silent. Its notices arrive through the GLib main
/// context, which Qt's event loop runs on Linux.
class GioLowMemoryMonitor final : public LowMemoryMonitor {
    Q_OBJECT

public:
    explicit GioLowMemoryMonitor(QObject* parent = nullptr);
    ~GioLowMemoryMonitor() override;

    /// The GMemoryMonitor listened to (a GMemoryMonitor*), or null when GIO
    /// offered none. Tests emit its "low-memory-warning" signal.
    void* gioMonitor() const { return m_monitor; }

private:
    void* m_monitor = nullptr;
    unsigned long m_handler = 0;
};
