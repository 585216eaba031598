#pragma once

#include <QString>

/// A time zone for the program in which a chosen instant is the start of a
/// minute. Quiet hours are whole minutes of the local clock; so that a window
/// begins or ends a set number of seconds after the program starts, instead
/// of at whatever second the next minute happens to begin, the program gets a
/// zone whose offset from UTC has seconds: the POSIX form "TST-0:00:SS" in TZ,
/// which glibc and Qt both read (SS seconds ahead of UTC).
class ShiftedZone {
public:
    /// The zone in which `boundaryMs` (ms since 1970, UTC; rounded up to a
    /// whole second) is hh:mm:00.
    explicit ShiftedZone(qint64 boundaryMs);

    /// The value for the program's TZ.
    QString tz() const;
    /// The instant that starts a minute, ms since 1970 (UTC).
    qint64 boundaryMs() const { return m_boundaryMs; }
    /// The local time `minutes` after the boundary, as "HH:mm".
    QString localTime(int minutes) const;

private:
    qint64 m_boundaryMs = 0;
    int m_offsetSeconds = 0;
};
