/*
 * Tests SingleInstance, the guard that lets only one copy of the program hold a lock file. It
 * covers where defaultLockFilePath() puts that file, which fallback folders
 * privateFallbackFolder() accepts, and how tryAcquire() treats a held, leftover or half-written
 * lock. Tests that depend on the environment set it through Environment, which restores every
 * variable and the current folder when it goes out of scope. Leftover locks are written by hand in
 * QLockFile's layout, with live or ended owners supplied by sleep and flock child processes. A
 * guard with no usable lock path must still let the program start.
 */
#include "app/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

namespace {

/// Sets environment variables (an empty value unsets one) and the current
/// folder for one test, and puts all back afterwards.
class Environment {
public:
    // Each pair goes through set(), so its value from before the test is saved first; an empty
    // QString unsets the variable instead of setting it empty.
    Environment(std::initializer_list<std::pair<const char*, QString>> values)
    {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    // A saved value is put back with qputenv; a variable that was unset before is unset again. The
    // current folder is restored after all variables.
    ~Environment()
    {
        // Backwards: a variable set twice ends with its first saved value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            const auto& [name, value] = *it;
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        QDir::setCurrent(m_current);
    }
    // Copying is deleted so that two objects never replay the same saved list.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void set(const char* name, const QString& value)
    {
        // nullopt records that the variable was unset, which is not the same as set to empty, so
        // the destructor can tell the two cases apart.
        m_saved.emplace_back(
            name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

private:
    // Entries are kept in call order, and the names point to the caller's strings, so those
    // strings must outlive this object; string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
    // Captured at construction, before any test calls QDir::setCurrent.
    QString m_current = QDir::currentPath();
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. m_dir is one folder shared by all tests, and lockPath()
    // gives each test its own file inside it.
    void init() { QVERIFY(m_dir.isValid()); }

    void lockFileInRuntimeDirectory()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // With a usable runtime folder the file sits directly in it as tarrio.lock, with no host
        // name in the name.
        QCOMPARE(SingleInstance::defaultLockFilePath(), runtime.filePath(QStringLiteral("tarrio.lock")));
    }

    // runtime names how XDG_RUNTIME_DIR is made unusable, cacheHome how XDG_CACHE_HOME is set, and
    // folder the expected lock folder relative to the test's home.
    void withoutAUsableRuntimeDirectoryTheLockStaysPrivate_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("cacheHome");
        QTest::addColumn<QString>("folder"); // below the test's home
        QTest::newRow("no runtime directory") << "unset"
                                              << ""
                                              << ".cache/tarrio";
        QTest::newRow("runtime directory is a file") << "file"
                                                     << ""
                                                     << ".cache/tarrio";
        QTest::newRow("runtime directory open to other users") << "open"
                                                               << ""
                                                               << ".cache/tarrio";
        QTest::newRow("runtime directory given as a relative path") << "relative"
                                                                    << ""
                                                                    << ".cache/tarrio";
        QTest::newRow("cache folder named") << "file"
                                            << "cache"
                                            << "cache/tarrio";
        // Relative XDG folders are to be ignored.
        QTest::newRow("cache folder given as a relative path") << "file"
                                                               << "relative"
                                                               << ".cache/tarrio";
    }
    void withoutAUsableRuntimeDirectoryTheLockStaysPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, cacheHome);
        QFETCH(QString, folder);
        QTemporaryDir home, elsewhere;
        // Pointing TMPDIR at a file stops Qt from making its own runtime folder. HOME is set to a
        // temporary folder, so the ~/.cache fallback lands inside the test's folder.
        Environment env { { "HOME", home.path() }, { "TMPDIR", unusableTempFolder(home) } };
        if (runtime == u"unset") {
            env.set("XDG_RUNTIME_DIR", QString());
        } else if (runtime == u"file") {
            QVERIFY(QFile(home.filePath("runtime")).open(QIODevice::WriteOnly));
            env.set("XDG_RUNTIME_DIR", home.filePath("runtime"));
        } else if (runtime == u"open") {
            QVERIFY(QDir().mkpath(home.filePath("runtime")));
            // Mode 0755: group and others can list the folder, so it is not private.
            QVERIFY(QFile::setPermissions(home.filePath("runtime"),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                    | QFile::ReadOther | QFile::ExeOther));
            env.set("XDG_RUNTIME_DIR", home.filePath("runtime"));
        } else {
            // A private folder of that name in the current folder.
            QVERIFY(QDir().mkpath(home.filePath("run")));
            QVERIFY(QFile::setPermissions(
                home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            // The relative name "run" resolves against this current folder to a private folder,
            // and it must still be rejected.
            QVERIFY(QDir::setCurrent(home.path()));
            env.set("XDG_RUNTIME_DIR", QStringLiteral("run"));
        }
        if (cacheHome == u"cache")
            env.set("XDG_CACHE_HOME", home.filePath("cache"));
        else if (cacheHome == u"relative")
            env.set("XDG_CACHE_HOME", QStringLiteral("cache"));
        else
            env.set("XDG_CACHE_HOME", QString());

        const QString path = SingleInstance::defaultLockFilePath();
        // For example, HOME/.cache/tarrio/tarrio-<host>.lock, where <host> is
        // QSysInfo::machineHostName().
        QCOMPARE(path,
            home.filePath(folder) + QStringLiteral("/tarrio-") + QSysInfo::machineHostName()
                + QStringLiteral(".lock"));
        // The User bits describe the current user and match the Owner bits here, so the folder
        // must be exactly owner-only (0700).
        QCOMPARE(QFileInfo(home.filePath(folder)).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser);

        // One lock, wherever each copy is started from.
        SingleInstance first(path);
        QVERIFY(first.tryAcquire());
        // After this change of folder, a freshly computed default path still names the same file,
        // so the second copy is refused.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        SingleInstance second(SingleInstance::defaultLockFilePath());
        QVERIFY(!second.tryAcquire());
    }

    void fallbackFolderMustBeTheUsers_data()
    {
        // existing describes what is at HOME/.cache/tarrio beforehand, and usable says whether
        // that folder should be accepted.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("usable");
        QTest::newRow("missing: made private") << "missing" << true;
        QTest::newRow("open to other users: narrowed") << "open" << true;
        QTest::newRow("a link, even to a private folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
    }
    void fallbackFolderMustBeTheUsers()
    {
        QFETCH(QString, existing);
        QFETCH(bool, usable);
        QTemporaryDir home;
        // The runtime variable names a file (created below) and XDG_CACHE_HOME is unset, so
        // HOME/.cache/tarrio is the only candidate.
        Environment env { { "HOME", home.path() }, { "XDG_CACHE_HOME", QString() },
            { "XDG_RUNTIME_DIR", home.filePath("no-runtime") }, { "TMPDIR", unusableTempFolder(home) } };
        QVERIFY(QFile(home.filePath("no-runtime")).open(QIODevice::WriteOnly)); // not a folder
        const QString folder = home.filePath(".cache/tarrio");
        QVERIFY(QDir().mkpath(home.filePath(".cache")));
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // The "missing" row takes none of these branches, so the folder does not exist yet.
        if (existing == u"open") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, owner | QFile::ReadOther | QFile::ExeOther));
        } else if (existing == u"link") {
            QVERIFY(QDir().mkpath(home.filePath("private")));
            QVERIFY(QFile::setPermissions(home.filePath("private"), owner));
            // The symlink is rejected even though its target is private.
            QVERIFY(QFile::link(home.filePath("private"), folder));
        } else if (existing == u"file") {
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        }

        QCOMPARE(SingleInstance::privateFallbackFolder(), usable ? folder : QString());
        const QString path = SingleInstance::defaultLockFilePath();
        QCOMPARE(path.isEmpty(), !usable);
        if (usable)
            QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                owner);
        // With nowhere to keep a lock, the program still starts.
        SingleInstance guard(path);
        // When the path is empty, tryAcquire() succeeds without any lock.
        QVERIFY(guard.tryAcquire());
    }

    void secondGuardIsRefusedWhileTheFirstLives()
    {
        const QString path = lockPath();
        // Held through unique_ptr so that the first guard can be destroyed partway through the
        // test.
        auto first = std::make_unique<SingleInstance>(path);
        QVERIFY(first->tryAcquire());
        const QByteArray held = contents(path);
        // The first line of the lock file is the holder's pid followed by a newline.
        QVERIFY(held.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));

        SingleInstance second(path);
        QVERIFY(!second.tryAcquire());
        // A refused attempt leaves the holder's file byte for byte as it was.
        QCOMPARE(contents(path), held);

        // Destroying the holder removes its file, so the second guard succeeds without any
        // stale-lock check.
        first.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(second.tryAcquire());
    }

    void leftoverLock_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("ownerName");
        QTest::addColumn<QByteArray>("bootId");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        const QByteArray boot = QSysInfo::bootUniqueId();
        QTest::newRow("owner has ended") << "ended"
                                         << "tarrio" << boot << 0 << true;
        // The pid is alive but runs sleep, while the file names tarrio; by this row, that mismatch
        // makes the lock stale.
        QTest::newRow("owner's id now another program's") << "running"
                                                          << "tarrio" << boot << 0 << true;
        // A boot id that differs from this boot's makes the lock stale even though the pid is
        // alive.
        QTest::newRow("written before the last reboot") << "running"
                                                        << "sleep" << QByteArray("another-boot") << 0 << true;
        QTest::newRow("live owner") << "running"
                                    << "sleep" << boot << 0 << false;
        // Age alone never makes a lock stale: the program holds it for days.
        QTest::newRow("live owner, lock a day old") << "running"
                                                    << "sleep" << boot << 86'400 << false;
    }
    void leftoverLock()
    {
        QFETCH(QString, owner);
        QFETCH(QString, ownerName);
        QFETCH(QByteArray, bootId);
        QFETCH(int, ageSeconds);
        QFETCH(bool, takenOver);

        QProcess sleeper;
        // sleep supplies a real pid that stays alive for the length of the test.
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(sleeper.waitForStarted());
        const qint64 pid = sleeper.processId();
        if (owner == u"ended") {
            // Killed and reaped, so the pid written below names an ended process.
            sleeper.kill();
            QVERIFY(sleeper.waitForFinished());
        }

        const QString path = lockPath();
        writeLock(path, pid, ownerName, bootId, ageSeconds);
        SingleInstance guard(path);
        QCOMPARE(guard.tryAcquire(), takenOver);
        if (takenOver) {
            QVERIFY(contents(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        } else {
            QVERIFY(contents(path).startsWith(QByteArray::number(pid) + '\n'));
        }
        // Killed in every row; in the "ended" row the process has already finished.
        sleeper.kill();
        sleeper.waitForFinished();
    }

    // A start killed between creating the lock file and writing into it
    // leaves a file that names nobody.
    void lockNamingNobody_data()
    {
        // text is what the file holds, held says whether another process holds the file's lock,
        // and takenOver is the expected result.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty, its writer gone") << QByteArray() << false << true;
        QTest::newRow("not a lock's text, its writer gone") << QByteArray("\x01\x02 no lines") << false << true;
        QTest::newRow("empty, its writer still making it") << QByteArray() << true << false;
    }
    void lockNamingNobody()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, held);
        QFETCH(bool, takenOver);

        const QString path = lockPath();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // A writer that is still at work holds the file's lock (flock(1)
        // takes the same kind of lock QLockFile's writer takes).
        QProcess writer;
        if (held) {
            // flock holds an exclusive lock on the file for as long as sleep runs, up to 30 s.
            writer.start(QStringLiteral("flock"), { path, QStringLiteral("sleep"), QStringLiteral("30") });
            QVERIFY(writer.waitForStarted());
            // Waits up to 10 s, until a non-blocking probe fails, which shows that flock really
            // holds the lock before the guard tries.
            QVERIFY(QTest::qWaitFor([&] { return !lockableByOthers(path); }, 10'000));
        }
        SingleInstance guard(path);
        QCOMPARE(guard.tryAcquire(), takenOver);
        if (takenOver)
            QVERIFY(contents(path).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        else
            QCOMPARE(contents(path), text);
        writer.kill();
        writer.waitForFinished();
    }

    void unwritableRuntimeDirectoryRunsUnguarded()
    {
        // The parent folders do not exist, so no lock file can be made, and the guard still
        // reports success.
        SingleInstance guard(m_dir.filePath(QStringLiteral("missing/folder/tarrio.lock")));
        QVERIFY(guard.tryAcquire());
    }

private:
    /// A temporary folder in which Qt cannot make its own stand-in for a
    /// missing or unusable runtime directory ($TMPDIR/runtime-$USER), as when
    /// another user has taken that name in a shared /tmp: Qt then has no
    /// runtime directory at all.
    static QString unusableTempFolder(const QTemporaryDir& home)
    {
        // A file called not-a-folder, so no folder can be created below it. If the file cannot be
        // made, an empty string is returned, and Environment then unsets TMPDIR.
        const QString path = home.filePath(QStringLiteral("not-a-folder"));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) ? path : QString();
    }

    QString lockPath() const
    {
        // Static across all tests, so names in the shared m_dir never repeat: tarrio-1.lock, then
        // tarrio-2.lock, and so on.
        static int serial = 0;
        return m_dir.filePath(QStringLiteral("tarrio-%1.lock").arg(++serial));
    }

    /// Whether another process could take `path`'s file lock now.
    static bool lockableByOthers(const QString& path)
    {
        QProcess probe;
        // With --nonblock, flock runs true and exits 0 only if it got the lock at once; otherwise
        // it exits nonzero.
        probe.start(QStringLiteral("flock"), { QStringLiteral("--nonblock"), path, QStringLiteral("true") });
        // A probe that fails to finish, or ends abnormally, also counts as not lockable.
        return probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The layout QLockFile writes: pid, process name, host name, machine id,
    // boot id, one per line.
    static void writeLock(
        const QString& path, qint64 pid, const QString& name, const QByteArray& bootId, int ageSeconds)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid) + '\n' + name.toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + bootId
            + '\n');
        file.close();
        // Age is expressed only through the file's modification time.
        if (ageSeconds > 0) {
            // setFileTime needs an open file; ReadWrite opens it without truncating what was just
            // written.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(
                QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
    }

    // One folder for the whole run, removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
