/*
 * Runs the built program twice in a home without a Documents folder, with TZ fixed to UTC. The
 * first start must create the folder, a database file readable only by the user, and exactly one
 * settings row of defaults. The test then changes reminder_interval straight in the file and
 * checks that the second start counts down with that value and leaves the row as it was. The
 * countdownStarted line is the sign that settings were read before each stop.
 */
#include "BreakScreens.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// The database at start-up, on the built program: a home without a Documents
// folder gets the folder, the file and the default settings row; a value
// changed in the file is what the next start uses.
class TestStartupStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program"); }

    void firstStartCreatesTheDatabaseAndTheNextOneReadsIt()
    {
        TarrioRun run;
        // Each TarrioRun begins with a home in which the Documents folder does not exist yet.
        QVERIFY(!QFileInfo::exists(run.documentsPath()));
        run.setEnvironmentValue(QStringLiteral("TZ"), QStringLiteral("UTC"));

        QVERIFY(run.start());
        // 60 is the default interval, so this line shows that the defaults were loaded.
        QVERIFY2(
            run.waitForLine(BreakScreens::countdownStarted(60), 60'000) >= 0, qPrintable(run.transcript()));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));

        // Checked only after stop(), once the program has finished with the file.
        QVERIFY(QFileInfo(run.documentsPath()).isDir());
        QVERIFY(QFileInfo(run.databasePath()).isFile());
        // Reminder texts and a year of breaks: for the user's eyes only.
        QCOMPARE(QFileInfo(run.databasePath()).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        {
            TestDatabase database(run.databasePath());
            QVERIFY(database.tables().contains(QStringLiteral("settings")));
            QVERIFY(database.tables().contains(QStringLiteral("pending_uploads")));
            const QList<QVariantMap> rows = database.rows(QStringLiteral("SELECT * FROM settings"));
            QCOMPARE(rows.size(), 1);
            const QVariantMap row = rows.constFirst();
            // SQLite integers come back as qlonglong, so the expected values are 60LL and similar.
            QCOMPARE(row.value(QStringLiteral("reminder_interval")), QVariant(60LL));
            QCOMPARE(row.value(QStringLiteral("main_countdown")), QVariant(60LL));
            QCOMPARE(row.value(QStringLiteral("mute_start")), QVariant(QStringLiteral("22:00")));
            QCOMPARE(row.value(QStringLiteral("mute_end")), QVariant(QStringLiteral("07:00")));
            QCOMPARE(row.value(QStringLiteral("reminder_text")),
                QVariant(QStringLiteral("喝口水\n活动一下肩颈\n看看远处放松眼睛")));
            QCOMPARE(row.value(QStringLiteral("background_mode")), QVariant(QStringLiteral("systemDefault")));
            QCOMPARE(row.value(QStringLiteral("background_blur")), QVariant(QStringLiteral("standard")));
            QCOMPARE(row.value(QStringLiteral("idle_pause_enabled")), QVariant(1LL));
            QCOMPARE(row.value(QStringLiteral("idle_pause_minutes")), QVariant(5LL));
            QCOMPARE(row.value(QStringLiteral("background_transparency")), QVariant(0LL));
            // Columns with no default stay NULL.
            QVERIFY(row.value(QStringLiteral("background_image_path")).isNull());
            QVERIFY(row.value(QStringLiteral("system_wallpaper_name")).isNull());

            // As another program (or the settings form) would change it.
            QVERIFY2(database.execute(QStringLiteral("UPDATE settings SET reminder_interval = 7")),
                qPrintable(database.error()));
        }

        QVERIFY(run.start());
        // A countdown of 7 shows the second start read the edited row, not the defaults.
        QVERIFY2(
            run.waitForLine(BreakScreens::countdownStarted(7), 60'000) >= 0, qPrintable(run.transcript()));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
        TestDatabase database(run.databasePath());
        const QList<QVariantMap> rows
            = database.rows(QStringLiteral("SELECT reminder_interval FROM settings"));
        // Still one row: a start with an existing row neither resets it nor adds another.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst().value(QStringLiteral("reminder_interval")), QVariant(7LL));
    }
};

QTEST_GUILESS_MAIN(TestStartupStorage)
#include "tst_startupstorage.moc"
