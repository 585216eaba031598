// The real stores on a disk that fills up or refuses writes part way through:
// every operation that writes, with the fault striking after a number of
// bytes. What must hold: the failure is said on the console in the store's
// own words (and nothing is said when the write landed), the file stays
// sound and keeps everything it held before, and once the disk has room
// again the same connection writes as before. The scheduler, wired to the
// uploader's queue and the break log as at start-up, goes on reminding
// while nothing can be written.

#include "FaultyDisk.h"
#include "ManualTime.h"
#include "SqlFile.h"

#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "reporting/BackendConfig.h"
#include "reporting/SupabaseService.h"
#include "storage/DatabaseService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sqlite3.h>

namespace {

class NoIdleTime final : public IdleTimeSource {
public:
    double idleSeconds() override { return 0.0; }
};

Settings oldSettings()
{
    Settings settings;
    settings.reminderInterval = 45;
    settings.mainCountdown = 30;
    settings.reminderText = QStringLiteral("起来走走\n喝口水");
    settings.backgroundTransparency = 20;
    return settings;
}

Settings newSettings(int variant)
{
    Settings settings;
    settings.reminderInterval = 10 + variant;
    settings.mainCountdown = 90 + variant;
    settings.muteStart = std::nullopt;
    settings.muteEnd = std::nullopt;
    settings.reminderText = QStringLiteral("新的提醒 %1").arg(variant);
    settings.backgroundMode = QStringLiteral("systemRandom");
    settings.idlePauseEnabled = false;
    settings.backgroundTransparency = 70 + variant;
    return settings;
}

/// Everything the file holds, table by table, in a fixed order.
struct Contents {
    QList<QVariantList> settings;
    QList<QVariantList> uploads;
    QList<QVariantList> breaks;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(const QString& path)
{
    SqlFile file(path);
    return {
        file.rows(QStringLiteral("SELECT * FROM settings ORDER BY id")),
        file.rows(QStringLiteral("SELECT * FROM pending_uploads ORDER BY id")),
        file.rows(QStringLiteral("SELECT * FROM break_log ORDER BY id")),
    };
}

QString integrityOf(const QString& path)
{
    SqlFile file(path);
    return file.value(QStringLiteral("PRAGMA integrity_check")).toString();
}

QString describe(const Contents& contents)
{
    QStringList text;
    for (const auto* table : { &contents.settings, &contents.uploads, &contents.breaks }) {
        QStringList rows;
        for (const QVariantList& row : *table) {
            QStringList values;
            for (const QVariant& value : row)
                values << (value.isValid() ? value.toString() : QStringLiteral("NULL"));
            rows << values.join(u'|');
        }
        text << QStringLiteral("%1 rows: %2").arg(table->size()).arg(rows.join(QStringLiteral("; ")));
    }
    return text.join(u'\n');
}

const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

constexpr int ShareCount = 7;
const char* const shareNames[ShareCount] = { "nothing", "100 bytes", "a quarter", "half", "three quarters",
    "all but the last byte", "everything" };

/// The bytes that land before the fault, for share `share` of `total`.
qint64 bytesFor(int share, qint64 total)
{
    switch (share) {
    case 0:
        return 0;
    case 1:
        return 100;
    case 2:
        return total / 4;
    case 3:
        return total / 2;
    case 4:
        return total * 3 / 4;
    case 5:
        return total - 1;
    default:
        return total;
    }
}

/// The operations that write, each run once through the store.
enum class Operation { SaveSettings, StoreDefaults, QueueActivity, LogBreak, CountRetry, DeleteUpload };

/// Runs `operation` on `db`; `round` makes each run write something new.
void perform(Operation operation, DatabaseService& db, int round)
{
    switch (operation) {
    case Operation::SaveSettings:
        db.saveSettings(newSettings(round));
        break;
    case Operation::StoreDefaults:
        (void)db.getSettings();
        break;
    case Operation::QueueActivity:
        db.insertPendingUpload(QStringLiteral(R"({"activity_type":"pause","round":%1})").arg(round));
        break;
    case Operation::LogBreak:
        (void)db.recordBreak(
            { start.addSecs(600 * round), start.addSecs(600 * round + 60), true, 60, false });
        break;
    case Operation::CountRetry:
        (void)db.incrementRetryCount(round == 0 ? 1 : 2);
        break;
    case Operation::DeleteUpload:
        db.deletePendingUpload(round == 0 ? 1 : 2);
        break;
    }
}

} // namespace

class TestDiskFull : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FaultyDisk::install(); }
    void cleanup() { FaultyDisk::heal(); }

    // Operation × fault × how much of what the operation writes (journal,
    // pages, commit) still lands before the fault: nothing, part of the
    // journal's header, a quarter, half, three quarters, all but the last
    // byte, or all of it.
    void writeRefused_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("failureLine");
        QTest::addColumn<QStringList>("alsoAllowed");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("share");

        struct Kind {
            const char* name;
            int code;
        };
        const Kind kinds[] = { { "full", SQLITE_FULL }, { "write error", SQLITE_IOERR_WRITE },
            { "sync error", SQLITE_IOERR_FSYNC } };
        struct Op {
            const char* name;
            Operation operation;
            const char* line;
            QStringList alsoAllowed;
        };
        const Op ops[] = {
            { "save settings", Operation::SaveSettings, "Save settings failed: ", {} },
            { "store defaults", Operation::StoreDefaults, "Insert default settings failed: ", {} },
            { "queue activity", Operation::QueueActivity,
                "Insert pending upload failed: ", { QStringLiteral("Trim pending uploads failed: ") } },
            { "log break", Operation::LogBreak,
                "Insert break log failed: ", { QStringLiteral("Purge break log failed: ") } },
            { "count retry", Operation::CountRetry, "Increment retry count failed: ", {} },
            { "delete upload", Operation::DeleteUpload, "Delete pending upload failed: ", {} },
        };
        for (const Op& op : ops) {
            for (const Kind& kind : kinds) {
                for (int share = 0; share < ShareCount; ++share) {
                    QTest::addRow("%s, %s after %s", op.name, kind.name, shareNames[share])
                        << op.operation << QString::fromUtf8(op.line) << op.alsoAllowed << kind.code << share;
                }
            }
        }
    }

    void writeRefused()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, failureLine);
        QFETCH(QStringList, alsoAllowed);
        QFETCH(int, code);
        QFETCH(int, share);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pomelle.sqlite3"));
        ManualTime time(start);
        DatabaseService db(path, time);
        QVERIFY(db.isOpen());
        // What the user already has: a settings row (none for the defaults'
        // case), a full queue, a few breaks.
        if (operation != Operation::StoreDefaults)
            db.saveSettings(oldSettings());
        {
            SqlFile file(path);
            QVERIFY2(file.exec(QStringLiteral(
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                         "INSERT INTO pending_uploads (payload, retry_count, timestamp) "
                         "SELECT '{\"activity_type\":\"resume\",\"n\":' || i || '}', i % 3, "
                         "strftime('%Y-%m-%dT%H:%M:%f', '2026-03-01', '+' || i || ' seconds') FROM n")),
                qPrintable(file.error()));
        }
        for (int i = 1; i <= 3; ++i)
            QVERIFY(
                db.recordBreak({ start.addSecs(-600 * i), start.addSecs(-600 * i + 60), i != 2, 60, false }));
        const Contents before = contentsOf(path);

        // How much the operation writes, measured on a copy.
        const QString copy = dir.filePath(QStringLiteral("measure.sqlite3"));
        QVERIFY(QFile::copy(path, copy));
        qint64 total = 0;
        {
            DatabaseService measure(copy, time);
            Console::Capture quiet;
            FaultyDisk::failAfter(std::numeric_limits<qint64>::max(), code);
            perform(operation, measure, 0);
            total = FaultyDisk::written();
            FaultyDisk::heal();
            QVERIFY2(quiet.lines().isEmpty(), qPrintable(quiet.lines().join(u'\n')));
        }
        const qint64 bytes = bytesFor(share, total);

        Contents after;
        {
            Console::Capture console;
            FaultyDisk::failAfter(bytes, code);
            perform(operation, db, 0);
            const bool refused = FaultyDisk::refusedAny();
            const QStringList lines = console.lines();
            const QString description = QString::fromUtf8(sqlite3_errstr(code));
            // Still without room, the stored settings read as stored: the
            // next break's length and texts are the user's. Only a device
            // that will not even put back what a failed commit half wrote
            // leaves the file unreadable, and the read says so.
            QString readOutcome = QStringLiteral("-");
            if (operation != Operation::StoreDefaults) {
                Console::Capture reading;
                const Settings read = db.getSettings();
                if (code == SQLITE_FULL)
                    QCOMPARE(reading.lines(), QStringList());
                readOutcome = reading.lines().isEmpty() ? QStringLiteral("read as stored")
                                                        : QStringLiteral("read failed, said so");
                if (reading.lines().isEmpty())
                    QCOMPARE(read,
                        operation == Operation::SaveSettings && !refused ? newSettings(0) : oldSettings());
                else
                    QVERIFY2(reading.lines().first() == QStringLiteral("Get settings failed: ") + description,
                        qPrintable(reading.lines().join(u'\n')));
            }
            FaultyDisk::heal();
            after = contentsOf(path);
            const bool changed = after != before;

            // Said exactly when it did not land, in the store's own words.
            QStringList unexpected;
            bool said = false;
            for (const QString& line : lines) {
                if (line == failureLine + description)
                    said = true;
                else if (!std::any_of(alsoAllowed.cbegin(), alsoAllowed.cend(),
                             [&](const QString& allowed) { return line == allowed + description; }))
                    unexpected << line;
            }
            QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
            if (share < ShareCount - 1)
                QVERIFY2(refused && !changed, qPrintable(describe(after)));
            else
                QVERIFY(!refused);
            if (!refused)
                QVERIFY2(changed && !said, qPrintable(lines.join(u'\n')));
            // A refused write either left the file as it was and said so, or
            // struck only after the commit (the journal's removal) and the
            // change is whole.
            QVERIFY2(said == !changed,
                qPrintable(
                    QStringLiteral("refused %1, said %2, changed %3\n").arg(refused).arg(said).arg(changed)
                    + lines.join(u'\n') + u'\n' + describe(after)));
            qInfo("%lld of %lld bytes: %s; settings during the fault: %s", static_cast<long long>(bytes),
                static_cast<long long>(total), changed ? "landed" : "refused, nothing changed",
                qPrintable(readOutcome));
        }
        QCOMPARE(integrityOf(path), QStringLiteral("ok"));
        // Nothing of before is lost but what the operation itself removes.
        checkKept(operation, before, after);

        // Room again: the same connection writes, and says nothing.
        Console::Capture console;
        perform(operation, db, 1);
        QCOMPARE(console.lines(), QStringList());
        const Contents healed = contentsOf(path);
        QCOMPARE(integrityOf(path), QStringLiteral("ok"));
        checkKept(operation, after, healed);
        QVERIFY2(healed != after || operation == Operation::StoreDefaults, qPrintable(describe(healed)));
        if (operation == Operation::SaveSettings) {
            QCOMPARE(db.getSettings(), newSettings(1));
        }
    }

    // The countdown runs on while nothing can be written: activities and
    // breaks fail with their lines, the breaks still come on time and are
    // counted from memory, and the first writes after the disk has room
    // again land.
    void keepsRemindingWhileDiskFull_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("full") << SQLITE_FULL;
        QTest::newRow("write error") << SQLITE_IOERR_WRITE;
        QTest::newRow("sync error") << SQLITE_IOERR_FSYNC;
    }

    void keepsRemindingWhileDiskFull()
    {
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pomelle.sqlite3"));
        ManualTime time(start);
        NoIdleTime idle;
        DatabaseService db(path, time);
        db.saveSettings(oldSettings());
        SupabaseService uploader(
            db, time, BackendConfig(), std::chrono::milliseconds(100), QStringLiteral("device"));
        ReminderScheduler scheduler(time, time, idle, uploader);
        BreakCounter counter(time, time, db);
        counter.refresh();
        int reminders = 0;
        scheduler.setOnReminderTriggered([&] {
            ++reminders;
            counter.breakStarted(30);
            counter.breakEnded(true);
            scheduler.startReminder(1);
        });
        scheduler.startReminder(1);
        const Contents before = contentsOf(path);

        Console::Capture console;
        FaultyDisk::failAfter(0, code);
        scheduler.pause();
        scheduler.resume();
        time.advanceSeconds(61);
        time.advanceSeconds(61);
        QCOMPARE(reminders, 2);
        QCOMPARE(counter.todayCount(), 2);
        // The stored settings still read as stored, not as the defaults.
        QCOMPARE(db.getSettings(), oldSettings());
        const QString description = QString::fromUtf8(sqlite3_errstr(code));
        for (const QString& line : { QStringLiteral("Insert pending upload failed: ") + description,
                 QStringLiteral("Insert break log failed: ") + description }) {
            QVERIFY2(console.lines().contains(line), qPrintable(console.lines().join(u'\n')));
        }
        FaultyDisk::heal();
        QCOMPARE(integrityOf(path), QStringLiteral("ok"));
        QCOMPARE(contentsOf(path), before);

        console.clear();
        scheduler.pause();
        scheduler.resume();
        time.advanceSeconds(61);
        QCOMPARE(reminders, 3);
        QCOMPARE(counter.todayCount(), 3);
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(QStringLiteral("failed")), qPrintable(line));
        SqlFile file(path);
        QCOMPARE(file.value(QStringLiteral("SELECT count(*) FROM pending_uploads")).toInt(), 2);
        QCOMPARE(file.value(QStringLiteral("SELECT count(*) FROM break_log")).toInt(), 1);
        QCOMPARE(integrityOf(path), QStringLiteral("ok"));
    }

private:
    /// The rows of `before` that `operation` may not remove or alter are all in
    /// `after`, unchanged.
    static void checkKept(Operation operation, const Contents& before, const Contents& after)
    {
        const auto keptRows = [](const QList<QVariantList>& old, const QList<QVariantList>& now,
                                  qsizetype mayLose, qsizetype skipColumn) {
            qsizetype lost = 0;
            for (const QVariantList& row : old) {
                const auto same = [&](const QVariantList& other) {
                    if (other.size() != row.size())
                        return false;
                    for (qsizetype i = 0; i < row.size(); ++i) {
                        if (i != skipColumn && other.at(i) != row.at(i))
                            return false;
                    }
                    return true;
                };
                if (std::none_of(now.cbegin(), now.cend(), same))
                    ++lost;
            }
            return lost <= mayLose;
        };
        const bool replacesSettings = operation == Operation::SaveSettings;
        QVERIFY(keptRows(before.settings, after.settings, replacesSettings ? 1 : 0, -1));
        // The queue's insert trims the oldest; a count changes retry_count
        // (column 2); a delete removes one.
        const qsizetype uploadsMayLose
            = operation == Operation::QueueActivity || operation == Operation::DeleteUpload ? 1 : 0;
        QVERIFY(keptRows(
            before.uploads, after.uploads, uploadsMayLose, operation == Operation::CountRetry ? 2 : -1));
        QVERIFY(keptRows(before.breaks, after.breaks, 0, -1));
        QVERIFY(after.settings.size() <= 1);
        if (replacesSettings)
            QCOMPARE(after.settings.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
