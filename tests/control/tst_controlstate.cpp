/*
 * Checks how a ControlState renders at one fixed instant and how it survives being turned into
 * properties and merged back. Each row is built with make() and gives the state plus the three
 * expected renderings. The same rows feed both the rendering test and the round-trip test. A
 * separate test checks that a partial merge overwrites only the keys it names.
 */
#include "control/ControlState.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

using Kind = ControlState::Kind;

// 2026-12-14 12:00:00 UTC; the test runs with TZ=UTC.
const qint64 now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Fills every field a row can set; the resume time and today's break count default to 0, as a
// default ControlState has them.
ControlState make(Kind kind, qint64 deadline, int remaining, int total, qint64 resumeAt = 0, int breaks = 0)
{
    ControlState state;
    state.kind = kind;
    state.deadlineMs = deadline;
    state.remaining = remaining;
    state.total = total;
    state.resumeAtMs = resumeAt;
    state.breaksToday = breaks;
    return state;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a ControlState by value through the data rows.
Q_DECLARE_METATYPE(ControlState)

// The state as the command line shows it: the line for people, the JSON
// object for programs and waybar's custom-module object, each counted from
// the deadline while a countdown or break runs.
class TestControlState : public QObject {
    Q_OBJECT

private slots:
    // Worked numbers for the first row: the deadline is 2,529,001 ms away, which rounds up to 2530
    // s, shown as 42:10. The percentage is the share of the total already used, truncated: (3600 −
    // 2530) / 3600 = 29.7, shown as 29.
    void shapes_data()
    {
        QTest::addColumn<ControlState>("state");
        QTest::addColumn<QString>("human");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("waybar");
        // A part of a second left counts as a whole one.
        QTest::newRow("running")
            << make(Kind::Running, now + 2'529'001, 0, 3600, 0, 2)
            << QStringLiteral("运行中 · 距离下次提醒 42:10")
            << QStringLiteral(
                   R"({"state":"running","remaining":2530,"total":3600,"resumeAt":null,"breaksToday":2})")
            << QStringLiteral(
                   R"({"text":"42:10","tooltip":"运行中 · 距离下次提醒 42:10","class":"running","percentage":29})");
        // 10800 s gives 180:00, because the minutes run past 59 instead of rolling into hours.
        QTest::newRow("minutes not capped")
            << make(Kind::Running, now + 10'800'000, 0, 10800)
            << QStringLiteral("运行中 · 距离下次提醒 180:00")
            << QStringLiteral(
                   R"({"state":"running","remaining":10800,"total":10800,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"180:00","tooltip":"运行中 · 距离下次提醒 180:00","class":"running","percentage":0})");
        // A deadline already passed clamps to 0 remaining and 100 percent, never a negative count.
        QTest::newRow("deadline passed")
            << make(Kind::Running, now - 1500, 0, 3600) << QStringLiteral("运行中 · 距离下次提醒 00:00")
            << QStringLiteral(
                   R"({"state":"running","remaining":0,"total":3600,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"00:00","tooltip":"运行中 · 距离下次提醒 00:00","class":"running","percentage":100})");
        // With no deadline, the stored remaining value is used: (3600 − 1200) / 3600 = 66.7, shown
        // as 66.
        QTest::newRow("paused by hand")
            << make(Kind::Paused, 0, 1200, 3600) << QStringLiteral("已暂停")
            << QStringLiteral(
                   R"({"state":"paused","remaining":1200,"total":3600,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(R"({"text":"已暂停","tooltip":"已暂停","class":"paused","percentage":66})");
        // 2.5 h after 12:00 UTC is 14:30. The JSON gives it as an ISO UTC timestamp, and the human
        // line as local time, which is the same under TZ=UTC.
        const qint64 halfPastTwo = now + qint64(2.5 * 3600 * 1000);
        QTest::newRow("timed pause")
            << make(Kind::Paused, 0, 1200, 3600, halfPastTwo) << QStringLiteral("已暂停 · 14:30 自动继续")
            << QStringLiteral(
                   R"({"state":"paused","remaining":1200,"total":3600,"resumeAt":"2026-12-14T14:30:00Z","breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"已暂停","tooltip":"已暂停 · 14:30 自动继续","class":"paused","percentage":66})");
        // Break minutes are not zero-padded (0:21), unlike the running countdown's 00:00. Here (60
        // − 21) / 60 gives 65.
        QTest::newRow("break")
            << make(Kind::Break, now + 21'000, 0, 60, 0, 3) << QStringLiteral("休息中 · 0:21")
            << QStringLiteral(
                   R"({"state":"break","remaining":21,"total":60,"resumeAt":null,"breaksToday":3})")
            << QStringLiteral(
                   R"({"text":"休息 0:21","tooltip":"休息中 · 0:21","class":"break","percentage":65})");
        QTest::newRow("break about to show")
            << make(Kind::Break, 0, 90, 90) << QStringLiteral("休息中 · 1:30")
            << QStringLiteral(
                   R"({"state":"break","remaining":90,"total":90,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"休息 1:30","tooltip":"休息中 · 1:30","class":"break","percentage":0})");
        QTest::newRow("quiet hours")
            << make(Kind::Quiet, 0, 3600, 3600) << QStringLiteral("免打扰中")
            << QStringLiteral(
                   R"({"state":"quiet","remaining":3600,"total":3600,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(R"({"text":"免打扰中","tooltip":"免打扰中","class":"quiet","percentage":0})");
        // The idle row gives (3600 − 600) / 3600 = 83.3, shown as 83.
        QTest::newRow("idle pause")
            << make(Kind::Idle, 0, 600, 3600) << QStringLiteral("闲置暂停中")
            << QStringLiteral(
                   R"({"state":"idle","remaining":600,"total":3600,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"闲置暂停中","tooltip":"闲置暂停中","class":"idle","percentage":83})");
        // A default state reads as stopped with total 0, and its percentage comes out 0.
        QTest::newRow("stopped")
            << ControlState() << QStringLiteral("Tarrio 没有在运行")
            << QStringLiteral(
                   R"({"state":"stopped","remaining":0,"total":0,"resumeAt":null,"breaksToday":0})")
            << QStringLiteral(
                   R"({"text":"未运行","tooltip":"Tarrio 没有在运行","class":"stopped","percentage":0})");
    }
    void shapes()
    {
        QFETCH(ControlState, state);
        QFETCH(QString, human);
        QFETCH(QString, json);
        QFETCH(QString, waybar);
        QCOMPARE(state.humanLine(now), human);
        QCOMPARE(state.jsonLine(now), json);
        QCOMPARE(state.waybarLine(now), waybar);
    }

    // What the instance publishes is what the client rebuilds, the deadline
    // included, so both count the same seconds.
    void propertiesRoundTrip_data() { shapes_data(); }
    void propertiesRoundTrip()
    {
        QFETCH(ControlState, state);
        ControlState read;
        // Starts from a default state, so every field compared below must come from the property
        // map itself.
        read.merge(state.toProperties(now));
        QCOMPARE(read.kind, state.kind);
        QCOMPARE(read.deadlineMs, state.deadlineMs);
        QCOMPARE(read.total, state.total);
        QCOMPARE(read.resumeAtMs, state.resumeAtMs);
        QCOMPARE(read.breaksToday, state.breaksToday);
        QCOMPARE(read.remainingAt(now), state.remainingAt(now));
        // Comparing the rendering 5 s later shows the deadline is carried, not a frozen remaining
        // count, so both sides keep counting the same way.
        QCOMPARE(read.humanLine(now + 5000), state.humanLine(now + 5000));
    }

    // A change carries only what changed; the rest stays as it was.
    void mergeKeepsWhatIsNotNamed()
    {
        ControlState state = make(Kind::Running, now + 60'000, 0, 3600, 0, 4);
        state.merge({ { QStringLiteral("State"), QStringLiteral("paused") },
            { QStringLiteral("Deadline"), qint64(0) }, { QStringLiteral("Remaining"), uint(59) } });
        // Total 3600 and the 4 breaks were not named in the change, so they keep their earlier
        // values.
        QCOMPARE(state, make(Kind::Paused, 0, 59, 3600, 0, 4));
        state.merge({ { QStringLiteral("State"), QStringLiteral("no such state") } });
        // An unknown state name turns the kind into Stopped rather than leaving it unchanged.
        QCOMPARE(state.kind, Kind::Stopped);
    }
};

QTEST_GUILESS_MAIN(TestControlState)
#include "tst_controlstate.moc"
