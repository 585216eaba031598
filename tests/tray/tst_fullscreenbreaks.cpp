#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/FullscreenPostponement.h"
#include "engine/FullscreenProbe.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "storage/Preferences.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/tray/StatusBarManager.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace {

QString line(const char* owner, const QString& text)
{
    return QStringLiteral("[%1] %2").arg(QString::fromLatin1(owner), text);
}

const QString firedLine
    = line("ReminderScheduler", QStringLiteral("⏰ 定时器触发！准备调用 onReminderTriggered"));
const QString handlerLine = line("StatusBarManager", QStringLiteral("onReminderTriggered 被调用，准备弹窗"));
const QString handledLine = line("ReminderScheduler", QStringLiteral("onReminderTriggered 调用完成"));
const QString heldLine = line("FullscreenPostponement", QStringLiteral("检测到全屏窗口，推迟本次弹窗"));
const QString leftLine = line("FullscreenPostponement", QStringLiteral("全屏窗口已退出，继续本次弹窗"));
const QString capLine = line("FullscreenPostponement", QStringLiteral("已推迟 15 分钟，不再等待全屏窗口"));
const QString offLine = line("FullscreenPostponement", QStringLiteral("全屏时推迟休息已关闭，继续本次弹窗"));
const QString cancelLine
    = line("FullscreenPostponement", QStringLiteral("倒计时已重新开始或停止，取消推迟的弹窗"));
const QString shownLine = line("StatusBarManager", QStringLiteral("提醒弹窗"));
const QStringList overlayLines = {
    line("ReminderViewModel", QStringLiteral("init")),
    shownLine,
    line("ReminderWindowManager", QStringLiteral("showReminder 被调用，屏幕数: 2")),
};

/// A full-screen window that comes and goes by hand; counts the looks.
class FakeFullscreenProbe final : public FullscreenProbe {
public:
    bool active = true;
    int looks = 0;
    bool isOtherFullscreenActive() override
    {
        ++looks;
        return active;
    }
};

Settings quickBreaks()
{
    Settings settings;
    settings.reminderInterval = 1;
    settings.mainCountdown = 3;
    settings.muteStart = QString();
    settings.muteEnd = QString();
    return settings;
}

/// The tray owner on virtual time over two offscreen screens, with a
/// full-screen window at hand and postponing over it switched on unless told
/// otherwise. Backgrounds are one-colour pictures, counted as they are made.
struct Rig {
    explicit Rig(Settings settings = quickBreaks(), bool postpone = true)
        : store(std::move(settings))
    {
        preferences.setPostponeOverFullscreen(postpone);
        manager.setup();
    }

    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    ReminderScheduler scheduler { time, time, idle, activities };
    ReminderWindowManager windows;
    MemoryBreakLogStore breakLog;
    BreakCounter breaks { time, time, breakLog };
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    BackgroundProvider provider = [made = made](const BackgroundRequest&, QSize pixels, qreal) {
        ++*made;
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    };
    Preferences preferences { QString() };
    FakeFullscreenProbe probe;
    StatusBarManager manager { StatusBarManager::Services {
        scheduler, store, windows, time, activities, breaks, provider, preferences, &time, &time, &probe } };
    Console::Capture console;
};

} // namespace

/// Breaks held back while another program's window is full screen, as the
/// tray owner handles a finished countdown: the overlay waits, the quiet
/// hours still count at the moment it would come, and with the choice off
/// everything is as it always was.
class TestFullscreenBreaks : public QObject {
    Q_OBJECT

private slots:
    // Switched off, or switched on without a full-screen window: the
    // countdown's end shows the overlay with exactly the usual lines.
    void breakAsUsual_data()
    {
        QTest::addColumn<bool>("postpone");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<int>("looks");
        QTest::newRow("off, full-screen window") << false << true << 0;
        QTest::newRow("on, no full-screen window") << true << false << 1;
    }

    void breakAsUsual()
    {
        QFETCH(bool, postpone);
        QFETCH(bool, fullscreen);
        QFETCH(int, looks);
        Rig rig(quickBreaks(), postpone);
        rig.probe.active = fullscreen;
        rig.scheduler.startReminder(1);
        rig.console.clear();
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.console.lines(), QStringList({ firedLine, handlerLine, handledLine }) + overlayLines);
        QCOMPARE(rig.windows.windowCount(), 2);
        QCOMPARE(rig.probe.looks, looks);
        QVERIFY(!rig.manager.postponement()->isPostponing());
    }

    // The overlay waits while the window is full screen, with the tray
    // showing the finished countdown; it comes at the first look after the
    // window left, and the cycle goes on as usual.
    void overlayWaitsUntilTheWindowLeavesFullScreen()
    {
        Rig rig;
        rig.scheduler.startReminder(1);
        rig.console.clear();
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.console.lines(), QStringList({ firedLine, handlerLine, heldLine, handledLine }));
        QCOMPARE(rig.windows.windowCount(), 0);
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("00:00"));
        QVERIFY(!rig.scheduler.isTimerActive());

        rig.time.advanceSeconds(125);
        QCOMPARE(rig.windows.windowCount(), 0);
        QCOMPARE(rig.probe.looks, 1 + 12);
        rig.probe.active = false;
        rig.console.clear();
        rig.time.advanceSeconds(4);
        QCOMPARE(rig.windows.windowCount(), 0);
        rig.time.advanceSeconds(1); // 130 s after the deadline
        QCOMPARE(rig.console.lines(), QStringList { leftLine } + overlayLines);
        QCOMPARE(rig.windows.windowCount(), 2);

        // The break runs its three seconds and the next countdown starts.
        rig.time.advanceSeconds(3);
        Rig::settle();
        QCOMPARE(rig.windows.windowCount(), 0);
        QVERIFY(rig.scheduler.isTimerActive());
        QCOMPARE(rig.breaks.todayCount(), 1);
        QCOMPARE(rig.console.lines().count(shownLine), 1);
    }

    void overlayComesAfterFifteenMinutesAtTheLatest()
    {
        Rig rig;
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        rig.time.advanceSeconds(15 * 60 - 1);
        QCOMPARE(rig.windows.windowCount(), 0);
        rig.console.clear();
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.console.lines(), QStringList { capLine } + overlayLines);
        QCOMPARE(rig.windows.windowCount(), 2);
        QVERIFY(rig.probe.active);
    }

    // Quiet hours that began while the break waited suppress it when it is
    // let go, with the lines of any deadline inside them; it comes when they
    // end (and is looked at again then).
    void quietHoursAreCheckedAgainAtRelease_data()
    {
        QTest::addColumn<bool>("fullscreenAtQuietEnd");
        QTest::newRow("window gone by the end of the quiet hours") << false;
        QTest::newRow("window full screen again at their end") << true;
    }

    void quietHoursAreCheckedAgainAtRelease()
    {
        QFETCH(bool, fullscreenAtQuietEnd);
        Settings settings = quickBreaks();
        settings.muteStart = QStringLiteral("10:02");
        settings.muteEnd = QStringLiteral("10:05");
        Rig rig(settings);
        rig.scheduler.startReminder(1); // deadline at 10:01, before the window
        rig.time.advanceSeconds(60);
        QVERIFY(rig.manager.postponement()->isPostponing());

        rig.time.advanceSeconds(65); // 10:02:05, inside
        rig.probe.active = false;
        rig.console.clear();
        rig.time.advanceSeconds(5);
        QCOMPARE(rig.console.lines(),
            QStringList(
                { leftLine, line("ReminderScheduler", QStringLiteral("进入免打扰，倒计时冻结于 0 秒")),
                    line("StatusBarManager", QStringLiteral("命中免打扰，抑制本次弹窗")) }));
        QCOMPARE(rig.windows.windowCount(), 0);
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("免打扰中"));

        rig.probe.active = fullscreenAtQuietEnd;
        rig.console.clear();
        rig.time.setWallTime(QDateTime(QDate(2026, 3, 2), QTime(10, 4, 59), QTimeZone::utc()));
        rig.time.advanceSeconds(1); // 10:05: the frozen countdown has nothing left
        QCOMPARE(rig.console.lines().mid(0, 4),
            QStringList({ line("ReminderScheduler", QStringLiteral("免打扰结束，从冻结处继续倒计时")),
                firedLine, handlerLine, fullscreenAtQuietEnd ? heldLine : handledLine }));
        QCOMPARE(rig.windows.windowCount(), fullscreenAtQuietEnd ? 0 : 2);
        QCOMPARE(rig.manager.postponement()->isPostponing(), fullscreenAtQuietEnd);
    }

    // A countdown started while the break waits (from the dashboard, say)
    // drops it: only that countdown's own end brings an overlay.
    void aNewCountdownDropsTheWaitingBreak()
    {
        Rig rig;
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60 + 30);
        rig.console.clear();
        rig.scheduler.startReminder(2);
        QCOMPARE(rig.console.lines().first(), cancelLine);
        // Were it still held, it would come at the next look.
        rig.probe.active = false;
        rig.time.advanceSeconds(119);
        QCOMPARE(rig.windows.windowCount(), 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.windows.windowCount(), 2);
        QCOMPARE(rig.console.lines().count(shownLine), 1);
    }

    // Switched off while a break waits: the break comes at once.
    void switchingOffLetsTheWaitingBreakGo()
    {
        Rig rig;
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60 + 20);
        rig.console.clear();
        rig.preferences.setPostponeOverFullscreen(false);
        rig.time.runPosted();
        QCOMPARE(rig.console.lines(), QStringList { offLine } + overlayLines);
        QCOMPARE(rig.windows.windowCount(), 2);
    }

    // The backgrounds made ahead of the deadline wait with the break and are
    // the ones it shows: nothing is made twice.
    void preparedBackgroundsWaitWithTheBreak()
    {
        Settings settings = quickBreaks();
        settings.backgroundMode = QStringLiteral("systemDefault");
        settings.backgroundBlur = QStringLiteral("off");
        Rig rig(settings);
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        QVERIFY(rig.manager.postponement()->isPostponing());
        MainReminderView::backgroundPool()->waitForDone();
        QCOMPARE(rig.made->load(), 2);
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 2);

        rig.time.advanceSeconds(5 * 60);
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 2);
        rig.probe.active = false;
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.windows.windowCount(), 2);
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 0);
        for (ReminderWindow* window : rig.windows.windows()) {
            auto* view = window->findChild<MainReminderView*>();
            QVERIFY(view->hasBackgroundPicture());
            QVERIFY(!view->isLoadingBackground());
        }
        MainReminderView::backgroundPool()->waitForDone();
        QCOMPARE(rig.made->load(), 2);
    }
};

QTEST_MAIN(TestFullscreenBreaks)
#include "tst_fullscreenbreaks.moc"
