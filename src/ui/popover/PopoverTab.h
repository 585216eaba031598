#pragma once

#include <QList>
#include <QString>

/// The popover's tabs, in the order the switcher shows them.
enum class PopoverTab {
    Dashboard,
    Settings,
};

namespace PopoverTabs {
/// Every tab in declaration order.
const QList<PopoverTab>& all();
/// The tab's label in the switcher: "仪表盘" or "设置".
QString label(PopoverTab tab);
} // namespace PopoverTabs
