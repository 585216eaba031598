/*
 * Turns GIO's low-memory warning into lowMemory(): listen() takes GIO's default monitor once and
 * connects a C callback carrying this object, and the destructor disconnects and releases it.
 */
#include "platform/LowMemoryMonitor.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <utility>

// GLib names a struct member `signals`, which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

LowMemoryMonitor::LowMemoryMonitor(QObject* parent)
    : QObject(parent)
{ }

LowMemoryMonitor::~LowMemoryMonitor() = default;

namespace {

void onWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data)
{
    auto* self = static_cast<GioLowMemoryMonitor*>(data);
    if (QThread::currentThread() == self->thread()) {
        emit self->lowMemory();
        return;
    }
    // A monitor made on another main context may call from its thread.
    QMetaObject::invokeMethod(
        self,
        [monitor = QPointer<GioLowMemoryMonitor>(self)] {
            // Null when the object was destroyed before the queued call ran.
            if (monitor)
                emit monitor->lowMemory();
        },
        Qt::QueuedConnection);
}

} // namespace

GioLowMemoryMonitor::GioLowMemoryMonitor(QObject* parent)
    : LowMemoryMonitor(parent)
{ }

void GioLowMemoryMonitor::listen()
{
    // std::exchange returns the old flag, so repeated calls return here, including after GIO
    // offered no monitor.
    if (std::exchange(m_listening, true))
        return;
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    if (!monitor)
        return;
    m_monitor = monitor;
    m_handler = g_signal_connect(monitor, "low-memory-warning", G_CALLBACK(onWarning), this);
}

GioLowMemoryMonitor::~GioLowMemoryMonitor()
{
    if (!m_monitor)
        return;
    // m_handler is set whenever m_monitor is, so the two are undone together; the unref drops the
    // reference g_memory_monitor_dup_default returned.
    g_signal_handler_disconnect(m_monitor, m_handler);
    g_object_unref(m_monitor);
}
