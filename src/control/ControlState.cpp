/*
 * Turns a ControlState snapshot into its outward forms: the bus property map and the merge back
 * from it, a line for people, a JSON object, a waybar object, and the compact one-line texts of
 * the last two. One table of kind names serves both directions, so the bus string and the enum
 * stay paired. Every form reads the seconds left through remainingAt, so a counting snapshot shows
 * the time at the given nowMs, not the time it was built.
 */
#include "control/ControlState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Each Kind with its name for the bus and JSON; kindName and kindFromName both search it, so a
// Kind without an entry here comes out as stopped.
constexpr std::array<std::pair<ControlState::Kind, const char*>, 6> kindNames { {
    { ControlState::Kind::Stopped, "stopped" },
    { ControlState::Kind::Running, "running" },
    { ControlState::Kind::Paused, "paused" },
    { ControlState::Kind::Idle, "idle" },
    { ControlState::Kind::Quiet, "quiet" },
    { ControlState::Kind::Break, "break" },
} };

/// "%02d:%02d" of whole minutes and seconds, as the tray label shows it.
QString minutesAndSeconds(int seconds)
{
    // Minutes are not folded into hours: 125 gives "02:05", 3725 gives "62:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

/// A break's countdown, "0:21".
QString breakClock(int seconds)
{
    // Minutes unpadded, seconds padded to two digits: 21 gives "0:21", 75 gives "1:15".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

/// `object` as compact JSON with its keys in the order of `keys`
/// (QJsonObject itself sorts them).
QString orderedJson(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    QStringList members;
    for (const char* key : keys) {
        // Each value is wrapped in a one-element array so QJsonDocument can write it alone;
        // cutting off the outer brackets leaves its JSON text, e.g. 42 becomes "[42]" and then
        // "42". The key goes through the same step so it comes out quoted and escaped.
        const QByteArray item
            = QJsonDocument(QJsonArray { object.value(QLatin1String(key)) }).toJson(QJsonDocument::Compact);
        const QByteArray name
            = QJsonDocument(QJsonArray { QString::fromLatin1(key) }).toJson(QJsonDocument::Compact);
        members << QString::fromUtf8(name.mid(1, name.size() - 2)) + u':'
                + QString::fromUtf8(item.mid(1, item.size() - 2));
    }
    return u'{' + members.join(u',') + u'}';
}

QString localTime(qint64 msecs, const QString& format)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().toString(format);
}

} // namespace

QString ControlState::kindName(Kind kind)
{
    for (const auto& [k, name] : kindNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("stopped");
}

ControlState::Kind ControlState::kindFromName(const QString& name)
{
    for (const auto& [k, text] : kindNames) {
        if (name == QLatin1String(text))
            return k;
    }
    return Kind::Stopped;
}

QVariantMap ControlState::toProperties(qint64 nowMs) const
{
    // Total and BreaksToday are clamped at 0 before the cast to uint so a negative field cannot
    // wrap to a huge unsigned value; Remaining needs no clamp because remainingAt never returns
    // below 0.
    return {
        { QStringLiteral("State"), kindName(kind) },
        { QStringLiteral("Deadline"), qint64(deadlineMs) },
        { QStringLiteral("Remaining"), uint(remainingAt(nowMs)) },
        { QStringLiteral("Total"), uint(std::max(total, 0)) },
        { QStringLiteral("ResumeAt"), qint64(resumeAtMs) },
        { QStringLiteral("BreaksToday"), uint(std::max(breaksToday, 0)) },
    };
}

void ControlState::merge(const QVariantMap& properties)
{
    // Reads a present property as the field's own type, so Deadline lands as qint64 and the uint
    // bus values convert to int; an absent key leaves the field as it was.
    const auto take = [&properties](const char* name, auto& field) {
        const auto it = properties.constFind(QLatin1String(name));
        if (it != properties.constEnd())
            field = it->value<std::remove_reference_t<decltype(field)>>();
    };
    // State travels as a name, not as the enum, so it is mapped back on its own; an unknown name
    // becomes Stopped.
    if (const auto it = properties.constFind(QStringLiteral("State")); it != properties.constEnd())
        kind = kindFromName(it->toString());
    take("Deadline", deadlineMs);
    take("Remaining", remaining);
    take("Total", total);
    take("ResumeAt", resumeAtMs);
    take("BreaksToday", breaksToday);
}

int ControlState::remainingAt(qint64 nowMs) const
{
    if (!isCounting())
        return std::max(remaining, 0);
    const qint64 left = deadlineMs - nowMs;
    // Partial seconds round up: 1500 ms left gives 2, 1000 gives 1 and 1 gives 1, so the shown
    // count reaches 0 only once the deadline has passed.
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

QString ControlState::humanLine(qint64 nowMs) const
{
    switch (kind) {
    case Kind::Running:
        return QStringLiteral("运行中 · 距离下次提醒 ") + minutesAndSeconds(remainingAt(nowMs));
    case Kind::Paused:
        // A timed pause shows its end in local time as hours and minutes; a pause by hand
        // (resumeAtMs 0) shows the bare paused text.
        if (resumeAtMs > 0)
            return QStringLiteral("已暂停 · %1 自动继续").arg(localTime(resumeAtMs, QStringLiteral("HH:mm")));
        return QStringLiteral("已暂停");
    case Kind::Idle:
        return QStringLiteral("闲置暂停中");
    case Kind::Quiet:
        return QStringLiteral("免打扰中");
    case Kind::Break:
        return QStringLiteral("休息中 · ") + breakClock(remainingAt(nowMs));
    // Stopped, and any value outside the switch, fall through to the not-running line.
    case Kind::Stopped:
        break;
    }
    return QStringLiteral("Tarrio 没有在运行");
}

QJsonObject ControlState::toJson(qint64 nowMs) const
{
    QJsonObject object {
        { QStringLiteral("state"), kindName(kind) },
        { QStringLiteral("remaining"), remainingAt(nowMs) },
        { QStringLiteral("total"), total },
        { QStringLiteral("resumeAt"), QJsonValue::Null },
        { QStringLiteral("breaksToday"), breaksToday },
    };
    // resumeAt stays JSON null without a timed pause; with one it is the end as an ISO 8601 string
    // in UTC.
    if (resumeAtMs > 0)
        object.insert(QStringLiteral("resumeAt"),
            QDateTime::fromMSecsSinceEpoch(resumeAtMs).toUTC().toString(Qt::ISODate));
    return object;
}

QJsonObject ControlState::toWaybar(qint64 nowMs) const
{
    // The seconds left are read once so text and percentage agree; with total 3000 and 2400 left
    // the percentage is (3000 - 2400) * 100 / 3000 = 20, and total 0 gives 0.
    const int left = remainingAt(nowMs);
    QString text;
    switch (kind) {
    case Kind::Running:
        text = minutesAndSeconds(left);
        break;
    case Kind::Paused:
        text = QStringLiteral("已暂停");
        break;
    case Kind::Idle:
        text = QStringLiteral("闲置暂停中");
        break;
    case Kind::Quiet:
        text = QStringLiteral("免打扰中");
        break;
    case Kind::Break:
        text = QStringLiteral("休息 ") + breakClock(left);
        break;
    case Kind::Stopped:
        text = QStringLiteral("未运行");
        break;
    }
    // How far the countdown (or the break) has come.
    const int percentage = total > 0 ? std::clamp((total - left) * 100 / total, 0, 100) : 0;
    return {
        { QStringLiteral("text"), text },
        { QStringLiteral("tooltip"), humanLine(nowMs) },
        { QStringLiteral("class"), kindName(kind) },
        { QStringLiteral("percentage"), percentage },
    };
}

QString ControlState::jsonLine(qint64 nowMs) const
{
    // The keys listed here decide both which members are written and their order.
    return orderedJson(toJson(nowMs), { "state", "remaining", "total", "resumeAt", "breaksToday" });
}

QString ControlState::waybarLine(qint64 nowMs) const
{
    return orderedJson(toWaybar(nowMs), { "text", "tooltip", "class", "percentage" });
}
