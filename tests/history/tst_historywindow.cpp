// The break statistics window as the user sees it: opened from the tray
// menu and from the dashboard's statistics card, its chart and figures for
// each range, tool tips on pointer and keyboard, what assistive technology
// reads, breaks that end while it is open, the CSV export and its failure,
// and what closing it lets go. On virtual time, a real database file and the
// offscreen platform, inside a private session bus.

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/history/BreakHistoryCsv.h"
#include "engine/history/BreakHistoryModel.h"
#include "platform/sni/StatusNotifierItem.h"
#include "storage/DatabaseService.h"
#include "storage/Preferences.h"
#include "ui/accessibility/AccessiblePaintedTexts.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/popover/DashboardTabView.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/popover/StatsCard.h"
#include "ui/tray/PopoverWindow.h"
#include "ui/tray/StatusBarManager.h"
#include "ui/tray/TrayIcon.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <memory>

namespace {

const QTimeZone Utc = QTimeZone::utc();

/// The tray owner on virtual time with a real database file for its break
/// log and a preferences file of its own.
struct Rig {
    // Members are built in declaration order, not in the order of this initializer list, so `time`
    // exists before `db` and `breaks` use it, and `manager` comes last because it takes references
    // to every other member.
    explicit Rig(const QString& folder)
        : db(folder + QStringLiteral("/pomelle.sqlite3"), time)
        , preferences(folder + QStringLiteral("/tarrio.conf"))
    {
        // Setup runs before the refresh so the tray owner is built before the counter reads
        // today's count from the database file.
        manager.setup();
        breaks.refresh();
    }

    // Both accessors dereference what the manager returns without checking, so they are for use
    // once the manager has built the window and its model, as `openAndRead` ensures.
    HistoryWindow& window() { return *manager.history(); }
    BreakHistoryModel& model() { return *manager.historyModel(); }

    /// A break of `seconds` that ends now, counted as the tray counts it.
    void takeBreak(bool completed, int seconds = 60)
    {
        // The counter is told the break is 60 seconds long whatever `seconds` is, so a shorter
        // `seconds` makes a break whose actual length is below its planned one (45 of 60 in the
        // CSV test).
        breaks.breakStarted(60);
        time.advanceSeconds(seconds);
        breaks.breakEnded(completed);
    }

    ManualTime time { QDateTime(QDate(2026, 3, 4), QTime(15, 0), Utc) };
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store { Settings() };
    ReminderScheduler scheduler { time, time, idle, activities };
    ReminderWindowManager windows;
    DatabaseService db;
    BreakCounter breaks { time, time, db };
    Preferences preferences;
    StatusBarManager manager { StatusBarManager::Services { scheduler, store, windows, time, activities,
        breaks, [](const BackgroundRequest&, QSize, qreal) { return QImage(); }, preferences, &time } };
};

// The record always spans the 60 seconds before `end`, with 60 planned seconds, so the CSV test
// expects 60 for both the planned and the actual length of a stored row.
BreakRecord endedAt(const QDateTime& end, bool completed, bool away = false)
{
    return BreakRecord { end.addSecs(-60), end, completed, 60, away };
}

// Reads the names of the widget's accessible children in child order; with no accessible interface
// the loop does not run and the list is empty.
QStringList accessibleNames(QWidget* widget)
{
    QStringList names;
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; chart && i < chart->childCount(); ++i)
        names << chart->child(i)->text(QAccessible::Name);
    return names;
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

private:
    // A new folder for each test, so each Rig starts with an empty database and preferences file;
    // replacing the pointer deletes the previous folder and its files.
    std::unique_ptr<QTemporaryDir> m_dir;

    /// The window on screen with its first statistics.
    static bool openAndRead(Rig& rig)
    {
        // Exposure alone is not enough: the test also polls until the model holds a snapshot, so
        // the checks that follow see the window's figures filled in.
        rig.manager.showHistory();
        return QTest::qWaitForWindowExposed(&rig.window())
            && QTest::qWaitFor([&] { return rig.model().snapshot().has_value(); });
    }

private slots:
    void init()
    {
        // Runs before every test, so the previous test's folder is removed when it is replaced
        // here.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Without this, a tool tip left by one test could make the next test's `QToolTip::isVisible()`
    // check pass on its own.
    void cleanup() { QToolTip::hideText(); }

    void menuEntryOpensOneWindow()
    {
        Rig rig(m_dir->path());
        QVERIFY(rig.manager.trayIcon()->statusNotifierItem()->menu()->handleEvent(
            StatusBarManager::HistoryEntry, QStringLiteral("clicked")));
        HistoryWindow* window = rig.manager.history();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tarrio 休息统计"));
        QVERIFY(window->isWindow());
        // Without the Tool flag it is an ordinary top-level window rather than a tool window.
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(window->size(), QSize(720, 480));
        // Chosen again: the same window.
        rig.manager.showHistory();
        // A second request must reuse the first window; the count below also rules out a second,
        // hidden HistoryWindow left among the top-level widgets.
        QCOMPARE(rig.manager.history(), window);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                     [](QWidget* w) { return qobject_cast<HistoryWindow*>(w) != nullptr; }),
            1);
    }

    void statsCardOpensItAndThePopoverCloses()
    {
        Rig rig(m_dir->path());
        rig.manager.togglePopover(QPoint(960, 10));
        PopoverWindow* popover = rig.manager.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        StatsCard* card = rig.manager.popoverView()->dashboard()->statsCard();
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QVERIFY(QTest::qWaitForWindowExposed(rig.manager.history()));
        // Opening the statistics window from the card also hides the popover.
        QVERIFY(!popover->isVisible());

        // The same through assistive technology's press action.
        rig.manager.history()->close();
        // The popover is opened again because the click above hid it, and the card is pressed a
        // second time through its accessible press action, which must be its only action.
        rig.manager.togglePopover(QPoint(960, 10));
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QAccessibleInterface* cardInterface = QAccessible::queryAccessibleInterface(card);
        QVERIFY(cardInterface && cardInterface->actionInterface());
        QCOMPARE(cardInterface->actionInterface()->actionNames(),
            QStringList { QAccessibleActionInterface::pressAction() });
        cardInterface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(QTest::qWaitForWindowExposed(rig.manager.history()));
        QVERIFY(!popover->isVisible());
    }

    void chartAndFiguresForEachRange()
    {
        Rig rig(m_dir->path());
        const QDateTime now = rig.time.now(); // Wednesday 4 March, 15:00
        // Three days in a row with a completed break, a skipped one, an away one.
        rig.db.recordBreak(endedAt(now.addDays(-3), true));
        rig.db.recordBreak(endedAt(now.addDays(-2), true));
        rig.db.recordBreak(endedAt(now.addDays(-2).addSecs(60), false));
        rig.db.recordBreak(endedAt(now.addDays(-1), true));
        rig.db.recordBreak(endedAt(now.addDays(-1).addSecs(60), false, true));
        rig.db.recordBreak(endedAt(now.addDays(-20), true)); // in 30 days only
        rig.takeBreak(true);
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();

        QVERIFY(w.rangeButton(HistoryRange::Days7)->isChecked());
        QCOMPARE(w.chart()->buckets().size(), 7);
        // 7 days: 4 completed (three past days plus today's). The rate is 4 of the 5 completed or
        // skipped breaks, 80%, so the away break is left out of the rate and only counted on its
        // own. The streak of 4 is today plus the three days before, each with a completed break.
        QCOMPARE(w.completedValue()->text(), QStringLiteral("4 次"));
        QCOMPARE(w.rateValue()->text(), QStringLiteral("80%"));
        QCOMPARE(w.awayValue()->text(), QStringLiteral("离开 1 次"));
        QCOMPARE(w.streakValue()->text(), QStringLiteral("4 天"));
        // Today's count is the dashboard's.
        QCOMPARE(rig.breaks.todayCount(), 1);
        QCOMPARE(w.todayValue()->text(), QStringLiteral("已完成 1 次"));
        QCOMPARE(w.todayValue()->text(), rig.manager.popoverView()->dashboard()->countLabel()->text());

        QTest::mouseClick(w.rangeButton(HistoryRange::Days30), Qt::LeftButton);
        QTRY_COMPARE(w.chart()->buckets().size(), 30);
        // The break 20 days back only enters at 30 days: 4 + 1 = 5.
        QCOMPARE(w.completedValue()->text(), QStringLiteral("5 次"));
        QVERIFY(w.rangeButton(HistoryRange::Days30)->isChecked());
        QVERIFY(!w.rangeButton(HistoryRange::Days7)->isChecked());

        QTest::mouseClick(w.rangeButton(HistoryRange::Weeks12), Qt::LeftButton);
        QTRY_COMPARE(w.chart()->buckets().size(), 12);
        // This week from Monday 2 March: the 1st (Sunday) belongs to the one before.
        const HistoryBucket& thisWeek = w.chart()->buckets().last();
        // The week's three completed breaks are two days back (its Monday), yesterday and today;
        // the break three days back falls on the Sunday before and so sits in the previous bucket.
        QCOMPARE(thisWeek.firstDay, QDate(2026, 3, 2));
        QCOMPARE(thisWeek.completed, 3);
        QCOMPARE(w.chart()->barText(11), QStringLiteral("本周（3月2日至3月8日）：完成 3，跳过 1，离开 1"));
    }

    void barsAreAccessibleAndShowTheirNumbers()
    {
        Rig rig(m_dir->path());
        rig.db.recordBreak(endedAt(rig.time.now().addDays(-1), true));
        rig.takeBreak(false);
        QVERIFY(openAndRead(rig));
        HistoryChart* chart = rig.window().chart();

        const QStringList all = accessibleNames(chart);
        // The bars, then the scale's numbers.
        QCOMPARE(all.mid(7), (QStringList { "0", "1", "2", "3", "4" }));
        const QStringList names = all.mid(0, 7);
        // Yesterday's bar (index 5) has the stored completed break; today's (index 6) has the
        // skipped one from takeBreak(false).
        QCOMPARE(names.at(5), QStringLiteral("3月3日：完成 1，跳过 0，离开 0"));
        QCOMPARE(names.at(6), QStringLiteral("今天（3月4日）：完成 0，跳过 1，离开 0"));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(chart)->child(6);
        QCOMPARE(bar->role(), QAccessible::ListItem);
        // The bar's rectangle is in global coordinates, so it is compared with the chart's area
        // mapped to the screen.
        QVERIFY(bar->rect().intersects(QRect(chart->mapToGlobal(QPoint(0, 0)), chart->size())));

        // The pointer over a bar shows its day and numbers.
        const QPoint middle = chart->barArea(5).center().toPoint();
        QTest::mouseMove(chart, middle);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), names.at(5));

        // So does the keyboard: focus comes to today, arrows move it.
        chart->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(chart->hasFocus());
        // Tab focus starts on the last bar, today's.
        QCOMPARE(chart->focusedBar(), 6);
        QTest::keyClick(chart, Qt::Key_Left);
        QCOMPARE(chart->focusedBar(), 5);
        // Moving focus with the keyboard shows the same tool tip text as hovering the bar.
        QCOMPARE(QToolTip::text(), names.at(5));
        QVERIFY(QAccessible::queryAccessibleInterface(chart)->child(5)->state().focused);
        QVERIFY(!QAccessible::queryAccessibleInterface(chart)->child(6)->state().focused);
        QTest::keyClick(chart, Qt::Key_Home);
        QCOMPARE(chart->focusedBar(), 0);
        QTest::keyClick(chart, Qt::Key_Left);
        // Left on the first bar stays at 0: the focus does not wrap round to today.
        QCOMPARE(chart->focusedBar(), 0);
        QTest::keyClick(chart, Qt::Key_End);
        QCOMPARE(chart->focusedBar(), 6);

        // The figures are labels named by their captions.
        QAccessibleInterface* rate = QAccessible::queryAccessibleInterface(rig.window().rateValue());
        QCOMPARE(rate->role(), QAccessible::StaticText);
        // 1 completed and 1 skipped break in the 7 days: 50%.
        QCOMPARE(rate->text(QAccessible::Name), QStringLiteral("50%"));
        const auto labelledBy = rate->relations(QAccessible::Label);
        QCOMPARE(labelledBy.size(), 1);
        // The figure has exactly one labelling relation, pointing at its caption, so a screen
        // reader can read the caption with the number.
        QCOMPARE(labelledBy.first().first->text(QAccessible::Name), QStringLiteral("完成率"));
    }

    void noBreaksShowEmptyBarsAndNoRate()
    {
        Rig rig(m_dir->path());
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        QCOMPARE(w.chart()->buckets().size(), 7);
        QCOMPARE(w.completedValue()->text(), QStringLiteral("0 次"));
        // With no completed or skipped breaks there is nothing to divide by, and the rate shows a
        // dash instead of a percentage.
        QCOMPARE(w.rateValue()->text(), QStringLiteral("—"));
        QCOMPARE(w.streakValue()->text(), QStringLiteral("0 天"));
        QCOMPARE(w.todayValue()->text(), QStringLiteral("已完成 0 次"));
        // Empty days are still drawn: the base line carries a stub per bar.
        const QImage frame = w.chart()->grab().toImage();
        // The bar area's bottom minus 22 and one more pixel is the row the existing comment places
        // just above the day labels.
        const int y = qRound(w.chart()->barArea(0).bottom()) - 22 - 1; // just above the day labels
        int stubs = 0;
        for (int i = 0; i < 7; ++i) {
            const QColor pixel = frame.pixelColor(w.chart()->barArea(i).center().toPoint().x(), y);
            // A bar counts as drawn when the pixel at its centre differs from the one a pixel
            // inside its left edge on the same row, so an empty day must still leave a mark at its
            // centre.
            stubs += pixel != frame.pixelColor(w.chart()->barArea(i).left() + 1, y) ? 1 : 0;
        }
        QCOMPARE(stubs, 7);
    }

    void breakThatEndsWhileOpenShowsUp()
    {
        Rig rig(m_dir->path());
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        // The spy is set up before the break ends so it catches the repaint that follows the new
        // data.
        QSignalSpy frames(&w, &HistoryWindow::framePaintedWithData);
        rig.takeBreak(true);
        QTRY_COMPARE(w.chart()->buckets().last().completed, 1);
        QCOMPARE(w.todayValue()->text(), QStringLiteral("已完成 1 次"));
        QCOMPARE(w.completedValue()->text(), QStringLiteral("1 次"));
        rig.breaks.breakStarted(60);
        rig.time.advanceSeconds(10);
        // The second break ends as away after 10 seconds and must show in today's away count
        // without reopening the window.
        rig.breaks.breakEndedAway();
        QTRY_COMPARE(w.chart()->buckets().last().away, 1);
        QTRY_VERIFY(!frames.isEmpty());
    }

    void midnightMovesTheRange()
    {
        Rig rig(m_dir->path());
        rig.time.setWallTime(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 30), Utc));
        // After the wall time changes, the counter re-reads so its idea of today matches the new
        // clock before the break is counted.
        rig.breaks.refresh();
        rig.takeBreak(true, 10);
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        QCOMPARE(w.chart()->buckets().last().firstDay, QDate(2026, 3, 4));
        // The break ran from 23:59:30 to 23:59:40, so 20 more seconds reach midnight.
        rig.time.advanceSeconds(20); // 00:00:00
        QTRY_COMPARE(w.chart()->buckets().last().firstDay, QDate(2026, 3, 5));
        // The last bucket is now the new day, and yesterday's break has moved to index 5; today's
        // count drops to 0.
        QCOMPARE(w.chart()->buckets().at(5).completed, 1);
        QCOMPARE(w.todayValue()->text(), QStringLiteral("已完成 0 次"));
    }

    void csvExportWritesTheShownRange()
    {
        Rig rig(m_dir->path());
        const QDateTime now = rig.time.now();
        // Ten days back lies outside the 7-day range shown, so this break must not be exported.
        rig.db.recordBreak(endedAt(now.addDays(-10), true)); // outside 7 days
        rig.db.recordBreak(endedAt(now.addDays(-1), false, true));
        rig.takeBreak(true, 45);
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        const QString path = m_dir->filePath(QStringLiteral("out.csv"));
        // The chooser stands in for a file dialog and hands the path straight to the callback, so
        // the export runs without any dialog.
        w.setChooser([&](QWidget*, std::function<void(const QString&)> done) { done(path); });
        QVERIFY(w.exportButton()->isEnabled());
        QTest::mouseClick(w.exportButton(), Qt::LeftButton);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
            QByteArray("started_at,ended_at,outcome,planned_seconds,actual_seconds\r\n"
                       "2026-03-03T14:59:00+00:00,2026-03-03T15:00:00+00:00,away,60,60\r\n"
                       "2026-03-04T15:00:00+00:00,2026-03-04T15:00:45+00:00,completed,60,45\r\n"));
        QVERIFY(w.messageLabel()->isVisible());
        QCOMPARE(w.messageLabel()->text(), QStringLiteral("已导出 2 次休息"));

        // Cancelled: nothing is said.
        w.messageLabel()->hide();
        // An empty path means the user cancelled: no message is shown and the button stays usable.
        w.setChooser([](QWidget*, std::function<void(const QString&)> done) { done(QString()); });
        w.exportCsv();
        QVERIFY(!w.messageLabel()->isVisible());
        QVERIFY(w.exportButton()->isEnabled());
    }

    void failedExportSaysWhy()
    {
        Rig rig(m_dir->path());
        rig.takeBreak(true);
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        // The folder does not exist, so the file cannot be created there.
        const QString path = m_dir->filePath(QStringLiteral("no such folder/out.csv"));
        w.setChooser([&](QWidget*, std::function<void(const QString&)> done) { done(path); });
        w.exportCsv();
        QVERIFY(w.messageLabel()->isVisible());
        QVERIFY2(w.messageLabel()->text().startsWith(QStringLiteral("导出失败：")),
            qPrintable(w.messageLabel()->text()));
        // The message must go beyond its prefix and give a reason.
        QVERIFY(w.messageLabel()->text().size() > QStringLiteral("导出失败：").size());
        QVERIFY(!QFile::exists(path));
    }

    void closingDropsTheDataAndKeepsTheSize()
    {
        Rig rig(m_dir->path());
        rig.takeBreak(true);
        QVERIFY(openAndRead(rig));
        HistoryWindow& w = rig.window();
        // QTRY waits for the resize to take effect before closing, so the saved size is the new
        // one.
        w.resize(900, 600);
        QTRY_COMPARE(w.size(), QSize(900, 600));
        w.close();
        // Closing releases the data: the model closes, its snapshot is dropped and the chart holds
        // no buckets or painted texts for assistive technology.
        QVERIFY(!rig.model().isOpen());
        QVERIFY(!rig.model().snapshot());
        QVERIFY(w.chart()->buckets().isEmpty());
        QCOMPARE(AccessiblePaintedTexts::count(w.chart()), 0);
        // A break while closed reads nothing.
        rig.takeBreak(true);
        // A short wait lets any queued reaction to the break run; the closed model still must not
        // read anything.
        QTest::qWait(20);
        QVERIFY(!rig.model().snapshot());
        QCOMPARE(
            Preferences(m_dir->filePath(QStringLiteral("tarrio.conf"))).historyWindowSize(), QSize(900, 600));
        // Opened again: the new size, the data read afresh.
        QVERIFY(openAndRead(rig));
        // Both breaks were taken today, the one before closing and the one while closed, so a
        // fresh read finds 2.
        QCOMPARE(w.chart()->buckets().last().completed, 2);
    }

    void barsAreSharpAtAnyScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }

    void barsAreSharpAtAnyScale()
    {
        QFETCH(qreal, scale);
        Rig rig(m_dir->path());
        rig.takeBreak(true);
        QVERIFY(openAndRead(rig));
        HistoryChart* chart = rig.window().chart();
        // The pixmap is scale times the chart's size in device pixels, with a matching device
        // pixel ratio, so rendering draws as on a screen with that scale.
        QPixmap pixmap((QSizeF(chart->size()) * scale).toSize());
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::white);
        chart->render(&pixmap);
        const QImage image = pixmap.toImage();
        // Across today's bar, half way up: the bar's colour, then the
        // highlighted column's, and nothing blended from both at its edges.
        const int y = qRound((chart->barArea(6).bottom() - 22 - 10) * scale);
        const QRgb bar = HistoryChart::completedColor().rgb();
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == bar) {
                // `first` keeps the leftmost pixel in the exact bar colour and `last` the
                // rightmost.
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // Three pixels left of the bar must still lie inside the image, since the highlighted
        // column's colour is read there.
        QVERIFY(first > 3 && last > first);
        const QRgb column = image.pixel(first - 3, y);
        QStringList blended;
        for (int x = first - 3; x <= last + 3; ++x) {
            // Any pixel from three left of the bar to three right of it that is neither the exact
            // bar colour nor the column colour is an edge blended from the two, and its x position
            // is reported.
            if (image.pixel(x, y) != bar && image.pixel(x, y) != column)
                blended << QString::number(x);
        }
        QVERIFY2(blended.isEmpty(), qPrintable(blended.join(u' ')));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
