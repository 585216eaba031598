/*
 * Parses a pause length given as a bare number of minutes or as h, m and s parts, then keeps it
 * only from shortest to longest.
 */
#include "control/PauseDuration.h"

#include <QRegularExpression>

std::optional<std::chrono::seconds> PauseDuration::parse(const QString& text)
{
    static const QRegularExpression bareMinutes(QStringLiteral("^([0-9]{1,5})$"));
    static const QRegularExpression units(
        QStringLiteral("^(?:([0-9]{1,5})h)?(?:([0-9]{1,5})m)?(?:([0-9]{1,5})s)?$"));
    const QString trimmed = text.trimmed().toLower();
    qint64 seconds = 0;
    if (const QRegularExpressionMatch bare = bareMinutes.match(trimmed); bare.hasMatch()) {
        seconds = bare.captured(1).toLongLong() * 60;
    } else {
        const QRegularExpressionMatch match = units.match(trimmed);
        // Every part of units is optional, so the empty string matches and is refused here;
        // "1h30m" gives 3600 + 1800 = 5400.
        if (trimmed.isEmpty() || !match.hasMatch())
            return std::nullopt;
        seconds = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60
            + match.captured(3).toLongLong();
    }
    if (seconds < shortest.count() || seconds > longest.count())
        return std::nullopt;
    return std::chrono::seconds(seconds);
}
