// Time-of-day texts ("HH:mm", 24-hour) and the rules built on them: parsing,
// the canonical form, the quiet-hours window and the idle threshold. Pure
// functions, shared by the scheduler and the settings form.
#include "engine/ReminderScheduler.h"

#include <QStringView>

#include <limits>

namespace {

/// Blanks are tabs and space separators; unlike the white space trimmed from
/// the whole text they do not include line breaks.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

/// A decimal integer: an optional single sign and one or more ASCII digits,
/// nothing else, within the 64-bit signed range.
std::optional<qint64> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 maxPositive = static_cast<quint64>(std::numeric_limits<qint64>::max());
    const quint64 limit = negative ? maxPositive + 1 : maxPositive;
    quint64 magnitude = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<qint64>(magnitude);
    if (magnitude == limit)
        return std::numeric_limits<qint64>::min();
    return -static_cast<qint64>(magnitude);
}

} // namespace

std::optional<int> ReminderScheduler::parseMinutes(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString normalized = *text;
    normalized.replace(QChar(0xFF1A), u':'); // fullwidth colon, as typed with a CJK input method
    normalized = normalized.trimmed();

    const QList<QStringView> pieces = QStringView(normalized).split(u':');
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<qint64> hour = parseInteger(trimBlanks(pieces[0]));
    const std::optional<qint64> minute = parseInteger(trimBlanks(pieces[1]));
    if (!hour || !minute)
        return std::nullopt;
    if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return static_cast<int>(*hour * 60 + *minute);
}

std::optional<QString> ReminderScheduler::normalizeTimeText(const QString& text)
{
    const std::optional<int> minuteOfDay = parseMinutes(text);
    if (!minuteOfDay)
        return std::nullopt;
    return QStringLiteral("%1:%2")
        .arg(*minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(*minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

bool ReminderScheduler::isInMutePeriod(const QDateTime& now, const std::optional<QString>& start,
    const std::optional<QString>& end, const QTimeZone& zone)
{
    if (!now.isValid() || !zone.isValid())
        return false;
    return isInMutePeriod(now.toTimeZone(zone).time(), start, end);
}

bool ReminderScheduler::isInMutePeriod(
    const QTime& wallTime, const std::optional<QString>& start, const std::optional<QString>& end)
{
    return isInMuteWindow(wallTime, parseMinutes(start), parseMinutes(end));
}

bool ReminderScheduler::isInMuteWindow(
    const QTime& wallTime, std::optional<int> startMinute, std::optional<int> endMinute)
{
    if (!startMinute || !endMinute)
        return false;
    if (!wallTime.isValid())
        return false;
    const int current = wallTime.hour() * 60 + wallTime.minute();

    if (*startMinute == *endMinute)
        return false;
    if (*startMinute < *endMinute)
        return *startMinute <= current && current < *endMinute;
    // The window crosses midnight.
    return current >= *startMinute || current < *endMinute;
}

bool ReminderScheduler::shouldIdlePause(double idleSeconds, int thresholdMinutes)
{
    if (thresholdMinutes < 1)
        return false;
    return idleSeconds >= thresholdMinutes * 60.0;
}
