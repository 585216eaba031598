/*
 * Maps one countdown state to the tray's label text and colour. Muted takes precedence over
 * idle-paused, idle-paused over paused, and paused over the remaining time.
 */
#include "ui/tray/TrayLabel.h"

#include "ui/popover/PopoverStatus.h"

#include <QCoreApplication>

TrayLabel TrayLabel::forState(int remainingSeconds, bool isPaused, bool isIdlePaused, bool isMuted)
{
    TrayLabel label;
    label.paused = isPaused;
    if (isMuted)
        label.text = QCoreApplication::translate("TrayLabel", "免打扰中");
    else if (isIdlePaused)
        label.text = QCoreApplication::translate("TrayLabel", "闲置暂停中");
    else if (isPaused)
        label.text = QCoreApplication::translate("TrayLabel", "已暂停");
    else
        label.text = PopoverStatus::timeString(remainingSeconds);
    // Only muted and paused turn it grey; idle-paused alone keeps blue.
    label.colour = (isMuted || isPaused) ? grey() : blue();
    return label;
}

QColor TrayLabel::blue()
{
    return QColor(0x00, 0x7A, 0xFF);
}

QColor TrayLabel::grey()
{
    return QColor(0x8E, 0x8E, 0x93);
}
