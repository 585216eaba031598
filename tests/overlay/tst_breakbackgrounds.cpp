/*
 * Tests that BreakBackgrounds prepares one picture per screen for the next break, on a manual
 * clock. Preparation must start 15 seconds before the reminder's deadline, or at once when less
 * remains. It must be dropped while the countdown is paused, muted or stopped or the user is away,
 * and redone when the countdown runs on. Rig wires a ReminderScheduler, a settings store and a
 * window manager to the preparer, with a fake picture maker that counts its calls and a monitor
 * that counts listen() calls. take() hands out a screen's picture only for an identical key and
 * gives that screen up either way. The test case expects exactly two screens.
 */
#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "platform/LowMemoryMonitor.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderWindowManager.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace {

// No quiet hours, no blur and a fixed wallpaper, so the prepared key has the known values checked
// later and only the explicit holds stop the countdown.
Settings quietFree(int intervalMinutes)
{
    Settings settings;
    settings.reminderInterval = intervalMinutes;
    settings.muteStart = QString();
    settings.muteEnd = QString();
    settings.backgroundMode = QStringLiteral("systemFixed");
    settings.systemWallpaperName = QStringLiteral("a.png");
    settings.backgroundBlur = QStringLiteral("off");
    return settings;
}

/// A monitor that only counts when it is asked to listen.
class CountingMonitor final : public LowMemoryMonitor {
public:
    // Only counts listen() calls, so the tests can see when BreakBackgrounds starts caring about
    // low-memory notices.
    void listen() override { ++listens; }
    int listens = 0;
};

/// The preparer on virtual time and two offscreen screens; its pictures are
/// one colour, the size asked for, and counted.
struct Rig {
    explicit Rig(Settings settings)
        : store(std::move(settings))
    {
        // The raw pointer is taken before ownership moves into BreakBackgrounds, and it stays
        // valid as long as backgrounds lives.
        auto monitor = std::make_unique<CountingMonitor>();
        lowMemory = monitor.get();
        backgrounds = std::make_unique<BreakBackgrounds>(
            scheduler, store, windows, time,
            [made = made](const BackgroundRequest&, QSize pixels, qreal) {
                ++*made;
                QImage image(pixels, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                return image;
            },
            std::move(monitor));
    }

    // Pictures are made on this pool, so tests wait for it before reading the made count or a
    // taken result.
    static void waitForPool() { MainReminderView::backgroundPool()->waitForDone(); }

    QStringList preparedScreens() const
    {
        QStringList screens;
        for (const PreparedBackgroundKey& key : backgrounds->preparedKeys())
            screens << key.screen;
        return screens;
    }

    // Members are initialised in declaration order. The scheduler uses time, idle and activities,
    // so they must be declared above it, and backgrounds is built last in the constructor from the
    // others.
    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    ReminderScheduler scheduler { time, time, idle, activities };
    ReminderWindowManager windows;
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    CountingMonitor* lowMemory = nullptr;
    std::unique_ptr<BreakBackgrounds> backgrounds;
};

/// A small desktop picture the wallpaper cache decodes as its default one,
/// for as long as this lives.
struct DesktopPicture {
    DesktopPicture()
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString path = temp.filePath("desktop.png");
        // Tests check saved before relying on the lookup, since a failed save would leave the
        // lookup pointing at nothing.
        saved = picture.save(path);
        SystemWallpaper::setCandidates({});
        SystemWallpaper::setDesktopPictureLookup([path](QSize) { return path; });
    }
    // Clears the lookup so that later tests do not see a path inside the temporary folder, which
    // is deleted with this object.
    ~DesktopPicture() { SystemWallpaper::setDesktopPictureLookup({}); }

    QTemporaryDir temp;
    bool saved = false;
};

} // namespace

/// The next break's pictures are made shortly before its deadline, dropped
/// when the countdown is held, and given back after the break.
class TestBreakBackgrounds : public QObject {
    Q_OBJECT

private slots:
    // Every later check expects two screens named LEFT and RIGHT, each 1920 x 1080 pixels.
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    // Fifteen seconds before the deadline, or at once when less is left.
    void preparesShortlyBeforeTheDeadline_data()
    {
        QTest::addColumn<int>("intervalMinutes");
        QTest::addColumn<int>("pausedAfter"); ///< seconds run before a pause and resume; -1: none
        QTest::addColumn<int>("preparesAfter"); ///< seconds from the (re)start to the preparation

        // A 60 s countdown prepares at 60 - 15 = 45 s.
        QTest::newRow("one-minute countdown") << 1 << -1 << 45;
        // A 3600 s countdown prepares at 3585 s.
        QTest::newRow("one-hour countdown") << 60 << -1 << 3585;
        // Pausing at 50 s leaves 10 s, which is under 15, so preparation comes at once on resume.
        QTest::newRow("resumed with 10 s left") << 1 << 50 << 0;
        // Pausing at 40 s leaves 20 s, so preparation comes 20 - 15 = 5 s after resume.
        QTest::newRow("resumed with 20 s left") << 1 << 40 << 5;
    }

    void preparesShortlyBeforeTheDeadline()
    {
        QFETCH(int, intervalMinutes);
        QFETCH(int, pausedAfter);
        QFETCH(int, preparesAfter);
        Rig rig(quietFree(intervalMinutes));
        rig.scheduler.startReminder(intervalMinutes);
        int before = 0;
        if (pausedAfter >= 0) {
            rig.time.advanceSeconds(pausedAfter);
            rig.scheduler.pause();
            // Five minutes held must not prepare anything, so the clock passing alone does not
            // trigger preparation.
            rig.time.advanceSeconds(300);
            before = rig.backgrounds->preparationCount();
            QCOMPARE(rig.preparedScreens(), QStringList());
            rig.scheduler.resume();
            // Runs the work posted by resume so that the preparer sees the countdown running
            // again.
            rig.time.runPosted();
        }
        if (preparesAfter > 0) {
            // One millisecond short of the mark, nothing new may be prepared yet.
            rig.time.advance(std::chrono::seconds(preparesAfter) - std::chrono::milliseconds(1));
            QCOMPARE(rig.backgrounds->preparationCount(), before);
            QVERIFY(rig.backgrounds->isWaitingToPrepare());
            // Nothing to give back yet: low-memory notices are not listened to.
            QCOMPARE(rig.lowMemory->listens, before);
            rig.time.advance(std::chrono::milliseconds(1));
        }
        QCOMPARE(rig.backgrounds->preparationCount(), before + 1);
        QVERIFY(rig.lowMemory->listens > 0);
        QCOMPARE(rig.preparedScreens(), QStringList({ "LEFT", "RIGHT" }));
        // The break's windows are made with the pictures.
        QCOMPARE(rig.windows.preparedWindowCount(), 2);
        const PreparedBackgroundKey key = rig.backgrounds->preparedKeys().constFirst();
        QCOMPARE(key.pixelSize, QSize(1920, 1080));
        QCOMPARE(key.request.mode, QStringLiteral("systemFixed"));
        QCOMPARE(key.request.wallpaperName, std::optional<QString>(QStringLiteral("a.png")));
        QCOMPARE(key.request.blurRadius, 0);
        Rig::waitForPool();
        // Each preparation makes two pictures, one per screen.
        QCOMPARE(rig.made->load(), 2 * (before + 1));
    }

    void holdsDropThePreparationAndRunningOnRedoesIt_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::newRow("pause") << "pause";
        QTest::newRow("quiet hours") << "quiet hours";
        QTest::newRow("stop") << "stop";
        QTest::newRow("away from the computer") << "away";
    }

    void holdsDropThePreparationAndRunningOnRedoesIt()
    {
        QFETCH(QString, hold);
        Rig rig(quietFree(1));
        rig.scheduler.startReminder(1);
        // 50 s is past the 45 s mark, so both screens are already prepared.
        rig.time.advanceSeconds(50);
        QCOMPARE(rig.preparedScreens(), QStringList({ "LEFT", "RIGHT" }));
        QCOMPARE(rig.windows.preparedWindowCount(), 2);

        if (hold == "pause")
            rig.scheduler.pause();
        else if (hold == "quiet hours")
            rig.scheduler.updateMuteConfig(QStringLiteral("10:00"), QStringLiteral("10:05"));
        else if (hold == "away")
            rig.backgrounds->setAway(true);
        else
            rig.scheduler.stopReminder();
        rig.time.runPosted();
        QCOMPARE(rig.preparedScreens(), QStringList());
        QCOMPARE(rig.windows.preparedWindowCount(), 0);
        // Being held must cancel the pending preparation, not only drop the pictures already made.
        QVERIFY(!rig.backgrounds->isWaitingToPrepare());

        if (hold == "pause")
            rig.scheduler.resume();
        else if (hold == "quiet hours")
            rig.scheduler.updateMuteConfig(QString(), QString());
        else if (hold == "away")
            rig.backgrounds->setAway(false);
        else
            rig.scheduler.startReminder(1);
        rig.time.runPosted();
        // Only stop restarts the full minute. The other holds resume with 10 s left, which is
        // under 15, so preparation follows at once.
        if (hold == "stop") {
            // A fresh countdown: made again 15 s before its own deadline.
            QVERIFY(rig.backgrounds->isWaitingToPrepare());
            rig.time.advanceSeconds(45);
        }
        QCOMPARE(rig.backgrounds->preparationCount(), 2);
        QCOMPARE(rig.preparedScreens(), QStringList({ "LEFT", "RIGHT" }));
    }

    // A view takes its screen's picture only when it was made for exactly
    // what the view asks; anything else is given up.
    void takenOnlyWhenEverythingMatches_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("served");
        QTest::newRow("same") << "" << true;
        QTest::newRow("mode") << "mode" << false;
        QTest::newRow("wallpaper") << "wallpaper" << false;
        QTest::newRow("blur") << "blur" << false;
        QTest::newRow("transparency") << "transparency" << false;
        QTest::newRow("pixel size") << "size" << false;
    }

    void takenOnlyWhenEverythingMatches()
    {
        QFETCH(QString, change);
        QFETCH(bool, served);
        Rig rig(quietFree(1));
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(50);
        // The first key belongs to LEFT, the screen expected to be given up below.
        PreparedBackgroundKey key = rig.backgrounds->preparedKeys().constFirst();
        if (change == "mode")
            key.request.mode = QStringLiteral("systemDefault");
        else if (change == "wallpaper")
            key.request.wallpaperName = QStringLiteral("b.png");
        else if (change == "blur")
            key.request.blurRadius = 20;
        else if (change == "transparency")
            key.transparency = 50;
        else if (change == "size")
            key.pixelSize = QSize(1280, 720);
        // take() must return a future only when every field of the key matches the prepared one.
        const std::optional<QFuture<QImage>> taken = rig.backgrounds->take(key);
        QCOMPARE(taken.has_value(), served);
        if (taken)
            QCOMPARE(taken->result().size(), QSize(1920, 1080));
        // Either way that screen's preparation is given up; the other stays.
        QCOMPARE(rig.preparedScreens(), QStringList({ "RIGHT" }));
        // The screen is already given up, so a second take with the same key gets nothing.
        QVERIFY(!rig.backgrounds->take(key));
        Rig::waitForPool();
    }

    // The wallpapers decoded for the preparations are not kept through the
    // break: each screen's picture is.
    void cacheIsEmptiedOnceThePicturesAreMade()
    {
        DesktopPicture desktop;
        QVERIFY(desktop.saved);

        Rig rig(quietFree(1));
        rig.scheduler.startReminder(1);
        // At 44 s nothing is prepared yet. Reading defaultImage here loads the desktop picture so
        // the cache has something to empty.
        rig.time.advanceSeconds(44);
        QVERIFY(!SystemWallpaper::defaultImage().isNull());
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.backgrounds->preparationCount(), 1);
        Rig::waitForPool();
        // QTRY_COMPARE retries the check, so the cache may be emptied a little after the pool
        // finishes.
        QTRY_COMPARE(SystemWallpaper::cacheTotalCost(), 0);
        QCOMPARE(rig.preparedScreens(), QStringList({ "LEFT", "RIGHT" }));
    }

    void lowMemoryEmptiesTheCache()
    {
        DesktopPicture desktop;
        QVERIFY(desktop.saved);
        // Decoding the default picture must leave a non-zero cost in the cache before the signal
        // is sent.
        QVERIFY(!SystemWallpaper::defaultImage().isNull());
        QVERIFY(SystemWallpaper::cacheTotalCost() > 0);

        Rig rig(quietFree(1));
        // The emit is synchronous here, so the cache must be empty as soon as it returns.
        emit rig.lowMemory->lowMemory();
        QCOMPARE(SystemWallpaper::cacheTotalCost(), 0);
    }
};

QTEST_MAIN(TestBreakBackgrounds)
#include "tst_breakbackgrounds.moc"
