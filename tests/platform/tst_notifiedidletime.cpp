/*
 * Drives the real ReminderScheduler with a NotifiedIdleTimeSource whose notifier is a fake, all on
 * manually advanced time, so each idle or resume notice lands at a chosen instant. The scheduler's
 * updateIdleConfig decides what the source asks of the notifier, and the fake records those
 * requests as text. The tests compare that record, the source's idleSeconds, and the scheduler's
 * pause state, console lines and remaining seconds. A notice changes the pause only at the
 * scheduler's next one-second tick, so tests advance time in fractions of a second to place
 * notices before or after a tick.
 */
#include "ManualBootClock.h"
#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/Console.h"
#include "engine/ReminderScheduler.h"
#include "platform/idle/NotifiedIdleTimeSource.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

/// A notifier driven by the test: logs what the source asks of it and tells
/// idled()/resumed() when the test says so.
class FakeIdleNotifier final : public IdleNotifier {
    Q_OBJECT

public:
    // Keeps a reference to the caller's list, so the list must outlive the notifier; in Rig the
    // list is declared before the notifier for that reason.
    explicit FakeIdleNotifier(QStringList& log)
        : m_log(log)
    { }
    void arm(std::chrono::milliseconds timeout) override
    {
        // Logs the timeout in milliseconds, so a 5-minute threshold appears as "arm 300000".
        m_log << QStringLiteral("arm %1").arg(timeout.count());
    }
    void disarm() override { m_log << QStringLiteral("disarm"); }

private:
    QStringList& m_log;
};

/// The real scheduler reading idle time from the notified source, on virtual
/// time; the notices come from the test.
struct Rig {
    // Members are built in declaration order and each one uses those above it, so this list must
    // come first; it is then destroyed after the notifier that writes to it.
    QStringList requests;
    ManualTime time;
    ManualBootClock boot { time };
    // A raw pointer is kept beside the unique_ptr handed to the source so the tests can still emit
    // the notifier's idled() and resumed() signals.
    FakeIdleNotifier* notifier = new FakeIdleNotifier(requests); ///< owned by the source
    NotifiedIdleTimeSource source { boot, std::unique_ptr<IdleNotifier>(notifier) };
    MemoryActivityRecorder activities;
    Console::Capture console;
    // Built last, after the source it reads idle time from and the recorder it writes events to,
    // and so destroyed before either of them.
    ReminderScheduler scheduler { time, time, source, activities };
};

using Setting = QPair<bool, int>;

// Compared verbatim with what the scheduler prints, so any change to the scheduler's wording must
// be made here too.
const QString pausedAt300 = QStringLiteral("[ReminderScheduler] 系统闲置 300 秒 ≥ 5 分钟，暂停倒计时");
const QString resumedLine = QStringLiteral("[ReminderScheduler] 检测到用户恢复操作，继续倒计时");

} // namespace

/// Idle time from "idle for the threshold" / "input again" notices, read by
/// the scheduler's one-second tick.
class TestNotifiedIdleTime : public QObject {
    Q_OBJECT

private slots:
    void noticeFollowsTheIdleSetting_data()
    {
        QTest::addColumn<QList<Setting>>("settings");
        QTest::addColumn<QStringList>("requests");

        // Each Setting is (enabled, threshold in minutes) as passed to updateIdleConfig, and the
        // expected requests are in milliseconds: 5 gives 300000 and 15 gives 900000.
        QTest::newRow("on at 5 min") << QList<Setting> { { true, 5 } } << QStringList { "arm 300000" };
        QTest::newRow("off registers nothing") << QList<Setting> { { false, 5 } } << QStringList {};
        // A threshold of 0 behaves like switching detection off: no arm is requested.
        QTest::newRow("threshold 0 registers nothing") << QList<Setting> { { true, 0 } } << QStringList {};
        // Repeating an unchanged setting must not re-arm, so only one request appears.
        QTest::newRow("same setting again keeps the notice")
            << QList<Setting> { { true, 5 }, { true, 5 } } << QStringList { "arm 300000" };
        QTest::newRow("new threshold re-arms")
            << QList<Setting> { { true, 5 }, { true, 10 } } << QStringList { "arm 300000", "arm 600000" };
        QTest::newRow("switched off withdraws")
            << QList<Setting> { { true, 5 }, { false, 5 } } << QStringList { "arm 300000", "disarm" };
        QTest::newRow("switched on again re-arms") << QList<Setting> { { true, 5 }, { false, 5 },
            { true, 5 } } << QStringList { "arm 300000", "disarm", "arm 300000" };
        // While detection is off a new threshold is only remembered; the arm comes when it is
        // switched on, at whatever threshold is then given.
        QTest::newRow("threshold changed while off stays silent")
            << QList<Setting> { { false, 5 }, { false, 10 } } << QStringList {};
        QTest::newRow("off, then on at a new threshold")
            << QList<Setting> { { false, 5 }, { true, 15 } } << QStringList { "arm 900000" };
    }
    void noticeFollowsTheIdleSetting()
    {
        QFETCH(QList<Setting>, settings);
        QFETCH(QStringList, requests);
        Rig rig;
        QVERIFY(rig.requests.isEmpty()); // nothing before the setting is known
        for (const Setting& setting : settings)
            rig.scheduler.updateIdleConfig(setting.first, setting.second);
        QCOMPARE(rig.requests, requests);
    }

    void aSourceSetLaterLearnsTheSetting()
    {
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 7);
        QStringList later;
        // Attaching another source hands it the current setting, so 7 minutes arms its notifier
        // with 420000 ms.
        NotifiedIdleTimeSource other(rig.boot, std::make_unique<FakeIdleNotifier>(later));
        rig.scheduler.setIdleTimeSource(other);
        QCOMPARE(later, QStringList { "arm 420000" });
    }

    void idleTimeCountsFromTheLastInput()
    {
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 5);
        QCOMPARE(rig.source.idleSeconds(), 0.0);
        // The 1234 ms before the notice are not added, because idled() sets idle time to the full
        // threshold of 300 s, which then grows with elapsed time: 300 + 2.5 = 302.5.
        rig.time.advance(1234ms);
        // The notice comes one threshold after the last input.
        emit rig.notifier->idled();
        QCOMPARE(rig.source.idleSeconds(), 300.0);
        rig.time.advance(2500ms);
        QCOMPARE(rig.source.idleSeconds(), 302.5);
        // Time asleep is time without input.
        rig.boot.sleep(60s);
        QCOMPARE(rig.source.idleSeconds(), 362.5);
        emit rig.notifier->resumed();
        QCOMPARE(rig.source.idleSeconds(), 0.0);
    }

    void aWithdrawnOrReplacedNoticeNoLongerTells_data()
    {
        QTest::addColumn<Setting>("change");

        QTest::newRow("switched off") << Setting { false, 5 };
        QTest::newRow("new threshold") << Setting { true, 10 };
    }
    void aWithdrawnOrReplacedNoticeNoLongerTells()
    {
        QFETCH(Setting, change);
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 5);
        emit rig.notifier->idled();
        rig.scheduler.updateIdleConfig(change.first, change.second);
        // A new notice counts from now: the user is present until it fires.
        QCOMPARE(rig.source.idleSeconds(), 0.0);
        if (!change.first) {
            emit rig.notifier->idled(); // late, from the withdrawn notice
            QCOMPARE(rig.source.idleSeconds(), 0.0);
        }
    }

    void pauseStartsAtTheFirstTickAfterTheNoticeAndEndsAtTheFirstAfterInput()
    {
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 5);
        rig.scheduler.startReminder(30);
        rig.console.clear();
        // At 300.4 s the notice falls between the ticks at 300 s and 301 s, so nothing visible
        // changes until the tick at 301 s.
        rig.time.advance(300s + 400ms);
        emit rig.notifier->idled();
        QVERIFY(!rig.scheduler.isIdlePaused()); // not before the tick reads it
        QVERIFY(rig.console.lines().isEmpty());

        rig.time.advance(600ms);
        QVERIFY(rig.scheduler.isIdlePaused());
        QCOMPARE(rig.console.lines(), QStringList { pausedAt300 });
        // A 30-minute reminder is 1800 s, and 301 of them are gone at the pausing tick; the same
        // value is checked after the 600 s pause to show the countdown stood still.
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800 - 301);
        QCOMPARE(wireString(rig.activities.events().value(0)), QStringLiteral("idle_pause"));

        rig.time.advanceSeconds(600);
        QVERIFY(rig.scheduler.isIdlePaused());
        rig.time.advance(300ms);
        // The resume arrives 0.3 s into a second, and the pause ends only at the next tick, 0.7 s
        // later.
        emit rig.notifier->resumed();
        QVERIFY(rig.scheduler.isIdlePaused());
        rig.time.advance(700ms);
        QVERIFY(!rig.scheduler.isIdlePaused());
        QCOMPARE(rig.console.lines(), QStringList({ pausedAt300, resumedLine }));
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800 - 301);
        // The same notice goes on: a second idle period pauses again.
        rig.time.advanceSeconds(10);
        emit rig.notifier->idled();
        rig.time.advanceSeconds(1);
        QVERIFY(rig.scheduler.isIdlePaused());
    }

    void inputBeforeTheTickKeepsTheCountdownGoing()
    {
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 5);
        rig.scheduler.startReminder(30);
        rig.console.clear();
        // Idle at 300.2 s and input again at 300.7 s both fall before the 301 s tick, which then
        // reads 0 idle seconds: no pause, no console line, and the countdown keeps running.
        rig.time.advance(300s + 200ms);
        emit rig.notifier->idled();
        rig.time.advance(500ms);
        emit rig.notifier->resumed();
        rig.time.advance(300ms);
        QVERIFY(!rig.scheduler.isIdlePaused());
        QVERIFY(rig.console.lines().isEmpty());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800 - 301);
    }

    void switchedOffDuringTheIdlePauseResumesAndWithdraws()
    {
        Rig rig;
        rig.scheduler.updateIdleConfig(true, 5);
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(300);
        emit rig.notifier->idled();
        rig.time.advanceSeconds(1);
        QVERIFY(rig.scheduler.isIdlePaused());
        // Switching detection off ends the pause at once, without waiting for a tick, and disarms
        // the notifier.
        rig.scheduler.updateIdleConfig(false, 5);
        QVERIFY(!rig.scheduler.isIdlePaused());
        QCOMPARE(rig.requests, QStringList({ "arm 300000", "disarm" }));
    }
};

QTEST_GUILESS_MAIN(TestNotifiedIdleTime)
#include "tst_notifiedidletime.moc"
