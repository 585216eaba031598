#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// tests/support/unprivileged.sh, which runs a command as an ordinary user
// when the suite runs as root (file permissions do not stop root, and some
// compositors refuse it), and as it is otherwise.
class TestUnprivileged : public QObject {
    Q_OBJECT

private:
    struct Run {
        int status = -1;
        QStringList lines;
    };

    /// The script running `sh -c script`, with `extra` added to this
    /// process's environment.
    static Run run(const QString& script, const QStringList& extra = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : extra)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("TARRIO_UNPRIVILEGED"), { "sh", "-c", script });
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n') };
    }

    static bool root() { return ::geteuid() == 0; }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(qEnvironmentVariable("TARRIO_UNPRIVILEGED")).isExecutable(),
            "TARRIO_UNPRIVILEGED names the script");
    }

    void commandRunsAsAnOrdinaryUserWithFoldersOfItsOwn()
    {
        const Run result = run(QStringLiteral("echo \"$(id -u)\"; echo \"$(id -g)\"; echo \"$KEPT\"; "
                                              "echo \"$HOME\"; echo \"$XDG_RUNTIME_DIR\"; "
                                              "stat -c %a:%u \"$HOME\" \"$XDG_RUNTIME_DIR\" 2>&1"),
            { QStringLiteral("KEPT=passed on") });
        QVERIFY(result.lines.size() >= 5);
        const QString uid = result.lines.at(0);
        QCOMPARE(result.lines.at(2), QStringLiteral("passed on"));
        if (!root()) {
            // Not root: nothing changes.
            QCOMPARE(uid.toUInt(), ::geteuid());
            QCOMPARE(result.lines.at(3), QDir::homePath());
            return;
        }
        QCOMPARE(result.status, 0);
        QVERIFY(uid.toUInt() != 0);
        QVERIFY(result.lines.at(1).toUInt() != 0);
        // A fresh home and runtime folder, the user's alone, gone afterwards.
        QCOMPARE(result.lines.mid(5, 2), QStringList({ "700:" + uid, "700:" + uid }));
        QVERIFY(!QFileInfo::exists(result.lines.at(3)));
        QVERIFY(!QFileInfo::exists(result.lines.at(4)));
    }

    void permissionsStopTheCommand()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::setPermissions(dir.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther | QFile::ExeGroup));
        const QString secret = dir.filePath(QStringLiteral("secret"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        file.close();

        const Run result = run(QStringLiteral("cat \"$SECRET\" 2>/dev/null && echo read"),
            { QStringLiteral("SECRET=") + secret });
        // The script's user cannot read root's private file; an ordinary
        // caller runs as itself and reads its own file.
        QCOMPARE(result.status, root() ? 1 : 0);
    }

    void exitStatusIsPassedOn()
    {
        QCOMPARE(run(QStringLiteral("exit 7")).status, 7);
        QCOMPARE(run(QStringLiteral("true")).status, 0);
    }
};

QTEST_GUILESS_MAIN(TestUnprivileged)
#include "tst_unprivileged.moc"
