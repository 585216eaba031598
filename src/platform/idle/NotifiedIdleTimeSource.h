#pragma once

#include "engine/IdleTimeSource.h"
#include "platform/idle/IdleNotifier.h"

#include <QObject>

#include <memory>
#include <optional>

class BootClock;

/// Idle time from a notifier that only tells "idle for the threshold" and
/// "input again" (the Wayland idle protocols). A notice is armed at the idle
/// pause's threshold; from its idled() the idle time reads as the threshold
/// plus the time since, and from resumed() as 0. So the scheduler's tick
/// starts the pause at its first reading at or after the threshold and ends it
/// at its first reading after the input, as with a counter.
class NotifiedIdleTimeSource final : public QObject, public IdleTimeSource {
    Q_OBJECT

public:
    /// `clock` must outlive the source. No notice is armed until
    /// setIdleThreshold() asks for one.
    NotifiedIdleTimeSource(BootClock& clock, std::unique_ptr<IdleNotifier> notifier);
    ~NotifiedIdleTimeSource() override;

    double idleSeconds() override;
    /// Re-arms the notice when the threshold changes or the pause is switched
    /// on, since a notice counts from its creation; disarms it when the pause
    /// is off or the threshold 0. The same setting again changes nothing, so
    /// an idle period under way keeps its start.
    void setIdleThreshold(bool enabled, int minutes) override;

private:
    void onIdled();
    void onResumed();

    BootClock& m_clock;
    std::unique_ptr<IdleNotifier> m_notifier;
    int m_armedMinutes = 0; ///< 0: no notice armed
    std::optional<qint64> m_idleSinceMs; ///< boot-clock time of the last input, while idle
};
