/*
 * Tests BackgroundAssets, which copies pictures the user picks into one folder and then loads and
 * removes them by bare file name. init points every test at a fresh folder under m_temp through
 * setDirectoryOverride. The exception is the standard-folder test, which clears the override and
 * relies on HOME and XDG_DATA_HOME pointing into a home of the test's own. Copies are named after
 * the second in which they are made, fixed with a ManualTime where a test needs it. Failures are
 * checked through the lines caught by Console::Capture.
 */
#include "ui/backgrounds/BackgroundAssets.h"

#include "ManualTime.h"
#include "engine/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

void writePicture(const QString& path, QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // QVERIFY in this helper only returns from the helper: a failed save is recorded, and the
    // calling test carries on.
    QVERIFY(image.save(path, "PNG"));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which never equals the contents of a
    // written picture.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestBackgroundAssets : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    // m_home lives for the whole run, so the variables set in initTestCase keep pointing at a
    // folder that exists.
    QTemporaryDir m_home;
    QString m_folder;

    // Picked files sit in m_temp/picked, outside the background folder, like a file chosen from
    // elsewhere.
    QString picked(const QString& name) const { return m_temp.filePath(QStringLiteral("picked/") + name); }

private slots:
    void initTestCase()
    {
        // The standard folder is tried for real: in a home of the test's own.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    }

    void init()
    {
        QVERIFY(m_temp.isValid());
        // m_temp is emptied, including any background folder, and only the picked folder is
        // recreated. Each test therefore starts without the folder, which
        // readingTheFolderCreatesIt depends on.
        QDir(m_temp.path()).removeRecursively();
        QDir().mkpath(m_temp.filePath(QStringLiteral("picked")));
        m_folder = m_temp.filePath(QStringLiteral("data/tarrio/Backgrounds"));
        BackgroundAssets::setDirectoryOverride(m_folder);
    }

    void cleanupTestCase() { BackgroundAssets::setDirectoryOverride(QString()); }

    void readingTheFolderCreatesIt()
    {
        QVERIFY(!QFileInfo::exists(m_folder));
        // Asking for directory() creates the folder; once it has been removed, directoryURL()
        // creates it again.
        QCOMPARE(BackgroundAssets::directory(), m_folder);
        QVERIFY(QFileInfo(m_folder).isDir());
        QDir(m_folder).removeRecursively();
        QCOMPARE(BackgroundAssets::directoryURL(), QUrl::fromLocalFile(m_folder));
        QVERIFY(QFileInfo(m_folder).isDir());
    }

    void standardFolderIsInsideApplicationData()
    {
        BackgroundAssets::setDirectoryOverride(QString());
        // The standard folder is the data home, then the application name, then "/Backgrounds".
        const QString expected = m_home.filePath(QStringLiteral("data/"))
            + QCoreApplication::applicationName() + QStringLiteral("/Backgrounds");
        QCOMPARE(BackgroundAssets::directory(), expected);
        QVERIFY(QFileInfo(expected).isDir());
    }

    // Pictures of one's own are nobody else's: the copy is the owner's alone
    // whatever the picked file allowed.
    void copiesAreForTheOwnerOnly_data()
    {
        QTest::addColumn<int>("pickedMode");
        QTest::newRow("world-readable") << 0644;
        QTest::newRow("world-writable") << 0666;
        QTest::newRow("owner only") << 0600;
        QTest::newRow("read-only") << 0400;
    }
    void copiesAreForTheOwnerOnly()
    {
        QFETCH(int, pickedMode);
        const QString file = picked("shared.png");
        writePicture(file, QSize(8, 8), qRgb(1, 2, 3));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(pickedMode)), 0);
        const auto name = BackgroundAssets::saveImage(file);
        QVERIFY(name);
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(QDir(m_folder).filePath(*name)).constData(), &status), 0);
        // Masking with 07777 keeps the permission bits together with setuid, setgid and sticky,
        // and drops the file type, so none of the extra bits may be set either.
        QCOMPARE(int(status.st_mode & 07777), 0600);
        QCOMPARE(contents(QDir(m_folder).filePath(*name)), contents(file));
    }

    void storedName_data()
    {
        QTest::addColumn<QString>("pickedFile");
        QTest::addColumn<QString>("expected");
        // The extension after the last dot of the file name is kept with its case, and ".png" is
        // used when there is none. A dot in a folder name does not count, and "shot.tar.webp"
        // gives ".webp".
        QTest::newRow("extension kept as written") << "/home/u/holiday.JPG"
                                                   << "background-1767607200.JPG";
        QTest::newRow("lower case") << "/home/u/sea.jpeg"
                                    << "background-1767607200.jpeg";
        QTest::newRow("no extension") << "/home/u/photo"
                                      << "background-1767607200.png";
        QTest::newRow("dot only in a folder") << "/home/u/pics.d/photo"
                                              << "background-1767607200.png";
        QTest::newRow("last extension") << "/home/u/shot.tar.webp"
                                        << "background-1767607200.webp";
    }
    void storedName()
    {
        QFETCH(QString, pickedFile);
        QFETCH(QString, expected);
        // The time is passed in whole seconds, and every expected name carries that number
        // unchanged.
        QCOMPARE(BackgroundAssets::storedName(pickedFile, 1767607200), expected);
    }

    void saveCopiesUnderTheTimeOfTheCopy()
    {
        writePicture(picked("holiday.JPG"), QSize(8, 8), qRgb(10, 20, 30));
        // 0.7 s past a whole second: the fraction is cut off.
        ManualTime time(QDateTime::fromMSecsSinceEpoch(1767607200700, QTimeZone::utc()));
        Console::Capture console;
        const auto name = BackgroundAssets::saveImage(picked("holiday.JPG"), time);
        QCOMPARE(name, std::optional<QString>(QStringLiteral("background-1767607200.JPG")));
        QCOMPARE(contents(QDir(m_folder).filePath(*name)), contents(picked("holiday.JPG")));
        // A successful copy writes nothing to the console.
        QVERIFY(console.lines().isEmpty());
    }

    void sameSecondTwiceFailsAndKeepsTheFirstCopy()
    {
        writePicture(picked("one.png"), QSize(8, 8), qRgb(255, 0, 0));
        writePicture(picked("two.png"), QSize(9, 9), qRgb(0, 255, 0));
        ManualTime time(QDateTime::fromSecsSinceEpoch(1767607200, QTimeZone::utc()));
        const auto first = BackgroundAssets::saveImage(picked("one.png"), time);
        QVERIFY(first);

        Console::Capture console;
        // 900 ms later is still second 1767607200, so the second copy would get the first one's
        // name. The copy fails instead of overwriting, and the first file keeps its contents.
        time.advance(std::chrono::milliseconds(900));
        const auto second = BackgroundAssets::saveImage(picked("two.png"), time);
        QVERIFY(!second);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(
            console.lines().constFirst().startsWith(QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ")));
        // The line must carry something after its prefix, namely the reason for the failure.
        QVERIFY(console.lines().constFirst().size()
            > QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ").size());
        QCOMPARE(contents(QDir(m_folder).filePath(*first)), contents(picked("one.png")));

        // Another 100 ms reaches second 1767607201, so the same picture now copies under a new
        // name.
        time.advance(std::chrono::milliseconds(100));
        QCOMPARE(BackgroundAssets::saveImage(picked("two.png"), time),
            std::optional<QString>(QStringLiteral("background-1767607201.png")));
    }

    void missingPickedFileFails()
    {
        Console::Capture console;
        QVERIFY(!BackgroundAssets::saveImage(picked("gone.png")));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(
            console.lines().constFirst().startsWith(QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ")));
    }

    void loadDecodesStoredPictures()
    {
        writePicture(QDir(BackgroundAssets::directory()).filePath("background-1.png"), QSize(400, 200),
            qRgb(0, 0, 255));
        // Without a size, loadImage returns the stored size. With 100x100, a factor of 0.5 turns
        // 400x200 into 200x100, the smallest size that still covers 100x100 with the aspect ratio
        // kept.
        const QImage whole = BackgroundAssets::loadImage("background-1.png");
        QCOMPARE(whole.size(), QSize(400, 200));
        QCOMPARE(whole.pixel(5, 5), qRgb(0, 0, 255));
        // Decoded at the smallest size covering the target, aspect kept.
        QCOMPARE(BackgroundAssets::loadImage("background-1.png", QSize(100, 100)).size(), QSize(200, 100));

        // Both a missing name and a file that is not a picture give a null image.
        QVERIFY(BackgroundAssets::loadImage("background-2.png").isNull());
        QFile text(QDir(m_folder).filePath("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QVERIFY(BackgroundAssets::loadImage("notes.png").isNull());
    }

    void removeDeletesAndIgnoresMissingNames()
    {
        const QString path = QDir(BackgroundAssets::directory()).filePath("background-5.png");
        writePicture(path, QSize(4, 4), qRgb(1, 2, 3));
        Console::Capture console;
        // Removing a name a second time, and removing one that never existed, both stay silent.
        BackgroundAssets::removeImage("background-5.png");
        QVERIFY(!QFileInfo::exists(path));
        BackgroundAssets::removeImage("background-5.png");
        BackgroundAssets::removeImage("never-there.png");
        QVERIFY(console.lines().isEmpty());
    }

    void unsafeNamesReachNothingOutside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../outside.png";
        QTest::newRow("deeper parent") << "../../data/outside.png";
        QTest::newRow("absolute") << "ABSOLUTE";
        QTest::newRow("sub-folder") << "sub/inner.png";
        QTest::newRow("dot-dot") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
        // Cut at the NUL, the name would read "inner.png", which does exist in the folder, so the
        // name is refused as a whole.
        QTest::newRow("nul") << QStringLiteral("inner.png") + QChar(u'\0') + "x";
    }
    void unsafeNamesReachNothingOutside()
    {
        QFETCH(QString, name);
        // The three targets are one file beside the folder, one in a sub-folder and one directly
        // inside the folder; each must survive every row.
        const QString outside = QDir(m_folder).filePath("../outside.png");
        const QString inner = QDir(BackgroundAssets::directory()).filePath("sub/inner.png");
        QDir().mkpath(QFileInfo(inner).path());
        writePicture(outside, QSize(4, 4), qRgb(9, 9, 9));
        writePicture(inner, QSize(4, 4), qRgb(9, 9, 9));
        writePicture(QDir(m_folder).filePath("inner.png"), QSize(4, 4), qRgb(9, 9, 9));
        if (name == "ABSOLUTE")
            name = QFileInfo(outside).absoluteFilePath();

        QVERIFY(!BackgroundAssets::isSafeName(name));
        QVERIFY(BackgroundAssets::loadImage(name).isNull());
        BackgroundAssets::removeImage(name);
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(inner));
        QVERIFY(QFileInfo::exists(QDir(m_folder).filePath("inner.png")));
        // The folder itself must survive too, which matters for the ".", ".." and empty names.
        QVERIFY(QFileInfo(m_folder).isDir());
    }
};

QTEST_MAIN(TestBackgroundAssets)
#include "tst_backgroundassets.moc"
