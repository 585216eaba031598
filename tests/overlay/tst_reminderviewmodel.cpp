/*
 * Tests the reminder overlay's view model on manually advanced time. Building the model reads the
 * in-memory settings store. `triggerReminder` reloads the settings and starts a one-second
 * countdown. Reaching the end, or `skip`, calls the dismiss callback once and then drops it. The
 * Fixture wires the store, the `ManualTime` clock and the model together and counts dismiss calls,
 * while `pendingTimers` shows whether a tick is still scheduled. Other tests check property
 * notifications, the fallback for blank reminder text and the transparency-to-alpha mapping.
 */
#include "ManualTime.h"

#include "engine/Console.h"
#include "engine/SettingsStore.h"
#include "ui/overlay/ReminderViewModel.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

/// One overlay's model on virtual time, counting how often it asks to close.
struct Fixture {
    // Members are built in declaration order: `time`, then `store`, then `model`. So the clock and
    // store exist before the model is made from them, and the model is destroyed before the clock
    // it ticks on.
    explicit Fixture(Settings settings = Settings::defaults())
        : store(std::move(settings))
        , model(std::make_unique<ReminderViewModel>(store, time))
    {
        // The callback captures `this`, so dismiss counts land in this very Fixture.
        model->setOnRequestDismiss([this] { ++closes; });
    }

    ManualTime time;
    MemorySettingsStore store;
    std::unique_ptr<ReminderViewModel> model;
    int closes = 0;
};

// Only `mainCountdown` is set; every other field keeps the value of a default-constructed
// Settings, not `Settings::defaults()`.
Settings withCountdown(int seconds)
{
    Settings settings;
    settings.mainCountdown = seconds;
    return settings;
}

} // namespace

class TestReminderViewModel : public QObject {
    Q_OBJECT

private slots:
    // Values no check would accept (an unknown mode, blur "fuzzy", transparency 250) are expected
    // back unchanged. Construction logs exactly one init line and schedules no tick.
    void announcesItselfAndCopiesTheSettingsUnchecked()
    {
        Settings stored;
        stored.mainCountdown = 30;
        stored.reminderText = QStringLiteral("站起来");
        stored.backgroundImagePath = QStringLiteral("background-1700000000.JPG");
        stored.backgroundMode = QStringLiteral("noSuchMode");
        stored.systemWallpaperName = QStringLiteral("lines.svg");
        stored.backgroundBlur = QStringLiteral("fuzzy");
        stored.backgroundTransparency = 250;
        MemorySettingsStore store(stored);
        ManualTime time;

        Console::Capture console;
        ReminderViewModel model(store, time);
        // `Console::Capture` must exist before the model is built so it catches the init line.
        QCOMPARE(console.lines(), QStringList { QStringLiteral("[ReminderViewModel] init") });

        QCOMPARE(model.reminderText(), QStringLiteral("站起来"));
        QCOMPARE(model.backgroundImagePath(), stored.backgroundImagePath);
        QCOMPARE(model.backgroundMode(), QStringLiteral("noSuchMode"));
        QCOMPARE(model.systemWallpaperName(), stored.systemWallpaperName);
        QCOMPARE(model.backgroundBlur(), QStringLiteral("fuzzy"));
        QCOMPARE(model.backgroundTransparency(), 250);
        QCOMPARE(model.remainingSeconds(), 30);
        QCOMPARE(model.totalCountdownSeconds(), 60); // loading leaves the total alone
        QCOMPARE(model.reminderCount(), 0);
        QVERIFY(!model.isCountingDown());
        QCOMPARE(time.pendingTimers(), 0);
    }

    // Text made only of spaces, tabs, CR and LF falls back to the three default lines. Any other
    // text is shown as stored, surrounding whitespace and trailing line feeds included.
    void messages_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QString defaults = QStringLiteral("喝口水\n活动一下肩颈\n看看远处放松眼睛");
        QTest::newRow("empty") << "" << defaults;
        QTest::newRow("blanks and line breaks") << " \n\t \r\n  " << defaults;
        QTest::newRow("inner spaces kept") << "  伸个懒腰 \n 喝水  "
                                           << "  伸个懒腰 \n 喝水  ";
        QTest::newRow("trailing line feed kept") << "走一走\n\n"
                                                 << "走一走\n\n";
    }
    void messages()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Settings settings;
        settings.reminderText = stored;
        Fixture f(settings);
        QCOMPARE(f.model->reminderText(), shown);
    }

    // `propertyOffset` skips QObject's own properties, so only the model's declared properties are
    // checked, and each must have a notify signal.
    void everyAssignmentNotifies()
    {
        Fixture f;
        const QMetaObject* meta = f.model->metaObject();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        QStringList names;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY2(property.hasNotifySignal(), property.name());
            spies.push_back(std::make_unique<QSignalSpy>(f.model.get(), property.notifySignal()));
            names << QString::fromLatin1(property.name());
        }
        // A fixed count of 9, so adding a property fails here until the checks below take it into
        // account.
        QCOMPARE(names.size(), 9);

        // Same values twice: each field still notifies on each load.
        f.model->loadSettings();
        f.model->loadSettings();
        for (size_t i = 0; i < spies.size(); ++i) {
            const QString name = names[static_cast<qsizetype>(i)];
            // Two loads notify each of the seven loaded properties twice, even with unchanged
            // values. `totalCountdownSeconds` and `reminderCount` are not touched by loading.
            const int expected = (name == u"totalCountdownSeconds" || name == u"reminderCount") ? 0 : 2;
            QVERIFY2(spies[i]->count() == expected, qPrintable(name));
        }

        // Spy counts are cumulative, so `>= 1` shows that trigger notifies the two properties
        // loading left alone.
        f.model->triggerReminder();
        for (size_t i = 0; i < spies.size(); ++i)
            QVERIFY2(spies[i]->count() >= 1, qPrintable(names[static_cast<qsizetype>(i)]));

        QSignalSpy remaining(f.model.get(), &ReminderViewModel::remainingSecondsChanged);
        // Assigning the same value still emits, so the setter does no equality check.
        f.model->setRemainingSeconds(f.model->remainingSeconds());
        QCOMPARE(remaining.count(), 1);
    }

    // The store changes after construction. Triggering must reload it: the new text and 50 seconds
    // appear, the total follows the countdown, and the count becomes 1.
    void triggerCountsReloadsAndStarts()
    {
        Fixture f(withCountdown(45));
        Settings changed = withCountdown(50);
        changed.reminderText = QStringLiteral("换了");
        f.store.saveSettings(changed);

        f.model->triggerReminder();
        QCOMPARE(f.model->reminderCount(), 1);
        QCOMPARE(f.model->reminderText(), QStringLiteral("换了"));
        QCOMPARE(f.model->remainingSeconds(), 50);
        QCOMPARE(f.model->totalCountdownSeconds(), 50);
        QVERIFY(f.model->isCountingDown());
    }

    // A countdown of 0 or less closes on the first tick, and a negative value stays as stored
    // rather than being decremented.
    void closesWhenTheCountdownEnds_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("ticks"); // the tick that closes
        QTest::addColumn<int>("finalValue"); // what the countdown shows then
        QTest::newRow("30 seconds") << 30 << 30 << 0;
        QTest::newRow("1 second") << 1 << 1 << 0;
        QTest::newRow("0: first tick") << 0 << 1 << 0;
        QTest::newRow("negative: first tick, value kept") << -5 << 1 << -5;
    }
    void closesWhenTheCountdownEnds()
    {
        QFETCH(int, stored);
        QFETCH(int, ticks);
        QFETCH(int, finalValue);
        Fixture f(withCountdown(stored));
        f.model->triggerReminder();

        // The first tick is due exactly 1000 ms after the trigger: 999 ms changes nothing and 1 ms
        // more fires it.
        f.time.advance(999ms);
        QCOMPARE(f.model->remainingSeconds(), stored); // nothing before the first second
        f.time.advance(1ms);
        // For 30 seconds: after tick 1 the value is 29, the loop checks 29 down to 1, and tick 30
        // reaches 0 and closes.
        for (int tick = 1; tick < ticks; ++tick) {
            QCOMPARE(f.closes, 0);
            QCOMPARE(f.model->remainingSeconds(), stored - tick);
            f.time.advanceSeconds(1);
        }
        QCOMPARE(f.closes, 1);
        QCOMPARE(f.model->remainingSeconds(), finalValue);
        QVERIFY(!f.model->isCountingDown());
        // Once dismissed, the callback is cleared so no later path can call it again.
        QVERIFY(!f.model->hasOnRequestDismiss());

        // Two more minutes bring no tick, no second close and no leftover timer.
        f.time.advanceSeconds(120);
        QCOMPARE(f.closes, 1);
        QCOMPARE(f.model->remainingSeconds(), finalValue);
        QCOMPARE(f.time.pendingTimers(), 0);
    }

    // Skip at 20 remaining closes once and freezes the value. A second skip finds no callback and
    // changes nothing.
    void skipClosesOnce()
    {
        Fixture f(withCountdown(30));
        f.model->triggerReminder();
        f.time.advanceSeconds(10);
        f.model->skip();
        QCOMPARE(f.closes, 1);
        QCOMPARE(f.model->remainingSeconds(), 20);
        f.model->skip();
        f.time.advanceSeconds(60);
        QCOMPARE(f.closes, 1);
        QCOMPARE(f.model->remainingSeconds(), 20);
        QCOMPARE(f.time.pendingTimers(), 0);
    }

    // Without a callback, skip still stops the countdown and leaves the value at 30.
    void skipWithoutActionOnlyStops()
    {
        Fixture f(withCountdown(30));
        f.model->setOnRequestDismiss(nullptr);
        f.model->triggerReminder();
        f.model->skip();
        QVERIFY(!f.model->isCountingDown());
        f.time.advanceSeconds(60);
        QCOMPARE(f.model->remainingSeconds(), 30);
        QCOMPARE(f.closes, 0);
    }

    // At 4.5 s, four ticks leave 6. Restarting makes 6 the new total and replaces the pending tick
    // with one due a full second later. At 5.0 s the value is still 6, at 5.5 s it is 5, and at
    // 9.5 s it is 1. The close comes at 10.5 s.
    void restartCountsFromTheCurrentValue()
    {
        Fixture f(withCountdown(10));
        f.model->triggerReminder();
        f.time.advance(4500ms);
        QCOMPARE(f.model->remainingSeconds(), 6);

        QSignalSpy total(f.model.get(), &ReminderViewModel::totalCountdownSecondsChanged);
        f.model->startCountdown();
        QCOMPARE(total.count(), 1);
        QCOMPARE(f.model->totalCountdownSeconds(), 6);
        QCOMPARE(f.time.pendingTimers(), 1); // the first tick is gone

        f.time.advance(500ms); // where the first tick would have come
        QCOMPARE(f.model->remainingSeconds(), 6);
        f.time.advance(500ms);
        QCOMPARE(f.model->remainingSeconds(), 5);
        f.time.advanceSeconds(4);
        QCOMPARE(f.closes, 0);
        f.time.advanceSeconds(1);
        QCOMPARE(f.closes, 1);
        f.time.advanceSeconds(5);
        QCOMPARE(f.closes, 1);
    }

    // The callback destroys the model from inside its final tick. The test passes only if the tick
    // returns without touching the model again and leaves no timer.
    void dismissMayDestroyTheModel()
    {
        Fixture f(withCountdown(2));
        f.model->setOnRequestDismiss([&f] {
            ++f.closes;
            f.model.reset(); // the windows that held it are gone
        });
        f.model->triggerReminder();
        f.time.advanceSeconds(5);
        QCOMPARE(f.closes, 1);
        QVERIFY(!f.model);
        QCOMPARE(f.time.pendingTimers(), 0);
    }

    // Destroying the model mid-countdown cancels its scheduled tick.
    void aModelGoneStopsItsTick()
    {
        Fixture f(withCountdown(30));
        f.model->triggerReminder();
        f.model.reset();
        f.time.advanceSeconds(60);
        QCOMPARE(f.closes, 0);
        QCOMPARE(f.time.pendingTimers(), 0);
    }

    // Alpha is 1 minus transparency/100, kept between 0.1 and 1. For example, 25 gives 0.75, -5
    // gives 1.0, and 90 and 100 both give 0.1.
    void backgroundAlpha_data()
    {
        QTest::addColumn<int>("transparency");
        QTest::addColumn<qreal>("alpha");
        QTest::newRow("-5") << -5 << 1.0;
        QTest::newRow("0") << 0 << 1.0;
        QTest::newRow("25") << 25 << 0.75;
        QTest::newRow("50") << 50 << 0.5;
        QTest::newRow("90") << 90 << 0.1;
        QTest::newRow("100") << 100 << 0.1;
    }
    void backgroundAlpha()
    {
        QFETCH(int, transparency);
        QFETCH(qreal, alpha);
        QCOMPARE(ReminderViewModel::backgroundAlpha(transparency), alpha);
    }
};

// No GUI application object is needed, since the model is tested without windows.
QTEST_GUILESS_MAIN(TestReminderViewModel)
#include "tst_reminderviewmodel.moc"
