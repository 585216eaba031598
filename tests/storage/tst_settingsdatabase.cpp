/*
 * Drives the settings side of DatabaseService against real SQLite files, each test in a fresh
 * temporary folder. Fixtures are written either as plain SQL through SqlFile or by the service
 * itself. Results are checked through a second SqlFile connection on the same file and against the
 * console lines caught by Console::Capture. The tests cover the first start, the shared instance's
 * path, migration of older tables, save and read round trips, saves refused by triggers, waits on
 * a file another process is writing, rows that cannot be read, and files that are broken, locked
 * or read-only.
 */
#include "ConnectionLock.h"
#include "ProcessLock.h"
#include "SqlFile.h"
#include "engine/Console.h"
#include "storage/DatabaseService.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The exact line the service prints when it renames mask_transparency; a migration case expects it
// only when the old column exists without background_transparency.
const QString MigrationLine
    = QStringLiteral("[DatabaseService] 迁移：mask_transparency → background_transparency（保留原值）");

// The settings table of an up-to-date file, written out by hand so that the
// fixtures do not depend on the code under test.
const QString Id = QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
// The four columns every fixture has after id; a table that stops here is the oldest layout the
// migration cases start from.
const QString FirstFour = QStringLiteral("\"reminder_interval\" INTEGER NOT NULL DEFAULT 60, "
                                         "\"main_countdown\" INTEGER NOT NULL DEFAULT 60, "
                                         "\"mute_start\" TEXT, \"mute_end\" TEXT");
// These are the columns an older file may lack and a migration adds. The NULL-in-a-required-column
// case below edits the reminder_text declaration by exact text match, so that case and this string
// must change together.
const QString LateSeven = QStringLiteral("\"reminder_text\" TEXT NOT NULL DEFAULT 'x', "
                                         "\"background_image_path\" TEXT, "
                                         "\"background_mode\" TEXT NOT NULL DEFAULT 'systemDefault', "
                                         "\"system_wallpaper_name\" TEXT, "
                                         "\"background_blur\" TEXT NOT NULL DEFAULT 'standard', "
                                         "\"idle_pause_enabled\" INTEGER NOT NULL DEFAULT 1, "
                                         "\"idle_pause_minutes\" INTEGER NOT NULL DEFAULT 5");
// The current and the old name of the same column; fixtures use one, the other or both.
const QString Transparency = QStringLiteral("\"background_transparency\" INTEGER NOT NULL DEFAULT 0");
const QString MaskTransparency = QStringLiteral("\"mask_transparency\" INTEGER NOT NULL DEFAULT 0");

// For example, createSettings({ Id, FirstFour }) gives CREATE TABLE "settings" ("id" …,
// "reminder_interval" … "mute_end" TEXT);. The trailing semicolon lets a fixture append its INSERT
// and run both in one exec.
QString createSettings(const QStringList& columns)
{
    return QStringLiteral("CREATE TABLE \"settings\" (%1);").arg(columns.join(QStringLiteral(", ")));
}

// The column order of a freshly created or fully migrated table. sql.columns is compared as a
// list, so the order counts, not just the set.
const QStringList CurrentColumns {
    "id",
    "reminder_interval",
    "main_countdown",
    "mute_start",
    "mute_end",
    "reminder_text",
    "background_image_path",
    "background_mode",
    "system_wallpaper_name",
    "background_blur",
    "idle_pause_enabled",
    "idle_pause_minutes",
    "background_transparency",
};

/// A row as text, NULL spelled out, so that a failed comparison names the column.
QStringList render(const QVariantList& row)
{
    // A cell that SqlFile returns as invalid is shown as NULL, while an empty text stays empty, so
    // NULL and '' never compare equal.
    QStringList cells;
    for (const QVariant& cell : row)
        cells << (cell.isValid() ? cell.toString() : QStringLiteral("NULL"));
    return cells;
}

QStringList storedRow(SqlFile& sql)
{
    const QList<QVariantList> rows = sql.rows(QStringLiteral("SELECT * FROM settings"));
    // Anything but exactly one row becomes a single entry such as "0 rows" or "2 rows", so the
    // comparison fails and shows the count instead of a row.
    return rows.size() == 1 ? render(rows.first())
                            : QStringList { QStringLiteral("%1 rows").arg(rows.size()) };
}

/// A record that differs from the defaults in every field.
Settings sampleSettings()
{
    // Each call builds an equal value, so tests compare what they read back against a fresh call
    // instead of keeping a copy.
    return Settings { 15, 90, QStringLiteral("21:30"), QStringLiteral("08:15"),
        QStringLiteral("站起来\n伸个懒腰"), QStringLiteral("background-1700000000.png"),
        QStringLiteral("customImage"), QStringLiteral("Mountains.jpg"), QStringLiteral("strong"), false, 30,
        45 };
}

// The text the service prints once its busy wait runs out. Both the busy-wait and the locked-file
// cases expect it.
const QString BusyError = QStringLiteral("database is busy: another connection kept it locked");

/// What the permission checks below claim holds only for a user whom file
/// permissions stop, which root is not: ctest runs these tests through
/// tests/support/unprivileged.sh, which drops root.
const char* const NeedsOrdinaryUser
    = "this user may write a read-only file (root?): run the test as an ordinary user, "
      "e.g. through tests/support/unprivileged.sh as ctest does";

} // namespace

// Each private slot is a test function; init runs before every one of them, so no test sees
// another's file.
class TestSettingsDatabase : public QObject {
    Q_OBJECT

public:
    // Selects how faultyFiles prepares the database path before the service opens it. Q_ENUM lets
    // the value serve as a data column and appear by name in test output.
    enum class Fault {
        Garbage,
        ShortGarbage,
        EmptyFile,
        Directory,
        DanglingLink,
        LockedHere,
        LockedByProcess,
        ReadOnly,
        ReadOnlyOld
    };
    Q_ENUM(Fault)

private:
    // Replaced in init before every test. The previous folder goes with its QTemporaryDir when the
    // pointer is reassigned.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The database file inside the current test's folder; it does not exist until a fixture or the
    // service creates it.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("pomelle.sqlite3")); }

    /// A file written with plain SQL.
    bool writeFixture(const QString& sql)
    {
        // The whole script, CREATE plus INSERT, runs through one exec on a connection that closes
        // when the function returns.
        SqlFile file(dbPath());
        if (!file.exec(sql)) {
            // The SQL error is printed before returning false, so a failing QVERIFY at the caller
            // still shows why the fixture broke.
            qWarning() << "fixture:" << file.error();
            return false;
        }
        return true;
    }

    /// A current file holding `settings`, written by the service itself.
    void writeCurrentFile(const Settings& settings) { DatabaseService(dbPath()).saveSettings(settings); }

private slots:
    void init()
    {
        // A new folder per test; if it cannot be made, the test stops here instead of failing
        // later on paths.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void firstStartCreatesTheFileAndItsFolder()
    {
        // Many Linux homes have no Documents folder at all.
        const QString path = m_dir->filePath(QStringLiteral("Documents/pomelle.sqlite3"));
        // Capturing starts before construction, so any line printed while the file is opened and
        // its tables are made counts against the empty list at the end.
        Console::Capture console;
        DatabaseService db(path);
        QVERIFY(db.isOpen());
        QVERIFY(QFileInfo(path).isFile());

        // dflt_value is the default's SQL text, which is why text defaults carry their quotes and
        // absent defaults read as invalid.
        SqlFile sql(path);
        QCOMPARE(
            sql.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('settings')"),
            (QList<QVariantList> {
                { "id", "INTEGER", 1, QVariant(), 1 },
                { "reminder_interval", "INTEGER", 1, "60", 0 },
                { "main_countdown", "INTEGER", 1, "60", 0 },
                { "mute_start", "TEXT", 0, QVariant(), 0 },
                { "mute_end", "TEXT", 0, QVariant(), 0 },
                { "reminder_text", "TEXT", 1, "'喝口水\n活动一下肩颈\n看看远处放松眼睛'", 0 },
                { "background_image_path", "TEXT", 0, QVariant(), 0 },
                { "background_mode", "TEXT", 1, "'systemDefault'", 0 },
                { "system_wallpaper_name", "TEXT", 0, QVariant(), 0 },
                { "background_blur", "TEXT", 1, "'standard'", 0 },
                { "idle_pause_enabled", "INTEGER", 1, "1", 0 },
                { "idle_pause_minutes", "INTEGER", 1, "5", 0 },
                { "background_transparency", "INTEGER", 1, "0", 0 },
            }));
        // The upload queue table is made on the same first start as settings.
        QCOMPARE(
            sql.rows(
                "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('pending_uploads')"),
            (QList<QVariantList> {
                { "id", "INTEGER", 1, QVariant(), 1 },
                { "payload", "TEXT", 1, QVariant(), 0 },
                { "retry_count", "INTEGER", 1, "0", 0 },
                { "timestamp", "TEXT", 1, QVariant(), 0 },
            }));
        // Ids are never reused, even after the newest row is deleted.
        QVERIFY(sql.rows("SELECT sql FROM sqlite_master WHERE name = 'settings'")
                    .first()
                    .first()
                    .toString()
                    .contains("AUTOINCREMENT"));
        // Creating the tables inserts no settings row; the first read does that.
        QCOMPARE(sql.value("SELECT count(*) FROM settings").toInt(), 0);

        // With no row, the read returns the defaults and stores them as row 1, as storedRow then
        // shows. The second read finds that row and adds no other.
        QCOMPARE(db.getSettings(), Settings::defaults());
        // mute_start and mute_end have no column default, yet the row holds 22:00 and 07:00, so
        // the inserted values come from Settings::defaults, not from the table.
        const QStringList defaultRow { "1", "60", "60", "22:00", "07:00", defaultReminderText(), "NULL",
            "systemDefault", "NULL", "standard", "1", "5", "0" };
        QCOMPARE(storedRow(sql), defaultRow);
        QCOMPARE(db.getSettings(), Settings::defaults());
        QCOMPARE(storedRow(sql), defaultRow);
        QCOMPARE(console.lines(), QStringList());
    }

    // Redirects HOME and XDG_CONFIG_HOME into the test folder, so the default path is computed
    // there instead of in the real home.
    void sharedInstanceLivesInTheDocumentsFolder()
    {
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        // The guard puts both variables back even when a failed QCOMPARE returns from the test
        // early.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", config);
        });
        qputenv("HOME", m_dir->filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8()); // no user-dirs.dirs there
        // Only home is created; Documents below it is left for the service to make.
        QVERIFY(QDir().mkpath(m_dir->filePath("home")));

        const QString expected = m_dir->filePath("home/Documents/pomelle.sqlite3");
        // With no user-dirs.dirs under the redirected config folder, QStandardPaths falls back to
        // Documents under HOME.
        QCOMPARE(DatabaseService::defaultPath(), expected);
        DatabaseService& shared = DatabaseService::shared();
        QCOMPARE(shared.path(), expected);
        QVERIFY(shared.isOpen());

        // What is saved survives into the next run.
        shared.saveSettings(sampleSettings());
        // A second, independent service on the same path reads what the shared one saved, so the
        // save reached the file.
        QCOMPARE(DatabaseService(expected).getSettings(), sampleSettings());
    }

    void migratesOlderFiles_data()
    {
        // fixture is the SQL run before opening, columns the expected order afterwards, row the
        // single stored row as rendered text, and lines what the first open prints.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("lines");

        const QString text = defaultReminderText();
        // The added columns take the service's defaults, including its own reminder text rather
        // than the fixture's 'x'. Nothing is printed because no column is renamed.
        QTest::newRow("before the seven columns and transparency")
            << createSettings({ Id, FirstFour })
                + "INSERT INTO settings VALUES (1, 25, 40, '23:30', '06:15');"
            << CurrentColumns
            << QStringList { "1", "25", "40", "23:30", "06:15", text, "NULL", "systemDefault", "NULL",
                   "standard", "1", "5", "0" }
            << QStringList();

        // 40 moves from mask_transparency into background_transparency. mute_end '' stays an empty
        // text, distinct from the NULL in mute_start.
        QTest::newRow("mask_transparency is renamed, its value kept")
            << createSettings({ Id, FirstFour, LateSeven, MaskTransparency })
                + "INSERT INTO settings VALUES (1, 25, 40, NULL, '', 'a', 'b.png', 'systemFixed', 'c.jpg', "
                  "'soft', 0, 10, 40);"
            << CurrentColumns
            << QStringList { "1", "25", "40", "NULL", "", "a", "b.png", "systemFixed", "c.jpg", "soft", "0",
                   "10", "40" }
            << QStringList { MigrationLine };

        // The seven are added after mask_transparency, which keeps its place.
        QTest::newRow("seven columns missing and mask_transparency")
            << createSettings({ Id, FirstFour, MaskTransparency })
                + "INSERT INTO settings VALUES (1, 25, 40, '23:30', '06:15', 40);"
            << QStringList { "id", "reminder_interval", "main_countdown", "mute_start", "mute_end",
                   "background_transparency", "reminder_text", "background_image_path", "background_mode",
                   "system_wallpaper_name", "background_blur", "idle_pause_enabled", "idle_pause_minutes" }
            << QStringList { "1", "25", "40", "23:30", "06:15", "40", text, "NULL", "systemDefault", "NULL",
                   "standard", "1", "5" }
            << QStringList { MigrationLine };

        // mask_transparency sits just before background_transparency, as in the fixture; neither
        // column is dropped or renamed.
        QStringList bothColumns = CurrentColumns;
        bothColumns.insert(bothColumns.indexOf("background_transparency"), "mask_transparency");
        QTest::newRow("both transparency columns: nothing changes")
            << createSettings({ Id, FirstFour, LateSeven, MaskTransparency, Transparency })
                + "INSERT INTO settings VALUES (1, 25, 40, NULL, NULL, 'a', NULL, 'systemRandom', NULL, "
                  "'off', 1, 3, 40, 25);"
            << bothColumns
            << QStringList { "1", "25", "40", "NULL", "NULL", "a", "NULL", "systemRandom", "NULL", "off", "1",
                   "3", "40", "25" }
            << QStringList();
    }
    // Opens the same file twice. The first open must migrate, and the second must find nothing
    // left to do.
    void migratesOlderFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, row);
        QFETCH(QStringList, lines);
        QVERIFY(writeFixture(fixture));

        {
            Console::Capture console;
            DatabaseService db(dbPath());
            // The migration line, when expected, is printed during construction, before any read
            // or save.
            QCOMPARE(console.lines(), lines);
            SqlFile sql(dbPath());
            // This connection opens after the service, so it sees the migrated schema.
            QCOMPARE(sql.columns("settings"), columns);
            QCOMPARE(storedRow(sql), row);
        }
        // Once migrated, a second start changes and prints nothing.
        Console::Capture console;
        DatabaseService db(dbPath());
        SqlFile sql(dbPath());
        QCOMPARE(sql.columns("settings"), columns);
        QCOMPARE(storedRow(sql), row);
        QCOMPARE(console.lines(), QStringList());
        // The record is read by column name, wherever the column sits.
        QCOMPARE(db.getSettings().backgroundTransparency,
            row.at(columns.indexOf("background_transparency")).toInt());
        // Every fixture row stores 40 in main_countdown, so this checks the record is read by
        // column name, whatever the layout.
        QCOMPARE(db.getSettings().mainCountdown, 40);
    }

    // customColor in the file reads as systemDefault; the tests below show the mapping happens on
    // read, not in the stored text.
    void readsLegacyCustomColorAsSystemDefault()
    {
        Settings stored = sampleSettings();
        stored.backgroundMode = QStringLiteral("customColor");
        writeCurrentFile(stored);

        DatabaseService db(dbPath());
        SqlFile sql(dbPath());
        Settings expected = stored;
        expected.backgroundMode = QStringLiteral("systemDefault");
        QCOMPARE(db.getSettings(), expected);
        // Reading leaves the stored text alone; the next save replaces it.
        QCOMPARE(sql.value("SELECT background_mode FROM settings").toString(), QStringLiteral("customColor"));
        // Saving what was read writes the mapped value, replacing the legacy text.
        db.saveSettings(db.getSettings());
        QCOMPARE(
            sql.value("SELECT background_mode FROM settings").toString(), QStringLiteral("systemDefault"));
    }

    void savesAndReadsBack_data()
    {
        QTest::addColumn<Settings>("settings");
        Settings absent = sampleSettings();
        // Absent optional texts are stored as NULL.
        absent.muteStart = absent.muteEnd = absent.backgroundImagePath = absent.systemWallpaperName
            = std::nullopt;
        Settings empty = sampleSettings();
        // Engaged but empty optional texts must be stored as '' rather than NULL, and the required
        // texts are also empty here.
        empty.muteStart = empty.muteEnd = empty.backgroundImagePath = empty.systemWallpaperName = QString();
        empty.reminderText = empty.backgroundMode = empty.backgroundBlur = QString();
        Settings quotes = sampleSettings();
        // Text shaped like SQL must come back unchanged and leave the settings table standing.
        quotes.reminderText = QStringLiteral("'); DROP TABLE settings; --\n\"quoted\"");
        quotes.systemWallpaperName = QStringLiteral("it's \"here\".jpg");
        // The record carries whatever it is given; the form is the one that limits.
        Settings outOfRange = sampleSettings();
        // -1, 0, 95 and INT_MAX all round-trip unchanged, since the record itself does not clamp.
        outOfRange.reminderInterval = -1;
        outOfRange.idlePauseMinutes = 0;
        outOfRange.backgroundTransparency = 95;
        outOfRange.mainCountdown = std::numeric_limits<int>::max();

        QTest::newRow("defaults") << Settings::defaults();
        QTest::newRow("every field changed") << sampleSettings();
        QTest::newRow("optional texts absent") << absent;
        QTest::newRow("empty texts are not absent") << empty;
        QTest::newRow("quotes are data") << quotes;
        QTest::newRow("values outside the form's ranges") << outOfRange;
    }
    // One save on an existing row, then checks on the commit count, the row count, how NULLs are
    // stored, and a reopen.
    void savesAndReadsBack()
    {
        QFETCH(Settings, settings);
        Console::Capture console;
        {
            DatabaseService db(dbPath());
            SqlFile sql(dbPath());
            // A first save creates the row, so the counted save below replaces an existing one.
            db.saveSettings(Settings::defaults());

            // Delete and insert commit together, once.
            const quint32 commits = SqlFile::changeCounter(dbPath());
            db.saveSettings(settings);
            QCOMPARE(SqlFile::changeCounter(dbPath()), commits + 1);

            QCOMPARE(db.getSettings(), settings);
            // A read of an existing row commits nothing.
            QCOMPARE(SqlFile::changeCounter(dbPath()), commits + 1);
            QCOMPARE(sql.value("SELECT count(*) FROM settings").toInt(), 1);
            // mute_start is NULL exactly when the optional is empty, so the "empty texts" case
            // must give false here.
            QCOMPARE(sql.value("SELECT mute_start IS NULL FROM settings").toBool(), !settings.muteStart);
            QCOMPARE(sql.value("SELECT system_wallpaper_name IS NULL FROM settings").toBool(),
                !settings.systemWallpaperName);
        }
        // The first service is gone by now, so a fresh one on the same file must read the same
        // record.
        QCOMPARE(DatabaseService(dbPath()).getSettings(), settings);
        QCOMPARE(console.lines(), QStringList());
    }

    void failedSaveKeepsThePreviousRow_data()
    {
        QTest::addColumn<QString>("raise");
        // ABORT undoes the statement, FAIL stops it, ROLLBACK ends the whole transaction.
        QTest::newRow("abort") << "ABORT";
        QTest::newRow("fail") << "FAIL";
        QTest::newRow("rollback") << "ROLLBACK";
    }
    // A trigger makes the save's INSERT fail after its DELETE. The single stored row and the
    // unchanged counter show that the DELETE was undone too, whatever the RAISE kind.
    void failedSaveKeepsThePreviousRow()
    {
        QFETCH(QString, raise);
        DatabaseService db(dbPath());
        SqlFile sql(dbPath());
        db.saveSettings(sampleSettings());
        // The trigger is created through the second connection; it lives in the file's schema, so
        // the service's connection meets it as well.
        QVERIFY(sql.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON settings "
                                        "BEGIN SELECT RAISE(%1, 'settings are frozen'); END;")
                             .arg(raise)));

        Console::Capture console;
        const quint32 commits = SqlFile::changeCounter(dbPath());
        db.saveSettings(Settings::defaults());
        // Exactly one line, carrying the RAISE message.
        QCOMPARE(console.lines(), QStringList { "Save settings failed: settings are frozen" });
        QCOMPARE(SqlFile::changeCounter(dbPath()), commits);
        QCOMPARE(sql.value("SELECT count(*) FROM settings").toInt(), 1);
        QCOMPARE(db.getSettings(), sampleSettings());

        // No transaction is left open: the next save goes through.
        QVERIFY(sql.exec("DROP TRIGGER refuse"));
        console.clear();
        db.saveSettings(Settings::defaults());
        QCOMPARE(DatabaseService(dbPath()).getSettings(), Settings::defaults());
        QCOMPARE(console.lines(), QStringList());
    }

    void busyFileIsWaitedFor_data()
    {
        // operation chooses between a settings save and a queued upload; busyTimeoutMs is passed
        // to the service as its busy wait.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("holdMs"); // -1: until the test lets go
        QTest::addColumn<int>("busyTimeoutMs");
        QTest::addColumn<QStringList>("lines");

        // The other side lets go well within the program's own wait.
        const int wait = int(DatabaseService::DefaultBusyTimeout.count());
        // A 300 ms hold is well inside the default wait, so both operations succeed silently.
        QTest::newRow("save while another program writes") << "save" << 300 << wait << QStringList();
        QTest::newRow("queued record while another program writes")
            << "queue" << 300 << wait << QStringList();
        // Held until released by hand against a 200 ms wait, so the save gives up and prints the
        // busy error.
        QTest::newRow("save while another program keeps writing")
            << "save" << -1 << 200 << QStringList { "Save settings failed: " + BusyError };
    }
    void busyFileIsWaitedFor()
    {
        QFETCH(QString, operation);
        QFETCH(int, holdMs);
        QFETCH(int, busyTimeoutMs);
        QFETCH(QStringList, lines);
        const QString python = QStandardPaths::findExecutable("python3");
        // Missing python3 fails this test outright, whereas faultyFiles skips its process-lock
        // case.
        QVERIFY2(!python.isEmpty(), "python3 holds the file from another process");
        writeCurrentFile(sampleSettings());
        // Only this service gets the wait under test; the fresh services used for checking below
        // keep the default.
        DatabaseService db(dbPath(), SystemClock::instance(), std::chrono::milliseconds(busyTimeoutMs));

        // As `sqlite3` does while it changes something: others may read, no
        // one else may write.
        ProcessLock other(python, dbPath(), QStringLiteral("IMMEDIATE"));
        // The lock must be in place before the operation runs, or the case would pass without any
        // waiting.
        QVERIFY(other.locked());
        Console::Capture console;
        // The release is scheduled in advance, so the operation below blocks until the other side
        // lets go.
        if (holdMs >= 0)
            other.releaseAfter(holdMs);
        if (operation == u"save")
            db.saveSettings(Settings::defaults());
        else
            db.insertPendingUpload(QStringLiteral("{}"));
        QCOMPARE(console.lines(), lines);
        // Checks the lock did end during the wait, not because of the release below.
        if (holdMs >= 0)
            QVERIFY(other.released());
        // Always released, so the hold-forever case lets go before the file is read again.
        other.release();

        // The operation wrote only if it printed nothing. The queue count compares against a bool,
        // so true stands for one row.
        const bool written = lines.isEmpty();
        SqlFile sql(dbPath());
        QCOMPARE(sql.value("SELECT count(*) FROM pending_uploads").toInt(), operation == u"queue" && written);
        QCOMPARE(DatabaseService(dbPath()).getSettings(),
            operation == u"save" && written ? Settings::defaults() : sampleSettings());
    }

    void unreadableRowReadsAsDefaults_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("lines");
        const QString current = createSettings({ Id, FirstFour, LateSeven, Transparency });
        // %1 is reminder_interval, %2 reminder_text, %3 background_mode and %4 idle_pause_minutes;
        // every other value is fixed and valid.
        const QString values
            = QStringLiteral("(1, %1, 60, NULL, NULL, %2, NULL, %3, NULL, 'soft', 1, %4, 0);");
        const auto row = [&](const char* interval, const char* text, const char* mode, const char* minutes) {
            return current + "INSERT INTO settings VALUES " + values.arg(interval, text, mode, minutes);
        };
        QTest::newRow("text in an integer column") << row("'soon'", "'a'", "'systemDefault'",
            "5") << QStringList { "Get settings failed: unreadable value in column reminder_interval" };
        QTest::newRow("fraction in an integer column") << row("60", "'a'", "'systemDefault'",
            "2.5") << QStringList { "Get settings failed: unreadable value in column idle_pause_minutes" };
        // A value one larger than any unsigned 32-bit number, so no int can hold it.
        QTest::newRow("integer beyond int") << row("4294967296", "'a'", "'systemDefault'",
            "5") << QStringList { "Get settings failed: unreadable value in column reminder_interval" };
        QTest::newRow("blob in a text column") << row("60", "'a'", "X'00ff'",
            "5") << QStringList { "Get settings failed: unreadable value in column background_mode" };
        // The NOT NULL declaration is replaced first, or SQLite would refuse to insert the NULL.
        QTest::newRow("NULL in a required column")
            << QString(current).replace(
                   "\"reminder_text\" TEXT NOT NULL DEFAULT 'x'", "\"reminder_text\" TEXT")
                + "INSERT INTO settings VALUES " + values.arg("60", "NULL", "'systemDefault'", "5")
            << QStringList { "Get settings failed: unreadable value in column reminder_text" };
        // main_countdown is not among the columns an older file may lack.
        QTest::newRow("a column the migration does not add")
            << createSettings(
                   { Id, "\"reminder_interval\" INTEGER", "\"mute_start\" TEXT", "\"mute_end\" TEXT" })
                + "INSERT INTO settings VALUES (1, 20, NULL, NULL);"
            << QStringList { "Get settings failed: no such column: main_countdown",
                   "Insert default settings failed: table settings has no column named main_countdown" };
    }
    // The service opens before capture starts, so only the lines printed by the read are compared.
    void unreadableRowReadsAsDefaults()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, lines);
        QVERIFY(writeFixture(fixture));
        DatabaseService db(dbPath());
        Console::Capture console;
        QCOMPARE(db.getSettings(), Settings::defaults());
        QCOMPARE(console.lines(), lines);
        // The unreadable row stays the only row, until the next save replaces it.
        SqlFile sql(dbPath());
        // No default row was added beside the unreadable one, and the unreadable row was not
        // removed.
        QCOMPARE(sql.value("SELECT count(*) FROM settings").toInt(), 1);
    }

    void faultyFiles_data()
    {
        // openLines are printed by the constructor, readLines by getSettings, saveLines by
        // saveSettings; readsStored says whether the read returns the sample record or the
        // defaults.
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("openLines");
        QTest::addColumn<bool>("readsStored");
        QTest::addColumn<QStringList>("readLines");
        QTest::addColumn<QStringList>("saveLines");

        // Returns the failed read followed by the failed default insert, both carrying the same
        // error.
        const auto three = [](const QString& error) {
            return QStringList { "Get settings failed: " + error,
                "Insert default settings failed: " + error };
        };
        const QString notDb = QStringLiteral("file is not a database");
        const QString locked = BusyError;
        const QString readOnly = QStringLiteral("attempt to write a readonly database");
        // The break log is made after the settings tables, and says so on its own line.
        const auto breakLog = [](const QString& error) { return "Create break log failed: " + error; };

        QTest::newRow("garbage") << Fault::Garbage
                                 << QStringList { "Table creation failed: " + notDb, breakLog(notDb) }
                                 << false << three(notDb) << QStringList { "Save settings failed: " + notDb };
        QTest::newRow("a few bytes of garbage")
            << Fault::ShortGarbage << QStringList { "Table creation failed: " + notDb, breakLog(notDb) }
            << false << three(notDb) << QStringList { "Save settings failed: " + notDb };
        // An empty file is an empty database: it simply gets its tables.
        QTest::newRow("zero-length file")
            << Fault::EmptyFile << QStringList() << false << QStringList() << QStringList();
        // The connection never opens, so the read and the save that follow print nothing.
        QTest::newRow("a directory in its place")
            << Fault::Directory << QStringList { "Database connection failed: unable to open database file" }
            << false << QStringList() << QStringList();
        // Nothing is created where the link points.
        QTest::newRow("a dangling link in its place")
            << Fault::DanglingLink
            << QStringList { "Database connection failed: unable to open database file" } << false
            << QStringList() << QStringList();
        // Table creation fails on the busy file. Once the lock goes, the same connection reads the
        // stored sample without reopening.
        QTest::newRow("locked by another connection")
            << Fault::LockedHere << QStringList { "Table creation failed: " + locked, breakLog(locked) }
            << false << three(locked) << QStringList { "Save settings failed: " + locked };
        QTest::newRow("locked by another process")
            << Fault::LockedByProcess << QStringList { "Table creation failed: " + locked, breakLog(locked) }
            << false << three(locked) << QStringList { "Save settings failed: " + locked };
        // A current file needs no change on open, so opening and reading succeed and only the save
        // fails.
        QTest::newRow("read-only") << Fault::ReadOnly << QStringList() << true << QStringList()
                                   << QStringList { "Save settings failed: " + readOnly };
        // The migration cannot write, so the old table keeps lacking reminder_text and reads fall
        // back to the defaults.
        QTest::newRow("read-only and in need of migration")
            << Fault::ReadOnlyOld << QStringList { "Table creation failed: " + readOnly, breakLog(readOnly) }
            << false
            << QStringList { "Get settings failed: no such column: reminder_text",
                   "Insert default settings failed: table settings has no column named reminder_text" }
            << QStringList { "Save settings failed: " + readOnly };
    }
    // Prepares the path according to the fault, opens, reads and saves once each, and checks what
    // stayed on disk.
    void faultyFiles()
    {
        QFETCH(Fault, fault);
        QFETCH(QStringList, openLines);
        QFETCH(bool, readsStored);
        QFETCH(QStringList, readLines);
        QFETCH(QStringList, saveLines);
        const QString path = dbPath();

        const QString linkTarget = m_dir->filePath(QStringLiteral("elsewhere/pomelle.sqlite3"));
        // Set only for the two locked faults; it holds the lock until released below or until the
        // test ends.
        std::unique_ptr<LockHolder> lock;
        switch (fault) {
        case Fault::Garbage: {
            // 8192 bytes of a fixed pattern, the same on every run, so a failure can be
            // reproduced.
            QByteArray noise(8192, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<char>((i * 7919 + 13) % 251);
            QVERIFY(SqlFile::writePrivate(path, noise));
            break;
        }
        case Fault::ShortGarbage:
            QVERIFY(SqlFile::writePrivate(path, "my notes\n"));
            break;
        case Fault::EmptyFile:
            // An empty QByteArray gives a zero-length file.
            QVERIFY(SqlFile::writePrivate(path, {}));
            break;
        case Fault::Directory:
            // A folder at the database path itself, not a parent.
            QVERIFY(QDir().mkpath(path));
            break;
        case Fault::DanglingLink:
            QVERIFY(QDir().mkpath(QFileInfo(linkTarget).absolutePath()));
            // The link's folder exists but its target file does not.
            QVERIFY(QFile::link(linkTarget, path));
            break;
        case Fault::LockedHere: {
            writeCurrentFile(sampleSettings());
            auto holder = std::make_unique<ConnectionLock>(path);
            QVERIFY(holder->locked());
            lock = std::move(holder);
            break;
        }
        case Fault::LockedByProcess: {
            const QString python = QStandardPaths::findExecutable("python3");
            if (python.isEmpty())
                QSKIP("python3 is needed to hold a lock from another process");
            writeCurrentFile(sampleSettings());
            auto holder = std::make_unique<ProcessLock>(python, path);
            QVERIFY(holder->locked());
            lock = std::move(holder);
            break;
        }
        case Fault::ReadOnly:
        case Fault::ReadOnlyOld: {
            if (fault == Fault::ReadOnly)
                writeCurrentFile(sampleSettings());
            else
                QVERIFY(writeFixture(createSettings({ Id, FirstFour })
                    + "INSERT INTO settings VALUES (1, 5, 30, NULL, NULL);"));
            // Owner read only. If the file still opens for writing, the user is not bound by
            // permissions and the checks below would not hold.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            QVERIFY2(!QFile(path).open(QIODevice::ReadWrite), NeedsOrdinaryUser);
            break;
        }
        }

        // Taken before the service touches the file, for the byte comparison at the end.
        const QByteArray before = SqlFile::bytes(path);
        {
            Console::Capture console;
            // A short wait: every statement here meets the same lock.
            DatabaseService db(path, SystemClock::instance(), std::chrono::milliseconds(50));
            QCOMPARE(console.lines(), openLines);
            console.clear();
            QCOMPARE(db.getSettings(), readsStored ? sampleSettings() : Settings::defaults());
            QCOMPARE(console.lines(), readLines);
            console.clear();
            db.saveSettings(Settings::defaults());
            QCOMPARE(console.lines(), saveLines);

            // Only the locked faults set lock; for them a read after release must succeed
            // silently.
            if (lock) {
                // Once the other side lets go, the same connection reads the user's row.
                lock->release();
                console.clear();
                QCOMPARE(db.getSettings(), sampleSettings());
                QCOMPARE(console.lines(), QStringList());
            }
        }

        // A folder at the path stays empty, and a dangling link's target is never created.
        if (fault == Fault::Directory)
            QVERIFY(QDir(path).isEmpty());
        else if (fault == Fault::DanglingLink)
            QVERIFY(!QFileInfo::exists(linkTarget));
        else if (fault != Fault::EmptyFile)
            QCOMPARE(SqlFile::bytes(path), before); // the user's file is never rewritten
    }
};

// A test main without a GUI application.
QTEST_GUILESS_MAIN(TestSettingsDatabase)
#include "tst_settingsdatabase.moc"
