#pragma once

#include <QObject>

class QSocketNotifier;

/// Tells when the wall clock is set: by hand, by a time service that steps
/// it, or by the kernel when the machine wakes from a suspend. A timerfd on
/// CLOCK_REALTIME, armed for the end of time with TFD_TIMER_CANCEL_ON_SET,
/// which the kernel cancels at every such change; in between it never wakes.
///
/// Where no timerfd can be made, nothing is ever said. Main thread only.
class WallClockWatch final : public QObject {
    Q_OBJECT

public:
    explicit WallClockWatch(QObject* parent = nullptr);
    ~WallClockWatch() override;

    /// A timerfd is armed.
    bool isWatching() const { return m_fd >= 0; }

signals:
    /// The wall clock was set; it may have moved either way, by any amount.
    void changed();

private:
    bool arm();
    void onReadable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
