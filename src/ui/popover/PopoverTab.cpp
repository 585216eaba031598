#include "ui/popover/PopoverTab.h"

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
        return QStringLiteral("仪表盘");
    case PopoverTab::Settings:
        return QStringLiteral("设置");
    }
    return {};
}

} // namespace PopoverTabs
