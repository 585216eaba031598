#pragma once

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"

#include <QObject>
#include <QStringList>

/// An idle-time reading set by hand; counts how often it is read.
class FakeIdleTimeSource final : public IdleTimeSource {
public:
    double seconds = 0.0;
    int reads = 0;
    double idleSeconds() override
    {
        ++reads;
        return seconds;
    }
};

/// "none" for an invalid date, otherwise ISO 8601 with milliseconds.
inline QString dateText(const QDateTime& date)
{
    return date.isValid() ? date.toString(Qt::ISODateWithMs) : QStringLiteral("none");
}

/// Every published assignment of a scheduler, in order, as "field=value".
class PublishLog {
public:
    explicit PublishLog(ReminderScheduler& scheduler)
    {
        using S = ReminderScheduler;
        auto flag = [this](const char* name) {
            return [this, name](bool value) { add(name, value ? "true" : "false"); };
        };
        QObject::connect(&scheduler, &S::isTimerActiveChanged, &m_context, flag("isTimerActive"));
        QObject::connect(&scheduler, &S::isPausedChanged, &m_context, flag("isPaused"));
        QObject::connect(&scheduler, &S::isIdlePausedChanged, &m_context, flag("isIdlePaused"));
        QObject::connect(&scheduler, &S::isMutedChanged, &m_context, flag("isMuted"));
        QObject::connect(&scheduler, &S::nextReminderDateChanged, &m_context,
            [this](const QDateTime& value) { add("nextReminderDate", dateText(value)); });
        QObject::connect(&scheduler, &S::progressChanged, &m_context,
            [this](double value) { add("progress", QString::number(value)); });
        QObject::connect(&scheduler, &S::remainingSecondsChanged, &m_context,
            [this](int value) { add("remainingSeconds", QString::number(value)); });
    }

    const QStringList& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    void add(const char* name, const QString& value)
    {
        m_entries << QString::fromLatin1(name) + u'=' + value;
    }

    QObject m_context; ///< ends the connections with the log
    QStringList m_entries;
};

/// The wire strings of recorded activities, in order.
inline QStringList wireStrings(const QList<ActivityType>& events)
{
    QStringList strings;
    for (ActivityType type : events)
        strings << wireString(type);
    return strings;
}

/// A scheduler on virtual time with a settable idle time, observed through
/// its published fields, its console lines and its recorded activities.
/// Virtual time starts at 10:00 UTC unless told otherwise; no quiet hours are
/// set.
struct SchedulerRig {
    SchedulerRig() = default;
    explicit SchedulerRig(const QDateTime& start)
        : time(start)
    { }

    /// Installs a reminder callback that counts the reminders.
    void countReminders()
    {
        scheduler.setOnReminderTriggered([this] { ++reminders; });
    }
    /// Forgets what was observed so far.
    void clearObserved()
    {
        published.clear();
        console.clear();
        activities.clear();
    }
    QStringList lines() const { return console.lines(); }
    QStringList recorded() const { return wireStrings(activities.events()); }
    /// Wall time `seconds` from now, as the log writes it.
    QString inSeconds(qint64 seconds) const { return dateText(time.now().addSecs(seconds)); }

    ManualTime time;
    FakeIdleTimeSource idle;
    MemoryActivityRecorder activities;
    ReminderScheduler scheduler { time, time, idle, activities };
    Console::Capture console;
    PublishLog published { scheduler };
    int reminders = 0;
};

/// The fixed part of each console line.
inline QString schedulerLine(const QString& message)
{
    return QStringLiteral("[ReminderScheduler] ") + message;
}
