// The tray menu's own preferences: off on a fresh start, remembered once
// turned on, in a file of their own.
#include "storage/Preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Every slot works on a path inside its own QTemporaryDir, so each one starts with no file and
// leaves nothing behind.
class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void freshStartHasBothOff()
    {
        QTemporaryDir dir;
        // Neither the tarrio folder nor the file exists yet, so both getters must answer from that
        // absence alone.
        const Preferences preferences(dir.filePath(QStringLiteral("tarrio/tarrio.conf")));
        QVERIFY(!preferences.awayCountsAsBreak());
        QVERIFY(!preferences.postponeOverFullscreen());
        // Reading writes nothing.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("tarrio/tarrio.conf"))));
    }

    void choicesAreRememberedInTheirFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarrio/tarrio.conf"));
        {
            // The scope ends this object before again is built, so the later reads come from the
            // file, not from this object's memory.
            Preferences preferences(path);
            QSignalSpy away(&preferences, &Preferences::awayCountsAsBreakChanged);
            QSignalSpy fullscreen(&preferences, &Preferences::postponeOverFullscreenChanged);
            preferences.setAwayCountsAsBreak(true);
            // Setting the value it already holds must not emit, so the away spy stays at 1.
            preferences.setAwayCountsAsBreak(true); // unchanged: no second notice
            preferences.setPostponeOverFullscreen(true);
            // Going true then false emits twice, and false is what again must read back.
            preferences.setPostponeOverFullscreen(false);
            QCOMPARE(away.count(), 1);
            QCOMPARE(fullscreen.count(), 2);
            // Written at once, not when the program ends.
            QVERIFY(QFile::exists(path));
        }
        const Preferences again(path);
        QVERIFY(again.awayCountsAsBreak());
        QVERIFY(!again.postponeOverFullscreen());
    }

    void unreadableValuesAreOff()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarrio.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Neither "maybe" nor an empty value is a boolean, and both must read as false.
        file.write("[breaks]\nawayCountsAsBreak=maybe\npostponeOverFullscreen=\n");
        file.close();
        const Preferences preferences(path);
        QVERIFY(!preferences.awayCountsAsBreak());
        QVERIFY(!preferences.postponeOverFullscreen());
    }

    void withoutAFileTheyLiveInMemory()
    {
        // An empty path leaves no file to write to, yet the value set must still read back.
        Preferences preferences { QString() };
        preferences.setAwayCountsAsBreak(true);
        QVERIFY(preferences.awayCountsAsBreak());
    }

    void historyWindowSizeIsRemembered_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("none") << QByteArray() << QSize(720, 480);
        QTest::newRow("stored") << QByteArray("[history]\nwindowSize=900x600\n") << QSize(900, 600);
        QTest::newRow("garbage") << QByteArray("[history]\nwindowSize=wide\n") << QSize(720, 480);
        // A zero width falls back to 720x480, as unparsable text and the oversized width in the
        // next row do.
        QTest::newRow("too small") << QByteArray("[history]\nwindowSize=0x480\n") << QSize(720, 480);
        QTest::newRow("absurd") << QByteArray("[history]\nwindowSize=99999999x480\n") << QSize(720, 480);
    }

    void historyWindowSizeIsRemembered()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarrio.conf"));
        // The "none" row writes no file, so its default comes from the missing file.
        if (!stored.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        {
            Preferences preferences(path);
            QCOMPARE(preferences.historyWindowSize(), expected);
            preferences.setHistoryWindowSize(QSize(800, 500));
        }
        // 800x500 reads back in every row, so a rejected stored value is replaced, not kept.
        QCOMPARE(Preferences(path).historyWindowSize(), QSize(800, 500));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
