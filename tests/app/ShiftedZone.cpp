/*
 * Builds a fixed-offset TZ string that puts a given instant, rounded up to a whole second, exactly
 * on a local minute boundary.
 */
#include "ShiftedZone.h"

#include <QDateTime>
#include <QTimeZone>

ShiftedZone::ShiftedZone(qint64 boundaryMs)
    : m_boundaryMs((boundaryMs + 999) / 1000 * 1000)
{
    const int second = QDateTime::fromMSecsSinceEpoch(m_boundaryMs, QTimeZone::utc()).time().second();
    // UTC second 45 gives offset 15; second 0 gives 0.
    m_offsetSeconds = (60 - second) % 60;
}

QString ShiftedZone::tz() const
{
    return QStringLiteral("TST-0:00:%1").arg(m_offsetSeconds, 2, 10, QLatin1Char('0'));
}

QString ShiftedZone::localTime(int minutes) const
{
    const qint64 local = m_boundaryMs + (qint64(m_offsetSeconds) + qint64(minutes) * 60) * 1000;
    return QDateTime::fromMSecsSinceEpoch(local, QTimeZone::utc()).toString(QStringLiteral("HH:mm"));
}
