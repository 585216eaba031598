#pragma once

/// Seconds since the user's last input event (keyboard, pointer, touch) in the
/// login session. Implementations live in src/platform; the engine only asks.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    /// Never negative: a failed or negative reading is 0.
    virtual double idleSeconds() = 0;
};

/// No idle-time service: the user always counts as present.
class NullIdleTimeSource final : public IdleTimeSource {
public:
    double idleSeconds() override { return 0.0; }
};
