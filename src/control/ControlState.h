#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

/// What the running instance tells about itself on the session bus, and how
/// the command line shows it. The same snapshot on both sides: the instance
/// builds it from its scheduler, the client from the bus properties.
///
/// While a countdown or a break counts (`deadlineMs` set), the seconds left
/// follow from the clock and the deadline, so a follower counts by itself and
/// the instance announces nothing once a second; in the frozen states
/// (paused, idle, quiet) `remaining` holds them.
struct ControlState {
    /// The tray label's order of precedence, plus the break on screen and no
    /// instance at all.
    enum class Kind { Stopped, Running, Paused, Idle, Quiet, Break };

    Kind kind = Kind::Stopped;
    qint64 deadlineMs = 0; ///< when the countdown or break reaches zero (ms since 1970); 0 when frozen
    int remaining = 0; ///< seconds left while frozen
    int total = 0; ///< the countdown's or break's full length in seconds
    qint64 resumeAtMs = 0; ///< when a timed pause ends (ms since 1970); 0 without one
    int breaksToday = 0;

    bool operator==(const ControlState&) const = default;

    /// "running", "paused", "idle", "quiet", "break" or "stopped".
    static QString kindName(Kind kind);
    /// The kind named by `name`; Stopped for anything else.
    static Kind kindFromName(const QString& name);

    /// The bus properties: State, Deadline, Remaining, Total, ResumeAt,
    /// BreaksToday. `Remaining` counts from the deadline at `nowMs` when set.
    QVariantMap toProperties(qint64 nowMs) const;
    /// Takes over the properties present in `properties`; others stay.
    void merge(const QVariantMap& properties);

    /// Seconds left at `nowMs`: counted from the deadline when there is one
    /// (rounded up, never below 0), else `remaining`.
    int remainingAt(qint64 nowMs) const;
    /// Whether the seconds left change with the clock.
    bool isCounting() const { return deadlineMs > 0; }

    /// One line for people, e.g. "运行中 · 距离下次提醒 42:10".
    QString humanLine(qint64 nowMs) const;
    /// {"state", "remaining", "total", "resumeAt" (ISO 8601 or null), "breaksToday"}.
    QJsonObject toJson(qint64 nowMs) const;
    /// A waybar custom module's line: {"text", "tooltip", "class", "percentage"}.
    QJsonObject toWaybar(qint64 nowMs) const;
    /// toJson() and toWaybar() as one compact line, the keys in the order
    /// given above.
    QString jsonLine(qint64 nowMs) const;
    QString waybarLine(qint64 nowMs) const;
};
