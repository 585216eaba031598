#pragma once

#include "engine/away/BootClock.h"

/// The kernel's own clocks, read with clock_gettime().
class SystemBootClock final : public BootClock {
public:
    qint64 boottimeMs() const override;
    qint64 monotonicMs() const override;

    static SystemBootClock& instance();
};
