// Time away counted as a break, on the built program in real time: a screen
// locker on the session bus, and a stand-in logind on a second private bus
// that plays the system bus. The break lasts five seconds; each episode lasts
// a little longer, and its end starts a fresh one-minute countdown long
// before the first one would have ended. One program run per executable:
// TARRIO_AWAY_SCENARIO picks the locker or logind.
#include "BreakScreens.h"
#include "FakeAwayServices.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString beganLine = QStringLiteral("[AwayBreakRule] 检测到锁屏或休眠，开始计算离开时间");
const QString countedPrefix = QStringLiteral("[AwayBreakRule] 离开 ");
const QString countedEnd = QStringLiteral(" 秒 ≥ 休息时长 5 秒，算作已休息，重新开始倒计时");

/// A private dbus-daemon standing in for the system bus, for as long as this
/// lives.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(10'000))
            return;
        (void)QTest::qWaitFor(
            [this] { return m_daemon.canReadLine() || m_daemon.state() != QProcess::Running; }, 10'000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10'000))
            m_daemon.kill();
    }

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

class TestAwayBreakRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    }

    void awayForLongerThanTheBreakStartsAFreshCountdown()
    {
        const QString scenario = qEnvironmentVariable("TARRIO_AWAY_SCENARIO");
        QVERIFY(scenario == u"locker" || scenario == u"logind");
        PrivateBus systemBus;
        QVERIFY2(systemBus.address().startsWith(u"unix:"), qPrintable(systemBus.address()));

        TarrioRun run;
        run.setEnvironmentValue(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        TestDatabase database(run.databasePath());
        QVERIFY2(database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 5 },
                     { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } }),
            qPrintable(database.error()));
        // "锁屏或休眠算作休息" ticked in an earlier run.
        QVERIFY(QDir(run.configPath()).mkpath(QStringLiteral("tarrio")));
        QFile preferences(run.configPath() + QStringLiteral("/tarrio/tarrio.conf"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write("[breaks]\nawayCountsAsBreak=true\n");
        preferences.close();

        FakeScreenLocker locker(QString(), QStringLiteral("org.gnome.ScreenSaver"),
            QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"));
        QVERIFY(locker.ownsName());
        FakeLogind logind(systemBus.address(), false);
        QVERIFY(logind.ownsName());

        QVERIFY(run.start());
        qsizetype from = run.waitForLine(BreakScreens::countdownStarted(1), 60'000);
        QVERIFY2(from >= 0, qPrintable(run.transcript()));
        // Listening once the session's lock hint has been read (the program
        // has no session of its own here: the user's graphical one).
        QVERIFY2(QTest::qWaitFor([&] { return logind.lockedHintReads() > 0; }, 30'000),
            qPrintable(run.transcript()));

        // logind: first the lock hint, then a sleep; the locker: one lock.
        const QStringList episodes
            = scenario == u"locker" ? QStringList { "locker" } : QStringList { "lock hint", "sleep" };
        for (const QString& episode : episodes) {
            auto say = [&](bool away) {
                if (episode == u"locker")
                    locker.setActive(away);
                else if (episode == u"lock hint")
                    logind.setLocked(away);
                else
                    logind.prepareForSleep(away);
            };
            say(true);
            const qsizetype began = run.waitForLine(beganLine, 20'000, from + 1);
            QVERIFY2(began > from, qPrintable(episode + u'\n' + run.transcript()));
            const qint64 endAt = run.arrivedAt(began) + 5'500;
            (void)QTest::qWaitFor([&] { return TarrioRun::nowMs() >= endAt; }, 10'000);
            say(false);
            const qsizetype counted = run.waitForLineStartingWith(countedPrefix, 20'000, began + 1);
            QVERIFY2(counted > began, qPrintable(episode + u'\n' + run.transcript()));
            const QString text = run.lines().at(counted).text;
            QVERIFY2(text.endsWith(countedEnd), qPrintable(text));
            const int seconds
                = text.mid(countedPrefix.size(), text.size() - countedPrefix.size() - countedEnd.size())
                      .toInt();
            QVERIFY2(seconds >= 5 && seconds < 30, qPrintable(text));
            from = run.waitForLine(BreakScreens::countdownStarted(1), 10'000, counted + 1);
            QVERIFY2(from == counted + 1, qPrintable(run.transcript()));
        }
        // No break came: each episode started the minute afresh.
        QCOMPARE(run.indexOf(QStringLiteral("[StatusBarManager] 提醒弹窗")), -1);
        QVERIFY2(run.stop(), qPrintable(run.transcript()));

        const QList<QVariantMap> breaks
            = database.rows(QStringLiteral("SELECT outcome, planned_seconds FROM break_log ORDER BY id"));
        QCOMPARE(breaks.size(), episodes.size());
        for (const QVariantMap& row : breaks) {
            QCOMPARE(row.value("outcome").toString(), QStringLiteral("away"));
            QCOMPARE(row.value("planned_seconds").toInt(), 5);
        }
    }
};

QTEST_GUILESS_MAIN(TestAwayBreakRun)
#include "tst_awaybreak_e2e.moc"
