#include "ui/popover/PopoverStatus.h"

#include <QCoreApplication>

namespace PopoverStatus {

QString statusText(bool muted, bool idlePaused, bool paused)
{
    if (muted)
        return QCoreApplication::translate("PopoverStatus", "免打扰中");
    if (idlePaused)
        return QCoreApplication::translate("PopoverStatus", "闲置暂停中");
    if (paused)
        return QCoreApplication::translate("PopoverStatus", "已暂停");
    return QCoreApplication::translate("PopoverStatus", "运行中");
}

QColor dotColor(bool paused, bool muted)
{
    return paused || muted ? gray() : green();
}

QString heading(bool muted)
{
    return muted ? QCoreApplication::translate("PopoverStatus", "免打扰中")
                 : QCoreApplication::translate("PopoverStatus", "距离下次提醒");
}

bool showsTime(bool muted, bool idlePaused, bool paused)
{
    return !muted && !idlePaused && !paused;
}

namespace {

/// `value` as printf's "%02d" writes it: at least two characters, a single
/// digit with a leading zero.
void appendTwoDigits(QString& text, int value)
{
    if (value >= 0 && value < 100) {
        text += QChar(u'0' + value / 10);
        text += QChar(u'0' + value % 10);
    } else {
        text += QString::number(value);
    }
}

} // namespace

QString timeString(int remainingSeconds)
{
    // "MM:SS", as "%02d:%02d" would print it; built by hand, as the tray and
    // the dashboard ask for it on every tick.
    QString text;
    text.reserve(5);
    appendTwoDigits(text, remainingSeconds / 60);
    text += u':';
    appendTwoDigits(text, remainingSeconds % 60);
    return text;
}

QColor gray()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor green()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor secondary()
{
    return QColor(0, 0, 0, 128);
}

} // namespace PopoverStatus
