#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "platform/sni/StatusNotifierItem.h"
#include "storage/Preferences.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/popover/DashboardTabView.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/tray/PopoverWindow.h"
#include "ui/tray/StatusBarManager.h"
#include "ui/tray/TrayIcon.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace {

QString line(const char* owner, const QString& text)
{
    return QStringLiteral("[%1] %2").arg(QString::fromLatin1(owner), text);
}

/// The tray owner on virtual time, over two offscreen screens, with settings
/// kept in memory and a background provider that finds no picture.
struct Rig {
    explicit Rig(Settings settings, BackgroundProvider provider = {})
        : store(std::move(settings))
        , provider(provider ? std::move(provider)
                            : [](const BackgroundRequest&, QSize, qreal) { return QImage(); })
    {
        manager.setup();
    }

    /// Lets deleteLater() of closed overlay windows happen.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QStringList windowGeometries() const
    {
        QStringList list;
        for (ReminderWindow* window : windows.windows())
            list << QStringLiteral("%1,%2 %3x%4")
                        .arg(window->x())
                        .arg(window->y())
                        .arg(window->width())
                        .arg(window->height());
        return list;
    }

    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    ReminderScheduler scheduler { time, time, idle, activities };
    ReminderWindowManager windows;
    MemoryBreakLogStore breakLog;
    BreakCounter breaks { time, time, breakLog };
    BackgroundProvider provider;
    Preferences preferences { QString() };
    StatusBarManager manager { StatusBarManager::Services {
        scheduler, store, windows, time, activities, breaks, provider, preferences } };
};

/// Whether each overlay view had its background picture when it was first
/// painted, by view.
class FirstFrames : public QObject {
public:
    FirstFrames() { qApp->installEventFilter(this); }
    ~FirstFrames() override { qApp->removeEventFilter(this); }

    QHash<const QObject*, bool> hadPicture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* view = qobject_cast<MainReminderView*>(watched); view && !hadPicture.contains(view))
                hadPicture.insert(view, view->hasBackgroundPicture());
        }
        return false;
    }
};

/// One-colour pictures for the desktop and a system wallpaper, read through
/// the real picture pipeline; counts what it is asked to make.
struct Pictures {
    Pictures()
    {
        desktop = save(QStringLiteral("desktop.png"), Qt::darkYellow);
        save(QStringLiteral("wallpapers/green.png"), Qt::darkGreen);
        SystemWallpaper::setSources({ { temp.filePath(QStringLiteral("wallpapers")), { QString() } } });
        SystemWallpaper::setCandidates({});
        SystemWallpaper::setDesktopPictureLookup([path = desktopPath](QSize) { return *path; });
    }
    ~Pictures()
    {
        SystemWallpaper::setDesktopPictureLookup({});
        SystemWallpaper::setSources(SystemWallpaper::systemSources());
        SystemWallpaper::setCandidates(SystemWallpaper::systemCandidates());
    }

    QString save(const QString& name, Qt::GlobalColor color)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        QDir().mkpath(QFileInfo(temp.filePath(name)).path());
        image.save(temp.filePath(name));
        return temp.filePath(name);
    }

    BackgroundProvider provider()
    {
        return [made = made](const BackgroundRequest& request, QSize pixels, qreal dpr) {
            ++*made;
            return BackgroundLoader::prepare(request, pixels, dpr);
        };
    }

    /// The colour a one-colour picture shows at, under the overlay's dimming.
    static QRgb dimmed(Qt::GlobalColor color)
    {
        const QColor c(color);
        return qRgb(qRound(c.red() * 0.6), qRound(c.green() * 0.6), qRound(c.blue() * 0.6));
    }

    QTemporaryDir temp;
    QString desktop;
    std::shared_ptr<QString> desktopPath
        = std::make_shared<QString>(temp.filePath(QStringLiteral("desktop.png")));
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
};

/// What the overlay view on screen `i` shows away from its texts.
QRgb shownOn(const Rig& rig, int i)
{
    auto* view = rig.windows.windows().at(i)->findChild<MainReminderView*>();
    return view ? view->grab().toImage().pixel(100, 100) & 0xffffff : 0;
}

bool close(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
        && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

Settings quickBreaks()
{
    Settings settings;
    settings.reminderInterval = 1;
    settings.mainCountdown = 3;
    settings.muteStart = QString();
    settings.muteEnd = QString();
    return settings;
}

Settings pictureBreaks()
{
    Settings settings = quickBreaks();
    settings.backgroundMode = QStringLiteral("systemDefault");
    settings.backgroundBlur = QStringLiteral("off");
    return settings;
}

} // namespace

/// A finished countdown becomes a break on every screen, and the end of the
/// break starts the next countdown: the whole cycle as the tray owner runs it.
class TestBreakCycle : public QObject {
    Q_OBJECT

private slots:
    void countdownEndShowsTheOverlayAndItsEndStartsTheNext()
    {
        Rig rig(quickBreaks());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        rig.scheduler.startReminder(rig.store.getSettings().reminderInterval);
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("01:00"));

        Console::Capture console;
        rig.time.advanceSeconds(60);
        QCOMPARE(console.lines(),
            QStringList({
                line("ReminderScheduler", QStringLiteral("⏰ 定时器触发！准备调用 onReminderTriggered")),
                line("StatusBarManager", QStringLiteral("onReminderTriggered 被调用，准备弹窗")),
                line("ReminderScheduler", QStringLiteral("onReminderTriggered 调用完成")),
                line("ReminderViewModel", QStringLiteral("init")),
                line("StatusBarManager", QStringLiteral("提醒弹窗")),
                line("ReminderWindowManager", QStringLiteral("showReminder 被调用，屏幕数: 2")),
            }));
        QCOMPARE(rig.windowGeometries(), QStringList({ "0,0 1920x1080", "1920,0 1920x1080" }));
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("00:00"));
        QVERIFY(!rig.scheduler.isTimerActive());

        // Both screens show the one shared countdown.
        auto view = [&](int i) {
            return qobject_cast<MainReminderView*>(
                rig.windows.windows().at(i)->findChild<MainReminderView*>());
        };
        QVERIFY(view(0) && view(1));
        QCOMPARE(&view(0)->viewModel(), &view(1)->viewModel());
        rig.time.advanceSeconds(1);
        QCOMPARE(view(0)->viewModel().remainingSeconds(), 2);

        // The interval saved during the break is the one the next cycle uses.
        Settings changed = rig.store.getSettings();
        changed.reminderInterval = 2;
        rig.store.saveSettings(changed);
        console.clear();
        rig.time.advanceSeconds(2);
        Rig::settle();
        QCOMPARE(console.lines(),
            QStringList({
                line("StatusBarManager", QStringLiteral("全屏提醒关闭")),
                line("ReminderScheduler", QStringLiteral("启动定时器: 2 分钟后触发")),
                line("ReminderScheduler", QStringLiteral("onReminderTriggered 是否已设置: true")),
            }));
        QCOMPARE(rig.windows.windowCount(), 0);
        QVERIFY(rig.scheduler.isTimerActive());
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("02:00"));

        // Later ticks of the closed break change nothing.
        console.clear();
        rig.time.advanceSeconds(5);
        QCOMPARE(console.lines(), QStringList());
        QCOMPARE(rig.scheduler.remainingSeconds(), 115);
    }

    // The backgrounds made 15 s before the deadline are on screen in the
    // overlay's first frame; a change of the settings after they were made
    // makes the break load its own, as the settings now say.
    void preparedPicturesShowInTheFirstFrame_data()
    {
        QTest::addColumn<bool>("changeSettings");
        QTest::newRow("as prepared") << false;
        QTest::newRow("settings changed in the last seconds") << true;
    }

    void preparedPicturesShowInTheFirstFrame()
    {
        QFETCH(bool, changeSettings);
        Pictures pictures;
        Rig rig(pictureBreaks(), pictures.provider());
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(45);
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 2);
        MainReminderView::backgroundPool()->waitForDone();
        QCOMPARE(pictures.made->load(), 2);
        if (changeSettings) {
            Settings changed = rig.store.getSettings();
            changed.backgroundMode = QStringLiteral("systemFixed");
            changed.systemWallpaperName = QStringLiteral("green.png");
            rig.store.saveSettings(changed);
        }

        FirstFrames frames;
        rig.time.advanceSeconds(15);
        QCOMPARE(rig.windows.windowCount(), 2);
        // Both preparations were handed out or given up.
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 0);
        if (!changeSettings) {
            for (ReminderWindow* window : rig.windows.windows()) {
                auto* view = window->findChild<MainReminderView*>();
                QVERIFY(!view->isLoadingBackground());
                QVERIFY(view->hasBackgroundPicture());
            }
        }
        QTRY_COMPARE(frames.hadPicture.size(), 2);
        MainReminderView::backgroundPool()->waitForDone();
        QTRY_VERIFY(!rig.windows.windows().at(1)->findChild<MainReminderView*>()->isLoadingBackground());
        if (changeSettings) {
            QCOMPARE(pictures.made->load(), 4);
            QVERIFY2(close(shownOn(rig, 0), Pictures::dimmed(Qt::darkGreen)),
                qPrintable(QString::number(shownOn(rig, 0), 16)));
        } else {
            QCOMPARE(frames.hadPicture.values(), QList<bool>({ true, true }));
            QCOMPARE(pictures.made->load(), 2);
            QVERIFY2(close(shownOn(rig, 0), Pictures::dimmed(Qt::darkYellow)),
                qPrintable(QString::number(shownOn(rig, 0), 16)));
            QVERIFY(close(shownOn(rig, 1), Pictures::dimmed(Qt::darkYellow)));
        }
    }

    // Without a compositor the overlay is painted over a picture of each
    // screen; of that picture only what the prepared background lets through
    // in the first frame is kept, and a screen it hides entirely is not
    // grabbed at all.
    void onlyWhatShowsThroughIsKeptOfTheScreens_data()
    {
        QTest::addColumn<int>("transparency");
        QTest::addColumn<QString>("blur");
        QTest::addColumn<bool>("seeThroughPicture");
        QTest::addColumn<bool>("changeSettings");
        QTest::addColumn<QString>("kept");
        QTest::newRow("opaque picture") << 0 << "off" << false << false << "nothing";
        QTest::newRow("blurred picture, faded edges") << 0 << "standard" << false << false << "edges";
        QTest::newRow("transparency") << 30 << "off" << false << false << "whole";
        QTest::newRow("picture with see-through pixels") << 0 << "off" << true << false << "whole";
        QTest::newRow("settings changed in the last seconds") << 0 << "off" << false << true << "whole";
    }

    void onlyWhatShowsThroughIsKeptOfTheScreens()
    {
        QFETCH(int, transparency);
        QFETCH(QString, blur);
        QFETCH(bool, seeThroughPicture);
        QFETCH(bool, changeSettings);
        QFETCH(QString, kept);
        Pictures pictures;
        if (seeThroughPicture) {
            QImage image(64, 48, QImage::Format_ARGB32);
            image.fill(QColor(200, 200, 0, 128));
            QVERIFY(image.save(pictures.desktop));
        }
        Settings settings = pictureBreaks();
        settings.backgroundTransparency = transparency;
        settings.backgroundBlur = blur;
        Rig rig(settings, pictures.provider());
        int grabs = 0;
        rig.windows.setTranslucencyProbe([] { return false; });
        rig.windows.setScreenGrab([&grabs](QScreen* screen) {
            ++grabs;
            QPixmap picture(screen->size());
            picture.fill(Qt::red);
            return picture;
        });
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(45);
        MainReminderView::backgroundPool()->waitForDone();
        if (changeSettings) {
            Settings changed = rig.store.getSettings();
            changed.backgroundBlur = QStringLiteral("soft");
            rig.store.saveSettings(changed);
        }
        rig.time.advanceSeconds(15);
        QCOMPARE(rig.windows.windowCount(), 2);
        QCOMPARE(grabs, kept == "nothing" ? 0 : 2);
        for (ReminderWindow* window : rig.windows.windows()) {
            const Backdrop backdrop = window->backdrop();
            const QRect whole(QPoint(0, 0), window->size());
            QCOMPARE(backdrop.isNull(), kept == "nothing");
            QCOMPARE(backdrop.area() == QRegion(whole), kept == "whole");
            if (kept == "edges") {
                QVERIFY(backdrop.area().contains(QPoint(0, 0)));
                QVERIFY(backdrop.area().contains(QPoint(whole.width() - 1, whole.height() / 2)));
                QVERIFY(!backdrop.area().contains(whole.center()));
            }
        }
        // Nothing is missing where the screen was left out.
        if (kept != "whole") {
            MainReminderView::backgroundPool()->waitForDone();
            for (int i = 0; i < 2; ++i) {
                auto* view = rig.windows.windows().at(i)->findChild<MainReminderView*>();
                const QImage shown = view->grab().toImage();
                for (const QPoint spot : { QPoint(110, 540), QPoint(400, 700) }) {
                    QVERIFY2(close(shown.pixel(spot) & 0xffffff, Pictures::dimmed(Qt::darkYellow)),
                        qPrintable(QString::number(shown.pixel(spot), 16)));
                    QCOMPARE(qAlpha(shown.pixel(spot)), 255);
                }
                if (kept == "edges") {
                    // The faded edge shows the screen (red here) under it.
                    const QRgb edge = shown.pixel(2, 540);
                    QCOMPARE(qAlpha(edge), 255);
                    QVERIFY2(qRed(edge) > qGreen(edge) + 40, qPrintable(QString::number(edge, 16)));
                }
            }
        }
    }

    // Once the overlay is gone, so are its pictures: the decoded-picture
    // cache is empty, and the desktop picture is read again for the next
    // break, which therefore shows a wallpaper changed in between.
    void picturesAreReleasedAfterTheBreakAndReadAgainForTheNext()
    {
        Pictures pictures;
        Rig rig(pictureBreaks(), pictures.provider());
        QSignalSpy released(rig.manager.backgrounds(), &BreakBackgrounds::released);
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.windows.windowCount(), 2);
        QTRY_VERIFY(!rig.windows.windows().at(1)->findChild<MainReminderView*>()->isLoadingBackground());
        // Each screen holds its own picture; the wallpaper they were made
        // from goes once both are made (the news of each comes through the
        // event loop, the view's and the preparer's in either order).
        MainReminderView::backgroundPool()->waitForDone();
        QTRY_COMPARE(SystemWallpaper::cacheTotalCost(), 0);
        QVERIFY(close(shownOn(rig, 1), Pictures::dimmed(Qt::darkYellow)));

        QPointer<ReminderWindow> window = rig.windows.windows().at(0);
        rig.windows.windows().at(0)->findChild<MainReminderView*>()->viewModel().skip();
        QCOMPARE(released.size(), 0);
        Rig::settle();
        QVERIFY(!window);
        rig.time.advance(BreakBackgrounds::releaseDelay);
        QCOMPARE(released.size(), 1);
        QCOMPARE(SystemWallpaper::cacheTotalCost(), 0);
        QCOMPARE(rig.manager.backgrounds()->preparedKeys().size(), 0);

        // The user picks another desktop picture during the countdown.
        *pictures.desktopPath = pictures.save(QStringLiteral("desktop-2.png"), Qt::darkMagenta);
        rig.time.advanceSeconds(50);
        MainReminderView::backgroundPool()->waitForDone();
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.windows.windowCount(), 2);
        QVERIFY(close(shownOn(rig, 0), Pictures::dimmed(Qt::darkMagenta)));
        QVERIFY(close(shownOn(rig, 1), Pictures::dimmed(Qt::darkMagenta)));
    }

    void skipOnEitherScreenClosesBothOnce()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.windows.windowCount(), 2);

        Console::Capture console;
        auto* view = rig.windows.windows().at(1)->findChild<MainReminderView*>();
        QVERIFY(view);
        view->viewModel().skip();
        Rig::settle();
        QCOMPARE(rig.windows.windowCount(), 0);
        rig.time.advanceSeconds(10); // the stopped break countdown closes nothing more
        QCOMPARE(console.lines().count(line("StatusBarManager", QStringLiteral("全屏提醒关闭"))), 1);
        QCOMPARE(
            console.lines().count(line("ReminderScheduler", QStringLiteral("启动定时器: 1 分钟后触发"))), 1);
    }

    // Until the tray is first clicked no widget exists anywhere, yet the
    // popover's models are made at setup (the reminder model's init line
    // comes there) and follow the breaks, so the first opening shows them.
    void popoverWidgetsWaitForTheFirstOpening()
    {
        std::unique_ptr<Rig> rig;
        {
            Console::Capture console;
            rig = std::make_unique<Rig>(quickBreaks());
            QCOMPARE(console.lines().count(QStringLiteral("[ReminderViewModel] init")), 1);
        }
        rig->scheduler.startReminder(1);
        rig->time.advanceSeconds(63); // one whole break
        Rig::settle();
        QCOMPARE(rig->breaks.todayCount(), 1);
        // No StatusNotifier watcher runs on this test's bus, so the tray item
        // is the fallback icon; its menu is the only widget.
        QCOMPARE(rig->manager.trayIcon()->backend(), TrayIcon::Backend::SystemTray);
        QStringList widgets;
        for (const QWidget* widget : QApplication::allWidgets())
            widgets << QString::fromLatin1(widget->metaObject()->className());
        QCOMPARE(widgets, QStringList { QStringLiteral("QMenu") });

        rig->manager.togglePopover(QPoint(1800, 20));
        QVERIFY(rig->manager.popover()->isOpen());
        QCOMPARE(
            rig->manager.popoverView()->dashboard()->countLabel()->text(), QStringLiteral("已完成 1 次"));
        QCOMPARE(rig->manager.popoverView()->reminderViewModel().reminderCount(), 1);
        rig->manager.closePopover();
    }

    void breaksAreLoggedAndCountedWhenTheyClose()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(1);
        QCOMPARE(rig.manager.popoverView()->dashboard()->countLabel()->text(), QStringLiteral("已完成 0 次"));
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.breaks.todayCount(), 0);
        rig.time.advanceSeconds(3); // the break's own countdown ends
        Rig::settle();
        QCOMPARE(rig.breaks.todayCount(), 1);

        rig.time.advanceSeconds(60);
        auto* view = rig.windows.windows().at(0)->findChild<MainReminderView*>();
        QVERIFY(view);
        rig.time.advanceSeconds(1);
        view->viewModel().skip();
        Rig::settle();
        QCOMPARE(rig.breaks.todayCount(), 1);

        const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
        QCOMPARE(rig.breakLog.records,
            QList<BreakRecord>({ { start.addSecs(60), start.addSecs(63), true, 3 },
                { start.addSecs(123), start.addSecs(124), false, 3 } }));
        QCOMPARE(rig.manager.popoverView()->reminderViewModel().reminderCount(), 1);
    }

    // Time away that counted as the break closes the overlay through its
    // own dismiss action: one close, one next countdown, logged as "away".
    void breakOnScreenEndsAsTakenAway()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(1);
        QVERIFY(!rig.manager.isBreakOnScreen());
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.windows.windowCount(), 2);
        QVERIFY(rig.manager.isBreakOnScreen());

        Console::Capture console;
        rig.manager.endBreakAsAway();
        Rig::settle();
        QCOMPARE(rig.windows.windowCount(), 0);
        QVERIFY(!rig.manager.isBreakOnScreen());
        rig.manager.endBreakAsAway(); // nothing left to close
        rig.time.advanceSeconds(10);
        QCOMPARE(console.lines(),
            QStringList({ line("StatusBarManager", QStringLiteral("全屏提醒关闭")),
                line("ReminderScheduler", QStringLiteral("启动定时器: 1 分钟后触发")),
                line("ReminderScheduler", QStringLiteral("onReminderTriggered 是否已设置: true")) }));
        const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
        QCOMPARE(rig.breakLog.records,
            QList<BreakRecord>({ { start.addSecs(60), start.addSecs(60), false, 3, true } }));
        QCOMPARE(rig.breaks.todayCount(), 0);
        QCOMPARE(rig.scheduler.remainingSeconds(), 50);
    }

    void deadlineInsideQuietHoursShowsNothingUntilTheyEnd()
    {
        Settings settings = quickBreaks();
        settings.muteStart = QStringLiteral("10:01");
        settings.muteEnd = QStringLiteral("10:03");
        Rig rig(settings);
        rig.scheduler.startReminder(1); // 10:00, outside the window
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("01:00"));

        Console::Capture console;
        rig.time.advanceSeconds(60); // 10:01: the deadline falls inside
        QCOMPARE(rig.windows.windowCount(), 0);
        QVERIFY(!console.lines().contains(line("StatusBarManager", QStringLiteral("提醒弹窗"))));
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("免打扰中"));

        // The deadline fired before the tick counted its last second, so the
        // countdown froze with 1 s left: the reminder comes one second after
        // the window ends at 10:03.
        rig.time.advanceSeconds(120);
        QCOMPARE(rig.windows.windowCount(), 0);
        QCOMPARE(rig.scheduler.isMuted(), false);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.windows.windowCount(), 2);
        QVERIFY(console.lines().contains(line("StatusBarManager", QStringLiteral("提醒弹窗"))));
    }

    void labelFollowsTheHolds()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(25);
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("25:00"));
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("24:59"));
        rig.scheduler.pause();
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("已暂停"));
        QVERIFY(rig.manager.label().lastPausedState());
        const int redraws = rig.manager.label().redrawCount();
        rig.scheduler.updateIdleConfig(true, 5); // assigns nothing the label shows
        rig.scheduler.setIsIdlePaused(false); // same text, same flag: no redraw
        QCOMPARE(rig.manager.label().redrawCount(), redraws);
        rig.scheduler.resume();
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("24:59"));
    }

    void overlayClosesTheOpenPopoverFirst()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(1);
        rig.manager.togglePopover(QPoint(1800, 20));
        QVERIFY(rig.manager.popover()->isOpen());

        // When the windows manager asks, the popover closes at once, before
        // any overlay window exists.
        int windowsWhenClosed = -1;
        QObject::connect(rig.manager.popover(), &PopoverWindow::closed, &rig.windows,
            [&] { windowsWhenClosed = rig.windows.windowCount(); });
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.windows.windowCount(), 2);
        QVERIFY(!rig.manager.popover()->isOpen());
        QCOMPARE(windowsWhenClosed, 0);
    }

    // The tray menu pauses and resumes like the dashboard, and says which it
    // will do.
    void trayMenuPausesAndResumes()
    {
        Rig rig(quickBreaks());
        rig.scheduler.startReminder(10);
        auto menuLabels = [&] {
            QStringList labels;
            for (const auto& entry : rig.manager.trayIcon()->statusNotifierItem()->menu()->entries())
                labels << entry.label + (entry.enabled ? "" : " (off)");
            return labels;
        };
        // Separators have no label.
        const QStringList timed { "暂停 30 分钟", "暂停 1 小时", "暂停 2 小时" };
        const QStringList timedOff { "暂停 30 分钟 (off)", "暂停 1 小时 (off)", "暂停 2 小时 (off)" };
        const QStringList rest { "", "登录时启动", "锁屏或休眠算作休息", "全屏时推迟休息", "",
            "退出 Tarrio" };
        QCOMPARE(menuLabels(), QStringList({ "打开 Tarrio", "休息统计", "暂停倒计时" }) + timed + rest);

        emit rig.manager.trayIcon()->menuEntryTriggered(StatusBarManager::PauseResumeEntry);
        QVERIFY(rig.scheduler.isPaused());
        QCOMPARE(rig.manager.label().lastTimeString(), QStringLiteral("已暂停"));
        QCOMPARE(menuLabels(), QStringList({ "打开 Tarrio", "休息统计", "继续倒计时" }) + timedOff + rest);

        emit rig.manager.trayIcon()->menuEntryTriggered(StatusBarManager::PauseResumeEntry);
        QVERIFY(!rig.scheduler.isPaused());
        QCOMPARE(rig.activities.events(), QList<ActivityType>({ ActivityType::Pause, ActivityType::Resume }));

        rig.scheduler.stopReminder(); // nothing to pause
        QCOMPARE(
            menuLabels(), QStringList({ "打开 Tarrio", "休息统计", "暂停倒计时 (off)" }) + timedOff + rest);
    }
};

QTEST_MAIN(TestBreakCycle)
#include "tst_breakcycle.moc"
