/*
 * Table-driven test of PauseDuration::parse: each row pairs a text with the seconds it should
 * yield, or -1 where parse must return no value. The rows accept hour, minute and second parts in
 * that order, each at most once, in either case, with a bare number meaning minutes. Totals run
 * from 1 s to 86400 s inclusive; zero, longer spans, unknown units, signs, fractions and spaces
 * are refused.
 */
#include "control/PauseDuration.h"

#include <QTest>

class TestPauseDuration : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: refused
        QTest::newRow("seconds") << QStringLiteral("90s") << 90;
        QTest::newRow("minutes") << QStringLiteral("30m") << 1800;
        QTest::newRow("hours") << QStringLiteral("1h") << 3600;
        QTest::newRow("hours and minutes") << QStringLiteral("1h30m") << 5400;
        // 2 × 3600 + 15 × 60 + 10 = 8110.
        QTest::newRow("all three") << QStringLiteral("2h15m10s") << 8110;
        QTest::newRow("minutes and seconds") << QStringLiteral("1m30s") << 90;
        // 45 × 60 = 2700.
        QTest::newRow("bare number is minutes") << QStringLiteral("45") << 2700;
        QTest::newRow("upper case") << QStringLiteral("1H") << 3600;
        QTest::newRow("shortest") << QStringLiteral("1s") << 1;
        QTest::newRow("longest") << QStringLiteral("24h") << 86400;
        // 1440 × 60 = 86400, the same limit as 24h.
        QTest::newRow("longest in minutes") << QStringLiteral("1440m") << 86400;
        QTest::newRow("zero") << QStringLiteral("0s") << -1;
        QTest::newRow("zero minutes") << QStringLiteral("0") << -1;
        // 86400 + 1 is one second past the limit.
        QTest::newRow("a second over a day") << QStringLiteral("24h1s") << -1;
        QTest::newRow("over a day in seconds") << QStringLiteral("86401s") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("unit only") << QStringLiteral("h") << -1;
        QTest::newRow("unknown unit") << QStringLiteral("30x") << -1;
        QTest::newRow("days are not a unit") << QStringLiteral("1d") << -1;
        QTest::newRow("units out of order") << QStringLiteral("30m1h") << -1;
        QTest::newRow("unit twice") << QStringLiteral("1h1h") << -1;
        QTest::newRow("negative") << QStringLiteral("-5m") << -1;
        QTest::newRow("fraction") << QStringLiteral("1.5h") << -1;
        QTest::newRow("space inside") << QStringLiteral("1h 30m") << -1;
        QTest::newRow("huge number") << QStringLiteral("99999999999s") << -1;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const std::optional<std::chrono::seconds> parsed = PauseDuration::parse(text);
        if (seconds < 0) {
            // On failure, the message shows the count parse produced, or 0 if it produced none.
            QVERIFY2(!parsed, qPrintable(QString::number(parsed ? parsed->count() : 0)));
        } else {
            QVERIFY(parsed);
            QCOMPARE(parsed->count(), seconds);
        }
    }
};

QTEST_GUILESS_MAIN(TestPauseDuration)
#include "tst_pauseduration.moc"
