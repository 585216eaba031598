#include "engine/LocalDay.h"

#include <QTimeZone>

QDate LocalDay::of(const QDateTime& time)
{
    return time.toTimeZone(time.timeZone()).date();
}

QDateTime LocalDay::start(QDate day, const QDateTime& reference)
{
    // A zone whose clocks skip midnight starts the day at the first moment
    // after the gap; startOfDay() knows that.
    return day.startOfDay(reference.timeZone());
}

std::pair<QDateTime, QDateTime> LocalDay::around(const QDateTime& now)
{
    const QDate day = of(now);
    return { start(day, now), start(day.addDays(1), now) };
}
