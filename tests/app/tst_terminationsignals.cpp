/*
 * Tests TerminationSignals, which turns SIGTERM and SIGINT into its received(int) signal,
 * delivered from the event loop rather than from inside the handler. The tests also check that it
 * puts the previous SIGINT handler back when destroyed, and that a later instance still works.
 */
#include "app/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void reportsEachSignalOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void reportsEachSignalOnTheEventLoop()
    {
        QFETCH(int, signalNumber);
        TerminationSignals signals_;
        QSignalSpy received(&signals_, &TerminationSignals::received);
        // Raised twice to show that both are reported rather than merged into one.
        QVERIFY(::raise(signalNumber) == 0);
        QVERIFY(::raise(signalNumber) == 0);
        // Nothing happens inside the handler: the report waits for the loop.
        QCOMPARE(received.count(), 0);
        // QTRY_COMPARE runs the event loop until both reports arrive or a timeout is reached.
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
        QCOMPARE(received.at(1).at(0).toInt(), signalNumber);
    }

    void givesTheSignalsBackWhenDestroyed()
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before { };
        // SIGINT is set to be ignored first, so that restoring it can be seen afterwards.
        QCOMPARE(::sigaction(SIGINT, &ignore, &before), 0);
        {
            TerminationSignals signals_;
            struct sigaction during { };
            QCOMPARE(::sigaction(SIGINT, nullptr, &during), 0);
            QVERIFY(during.sa_handler != SIG_IGN);
        }
        struct sigaction after { };
        // Putting the saved handler back also reads what the destructor left behind, which must be
        // the ignore setting.
        QCOMPARE(::sigaction(SIGINT, &before, &after), 0);
        QVERIFY(after.sa_handler == SIG_IGN);

        // A second instance works like the first.
        TerminationSignals again;
        QSignalSpy received(&again, &TerminationSignals::received);
        // A fresh instance installs its handlers again, after the previous instance gave them
        // back.
        QVERIFY(::raise(SIGTERM) == 0);
        QTRY_COMPARE(received.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
