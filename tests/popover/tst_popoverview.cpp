// The popover's root view and dashboard inside the real panel, on virtual
// time and the offscreen platform: the status matrix, the time text, the
// progress fill, pause and resume, the tabs and reopening, the break count
// and the rendered panel.

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/DashboardProgressBar.h"
#include "ui/popover/DashboardTabView.h"
#include "ui/popover/PopoverStatus.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/popover/StatsCard.h"
#include "ui/popover/StatusDot.h"
#include "ui/popover/TabSwitcher.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/theme/GlassSurface.h"
#include "ui/theme/Glyphs.h"
#include "ui/theme/PrimaryPillButton.h"
#include "ui/theme/Theme.h"
#include "ui/tray/PopoverWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <limits>
#include <memory>

namespace {

// An idle source whose idle time the test sets directly, by writing to seconds.
class SettableIdle final : public IdleTimeSource {
public:
    double seconds = 0;
    double idleSeconds() override { return seconds; }
};

/// The popover as the tray owner builds it, on virtual time, with settings in
/// memory (quiet hours off unless a test sets them).
struct Rig {
    // The stored settings have an empty start and end of quiet hours; the view gets the scheduler,
    // the store, the activity recorder, the clock and the break counter, and the window's
    // translucency probe always answers true.
    Rig()
    {
        Settings settings;
        settings.muteStart = QString();
        settings.muteEnd = QString();
        store.saveSettings(settings);
        view = new SettingsPopoverView(
            SettingsPopoverView::Services { scheduler, store, activities, time, breaks });
        window.setTranslucencyProbe([] { return true; });
        window.setContent(view);
    }

    void open()
    {
        // Waits until the window is exposed, so the checks that follow see laid-out, painted
        // widgets.
        window.openAt(QPoint(960, 14));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The dashboard exists only after the first opening, which is why every test calls open()
    // before using it.
    DashboardTabView& dashboard() const { return *view->dashboard(); }

    // Members are built in the order they are declared: breaks and scheduler take references to
    // time, idle, activities and breakLog, so those must stay declared above them. The clock
    // starts at 10:00 UTC, inside the 09:00–11:00 quiet hours that enter() sets.
    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    SettableIdle idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store;
    MemoryBreakLogStore breakLog;
    BreakCounter breaks { time, time, breakLog };
    ReminderScheduler scheduler { time, time, idle, activities };
    PopoverWindow window;
    SettingsPopoverView* view = nullptr;
};

enum class State { Running, Paused, IdlePaused, Muted, MutedAndPaused };

// Every state starts from a 25-minute countdown.
void enter(Rig& rig, State state)
{
    rig.scheduler.startReminder(25);
    switch (state) {
    case State::Running:
        break;
    case State::Paused:
        rig.scheduler.pause();
        break;
    case State::IdlePaused:
        // The idle time is set to 301 seconds, one past 5 × 60, and the clock moves one second so
        // that the scheduler sees it.
        rig.scheduler.updateIdleConfig(true, 5);
        rig.idle.seconds = 301;
        rig.time.advanceSeconds(1);
        break;
    case State::Muted:
        rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("11:00"));
        break;
    case State::MutedAndPaused:
        // Pausing first, then muting: the status table expects the quiet hours to win over the
        // pause, with the button still reading "恢复" but disabled.
        rig.scheduler.pause();
        rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("11:00"));
        break;
    }
}

/// Counts the paint, update and layout events that reach `window`, its
/// native window or any widget inside it.
class PanelEvents : public QObject {
public:
    explicit PanelEvents(QWidget* window)
        : m_window(window)
    {
        // The filter is installed on the whole application, so it sees events sent to every
        // object, including the panel's native window; the destructor removes it.
        qApp->installEventFilter(this);
    }
    ~PanelEvents() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    // Only paint, update, layout and expose events are counted, and only for a widget whose
    // top-level window is the panel or for the panel's native window. It returns false every time,
    // so no event is stopped.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::LayoutRequest:
        case QEvent::Expose:
            break;
        default:
            return false;
        }
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The native handle is read again for each event because it disappears when the panel
        // closes and a new one appears when it opens.
        const QWindow* native = m_window->windowHandle();
        if ((widget && widget->window() == m_window) || (native && watched == native))
            ++count;
        return false;
    }

private:
    QWidget* m_window;
};

QColor textColor(const QLabel* label)
{
    // The tests compare the colour that the dashboard sets in the label's palette, under the
    // WindowText role.
    return label->palette().color(QPalette::WindowText);
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    // Gives an empty string when the object has no accessible interface.
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

// Lets State be used as a QTest data column.
Q_DECLARE_METATYPE(State)

class TestPopoverView : public QObject {
    Q_OBJECT

private slots:
    // One row per scheduler state. When the countdown is paused or muted, the value shows the
    // status text instead of a time; while muted, the pause button is disabled and drawn at half
    // opacity.
    void statusMatrix_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QString>("symbol");

        const QColor green = PopoverStatus::green();
        const QColor gray = PopoverStatus::gray();
        QTest::newRow("running") << State::Running << "运行中"
                                 << "距离下次提醒"
                                 << "25:00" << green << "暂停" << true << 1.0 << "pause";
        QTest::newRow("paused") << State::Paused << "已暂停"
                                << "距离下次提醒"
                                << "已暂停" << gray << "恢复" << true << 1.0 << "play";
        QTest::newRow("idle-paused") << State::IdlePaused << "闲置暂停中"
                                     << "距离下次提醒"
                                     << "闲置暂停中" << gray << "恢复" << true << 1.0 << "play";
        QTest::newRow("muted") << State::Muted << "免打扰中"
                               << "免打扰中"
                               << "免打扰中" << gray << "暂停" << false << 0.5 << "pause";
        QTest::newRow("muted and paused") << State::MutedAndPaused << "免打扰中"
                                          << "免打扰中"
                                          << "免打扰中" << gray << "恢复" << false << 0.5 << "play";
    }
    void statusMatrix()
    {
        QFETCH(State, state);
        QFETCH(QString, status);
        QFETCH(QString, heading);
        QFETCH(QString, value);
        QFETCH(QColor, dot);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        QFETCH(qreal, opacity);
        QFETCH(QString, symbol);
        // The button's symbol is compared by identity with one of the two glyph entries named in
        // the row.
        const PrimaryPillButton::Symbol glyph = symbol == "play" ? &Glyphs::playFill : &Glyphs::pauseFill;

        // Both orders: the state reached while open, and found at the opening.
        for (bool openFirst : { true, false }) {
            Rig rig;
            if (openFirst)
                rig.open();
            enter(rig, state);
            if (!openFirst)
                rig.open();
            DashboardTabView& d = rig.dashboard();
            QCOMPARE(rig.view->statusText(), status);
            QCOMPARE(rig.view->statusLabel()->text(), status);
            QCOMPARE(rig.view->statusDot()->color(), dot);
            QCOMPARE(d.statusLabel()->text(), status);
            QCOMPARE(d.statusDot()->color(), dot);
            QCOMPARE(d.headingLabel()->text(), heading);
            // The heading is gray only when it reads "免打扰中"; otherwise it uses the secondary
            // colour.
            QCOMPARE(textColor(d.headingLabel()),
                heading == u"免打扰中" ? PopoverStatus::gray() : PopoverStatus::secondary());
            QCOMPARE(d.valueLabel()->text(), value);
            // A colon marks a time: times are drawn at 48 pixels, medium weight, in brandPrimary,
            // and status texts at 28 pixels, bold, in gray.
            const bool time = value.contains(u':');
            QCOMPARE(textColor(d.valueLabel()), time ? Theme::brandPrimary() : PopoverStatus::gray());
            QCOMPARE(d.valueLabel()->font().pixelSize(), time ? 48 : 28);
            QCOMPARE(d.valueLabel()->font().weight(), time ? QFont::Medium : QFont::Bold);
            QCOMPARE(d.pauseButton()->text(), button);
            QCOMPARE(d.pauseButton()->isEnabled(), enabled);
            QCOMPARE(d.pauseButtonOpacity(), opacity);
            QVERIFY(d.pauseButton()->symbol() == glyph);
        }
    }

    // Minutes are never carried into hours: 3600 gives 60:00, 10800 gives 180:00, and at 6000 the
    // minutes grow past two digits.
    void timeString_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("65") << 65 << "01:05";
        QTest::newRow("3600") << 3600 << "60:00";
        QTest::newRow("10800") << 10800 << "180:00";
        QTest::newRow("5999") << 5999 << "99:59";
        QTest::newRow("6000") << 6000 << "100:00";
        // Never shown, but written as printf's "%02d:%02d" would.
        QTest::newRow("-5") << -5 << "00:-5";
        // Division truncates toward zero: -65 / 60 = -1 and -65 % 60 = -5, so the text is "-1:-5";
        // -5 gives 0 and -5, which is "00:-5".
        QTest::newRow("-65") << -65 << "-1:-5";
        QTest::newRow("-600") << -600 << "-10:00";
        // 2147483647 = 35791394 × 60 + 7; for the smallest int the remainder is -8.
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "35791394:07";
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << "-35791394:-8";
    }
    void timeString()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PopoverStatus::timeString(seconds), text);
        // The second comparison ties every expected string in the table to printf's own output.
        QCOMPARE(text, QString::asprintf("%02d:%02d", seconds / 60, seconds % 60));
    }

    void timeKeepsItsPlaceAsItCounts()
    {
        // The test's own font: proportional figures ("1" half as wide as
        // the other digits), as most desktop fonts have, and a colon that is
        // a tall bar, taller than any digit.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(TARRIO_PROPORTIONAL_DIGITS_FONT));
        QVERIFY(id >= 0);
        const QFont appFont = QApplication::font();
        // The guard puts back the application font and unloads the test font even when a QVERIFY
        // leaves early.
        const auto restore = qScopeGuard([&] {
            QApplication::setFont(appFont);
            QFontDatabase::removeApplicationFont(id);
        });
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).constFirst()));

        Rig rig;
        rig.scheduler.startReminder(20);
        rig.open();
        QLabel* value = rig.dashboard().valueLabel();
        // Where the colon's ink starts: the columns inked near the top of
        // the colon, above every digit.
        const auto colonLeft = [&] {
            QImage image(value->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            value->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int top = -1;
            for (int y = 0; y < image.height() && top < 0; ++y)
                for (int x = 0; x < image.width() && top < 0; ++x)
                    top = qAlpha(image.pixel(x, y)) > 128 ? y : -1;
            for (int x = 0; x < image.width(); ++x)
                if (top >= 0 && qAlpha(image.pixel(x, top + 3)) > 128)
                    return x;
            return -1;
        };
        QMap<QString, int> colon;
        // The steps add up from 1200 seconds: 1200 - 529 = 671 (11:11), - 60 = 611 (10:11), - 11 =
        // 600 (10:00), - 529 = 71 (01:11).
        for (int step : { 0, 529, 60, 11, 529 }) { // 20:00, 11:11, 10:11, 10:00, 01:11
            rig.time.advanceSeconds(step);
            colon.insert(value->text(), colonLeft());
        }
        // The map sorts its keys, and five distinct keys show that each step changed the text.
        QCOMPARE(colon.keys(), (QStringList { "01:11", "10:00", "10:11", "11:11", "20:00" }));
        // A value above 0 rules out -1 (no colon found) and ink at the very edge of the label.
        QVERIFY(colon.first() > 0);
        for (auto it = colon.cbegin(); it != colon.cend(); ++it)
            QVERIFY2(it.value() == colon.first(), qPrintable(it.key() + u' ' + QString::number(it.value())));
    }

    void valueFollowsTheCountdownOnlyWhileOpen()
    {
        Rig rig;
        rig.scheduler.startReminder(180);
        rig.open();
        QCOMPARE(rig.dashboard().timeString(), QStringLiteral("180:00"));
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("180:00"));
        // 180 minutes are 10800 seconds; 65 seconds later, 10735 seconds remain, shown as 178:55.
        rig.time.advanceSeconds(65);
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("178:55"));

        // Closed, nothing is redrawn; the next opening catches up.
        rig.window.closePopover();
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("178:55"));
        rig.open();
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("178:45"));
    }

    void restsUnbuiltAndClosedWithoutWork()
    {
        Rig rig;
        rig.scheduler.startReminder(25);
        rig.time.advanceSeconds(5);
        // Never opened: the models are there, the widgets are not.
        QVERIFY(!rig.view->isBuilt());
        QVERIFY(rig.view->findChildren<QWidget*>().isEmpty());
        // No break has been recorded yet, so the reminder model's count is 0.
        QCOMPARE(rig.view->reminderViewModel().reminderCount(), 0);

        rig.open();
        QVERIFY(rig.view->isBuilt());
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("24:55"));
        rig.window.closePopover();
        // The native window goes away asynchronously after closing, so the test waits for it.
        QTRY_VERIFY(!rig.window.windowHandle());

        // Closed, neither the ticks nor a change of state paint, lay out or
        // touch anything of the panel.
        PanelEvents events(&rig.window);
        rig.time.advanceSeconds(30);
        rig.scheduler.pause();
        // Delivers any posted events, so a deferred paint or layout would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(events.count, 0);
        QVERIFY(!rig.window.windowHandle());

        // The next opening shows where things are now, and follows again.
        rig.open();
        QCOMPARE(rig.view->statusLabel()->text(), QStringLiteral("已暂停"));
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("已暂停"));
        rig.dashboard().togglePause();
        // The pause came 35 seconds into 1500, and resuming shows the remaining 1465 seconds,
        // 24:25.
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("24:25"));
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("24:24"));
        DashboardProgressBar* bar = rig.dashboard().progressBar();
        // One second later, 36 of the 1500 seconds have passed, so the fill is 36/1500 of the
        // track.
        QCOMPARE(bar->fillWidth(), bar->trackRect().width() * (36 / 1500.0));
    }

    void fillWidths_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<qreal>("fraction");
        QTest::newRow("0") << 0 << 0.0;
        QTest::newRow("0.5") << 30 << 0.5;
        QTest::newRow("1") << 60 << 1.0;
    }
    void fillWidths()
    {
        QFETCH(int, elapsed);
        QFETCH(qreal, fraction);
        Rig rig;
        // A one-minute countdown: 30 seconds elapsed is half of the track, and 60 seconds is all
        // of it.
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(elapsed);
        rig.open();
        DashboardProgressBar* bar = rig.dashboard().progressBar();
        // The track spans the dashboard's width inside its 20-point padding.
        QCOMPARE(bar->trackRect().width(), 320.0);
        QCOMPARE(bar->mapTo(rig.view, bar->trackRect().topLeft().toPoint()).x(), 20);
        QCOMPARE(bar->fillWidth(), 320.0 * fraction);
        // Opened: the fill is drawn where it belongs at once.
        QCOMPARE(bar->displayedFillWidth(), 320.0 * fraction);
    }

    void fillMovesLinearlyOverOneSecond()
    {
        Rig rig;
        rig.scheduler.startReminder(1);
        rig.open();
        DashboardProgressBar* bar = rig.dashboard().progressBar();
        rig.time.advanceSeconds(30);
        // 30 of 60 seconds gives half of the 320-point track.
        QCOMPARE(bar->fillWidth(), 160.0);
        const QVariantAnimation& animation = bar->fillAnimation();
        QCOMPARE(animation.state(), QAbstractAnimation::Running);
        QCOMPARE(animation.duration(), 1000);
        QCOMPARE(animation.easingCurve().type(), QEasingCurve::Linear);
        // The animation's end value is the fraction of the track, 0.5, not a width in points.
        QCOMPARE(animation.endValue().toReal(), 0.5);
        QTRY_COMPARE(bar->displayedFillWidth(), 160.0);
    }

    void subPixelStepsAreDrawnOnce()
    {
        // Three hours: a second moves the fill by 0.03 points.
        Rig rig;
        // 320 points over 10800 seconds is about 0.03 points per second, so the fill jumps to its
        // new width without starting the animation.
        rig.scheduler.startReminder(180);
        rig.open();
        DashboardProgressBar* bar = rig.dashboard().progressBar();
        rig.time.advanceSeconds(1);
        QCOMPARE(bar->fillAnimation().state(), QAbstractAnimation::Stopped);
        QCOMPARE(bar->displayedFillWidth(), bar->fillWidth());
        QVERIFY(bar->fillWidth() > 0);
    }

    void togglePauseOutOfAnIdlePause()
    {
        Rig rig;
        enter(rig, State::IdlePaused);
        rig.open();
        QVERIFY(rig.scheduler.isIdlePaused());
        QCOMPARE(rig.activities.events(), QList<ActivityType>({ ActivityType::IdlePause }));
        QSignalSpy idleFlag(&rig.scheduler, &ReminderScheduler::isIdlePausedChanged);
        QSignalSpy paused(&rig.scheduler, &ReminderScheduler::isPausedChanged);
        QList<QString> order;
        connect(&rig.scheduler, &ReminderScheduler::isIdlePausedChanged, this,
            [&](bool v) { order << QStringLiteral("isIdlePaused=%1").arg(v); });
        connect(&rig.scheduler, &ReminderScheduler::isPausedChanged, this,
            [&](bool v) { order << QStringLiteral("isPaused=%1").arg(v); });

        // Leaving an idle pause clears the idle flag before the pause flag, and records a Resume
        // after the IdlePause.
        QTest::mouseClick(rig.dashboard().pauseButton(), Qt::LeftButton);
        QVERIFY(!rig.scheduler.isIdlePaused());
        QVERIFY(!rig.scheduler.isPaused());
        QCOMPARE(order.first(), QStringLiteral("isIdlePaused=0"));
        QVERIFY(order.contains(QStringLiteral("isPaused=0")));
        QCOMPARE(
            rig.activities.events(), QList<ActivityType>({ ActivityType::IdlePause, ActivityType::Resume }));
        QCOMPARE(rig.dashboard().pauseButton()->text(), QStringLiteral("暂停"));
        // The idle pause began one second into the 1500-second countdown, so 1499 seconds, 24:59,
        // remain.
        QCOMPARE(rig.dashboard().valueLabel()->text(), QStringLiteral("24:59"));

        // And back: a pause by hand.
        rig.dashboard().togglePause();
        QVERIFY(rig.scheduler.isPaused());
        QCOMPARE(rig.activities.events().last(), ActivityType::Pause);
        QCOMPARE(rig.view->statusLabel()->text(), QStringLiteral("已暂停"));
    }

    void tabsAndReopening()
    {
        Rig rig;
        // A stand-in settings tab with one field of local state, filled from
        // the model when it appears.
        int built = 0;
        int appeared = 0;
        // The first hook builds the tab widget and counts each build; the second counts each time
        // the tab appears and fills the field from the model's mute start.
        rig.view->setSettingsTabHooks({
            [&](SettingsViewModel&, QWidget* parent) {
                ++built;
                return new QLineEdit(parent);
            },
            [&](QWidget* tab) {
                ++appeared;
                static_cast<QLineEdit*>(tab)->setText(rig.view->settingsViewModel().muteStart());
            },
        });
        rig.open();
        QCOMPARE(rig.view->selectedTab(), PopoverTab::Dashboard);
        QVERIFY(rig.view->dashboard()->isVisible());
        // The settings tab is built only when it is first selected.
        QVERIFY(!rig.view->settingsTab());

        TabSwitcher* switcher = rig.view->segmentedControl();
        QTest::mouseClick(switcher->button(PopoverTab::Settings), Qt::LeftButton);
        QCOMPARE(rig.view->selectedTab(), PopoverTab::Settings);
        QCOMPARE(switcher->slideAnimation().state(), QAbstractAnimation::Running);
        QCOMPARE(switcher->slideAnimation().duration(), 200);
        QTRY_COMPARE(switcher->pillRect(), switcher->segmentRect(PopoverTab::Settings));
        QVERIFY(!rig.view->dashboard()->isVisible());
        auto* field = qobject_cast<QLineEdit*>(rig.view->settingsTab());
        QVERIFY(field && field->isVisible());
        QCOMPARE(built, 1);
        // The mute start in the model is empty, because the Rig stored empty quiet hours.
        QCOMPARE(field->text(), QString());

        // A local edit and a model edit, neither saved.
        field->setText(QStringLiteral("23:00"));
        rig.view->settingsViewModel().setReminderInterval(30);

        // Away and back: the tab is new and refilled; the model keeps its edit.
        rig.view->selectTab(PopoverTab::Dashboard);
        QVERIFY(rig.view->dashboard()->isVisible());
        QVERIFY(!rig.view->settingsTab());
        rig.view->selectTab(PopoverTab::Settings);
        QCOMPARE(built, 2);
        field = qobject_cast<QLineEdit*>(rig.view->settingsTab());
        QCOMPARE(field->text(), QString());
        QCOMPARE(rig.view->settingsViewModel().reminderInterval(), 30.0);
        field->setText(QStringLiteral("23:00"));

        // Closing and reopening: the same tab, refilled after the model
        // reloaded the stored settings (which drops the model's edit too).
        Settings stored = rig.store.getSettings();
        stored.muteStart = QStringLiteral("21:30");
        rig.store.saveSettings(stored);
        // The selected tab survives closing. The reopened panel keeps the same field, runs the
        // appear hook once, and shows the stored 21:30; reloading the model brings its interval
        // back to the stored 60.
        rig.window.closePopover();
        QCOMPARE(rig.view->selectedTab(), PopoverTab::Settings);
        const int appearedBefore = appeared;
        rig.open();
        QCOMPARE(rig.view->selectedTab(), PopoverTab::Settings);
        QCOMPARE(rig.view->settingsTab(), field);
        QCOMPARE(built, 2);
        QCOMPARE(appeared, appearedBefore + 1);
        QCOMPARE(field->text(), QStringLiteral("21:30"));
        QCOMPARE(rig.view->settingsViewModel().reminderInterval(), 60.0);
        QVERIFY(switcher->button(PopoverTab::Settings)->isChecked());
        QCOMPARE(switcher->pillRect(), switcher->segmentRect(PopoverTab::Settings));
    }

    void eachOpeningReloadsBothModels()
    {
        Rig rig;
        QSignalSpy settingsLoads(&rig.view->settingsViewModel(), &SettingsViewModel::settingsChanged);
        QSignalSpy reminderLoads(&rig.view->reminderViewModel(), &ReminderViewModel::reminderTextChanged);
        QStringList order;
        connect(&rig.view->settingsViewModel(), &SettingsViewModel::settingsChanged, this,
            [&] { order << "settings"; });
        connect(&rig.view->reminderViewModel(), &ReminderViewModel::reminderTextChanged, this,
            [&] { order << "reminder"; });
        Settings stored = rig.store.getSettings();
        stored.reminderText = QStringLiteral("伸个懒腰");
        rig.store.saveSettings(stored);
        rig.open();
        // Each opening reloads the settings model first, then the reminder model; two openings
        // give four reloads.
        QCOMPARE(order, QStringList({ "settings", "reminder" }));
        QCOMPARE(rig.view->settingsViewModel().reminderText(), QStringLiteral("伸个懒腰"));
        QCOMPARE(rig.view->reminderViewModel().reminderText(), QStringLiteral("伸个懒腰"));
        rig.window.closePopover();
        rig.open();
        QCOMPARE(order.size(), 4);
    }

    void breakCountFollowsWhileOpen()
    {
        Rig rig;
        // One break record is seeded before opening, so the count starts at 1.
        rig.breakLog.records.append({ rig.time.now().addSecs(-600), rig.time.now().addSecs(-540), true, 60 });
        rig.open();
        QLabel* count = rig.dashboard().countLabel();
        QCOMPARE(count->text(), QStringLiteral("已完成 1 次"));
        rig.breaks.breakStarted(60);
        rig.time.advanceSeconds(60);
        // A break that ends completed raises the count to 2, and so does the reminder model's
        // count.
        rig.breaks.breakEnded(true);
        QCOMPARE(count->text(), QStringLiteral("已完成 2 次"));
        QCOMPARE(rig.view->reminderViewModel().reminderCount(), 2);
        rig.breaks.breakStarted(60);
        // A break ended as not completed leaves the count at 2.
        rig.breaks.breakEnded(false);
        QCOMPARE(count->text(), QStringLiteral("已完成 2 次"));
    }

    void everyTextIsReachable()
    {
        Rig rig;
        rig.scheduler.startReminder(25);
        rig.open();
        DashboardTabView& d = rig.dashboard();
        QCOMPARE(accessibleName(rig.view->segmentedControl()->button(PopoverTab::Dashboard)),
            QStringLiteral("仪表盘"));
        QCOMPARE(accessibleName(rig.view->segmentedControl()->button(PopoverTab::Settings)),
            QStringLiteral("设置"));
        QCOMPARE(accessibleName(d.pauseButton()), QStringLiteral("暂停"));
        QCOMPARE(accessibleName(d.statusLabel()), QStringLiteral("运行中"));
        QCOMPARE(accessibleName(rig.view->statusLabel()), QStringLiteral("运行中"));
        QCOMPARE(accessibleName(d.headingLabel()), QStringLiteral("距离下次提醒"));
        QCOMPARE(accessibleName(d.valueLabel()), QStringLiteral("25:00"));
        QCOMPARE(accessibleName(d.countLabel()), QStringLiteral("已完成 0 次"));
        QStringList cardTexts;
        for (QLabel* label : d.statsCard()->findChildren<QLabel*>())
            cardTexts << accessibleName(label);
        // The stats card's labels are expected in the order its children are found, the title
        // before the count.
        QCOMPARE(cardTexts, (QStringList { "休息次数", "已完成 0 次" }));
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(
            rig.view->segmentedControl()->button(PopoverTab::Dashboard));
        QVERIFY(tab->state().checked);

        // A screen reader switches tabs through the segment's own action, and
        // a segment chosen from code does not choose again.
        int built = 0;
        // A new build hook counts settings tab builds; the appear hook is left empty.
        rig.view->setSettingsTabHooks({ [&](SettingsViewModel&, QWidget* parent) {
                                           ++built;
                                           return new QWidget(parent);
                                       },
            {} });
        QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(
            rig.view->segmentedControl()->button(PopoverTab::Settings));
        QAccessibleActionInterface* actions = settings->actionInterface();
        QVERIFY(actions && !actions->actionNames().isEmpty());
        // The segment's first accessible action selects the Settings tab and builds it once;
        // choosing tabs from code later causes only the one rebuild that a return to Settings
        // needs.
        actions->doAction(actions->actionNames().first());
        QCOMPARE(rig.view->selectedTab(), PopoverTab::Settings);
        QCOMPARE(built, 1);
        rig.view->selectTab(PopoverTab::Dashboard);
        rig.view->selectTab(PopoverTab::Settings);
        QCOMPARE(built, 2);
    }

    void renderedPanel_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("first opening") << false;
        // The second row first opens and closes the panel and waits for its native window to go,
        // so the render also covers a window created anew.
        QTest::newRow("reopened after its window went") << true;
    }
    void renderedPanel()
    {
        QFETCH(bool, reopened);
        Rig rig;
        if (reopened) {
            rig.open();
            rig.window.closePopover();
            QTRY_VERIFY(!rig.window.windowHandle());
        }
        rig.scheduler.startReminder(25);
        rig.time.advanceSeconds(5 * 60 - 1); // 20:01 left, 20 % done
        rig.breaks.breakStarted(60);
        rig.time.advanceSeconds(1);
        // One second after the 299 seconds, 300 of 1500 seconds have passed: 0.2 of 320 is 64
        // points, and 20:00 remains. The completed break makes the count 1.
        rig.breaks.breakEnded(true);
        rig.open();
        // The fill may still be animating when the panel opens, so the check waits for it.
        QTRY_COMPARE(rig.dashboard().progressBar()->displayedFillWidth(), 64.0);

        const QImage frame = rig.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // When TARRIO_POPOVER_PNG is set, the frame is also saved to that path.
        if (const QString path = qEnvironmentVariable("TARRIO_POPOVER_PNG"); !path.isEmpty())
            frame.save(path);
        QCOMPARE(frame.size(), QSize(360, 560));
        DashboardTabView& d = rig.dashboard();
        QCOMPARE(d.valueLabel()->text(), QStringLiteral("20:00"));
        QCOMPARE(d.countLabel()->text(), QStringLiteral("已完成 1 次"));

        // Outside the rounded corner nothing is painted.
        QCOMPARE(frame.pixelColor(0, 0).alpha(), 0);
        // The glass: the white layer over the thin material, see-through.
        const QColor glass = frame.pixelColor(340, 300);
        QVERIFY2(glass.alpha() > 140 && glass.alpha() < 200, qPrintable(glass.name(QColor::HexArgb)));
        QVERIFY(glass.red() > 240 && glass.blue() > 240);
        // The fill of the bar: brandPrimary, a third of the way in.
        DashboardProgressBar* bar = d.progressBar();
        // 140 points left of the track's centre is 20 points into the track, inside the 64-point
        // fill.
        const QPoint inFill = bar->mapTo(rig.view, bar->trackRect().center().toPoint() - QPoint(140, 0));
        QCOMPARE(frame.pixelColor(inFill).rgb(), Theme::brandPrimary().rgb());
        // The pill under the dashboard segment is white.
        TabSwitcher* switcher = rig.view->segmentedControl();
        const QPoint pillEdge
            = switcher->mapTo(rig.view, switcher->pillRect().topLeft().toPoint() + QPoint(8, 3));
        QCOMPARE(frame.pixelColor(pillEdge).rgb(), QColor(Qt::white).rgb());
        // The status dot is green, and the glass border is light.
        StatusDot* dot = rig.view->statusDot();
        QCOMPARE(
            frame.pixelColor(dot->mapTo(rig.view, dot->rect().center())).rgb(), PopoverStatus::green().rgb());
        // The dot's left edge, its centre less half the diameter plus one, lines up with the
        // 20-point padding.
        QCOMPARE(dot->mapTo(rig.view, dot->rect().center()).x() - StatusDot::diameter / 2 + 1, 20);
        // The middle of the top edge, where the border of the glass is drawn.
        const QColor edge = frame.pixelColor(180, 0);
        QVERIFY2(edge.red() > 200 && edge.green() > 200, qPrintable(edge.name(QColor::HexArgb)));
        // The time in brandPrimary somewhere in its label.
        bool blueText = false;
        // Scans the value label's area of the frame for at least one pixel exactly in
        // brandPrimary.
        const QRect value(d.valueLabel()->mapTo(rig.view, QPoint(0, 0)), d.valueLabel()->size());
        for (int y = value.top(); y <= value.bottom() && !blueText; ++y) {
            for (int x = value.left(); x <= value.right() && !blueText; ++x)
                blueText = frame.pixelColor(x, y).rgb() == Theme::brandPrimary().rgb();
        }
        QVERIFY(blueText);
    }
};

QTEST_MAIN(TestPopoverView)
#include "tst_popoverview.moc"
