#pragma once

#include <QtGlobal>

/// The two kernel clocks that tell time asleep from time awake, injected so
/// that tests can let a machine sleep. Both only ever grow; their difference
/// grows exactly while the machine is suspended.
class BootClock {
public:
    virtual ~BootClock() = default;
    /// Milliseconds since boot, time suspended included (CLOCK_BOOTTIME).
    virtual qint64 boottimeMs() const = 0;
    /// Milliseconds since boot, time suspended left out (CLOCK_MONOTONIC).
    virtual qint64 monotonicMs() const = 0;
};
