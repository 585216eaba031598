<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BackgroundMode</name>
    <message>
        <source>默认壁纸</source>
        <translation>Default wallpaper</translation>
    </message>
    <message>
        <source>随机系统壁纸</source>
        <translation>Random system wallpaper</translation>
    </message>
    <message>
        <source>固定系统壁纸</source>
        <translation>Fixed system wallpaper</translation>
    </message>
    <message>
        <source>自定义图片</source>
        <translation>Custom picture</translation>
    </message>
</context>
<context>
    <name>BlurLevel</name>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>柔和</source>
        <translation>Soft</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>强烈</source>
        <translation>Strong</translation>
    </message>
</context>
<context>
    <name>DashboardProgressBar</name>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>DashboardTabView</name>
    <message>
        <source>休息次数</source>
        <translation>Breaks</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message numerus="yes">
        <source>已完成 %n 次</source>
        <translation>
            <numerusform>%n break taken</numerusform>
            <numerusform>%n breaks taken</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HistoryChart</name>
    <message>
        <source>%1月%2日</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>休息图表</source>
        <translation>Break chart</translation>
    </message>
    <message>
        <source>%1至%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>今天（%1）</source>
        <translation>Today (%1)</translation>
    </message>
    <message>
        <source>本周（%1）</source>
        <translation>This week (%1)</translation>
    </message>
    <message>
        <source>%1：完成 %2，跳过 %3，离开 %4</source>
        <translation>%1: %2 completed, %3 skipped, %4 away</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Tarrio 休息统计</source>
        <translation>Tarrio break history</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>7 天</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>30 天</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>12 周</source>
        <translation>12 weeks</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>离开</source>
        <translation>Away</translation>
    </message>
    <message>
        <source>完成次数</source>
        <translation>Breaks taken</translation>
    </message>
    <message>
        <source>完成率</source>
        <translation>Completion rate</translation>
    </message>
    <message>
        <source>最长连续</source>
        <translation>Longest run</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message numerus="yes">
        <source>%n 次</source>
        <translation>
            <numerusform>%n break</numerusform>
            <numerusform>%n breaks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>离开 %n 次</source>
        <translation>
            <numerusform>%n away</numerusform>
            <numerusform>%n away</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 天</source>
        <translation>
            <numerusform>%n day</numerusform>
            <numerusform>%n days</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取休息记录</source>
        <translation>Cannot read the break log</translation>
    </message>
    <message numerus="yes">
        <source>已完成 %n 次</source>
        <translation>
            <numerusform>%n break taken</numerusform>
            <numerusform>%n breaks taken</numerusform>
        </translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message numerus="yes">
        <source>已导出 %n 次休息</source>
        <translation>
            <numerusform>Exported %n break</numerusform>
            <numerusform>Exported %n breaks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainReminderView</name>
    <message>
        <source>跳过休息</source>
        <translation>Skip break</translation>
    </message>
</context>
<context>
    <name>PictureCheck</name>
    <message>
        <source>%1 × %2 像素</source>
        <translation>%1 × %2 pixels</translation>
    </message>
    <message>
        <source>图片过大，休息时无法显示 (%1，上限 %2 像素)</source>
        <translation>Picture too large to show during a break (%1, limit %2 pixels)</translation>
    </message>
    <message>
        <source>图片过大，休息时无法显示 (%1)</source>
        <translation>Picture too large to show during a break (%1)</translation>
    </message>
    <message>
        <source>图片过大，休息时无法显示 (%1，解码需要 %2 MB，上限 %3 MB)</source>
        <translation>Picture too large to show during a break (%1, needs %2 MB to decode, limit %3 MB)</translation>
    </message>
    <message>
        <source>文件不存在: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>不是文件: %1</source>
        <translation>Not a file: %1</translation>
    </message>
    <message>
        <source>不是可识别的图片: %1</source>
        <translation>Not a picture Tarrio can read: %1</translation>
    </message>
    <message>
        <source>无法读取图片尺寸: %1</source>
        <translation>Cannot read the picture&apos;s size: %1</translation>
    </message>
</context>
<context>
    <name>PicturePicker</name>
    <message>
        <source>图片 (%1)</source>
        <translation>Pictures (%1)</translation>
    </message>
</context>
<context>
    <name>PopoverStatus</name>
    <message>
        <source>免打扰中</source>
        <translation>Quiet hours</translation>
    </message>
    <message>
        <source>闲置暂停中</source>
        <translation>Paused while idle</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>距离下次提醒</source>
        <translation>Next break in</translation>
    </message>
</context>
<context>
    <name>PopoverTabs</name>
    <message>
        <source>仪表盘</source>
        <translation>Dashboard</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>QuitButton</name>
    <message>
        <source>退出应用</source>
        <translation>Quit Tarrio</translation>
    </message>
</context>
<context>
    <name>SettingsTabView</name>
    <message>
        <source>保存设置</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>时间格式需为 HH:mm，例如 22:00</source>
        <translation>Use the HH:mm format, for example 22:00</translation>
    </message>
    <message>
        <source>提醒间隔</source>
        <translation>Work interval</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>min</translation>
    </message>
    <message>
        <source>主提醒倒计时</source>
        <translation>Break length</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>免打扰</source>
        <translation>Quiet hours</translation>
    </message>
    <message>
        <source>免打扰开始</source>
        <translation>Quiet hours start</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>免打扰结束</source>
        <translation>Quiet hours end</translation>
    </message>
    <message>
        <source>电脑闲置时暂停</source>
        <translation>Pause when idle</translation>
    </message>
    <message>
        <source>离开电脑一段时间后倒计时自动暂停，重新操作时自动继续</source>
        <translation>The countdown pauses while you are away from the computer and resumes when you are back</translation>
    </message>
    <message numerus="yes">
        <source>%n 分钟</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>闲置判定阈值</source>
        <translation>Idle threshold</translation>
    </message>
    <message>
        <source>闲置判定</source>
        <translation>Idle after</translation>
    </message>
    <message>
        <source>文案提示</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>每行一条，弹框时按行分条展示</source>
        <translation>One message per line; a break shows each line as a card</translation>
    </message>
    <message>
        <source>背景来源</source>
        <translation>Background source</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>背景模糊</source>
        <translation>Background blur</translation>
    </message>
    <message>
        <source>背景透明度</source>
        <translation>Background transparency</translation>
    </message>
    <message>
        <source>0% = 完全不透明（默认）；数值越大，弹框背景（壁纸+遮罩）越通透，可看到桌面内容（文字与卡片始终不透明）</source>
        <translation>0% = fully opaque (default). Higher values let the desktop show through the break&apos;s background (wallpaper and dimming); text and cards always stay opaque</translation>
    </message>
    <message>
        <source>选择壁纸</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>自定义图片</source>
        <translation>Custom picture</translation>
    </message>
    <message>
        <source>选择图片</source>
        <translation>Choose picture</translation>
    </message>
    <message>
        <source>清除图片</source>
        <translation>Clear picture</translation>
    </message>
    <message numerus="yes">
        <source>当前倒计时仍按 %n 分钟运行，下一轮起按新间隔</source>
        <translation>
            <numerusform>This countdown still runs for %n minute; the new interval starts with the next one</numerusform>
            <numerusform>This countdown still runs for %n minutes; the new interval starts with the next one</numerusform>
        </translation>
    </message>
    <message>
        <source>留空表示不启用免打扰；免打扰期间倒计时冻结，时段结束后继续</source>
        <translation>Leave empty for no quiet hours. During quiet hours the countdown stops and carries on when they end</translation>
    </message>
</context>
<context>
    <name>StatusBarManager</name>
    <message>
        <source>继续倒计时</source>
        <translation>Resume countdown</translation>
    </message>
    <message>
        <source>暂停倒计时</source>
        <translation>Pause countdown</translation>
    </message>
    <message>
        <source>暂停 30 分钟</source>
        <translation>Pause for 30 minutes</translation>
    </message>
    <message>
        <source>暂停 1 小时</source>
        <translation>Pause for 1 hour</translation>
    </message>
    <message>
        <source>暂停 2 小时</source>
        <translation>Pause for 2 hours</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>锁屏或休眠算作休息</source>
        <translation>Count lock or sleep as a break</translation>
    </message>
    <message>
        <source>全屏时推迟休息</source>
        <translation>Postpone breaks in full screen</translation>
    </message>
    <message>
        <source>退出 Tarrio</source>
        <translation>Quit Tarrio</translation>
    </message>
    <message>
        <source>休息统计</source>
        <translation>Break history</translation>
    </message>
</context>
<context>
    <name>TagAddField</name>
    <message>
        <source>添加…</source>
        <translation>Add…</translation>
    </message>
</context>
<context>
    <name>TagChip</name>
    <message>
        <source>删除 %1</source>
        <translation>Remove %1</translation>
    </message>
</context>
<context>
    <name>TimedPause</name>
    <message>
        <source>已暂停，%1 自动继续</source>
        <translation>Paused, resumes at %1</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>打开 Tarrio</source>
        <translation>Open Tarrio</translation>
    </message>
</context>
<context>
    <name>TrayLabel</name>
    <message>
        <source>免打扰中</source>
        <translation>Quiet hours</translation>
    </message>
    <message>
        <source>闲置暂停中</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
</context>
</TS>
