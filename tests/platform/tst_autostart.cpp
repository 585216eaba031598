/*
 * Tests Autostart against a temporary configuration folder that init empties before each test,
 * building a fresh Autostart on it. The cases cover where the entry file goes, what Exec it writes
 * and how it is quoted, when a file counts as enabled, and how setEnabled treats a hand-edited
 * file, a symbolic link or a file that starts nothing. refreshOwnEntry is checked to rewrite only
 * an unedited entry of ours whose binary is gone. Console::Capture collects what Autostart prints,
 * so each test checks the exact lines, most often that there are none.
 */
#include "DesktopValidators.h"

#include "engine/Console.h"
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The id names both the entry file (id plus .desktop) and the Icon value.
const QString kId = QStringLiteral("io.github.tarrio.Tarrio");
// Written into Exec as given; the tests that use it only check the text, not that the binary
// exists.
const QString kBinary = QStringLiteral("/opt/tarrio/bin/tarrio");

QByteArray readAll(const QString& path)
{
    // A missing file reads as an empty array, the same as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Makes the parent folder first: section up to -2 drops the last path element, e.g.
    // /a/b/c.desktop gives /a/b.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QString keptLine(const QString& path)
{
    // The one line Autostart prints when it leaves a file it did not write, ending in the entry's
    // full path.
    return QStringLiteral("[Autostart] 保留手动编辑过的自启动文件: ") + path;
}

/// An executable file at `path`, made with its folder.
void writeProgram(const QString& path)
{
    writeFile(path, "#!/bin/sh\n");
    // Owner-executable is enough for a PATH lookup to accept it as a program.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

/// Starting at login through $XDG_CONFIG_HOME/autostart: our own entry comes
/// and goes, a file of the user's own is never overwritten or deleted.
class TestAutostart : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_config.isValid());
        // Emptied so nothing a previous test left behind can change the next one.
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
        // The third argument is the configuration folder used in place of $XDG_CONFIG_HOME; the
        // entry goes under its autostart subfolder.
        m_autostart = std::make_unique<Autostart>(kId, kBinary, m_config.path());
    }

    void followsXdgConfigHome_data()
    {
        QTest::addColumn<QString>("xdgConfigHome");
        QTest::addColumn<QString>("expectedHome");
        QTest::newRow("set") << QStringLiteral("/tmp/some/config") << QStringLiteral("/tmp/some/config");
        // A null QString marks the unset case: the variable is removed, not set empty.
        QTest::newRow("unset") << QString() << QDir::homePath() + QStringLiteral("/.config");
        // The base directory rules ignore a relative value.
        QTest::newRow("relative") << QStringLiteral("relative/config")
                                  << QDir::homePath() + QStringLiteral("/.config");
    }

    void followsXdgConfigHome()
    {
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, expectedHome);
        // The variable is put back right after construction, so the path must be fixed when
        // Autostart is built; later tests also see the original value.
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (xdgConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgConfigHome.toUtf8());
        // Without a folder argument, the folder comes from $XDG_CONFIG_HOME or, when it is unset
        // or relative, from ~/.config.
        const Autostart autostart(kId, kBinary);
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", before);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(autostart.filePath(),
            expectedHome + QStringLiteral("/autostart/io.github.tarrio.Tarrio.desktop"));
    }

    void offUntilTurnedOn()
    {
        // A fresh folder has no entry, and turning off then creates no file.
        QVERIFY(!m_autostart->isEnabled());
        m_autostart->setEnabled(false);
        QVERIFY(!QFile::exists(m_autostart->filePath()));
    }

    // On writes a valid entry for our binary (its folder made on the way);
    // off takes it away again.
    void onWritesAValidEntryAndOffRemovesIt()
    {
        Console::Capture console;
        m_autostart->setEnabled(true);
        QVERIFY(m_autostart->isEnabled());
        const QByteArray written = readAll(m_autostart->filePath());
        QCOMPARE(written, m_autostart->entryText());
        // Each key is matched with both newlines, so a longer value such as an added argument
        // would not pass.
        QVERIFY(written.contains("\nExec=/opt/tarrio/bin/tarrio\n"));
        QVERIFY(written.contains("\nX-GNOME-Autostart-enabled=true\n"));
        QVERIFY(written.contains("\nIcon=io.github.tarrio.Tarrio\n"));
        const QString problems = DesktopValidators::desktopFileProblems(m_autostart->filePath());
        // The validator reports problems as text; an empty result means valid.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        m_autostart->setEnabled(true); // again: nothing changes
        QCOMPARE(readAll(m_autostart->filePath()), written);

        m_autostart->setEnabled(false);
        QVERIFY(!QFile::exists(m_autostart->filePath()));
        QVERIFY(!m_autostart->isEnabled());
        // Writing and deleting its own file prints nothing.
        QCOMPARE(console.lines(), QStringList());
    }

    // The Exec rules quote reserved characters and double "%"; the entry
    // stays valid and stays ours, so turning off still deletes it.
    void execIsQuoted_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/tarrio/bin/tarrio")
                               << QStringLiteral("/opt/tarrio/bin/tarrio");
        QTest::newRow("space") << QStringLiteral("/home/me/My Apps/tarrio")
                               << QStringLiteral("\"/home/me/My Apps/tarrio\"");
        QTest::newRow("dollar and quote") << QStringLiteral("/home/me/a$b\"c/tarrio")
                                          << QStringLiteral("\"/home/me/a\\\\$b\\\\\"c/tarrio\"");
        QTest::newRow("backslash") << QStringLiteral("/home/me/a\\b/tarrio")
                                   << QStringLiteral("\"/home/me/a\\\\\\\\b/tarrio\"");
        QTest::newRow("percent") << QStringLiteral("/home/me/100%/tarrio")
                                 << QStringLiteral("/home/me/100%%/tarrio");
        QTest::newRow("non-ASCII") << QStringLiteral("/home/我/程序/tarrio")
                                   << QStringLiteral("/home/我/程序/tarrio");
    }

    void execIsQuoted()
    {
        QFETCH(QString, binary);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execValue(binary), exec);
        // programOf must give back the binary for every row, undoing execValue exactly.
        QCOMPARE(Autostart::programOf(exec), binary);

        Autostart autostart(kId, binary, m_config.path());
        autostart.setEnabled(true);
        QVERIFY(readAll(autostart.filePath()).contains("\nExec=" + exec.toUtf8() + "\n"));
        const QString problems = DesktopValidators::desktopFileProblems(autostart.filePath());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        autostart.setEnabled(false);
        QVERIFY(!QFile::exists(autostart.filePath()));
    }

    // Checked exactly when the session would start the entry.
    void enabledFollowsTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        // The smallest entry that would start: the main group with Type, Name and a non-empty
        // Exec.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Tarrio\nExec=tarrio\n";
        QTest::newRow("plain") << head << true;
        QTest::newRow("hidden") << head + "Hidden=true\n" << false;
        // Spaces around the equals sign are still the same key.
        QTest::newRow("hidden, spaced") << head + "Hidden = true\n" << false;
        // 1 counts as true as well.
        QTest::newRow("hidden as 1") << head + "Hidden=1\n" << false;
        QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
        QTest::newRow("GNOME off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("GNOME on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
        // Only keys of [Desktop Entry] count; the same key in an action group is ignored.
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
        // A line starting with # is a comment, not a key.
        QTest::newRow("commented out") << head + "#Hidden=true\n" << true;
        // Nothing to start: off, whatever else the file says.
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=Tarrio\n") << false;
        QTest::newRow("empty Exec") << QByteArray("[Desktop Entry]\nType=Application\nExec=\n") << false;
        // Exec must be in the main group too; one that appears only in an action group leaves
        // nothing to start.
        QTest::newRow("Exec in another group")
            << QByteArray("[Desktop Entry]\nName=x\n[Desktop Action x]\nExec=tarrio\n") << false;
    }

    void enabledFollowsTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        // Written straight onto the entry path, so Autostart finds a file it did not write itself.
        writeFile(m_autostart->filePath(), content);
        QCOMPARE(m_autostart->isEnabled(), enabled);
    }

    // A file the user edited: on leaves it (and says so), off hides it with
    // Hidden=true, on again takes back only that, keeping every other line.
    void handEditedFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("edited");
        // Each row is our own text with exactly one edit, so the smallest difference from what
        // Autostart writes marks the file as the user's.
        const QByteArray ours = Autostart(kId, kBinary, m_config.path()).entryText();
        QTest::newRow("line added") << ours + "X-GNOME-Autostart-Delay=30\n";
        QTest::newRow("argument added")
            << QByteArray(ours).replace("Exec=/opt/tarrio/bin/tarrio", "Exec=/opt/tarrio/bin/tarrio --quiet");
        // The same program reached another way still counts as edited.
        QTest::newRow("started through env")
            << QByteArray(ours).replace("Exec=/opt/tarrio/bin/tarrio", "Exec=env tarrio");
        // A quoted path names the same binary, yet the file counts as edited, so more than the
        // program read back from Exec is compared.
        QTest::newRow("quoted by hand")
            << QByteArray(ours).replace("Exec=/opt/tarrio/bin/tarrio", "Exec=\"/opt/tarrio/bin/tarrio\"");
        QTest::newRow("comment added") << "# mine\n" + ours;
    }

    void handEditedFileIsKept()
    {
        QFETCH(QByteArray, edited);
        Console::Capture console;
        writeFile(m_autostart->filePath(), edited);
        QVERIFY(m_autostart->isEnabled());

        // On, with a file that is already on, changes nothing and prints the kept line once.
        m_autostart->setEnabled(true);
        QCOMPARE(readAll(m_autostart->filePath()), edited);
        QCOMPARE(console.lines(), QStringList { keptLine(m_autostart->filePath()) });
        console.clear();

        m_autostart->setEnabled(false);
        const QByteArray hidden = readAll(m_autostart->filePath());
        QVERIFY(!m_autostart->isEnabled());
        // Off adds Hidden=true as the first line of the main group and leaves every other byte.
        QCOMPARE(hidden, QByteArray(edited).replace("[Desktop Entry]\n", "[Desktop Entry]\nHidden=true\n"));
        const QString problems = DesktopValidators::desktopFileProblems(m_autostart->filePath());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        m_autostart->setEnabled(false); // already off: untouched
        QCOMPARE(readAll(m_autostart->filePath()), hidden);
        QCOMPARE(console.lines(), QStringList());

        // On again removes only the Hidden=true it added, giving back the edited bytes exactly.
        m_autostart->setEnabled(true);
        QVERIFY(m_autostart->isEnabled());
        QCOMPARE(readAll(m_autostart->filePath()), edited);
        QCOMPARE(console.lines(), QStringList { keptLine(m_autostart->filePath()) });
    }

    // Switched off elsewhere (GNOME's start-up settings, or by hand): off
    // changes nothing more, on switches it back, keeping the rest.
    void switchedOffFileIsSwitchedBackOn()
    {
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Mine\nExec=tarrio --quiet\n";
        // Both keys that switch the entry off are present; on has to clear both.
        writeFile(m_autostart->filePath(), head + "X-GNOME-Autostart-enabled=false\nHidden = true\n");
        QVERIFY(!m_autostart->isEnabled());
        m_autostart->setEnabled(false);
        QCOMPARE(readAll(m_autostart->filePath()), head + "X-GNOME-Autostart-enabled=false\nHidden = true\n");

        m_autostart->setEnabled(true);
        QVERIFY(m_autostart->isEnabled());
        // On sets X-GNOME-Autostart-enabled to true in place and drops the Hidden line, spaced
        // form included.
        QCOMPARE(readAll(m_autostart->filePath()), head + "X-GNOME-Autostart-enabled=true\n");
    }

    // Hidden=false is replaced, not joined by a second Hidden key; a file
    // without the main group gets one.
    void hidingReplacesOrAddsTheKey_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("hidden");
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nExec=x\nHidden=false\n")
                                      << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n");
        // Hidden=true goes right under the [Desktop Entry] header even when another group comes
        // first in the file.
        QTest::newRow("main group second")
            << QByteArray("[X-Mine]\nA=b\n[Desktop Entry]\nExec=x\n")
            << QByteArray("[X-Mine]\nA=b\n[Desktop Entry]\nHidden=true\nExec=x\n");
    }

    void hidingReplacesOrAddsTheKey()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, hidden);
        writeFile(m_autostart->filePath(), content);
        m_autostart->setEnabled(false);
        QCOMPARE(readAll(m_autostart->filePath()), hidden);
        QVERIFY(!m_autostart->isEnabled());
    }

    // A file that starts nothing (empty, no Exec) is off: off leaves it, on
    // replaces it with our own entry.
    void fileThatStartsNothingIsReplacedByOurs_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=Tarrio\n");
        QTest::newRow("comment only") << QByteArray("# nothing here\n");
    }

    void fileThatStartsNothingIsReplacedByOurs()
    {
        QFETCH(QByteArray, content);
        Console::Capture console;
        writeFile(m_autostart->filePath(), content);
        // Off leaves such a file byte for byte, since it already starts nothing.
        m_autostart->setEnabled(false);
        QCOMPARE(readAll(m_autostart->filePath()), content);
        m_autostart->setEnabled(true);
        QVERIFY(m_autostart->isEnabled());
        // On overwrites it with our own text and prints no kept line.
        QCOMPARE(readAll(m_autostart->filePath()), m_autostart->entryText());
        QCOMPARE(console.lines(), QStringList());
    }

    // A link in the autostart folder is never written through: off removes
    // the link, on keeps one that names a working entry and otherwise puts
    // our own file in its place. What it names stays as it was, and a
    // dangling link makes no file where it points.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("outcome");
        const QByteArray menuEntry
            = "[Desktop Entry]\nType=Application\nName=Tarrio\nExec=tarrio\nIcon=io.github.tarrio.Tarrio\n";
        QTest::newRow("menu entry, off") << false << menuEntry << false << "removed";
        QTest::newRow("menu entry, on") << false << menuEntry << true << "kept";
        QTest::newRow("hidden entry, off") << false << menuEntry + "Hidden=true\n" << false << "removed";
        // A link whose target is off cannot be switched on without writing through it, so our own
        // file replaces the link.
        QTest::newRow("hidden entry, on") << false << menuEntry + "Hidden=true\n" << true << "ours";
        QTest::newRow("GNOME off, on") << false << menuEntry + "X-GNOME-Autostart-enabled=false\n"
                                       << true << "ours";
        QTest::newRow("empty, on") << false << QByteArray("") << true << "ours";
        QTest::newRow("no Exec, on") << false << QByteArray("[Desktop Entry]\nName=x\n") << true << "ours";
        // Even a link to our exact text is only unlinked on off; its target is kept.
        QTest::newRow("our own text, off")
            << false << Autostart(kId, kBinary, m_config.path()).entryText() << false << "removed";
        // A dangling link has no target to read; off removes the link and on replaces it.
        QTest::newRow("dangling, off") << true << QByteArray() << false << "removed";
        QTest::newRow("dangling, on") << true << QByteArray() << true << "ours";
    }

    void linksAreNeverWrittenThrough()
    {
        QFETCH(bool, dangling);
        QFETCH(QByteArray, target);
        QFETCH(bool, enabled);
        QFETCH(QString, outcome);
        // Outside the autostart folder, read-only as an installed file is.
        const QString named
            = m_config.filePath(QStringLiteral("share/applications/io.github.tarrio.Tarrio.desktop"));
        // The target file is written only in the rows that are not dangling, so there the link
        // points at a file that never exists.
        QDir().mkpath(QFileInfo(named).path());
        if (!dangling) {
            writeFile(named, target);
            // Read-only, so any write through the link would fail instead of changing the target.
            QVERIFY(QFile::setPermissions(named, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QDir().mkpath(QFileInfo(m_autostart->filePath()).path());
        QVERIFY(QFile::link(named, m_autostart->filePath()));

        Console::Capture console;
        m_autostart->setEnabled(enabled);

        // The target is checked first: unchanged, or still absent for a dangling link.
        if (dangling)
            QVERIFY(!QFileInfo::exists(named));
        else
            QCOMPARE(readAll(named), target);
        const QFileInfo entry(m_autostart->filePath());
        QCOMPARE(m_autostart->isEnabled(), enabled);
        if (outcome == u"removed") {
            QVERIFY(!entry.exists() && !entry.isSymLink());
            QCOMPARE(console.lines(), QStringList());
        } else if (outcome == u"kept") {
            QVERIFY(entry.isSymLink());
            QCOMPARE(console.lines(), QStringList { keptLine(m_autostart->filePath()) });
        } else {
            QVERIFY(!entry.isSymLink());
            QCOMPARE(readAll(m_autostart->filePath()), m_autostart->entryText());
            QCOMPARE(console.lines(), QStringList());
            m_autostart->setEnabled(false); // ours now: off deletes it
            QVERIFY(!QFileInfo::exists(m_autostart->filePath()));
        }
    }

    // A binary that the login PATH finds under its own name (a packaged
    // install) is written as that name alone, so an upgrade that replaces it
    // keeps the entry working; anywhere else, or behind another binary of
    // that name, it is written with its full path.
    void binaryOnTheLoginPathIsNamedAlone_data()
    {
        QTest::addColumn<QStringList>("programs"); // made in the test's folder
        QTest::addColumn<QStringList>("loginPath");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("nameAlone");
        // With usr/local/bin first on the login PATH and the binary only in usr/bin, a lookup of
        // the bare name finds the running binary, so Exec holds just the name.
        QTest::newRow("in /usr/bin") << QStringList { "usr/bin/tarrio" }
                                     << QStringList { "usr/local/bin", "usr/bin" } << "usr/bin/tarrio"
                                     << true;
        QTest::newRow("in /usr/local/bin")
            << QStringList { "usr/local/bin/tarrio" } << QStringList { "usr/local/bin", "usr/bin" }
            << "usr/local/bin/tarrio" << true;
        QTest::newRow("elsewhere") << QStringList { "opt/tarrio/tarrio" }
                                   << QStringList { "usr/local/bin", "usr/bin" } << "opt/tarrio/tarrio"
                                   << false;
        // The lookup finds the copy in usr/local/bin before the running one in usr/bin, so the
        // bare name would start the wrong binary and the full path is written.
        QTest::newRow("another found first")
            << QStringList { "usr/local/bin/tarrio", "usr/bin/tarrio" }
            << QStringList { "usr/local/bin", "usr/bin" } << "usr/bin/tarrio" << false;
    }

    void binaryOnTheLoginPathIsNamedAlone()
    {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, loginPath);
        QFETCH(QString, running);
        QFETCH(bool, nameAlone);
        // Every program sits under a root inside the test folder, so the real /usr is never
        // consulted.
        const QDir root(m_config.filePath(QStringLiteral("root")));
        for (const QString& program : programs)
            writeProgram(root.filePath(program));
        // Each login PATH folder is made absolute under that root.
        for (QString& folder : loginPath)
            folder = root.filePath(folder);
        const QString binary = root.filePath(running);

        // The fourth argument is the login PATH searched instead of the real one.
        Autostart autostart(kId, binary, m_config.path(), loginPath);
        autostart.setEnabled(true);
        // The bare name only where the row says so; otherwise the full path as execValue quotes
        // it.
        const QByteArray exec = nameAlone ? QByteArray("tarrio") : Autostart::execValue(binary).toUtf8();
        QCOMPARE(readAll(autostart.filePath()), autostart.entryText());
        QVERIFY(autostart.entryText().contains("\nExec=" + exec + "\n"));
        const QString problems = DesktopValidators::desktopFileProblems(autostart.filePath());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        autostart.setEnabled(false); // still ours
        QVERIFY(!QFileInfo::exists(autostart.filePath()));
    }

    // At start-up our own entry is pointed at the running binary when the
    // one it names is gone; an entry whose binary is still there, a file of
    // the user's own and a link are left as they are.
    void ownEntryOfAGoneBinaryIsRefreshed_data()
    {
        QTest::addColumn<QString>("entryFor"); // "gone", "present", "name gone", "name present"
        QTest::addColumn<bool>("handEdited");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("binary gone") << "gone" << false << true;
        QTest::newRow("binary present") << "present" << false << false;
        QTest::newRow("name no longer on the login PATH") << "name gone" << false << true;
        QTest::newRow("name still on the login PATH") << "name present" << false << false;
        QTest::newRow("hand-edited, binary gone") << "gone" << true << false;
    }

    void ownEntryOfAGoneBinaryIsRefreshed()
    {
        QFETCH(QString, entryFor);
        QFETCH(bool, handEdited);
        QFETCH(bool, refreshed);
        const QDir root(m_config.filePath(QStringLiteral("root")));
        const QString loginBin = root.filePath(QStringLiteral("usr/bin"));
        QDir().mkpath(loginBin);
        const QString packaged = loginBin + QStringLiteral("/tarrio");
        const QString other = root.filePath(QStringLiteral("old/tarrio"));
        writeProgram(packaged);
        writeProgram(other);
        // Rows starting with "name" write the entry for the packaged binary, which is named alone;
        // the others for old/, written with its full path.
        const QString written = entryFor.startsWith(u"name") ? packaged : other;
        // A separate Autostart writes the entry as an earlier run from that binary would.
        Autostart(kId, written, m_config.path(), { loginBin }).setEnabled(true);
        QByteArray before = readAll(m_autostart->filePath());
        if (handEdited) {
            // One added line makes the entry the user's, so the refresh must leave it even though
            // its binary is gone.
            before += "X-GNOME-Autostart-Delay=5\n";
            writeFile(m_autostart->filePath(), before);
        }
        // Rows ending in "present" keep the binary, so the entry still works and must stay
        // untouched.
        if (!entryFor.endsWith(u"present"))
            QVERIFY(QFile::remove(written));

        // A different running binary, so a refreshed file differs from before and the comparison
        // tells the two cases apart.
        Autostart running(kId, kBinary, m_config.path(), { loginBin });
        running.refreshOwnEntry();
        QCOMPARE(readAll(running.filePath()), refreshed ? running.entryText() : before);
    }

    void linkIsNotRefreshed()
    {
        // The target holds our own text for a binary that is not there, exactly what
        // refreshOwnEntry would rewrite in a plain file.
        const QString named = m_config.filePath(QStringLiteral("elsewhere.desktop"));
        writeFile(named, Autostart(kId, QStringLiteral("/nonexistent/tarrio"), m_config.path()).entryText());
        QDir().mkpath(QFileInfo(m_autostart->filePath()).path());
        QVERIFY(QFile::link(named, m_autostart->filePath()));
        m_autostart->refreshOwnEntry();
        // The link stays a link and its target keeps its old text.
        QVERIFY(QFileInfo(m_autostart->filePath()).isSymLink());
        QCOMPARE(readAll(named),
            Autostart(kId, QStringLiteral("/nonexistent/tarrio"), m_config.path()).entryText());
    }

    // Our own entry for a binary that has moved since is still ours: on
    // points it at the binary that runs now, off deletes it.
    void ownEntryOfAMovedBinary()
    {
        // Our own entry written for another location, as if the program had moved since.
        Autostart(kId, QStringLiteral("/old place/tarrio"), m_config.path()).setEnabled(true);
        Console::Capture console;
        m_autostart->setEnabled(true);
        QCOMPARE(readAll(m_autostart->filePath()), m_autostart->entryText());
        // Written again for the old place, so off is checked on an entry that names a different
        // binary.
        Autostart(kId, QStringLiteral("/old place/tarrio"), m_config.path()).setEnabled(true);
        m_autostart->setEnabled(false);
        QVERIFY(!QFile::exists(m_autostart->filePath()));
        // Neither step treats the old entry as the user's, so no kept line is printed.
        QCOMPARE(console.lines(), QStringList());
    }

    // Failures print one line and change nothing.
    void failuresPrintOneLine()
    {
        // The configuration folder is a file: no autostart folder can be made.
        const QString blocked = m_config.filePath(QStringLiteral("blocked"));
        // A plain file where the configuration folder should be, so the autostart folder under it
        // cannot be made.
        writeFile(blocked, "not a folder");
        Autostart autostart(kId, kBinary, blocked);
        Console::Capture console;
        autostart.setEnabled(true);
        QVERIFY(!autostart.isEnabled());
        // The message names the autostart folder that could not be made.
        QCOMPARE(console.lines(),
            QStringList { QStringLiteral("[Autostart] 写入自启动文件失败: 无法创建 ") + blocked
                + QStringLiteral("/autostart") });
        console.clear();

        // With an empty binary path nothing is written, and one line reports that the program file
        // is missing.
        Autostart unknownBinary(kId, QString(), m_config.path());
        unknownBinary.setEnabled(true);
        QVERIFY(!QFile::exists(unknownBinary.filePath()));
        QCOMPARE(console.lines(),
            QStringList { QStringLiteral("[Autostart] 写入自启动文件失败: 找不到程序文件") });
    }

private:
    // One folder for the whole test object; init empties it rather than making a new one.
    QTemporaryDir m_config;
    std::unique_ptr<Autostart> m_autostart;
};

// Runs without a GUI application, since the tests only touch files.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
