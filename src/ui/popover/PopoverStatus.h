#pragma once

#include <QColor>
#include <QString>

/// The words and colours the popover uses for the countdown's state, shared
/// by its status line and the dashboard.
namespace PopoverStatus {

/// The first that holds: "免打扰中" (quiet hours), "闲置暂停中" (idle pause),
/// "已暂停" (paused), else "运行中".
QString statusText(bool muted, bool idlePaused, bool paused);
/// Grey while paused (an idle pause is a pause too) or muted, else green.
QColor dotColor(bool paused, bool muted);
/// The dashboard's heading: "免打扰中" while muted, else "距离下次提醒".
QString heading(bool muted);
/// Whether the dashboard shows the time left (true) or names the hold.
bool showsTime(bool muted, bool idlePaused, bool paused);
/// "%02d:%02d" of whole minutes (never capped: 180:00) and seconds.
QString timeString(int remainingSeconds);

/// The platform's standard colours as the popover uses them.
QColor gray();
QColor green();
/// Secondary text: black at 50 %.
QColor secondary();

} // namespace PopoverStatus
