#pragma once

#include "engine/ActivityType.h"

#include <QList>

/// Where the engine records activity events. The uploader implements it; the
/// engine never knows how events are stored or delivered.
class ActivityRecorder {
public:
    virtual ~ActivityRecorder() = default;
    /// Records one event, synchronously, on the calling (main) thread.
    virtual void logActivity(ActivityType type) = 0;
};

/// Keeps recorded events in memory, in order. Used where nothing uploads them
/// and by tests.
class MemoryActivityRecorder final : public ActivityRecorder {
public:
    void logActivity(ActivityType type) override { m_events.append(type); }
    const QList<ActivityType>& events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    QList<ActivityType> m_events;
};
