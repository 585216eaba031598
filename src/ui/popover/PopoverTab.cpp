/*
 * Lists the popover's tabs in switcher order and gives each a label translated under the
 * "PopoverTabs" context.
 */
#include "ui/popover/PopoverTab.h"

#include <QCoreApplication>

namespace PopoverTabs {

const QList<PopoverTab>& all()
{
    static const QList<PopoverTab> tabs { PopoverTab::Dashboard, PopoverTab::Settings };
    return tabs;
}

QString label(PopoverTab tab)
{
    switch (tab) {
    case PopoverTab::Dashboard:
        return QCoreApplication::translate("PopoverTabs", "仪表盘");
    case PopoverTab::Settings:
        return QCoreApplication::translate("PopoverTabs", "设置");
    }
    // Reached only for a value outside the two enumerators; the label is then empty.
    return {};
}

} // namespace PopoverTabs
