#pragma once

#include <QDate>
#include <QDateTime>

#include <utility>

/// The local calendar day that the break statistics count in: the day of the
/// clock's own time zone, the one the quiet hours use. A day is the span from
/// its first moment to the first moment of the next, so a day around a change
/// of daylight saving time lasts 23 or 25 hours and is still one day.
class LocalDay {
public:
    LocalDay() = delete;

    /// The date of `time` in its own time zone.
    static QDate of(const QDateTime& time);
    /// The first moment of `day` in the time zone of `reference` (the clock's
    /// present moment, which carries the zone).
    static QDateTime start(QDate day, const QDateTime& reference);
    /// The local day containing `now`, as [start, start of the next day), in
    /// `now`'s own time zone.
    static std::pair<QDateTime, QDateTime> around(const QDateTime& now);
};
