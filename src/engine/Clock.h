#pragma once

#include <QDateTime>

/// Wall-clock time in the user's current time zone. Injected so that tests can
/// set the time of day and step it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    /// The present moment, carrying the user's local time zone.
    virtual QDateTime now() const = 0;
};

/// The real clock: the system time in the system's current time zone.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    static SystemClock& instance();
};
