#pragma once

/// The spans the break statistics show: the last 7 or 30 local days, one bar
/// a day, or the last 12 weeks (Monday to Sunday), one bar a week. Each ends
/// with the day (or week) of the present moment.
enum class HistoryRange {
    Days7,
    Days30,
    Weeks12,
};
