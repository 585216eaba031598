#include "SqlFile.h"
#include "engine/Console.h"
#include "storage/DatabaseService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

/// The mode bits of a file (following links), or -1 when there is none.
int modeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

QString tightened(int before, int after, const QString& path)
{
    return QStringLiteral("[DatabaseService] 数据库文件权限由 %1 收紧为 %2: %3")
        .arg(before, 4, 8, QLatin1Char('0'))
        .arg(after, 4, 8, QLatin1Char('0'))
        .arg(path);
}

} // namespace

// The database holds the user's reminder texts and a year of break times, in
// a Documents folder that everyone may usually read: the file, and each
// journal SQLite writes beside it, is readable by its owner alone.
class TestDatabaseFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // SQLite's own default would be 0644 under any umask; the usual umask
        // makes the difference visible for files made by other means.
        m_umask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_umask); }

    void fileIsPrivateToItsOwner_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::addColumn<bool>("throughLink"); // the path is a link to the file kept elsewhere
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("tightenedLine");

        QTest::newRow("created at first start") << -1 << false << 0600 << false;
        QTest::newRow("readable by everyone") << 0644 << false << 0600 << true;
        QTest::newRow("readable by the group") << 0640 << false << 0600 << true;
        QTest::newRow("writable by everyone") << 0666 << false << 0600 << true;
        QTest::newRow("readable by others only") << 0604 << false << 0600 << true;
        QTest::newRow("read-only for everyone") << 0444 << false << 0400 << true;
        QTest::newRow("already private") << 0600 << false << 0600 << false;
        QTest::newRow("private and read-only") << 0400 << false << 0400 << false;
        // A link the user made to a file of theirs kept elsewhere.
        QTest::newRow("behind the user's link") << 0644 << true << 0600 << true;
    }
    void fileIsPrivateToItsOwner()
    {
        QFETCH(int, existingMode);
        QFETCH(bool, throughLink);
        QFETCH(int, mode);
        QFETCH(bool, tightenedLine);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Documents/pomelle.sqlite3"));
        const QString file = throughLink ? dir.filePath(QStringLiteral("synced/pomelle.sqlite3")) : path;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        if (existingMode >= 0) {
            DatabaseService(file).saveSettings(Settings::defaults());
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(existingMode)) == 0);
        }
        if (throughLink)
            QVERIFY(QFile::link(file, path));

        Console::Capture console;
        DatabaseService db(path);
        QVERIFY(db.isOpen());
        QCOMPARE(console.lines(),
            tightenedLine ? QStringList { tightened(existingMode, mode, path) } : QStringList());
        QCOMPARE(modeOf(file), mode);
        QCOMPARE(db.getSettings(), Settings::defaults()); // the file still works
        if (!(mode & 0200))
            return; // no journal for a file no one writes

        // Journals take the file's mode; one exists while a write is open.
        SqlFile other(path);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE; DELETE FROM settings;")));
        QCOMPARE(modeOf(file + QStringLiteral("-journal")), mode);
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // A second start finds nothing to narrow.
        console.clear();
        DatabaseService again(path);
        QCOMPARE(console.lines(), QStringList());
    }

private:
    mode_t m_umask = 0;
};

QTEST_GUILESS_MAIN(TestDatabaseFile)
#include "tst_databasefile.moc"
