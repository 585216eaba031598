#pragma once

#include <QtGlobal>

/// Seconds since the user's last input event (keyboard, pointer, touch) in the
/// login session. Implementations live in src/platform; the engine only asks.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    /// Never negative: a failed or negative reading is 0.
    virtual double idleSeconds() = 0;
    /// The idle pause's setting, told when it is stored (also unchanged) and
    /// when this source starts serving a scheduler that has one. A source
    /// that is told when the user goes idle (rather than read a running
    /// counter) asks for a notice after `minutes` without input, and for none
    /// while `enabled` is false or `minutes` is 0. Counters ignore it.
    virtual void setIdleThreshold(bool enabled, int minutes)
    {
        Q_UNUSED(enabled);
        Q_UNUSED(minutes);
    }
};

/// No idle-time service: the user always counts as present.
class NullIdleTimeSource final : public IdleTimeSource {
public:
    double idleSeconds() override { return 0.0; }
};
