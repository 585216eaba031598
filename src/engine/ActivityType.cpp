/*
 * Maps each ActivityType to the fixed string that names the event when it is recorded and
 * uploaded.
 */
#include "engine/ActivityType.h"

QString wireString(ActivityType type)
{
    switch (type) {
    case ActivityType::UpdateSetting: return QStringLiteral("update_setting");
    case ActivityType::Pause: return QStringLiteral("pause");
    case ActivityType::Resume: return QStringLiteral("resume");
    case ActivityType::IdlePause: return QStringLiteral("idle_pause");
    case ActivityType::IdleResume: return QStringLiteral("idle_resume");
    }
    // Reached only for a value outside the enum's members; it yields an empty string.
    return {};
}
