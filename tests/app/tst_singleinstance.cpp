#include "app/SingleInstance.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void lockFileInRuntimeDirectory()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QCOMPARE(SingleInstance::defaultLockFilePath(), runtime.filePath(QStringLiteral("tarrio.lock")));
    }

    void secondGuardIsRefusedWhileTheFirstLives()
    {
        const QString path = lockPath();
        auto first = std::make_unique<SingleInstance>(path);
        QVERIFY(first->tryAcquire());
        const QByteArray held = contents(path);
        QVERIFY(held.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));

        SingleInstance second(path);
        QVERIFY(!second.tryAcquire());
        QCOMPARE(contents(path), held);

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
        QTest::newRow("owner's id now another program's") << "running"
                                                          << "tarrio" << boot << 0 << true;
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
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(sleeper.waitForStarted());
        const qint64 pid = sleeper.processId();
        if (owner == u"ended") {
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
        sleeper.kill();
        sleeper.waitForFinished();
    }

    void unwritableRuntimeDirectoryRunsUnguarded()
    {
        SingleInstance guard(m_dir.filePath(QStringLiteral("missing/folder/tarrio.lock")));
        QVERIFY(guard.tryAcquire());
    }

private:
    QString lockPath() const
    {
        static int serial = 0;
        return m_dir.filePath(QStringLiteral("tarrio-%1.lock").arg(++serial));
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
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
        if (ageSeconds > 0) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(
                QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
