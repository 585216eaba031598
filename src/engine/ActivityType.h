#pragma once

#include <QString>

/// The closed set of activity events that are recorded and uploaded.
enum class ActivityType {
    UpdateSetting,
    Pause,
    Resume,
    IdlePause,
    IdleResume,
};

/// The event's wire string: "update_setting", "pause", "resume", "idle_pause"
/// or "idle_resume".
QString wireString(ActivityType type);
