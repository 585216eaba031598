/*
 * Tests SystemWallpaper, which lists pictures and wallpaper packages below configured source
 * folders and resolves a listed name to an image decoded for a screen size. It keeps decodes in a
 * cache bounded by memory cost and chooses a default picture from a desktop-picture lookup or an
 * ordered candidate list. Each test writes its own files under a fresh folder in a QTemporaryDir.
 * `init` resets the static candidates and desktop lookup before every test.
 * `PictureDecoder::decodeCount` is compared before and after a call to prove cache hits and shared
 * decodes.
 */
#include "ui/backgrounds/PictureDecoder.h"
#include "ui/backgrounds/SystemWallpaper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

namespace {

// Parent folders are created first. The picture is one colour, so a single pixel identifies the
// file decoded. A failing QVERIFY here only returns from this helper, not from the test.
void writePicture(const QString& path, QSize size, QRgb colour, const char* format = "PNG")
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY2(image.save(path, format), qPrintable(path));
}

// Writes raw bytes, used for SVG sources, metadata and files meant not to decode.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestSystemWallpaper : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    // Set by `init` to a new `caseN/root` folder for each test and each data row.
    QString m_root;

    QString file(const QString& relative) const { return m_root + u'/' + relative; }

    /// A distinct colour per variant file name, so a test sees which one was decoded.
    static QRgb variantColour(const QString& fileName)
    {
        // The red and green channels come from the name's hash and blue is fixed at 100, so
        // same-named variants in different packages share a colour.
        const auto hash = qHash(fileName);
        return qRgb(int(hash & 0xff), int((hash >> 8) & 0xff), 100);
    }

    /// A wallpaper package below the root: one small picture per variant.
    void writePackage(const QString& folder, const QStringList& variants)
    {
        // A package is a folder whose pictures sit under `contents/images`, one file per size
        // variant.
        for (const QString& variant : variants)
            writePicture(file(folder + "/contents/images/" + variant), QSize(8, 5), variantColour(variant));
    }

    // One source at the root. A null-string pattern means the root folder itself; `*` means each
    // subfolder one level down.
    void useRoot(const QStringList& folders = { QString() })
    {
        SystemWallpaper::setSources({ { m_root, folders } });
    }

private slots:
    // The static counter gives every run its own path, so files and listings from earlier tests or
    // rows never meet. The lookup returns nothing, so the default picture never comes from the
    // real desktop.
    void init()
    {
        QVERIFY(m_temp.isValid());
        static int run = 0;
        m_root = m_temp.filePath(QStringLiteral("case%1/root").arg(++run));
        QDir().mkpath(m_root);
        SystemWallpaper::setCandidates({});
        SystemWallpaper::setDesktopPictureLookup([](QSize) { return std::nullopt; });
    }

    // Only readable pictures in the folder are listed, in plain character order, so uppercase
    // names come first. The text file, the nameless `.png`, the folder called `folder.png` and
    // `D.PNG` are not listed.
    void listsReadablePicturesInCharacterOrder()
    {
        writePicture(file("B.png"), QSize(4, 4), qRgb(1, 1, 1));
        writePicture(file("a.png"), QSize(4, 4), qRgb(1, 1, 1));
        writeText(file("C.txt"), "text");
        writePicture(file("D.PNG"), QSize(4, 4), qRgb(1, 1, 1));
        writePicture(file("e.jpeg"), QSize(4, 4), qRgb(1, 1, 1), "JPEG");
        writePicture(file("Z.jpg"), QSize(4, 4), qRgb(1, 1, 1), "JPEG");
        writeText(file("f.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
        writeText(file(".png"), "hidden, no name");
        QDir().mkpath(file("folder.png"));
        useRoot();
        QCOMPARE(
            SystemWallpaper::availableNames(), QStringList({ "B.png", "Z.jpg", "a.png", "e.jpeg", "f.svg" }));
    }

    // The listing is built on first use and kept: a file added afterwards is not seen.
    void listIsReadOnce()
    {
        writePicture(file("a.png"), QSize(4, 4), qRgb(1, 1, 1));
        useRoot();
        QCOMPARE(SystemWallpaper::availableNames(), QStringList({ "a.png" }));
        writePicture(file("b.png"), QSize(4, 4), qRgb(1, 1, 1));
        QCOMPARE(SystemWallpaper::availableNames(), QStringList({ "a.png" }));
    }

    // A source folder that does not exist yields an empty list, and `randomImage` then returns a
    // null image.
    void missingFolderListsNothing()
    {
        SystemWallpaper::setSources({ { m_root + "/nowhere", { QString() } } });
        QVERIFY(SystemWallpaper::availableNames().isEmpty());
        QVERIFY(SystemWallpaper::randomImage().isNull());
    }

    // Four threads ask for the first listing at once. Each must receive all 30 names, not a partly
    // built list.
    void firstListingFromSeveralThreads()
    {
        for (int i = 0; i < 30; ++i)
            writePicture(
                file(QStringLiteral("p%1.png").arg(i, 2, 10, QChar(u'0'))), QSize(2, 2), qRgb(1, 1, 1));
        useRoot();
        const QList<QStringList> lists = QtConcurrent::blockingMapped(
            QList<int> { 0, 1, 2, 3 }, [](int) { return SystemWallpaper::availableNames(); });
        for (const QStringList& list : lists)
            QCOMPARE(list.size(), 30);
    }

    // The null-string pattern lists the folder's own pictures, and `*` lists one level of
    // subfolders, so `deeper/no.png` is left out. A package is named by the folder its wildcard
    // matched, and its `contents/screenshot.png` is not a separate entry. The sources are searched
    // in order, which decides which link to a package is met first.
    void nestedFoldersNameByTheirWildcards()
    {
        writePicture(m_root + "/backgrounds/top.png", QSize(4, 4), qRgb(1, 1, 1));
        writePicture(m_root + "/backgrounds/gnome/adwaita.png", QSize(4, 4), qRgb(1, 1, 1));
        writePicture(m_root + "/backgrounds/gnome/deeper/no.png", QSize(4, 4), qRgb(1, 1, 1));
        writePicture(m_root + "/wallpapers/loose.png", QSize(4, 4), qRgb(1, 1, 1));
        writePackage("wallpapers/Next", { "1280x1024.png", "1920x1080.png", "3840x2160.png" });
        writePicture(m_root + "/wallpapers/Next/contents/screenshot.png", QSize(4, 4), qRgb(1, 1, 1));
        writePackage("desktop-base/emerald-theme/wallpaper", { "1280x800.png", "1920x1080.png" });
        writePackage("desktop-base/lines-theme/wallpaper", { "1920x1080.png" });
        // The same package reached through two more links is listed once,
        // under the name met first.
        QVERIFY(QFile::link(
            m_root + "/desktop-base/emerald-theme/wallpaper", m_root + "/wallpapers/DebianTheme"));
        QVERIFY(
            QFile::link(m_root + "/desktop-base/emerald-theme/wallpaper", m_root + "/wallpapers/emerald"));
        // A folder with nothing this program can show is no wallpaper.
        writeText(m_root + "/wallpapers/Heic/contents/images/1920x1080.heic", "not decodable here");
        SystemWallpaper::setSources({
            { m_root + "/backgrounds", { QString(), "*" } },
            { m_root + "/wallpapers", { QString(), "*" } },
            { m_root + "/desktop-base", { "*/wallpaper" } },
        });
        QCOMPARE(SystemWallpaper::availableNames(),
            QStringList(
                { "DebianTheme", "Next", "gnome/adwaita.png", "lines-theme", "loose.png", "top.png" }));
        // With a 1920x1080 screen the matching variant of the package is decoded.
        QCOMPARE(
            SystemWallpaper::image("Next", QSize(1920, 1080)).pixel(0, 0), variantColour("1920x1080.png"));
        QVERIFY(!SystemWallpaper::image("gnome/adwaita.png").isNull());
        QVERIFY(!SystemWallpaper::image("lines-theme", QSize(100, 100)).isNull());
        // Only listed names resolve: the links met later are not wallpapers.
        QVERIFY(SystemWallpaper::image("emerald", QSize(100, 100)).isNull());
        QVERIFY(SystemWallpaper::image("emerald-theme", QSize(100, 100)).isNull());
    }

    // A package is left out when its folder name, its link's target or the identifier in its
    // metadata marks it as a lock or login screen. `joy-theme/wallpaper`, met again through the
    // themes source, is listed only once, as Joy.
    void lockAndLoginScreensAreLeftOut()
    {
        writePackage("themes/joy-theme/wallpaper", { "1920x1080.png" });
        writePackage("themes/joy-theme/lockscreen", { "1920x1080.png" });
        writePackage("themes/joy-theme/login", { "1920x1080.png" });
        writePackage("themes/emerald-theme/lockscreen", { "1920x1080.png" });
        writePackage("wallpapers/Plain", { "1920x1080.png" });
        writePackage("wallpapers/Quiet", { "1920x1080.png" });
        writeText(m_root + "/wallpapers/Quiet/metadata.json",
            R"({"KPlugin": {"Name": "Quiet Lock Screen", "Id": "QuietLockScreen"}})");
        writePackage("wallpapers/Greeter", { "1920x1080.png" });
        writeText(m_root + "/wallpapers/Greeter/metadata.desktop",
            "[Desktop Entry]\nName=Greeter\nX-KDE-PluginInfo-Name=Greeter-Login-Screen\n");
        QVERIFY(QFile::link(m_root + "/themes/joy-theme/wallpaper", m_root + "/wallpapers/Joy"));
        QVERIFY(QFile::link(m_root + "/themes/joy-theme/lockscreen", m_root + "/wallpapers/JoyLockScreen"));
        // Reached under an innocent name, but really a theme's lock screen.
        QVERIFY(QFile::link(m_root + "/themes/emerald-theme/lockscreen", m_root + "/wallpapers/Emerald"));
        SystemWallpaper::setSources({
            { m_root + "/wallpapers", { "*" } },
            { m_root + "/themes", { "*/*" } },
        });
        QCOMPARE(SystemWallpaper::availableNames(), QStringList({ "Joy", "Plain" }));
        QVERIFY(SystemWallpaper::image("JoyLockScreen", QSize(100, 100)).isNull());
    }

    // Rows give the screen and the variant expected. An exact size wins. Otherwise a variant of
    // the screen's shape at least as large wins: 800x600 gets 1600x1200 ahead of the smaller
    // 1280x1024. Failing that the largest is used, and also when no screen size is given.
    void theVariantFitsEachScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << QSize(1920, 1080) << "1920x1080";
        QTest::newRow("between: the next larger") << QSize(2560, 1440) << "3840x2160";
        QTest::newRow("small 4:3: its shape before a smaller area") << QSize(800, 600) << "1600x1200";
        QTest::newRow("small 16:9: the smaller of its shape") << QSize(1280, 720) << "1920x1080";
        QTest::newRow("laptop: its shape") << QSize(1366, 768) << "1920x1080";
        QTest::newRow("5:4") << QSize(1280, 1000) << "1280x1024";
        QTest::newRow("16:10") << QSize(1920, 1200) << "1920x1200";
        QTest::newRow("larger than all: the largest") << QSize(7680, 4320) << "3840x2160";
        QTest::newRow("no screen: the largest") << QSize() << "3840x2160";
    }
    void theVariantFitsEachScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, expected);
        const QStringList sizes = { "1280x1024", "1600x1200", "1920x1080", "1920x1200", "3840x2160" };
        // The fill is written as six hex digits, so the number lands in the blue channel. For
        // example, i = 2 gives 50, written `000032`, and blue 50.
        for (int i = 0; i < sizes.size(); ++i) {
            // SVG variants: decoded at any size, told apart by their colour.
            writeText(file("Pack/contents/images/" + sizes[i] + ".svg"),
                QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='9'>"
                               "<rect width='16' height='9' fill='#%1'/></svg>")
                    .arg(10 + i * 20, 6, 16, QChar(u'0'))
                    .toLatin1());
        }
        // A dark variant of the exact size is never chosen.
        writeText(file("Pack/contents/images_dark/1920x1080.svg"),
            "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='9'>"
            "<rect width='16' height='9' fill='#ffffff'/></svg>");
        useRoot({ "*" });
        QCOMPARE(SystemWallpaper::availableNames(), QStringList({ "Pack" }));
        const QImage chosen = SystemWallpaper::image("Pack", screen);
        QVERIFY(!chosen.isNull());
        const int index = int(sizes.indexOf(expected));
        // The centre pixel's blue value, 10 + index*20, identifies which variant was decoded.
        QCOMPARE(qBlue(chosen.pixel(chosen.width() / 2, chosen.height() / 2)), 10 + index * 20);
    }

    // Each screen size gets its own cached decode: two decodes serve three calls.
    void screensOfTwoSizesGetTwoVariants()
    {
        writePackage("Pack", { "1280x800.png", "2560x1600.png" });
        useRoot({ "*" });
        const quint64 before = PictureDecoder::decodeCount();
        const QImage small = SystemWallpaper::image("Pack", QSize(1280, 800));
        const QImage large = SystemWallpaper::image("Pack", QSize(2560, 1600));
        QCOMPARE(small.pixel(0, 0), variantColour("1280x800.png"));
        QCOMPARE(large.pixel(0, 0), variantColour("2560x1600.png"));
        // Each stays cached for its screen.
        QCOMPARE(SystemWallpaper::image("Pack", QSize(1280, 800)).pixel(0, 0), variantColour("1280x800.png"));
        QCOMPARE(PictureDecoder::decodeCount() - before, 2u);
    }

    // A name written as package/variant file resolves to that one file. This holds for packages
    // reached through a second link or not listed, such as a lock screen. Names leaving the images
    // folder, nested, hidden, not ending in a picture extension, naming an unknown package, or
    // absolute are refused.
    void oldVariantNamesStillResolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("listed package") << "Pack/1920x1080.png" << true;
        QTest::newRow("other size") << "Pack/1280x800.png" << true;
        QTest::newRow("second link") << "Second/1280x800.png" << true;
        QTest::newRow("lock screen") << "PackLockScreen/1920x1080.png" << true;
        QTest::newRow("missing file") << "Pack/800x600.png" << false;
        QTest::newRow("dark variant") << "Pack/../images_dark/1920x1080.png" << false;
        QTest::newRow("escape") << "Pack/../../../outside.png" << false;
        QTest::newRow("nested path") << "Pack/sub/1920x1080.png" << false;
        QTest::newRow("hidden file") << "Pack/.hidden.png" << false;
        QTest::newRow("not a picture name") << "Pack/1920x1080.txt" << false;
        QTest::newRow("unknown package") << "Nope/1920x1080.png" << false;
        QTest::newRow("absolute") << "ABSOLUTE" << false;
    }
    void oldVariantNamesStillResolve()
    {
        QFETCH(QString, name);
        QFETCH(bool, resolves);
        writePackage("Pack", { "1280x800.png", "1920x1080.png" });
        writePicture(file("Pack/contents/images/sub/1920x1080.png"), QSize(4, 4), qRgb(1, 1, 1));
        writePicture(file("Pack/contents/images/.hidden.png"), QSize(4, 4), qRgb(1, 1, 1));
        writeText(file("Pack/contents/images/1920x1080.txt"), "text");
        writePicture(file("Pack/contents/images_dark/1920x1080.png"), QSize(4, 4), qRgb(1, 1, 1));
        writePackage("PackLockScreen", { "1920x1080.png" });
        QVERIFY(QFile::link(file("Pack"), file("Second")));
        const QString outside = QFileInfo(m_root + "/../outside.png").absoluteFilePath();
        writePicture(outside, QSize(4, 4), qRgb(2, 2, 2));
        useRoot({ "*" });
        QCOMPARE(SystemWallpaper::availableNames(), QStringList({ "Pack" }));
        // The absolute path exists only once the temporary folder is made, so the row carries a
        // marker that is replaced here.
        if (name == "ABSOLUTE")
            name = outside;
        const QImage picture = SystemWallpaper::image(name, QSize(1920, 1080));
        QCOMPARE(!picture.isNull(), resolves);
        if (resolves) {
            // That very file, whatever the screen.
            QCOMPARE(picture.pixel(0, 0), variantColour(name.section(u'/', -1)));
            // A variant named directly ignores the screen: a 4K request gives the same pixel.
            QCOMPARE(SystemWallpaper::image(name, QSize(3840, 2160)).pixel(0, 0), picture.pixel(0, 0));
        }
    }

    // For a file name, the text after its last dot is dropped, and only in the final segment. A
    // package shows the Name from its metadata.json `KPlugin` block (the unlocalized key) or from
    // metadata.desktop. Without metadata, or with metadata that does not parse, the folder name is
    // shown.
    void wallpaperDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Sonoma.png"
                               << "Sonoma";
        QTest::newRow("two dots") << "Big Sur.v2.jpg"
                                  << "Big Sur.v2";
        QTest::newRow("nested") << "gnome/adwaita-l.png"
                                << "gnome/adwaita-l";
        QTest::newRow("old variant name") << "emerald/1920x1080.svg"
                                          << "emerald/1920x1080";
        QTest::newRow("dot in folder only") << "pack.d/photo"
                                            << "pack.d/photo";
        QTest::newRow("hidden") << ".png"
                                << ".png";
        QTest::newRow("package with metadata.json") << "Json"
                                                    << "Json Theme";
        QTest::newRow("package with metadata.desktop") << "Desktop"
                                                       << "Desktop Theme";
        QTest::newRow("package without a name") << "Bare"
                                                << "Bare";
        QTest::newRow("package with broken metadata") << "Broken"
                                                      << "Broken";
    }
    void wallpaperDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const char* package : { "Json", "Desktop", "Bare", "Broken" })
            writePackage(package, { "1920x1080.png" });
        writeText(file("Json/metadata.json"),
            R"({"KPlugin": {"Name": "Json Theme", "Name[fr]": "Thème", "Id": "Json"}})");
        writeText(file("Desktop/metadata.desktop"), "[Desktop Entry]\nName=Desktop Theme\n");
        writeText(file("Broken/metadata.json"), "{ not json");
        writePicture(file("gnome/adwaita-l.png"), QSize(4, 4), qRgb(1, 1, 1));
        useRoot({ "*" });
        QCOMPARE(SystemWallpaper::wallpaperDisplayName(name), expected);
    }

    // The cost is width x height x 4, so 64 x 32 x 4 = 8192. The cache is keyed by name, so the
    // second call succeeds after the file is deleted.
    void sameNameDecodesOnce()
    {
        writePicture(file("a.png"), QSize(64, 32), qRgb(200, 0, 0));
        useRoot();
        const quint64 before = PictureDecoder::decodeCount();
        const QImage first = SystemWallpaper::image("a.png");
        QCOMPARE(first.pixel(0, 0), qRgb(200, 0, 0));
        QCOMPARE(SystemWallpaper::cacheTotalCost(), 64 * 32 * 4);
        // Served from the cache even once the file is gone.
        QVERIFY(QFile::remove(file("a.png")));
        QCOMPARE(SystemWallpaper::image("a.png"), first);
        QCOMPARE(PictureDecoder::decodeCount() - before, 1u);
    }

    // A decode is scaled to cover the screen while keeping its shape. For 800x400 on a 100x100
    // screen the factor is max(100/800, 100/400) = 0.25, giving 200x100. That decode also covers
    // 150x60. A 400x100 screen needs factor 0.5 and gives 400x200, which then serves 100x100 too.
    void screenSizedDecodesAreReusedWhenTheyCover()
    {
        writePicture(file("big.png"), QSize(800, 400), qRgb(0, 90, 0));
        writePicture(file("small.png"), QSize(50, 25), qRgb(0, 0, 90));
        useRoot();
        const quint64 before = PictureDecoder::decodeCount();
        QCOMPARE(SystemWallpaper::image("big.png", QSize(100, 100)).size(), QSize(200, 100));
        QCOMPARE(SystemWallpaper::image("big.png", QSize(150, 60)).size(), QSize(200, 100));
        QCOMPARE(PictureDecoder::decodeCount() - before, 1u);
        // A larger screen needs a larger decode, which then serves both.
        QCOMPARE(SystemWallpaper::image("big.png", QSize(400, 100)).size(), QSize(400, 200));
        QCOMPARE(SystemWallpaper::image("big.png", QSize(100, 100)).size(), QSize(400, 200));
        QCOMPARE(PictureDecoder::decodeCount() - before, 2u);
        // A picture smaller than the screen is never enlarged nor decoded again.
        QCOMPARE(SystemWallpaper::image("small.png", QSize(400, 400)).size(), QSize(50, 25));
        QCOMPARE(SystemWallpaper::image("small.png", QSize(800, 800)).size(), QSize(50, 25));
        QCOMPARE(PictureDecoder::decodeCount() - before, 3u);
        // The whole picture when no size is given.
        QCOMPARE(SystemWallpaper::image("big.png").size(), QSize(800, 400));
    }

    // Vector pictures are rendered at exactly the screen size. A later request without a size
    // returns the cached 1600x900 rather than the 160x90 drawing size.
    void vectorPicturesDecodeAtTheScreenSize()
    {
        writeText(file("shape.svg"),
            "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='90'>"
            "<rect width='160' height='90' fill='#ff0000'/></svg>");
        useRoot();
        const QImage large = SystemWallpaper::image("shape.svg", QSize(1600, 900));
        QCOMPARE(large.size(), QSize(1600, 900));
        QCOMPARE(QColor(large.pixel(800, 450)), QColor(Qt::red));
        QCOMPARE(SystemWallpaper::image("shape.svg").size(), QSize(1600, 900));
    }

    // Four threads ask at once for 600x400 from a 1200x800 picture (factor 0.5). They share one
    // decode.
    void oneDecodeWhenScreensAskTogether()
    {
        writePicture(file("shared.png"), QSize(1200, 800), qRgb(5, 6, 7));
        useRoot();
        const quint64 before = PictureDecoder::decodeCount();
        const QList<QImage> images = QtConcurrent::blockingMapped(QList<int> { 0, 1, 2, 3 },
            [](int) { return SystemWallpaper::image("shared.png", QSize(600, 400)); });
        for (const QImage& image : images)
            QCOMPARE(image.size(), QSize(600, 400));
        QCOMPARE(PictureDecoder::decodeCount() - before, 1u);
    }

    // A failed decode is not cached, so the same name works once the file becomes a picture.
    void failureIsNotRemembered()
    {
        writeText(file("broken.png"), "not yet a picture");
        useRoot();
        QVERIFY(SystemWallpaper::image("broken.png").isNull());
        writePicture(file("broken.png"), QSize(4, 4), qRgb(3, 3, 3));
        QCOMPARE(SystemWallpaper::image("broken.png").pixel(0, 0), qRgb(3, 3, 3));
        QVERIFY(SystemWallpaper::image("unknown.png").isNull());
    }

    // `../`, `./` and absolute names, and the key under which the default picture is cached, must
    // never reach a file through `image`.
    void namesOutsideTheFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../outside.png";
        QTest::newRow("absolute") << "ABSOLUTE";
        QTest::newRow("nested escape") << "pkg/../../outside.png";
        QTest::newRow("dot segments") << "./inside.png";
        QTest::newRow("the default key") << "default";
    }
    void namesOutsideTheFoldersAreRefused()
    {
        QFETCH(QString, name);
        writePicture(file("inside.png"), QSize(4, 4), qRgb(1, 1, 1));
        writePicture(file("pkg/x.png"), QSize(4, 4), qRgb(1, 1, 1));
        const QString outside = QFileInfo(m_root + "/../outside.png").absoluteFilePath();
        writePicture(outside, QSize(4, 4), qRgb(2, 2, 2));
        SystemWallpaper::setDesktopPictureLookup([outside](QSize) { return outside; });
        useRoot({ QString(), "*" });
        QVERIFY(!SystemWallpaper::defaultImage().isNull()); // now cached under "default"
        if (name == "ABSOLUTE")
            name = outside;
        QVERIFY(SystemWallpaper::image(name).isNull());
        QVERIFY(!SystemWallpaper::image("inside.png").isNull());
    }

    void cacheStaysWithinItsLimit()
    {
        // Six pictures of 61 MB each: at most three fit in 200 MiB.
        writePicture(file("big0.png"), QSize(5000, 3200), qRgb(1, 2, 3));
        for (int i = 1; i < 6; ++i)
            QVERIFY(QFile::copy(file("big0.png"), file(QStringLiteral("big%1.png").arg(i))));
        useRoot();
        QCOMPARE(SystemWallpaper::cacheTotalCost(), 0);
        for (int i = 0; i < 6; ++i) {
            const QImage image = SystemWallpaper::image(QStringLiteral("big%1.png").arg(i));
            QCOMPARE(image.size(), QSize(5000, 3200));
            // After each load the total stays within the limit yet still holds the newest picture.
            QVERIFY(SystemWallpaper::cacheTotalCost() <= SystemWallpaper::cacheLimit);
            QVERIFY(SystemWallpaper::cacheTotalCost() >= SystemWallpaper::memoryCost(image));
        }
        QCOMPARE(SystemWallpaper::cacheLimit, qsizetype(200) * 1024 * 1024);
    }

    // Cost is 4 bytes per pixel whatever the format: 10 x 20 x 4 = 800 for both RGB32 and
    // Grayscale8. A null image costs 1.
    void memoryCost()
    {
        QCOMPARE(SystemWallpaper::memoryCost(QImage()), 1);
        QCOMPARE(SystemWallpaper::memoryCost(QImage(10, 20, QImage::Format_RGB32)), 800);
        QCOMPARE(SystemWallpaper::memoryCost(QImage(10, 20, QImage::Format_Grayscale8)), 800);
    }

    // 60 draws from three one-colour pictures must return only listed pictures and should show all
    // three.
    void randomPicksListedPictures()
    {
        const QList<QRgb> colours = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
        for (int i = 0; i < colours.size(); ++i)
            writePicture(file(QStringLiteral("%1.png").arg(i)), QSize(8, 8), colours[i]);
        useRoot();
        QSet<QRgb> seen;
        for (int i = 0; i < 60; ++i) {
            const QImage image = SystemWallpaper::randomImage();
            QVERIFY(colours.contains(image.pixel(0, 0)));
            seen.insert(image.pixel(0, 0));
        }
        QCOMPARE(seen.size(), 3);
    }

    // The lookup receives the requested size. Its answer is cached until `clearCache`, so a change
    // of the desktop picture appears only after clearing.
    void defaultIsTheDesktopPictureAndStaysCached()
    {
        writePicture(file("desk-a.png"), QSize(8, 8), qRgb(10, 0, 0));
        writePicture(file("desk-b.png"), QSize(8, 8), qRgb(20, 0, 0));
        auto current = std::make_shared<QString>(file("desk-a.png"));
        QSize asked;
        SystemWallpaper::setDesktopPictureLookup([current, &asked](QSize size) -> std::optional<QString> {
            asked = size;
            return *current;
        });
        QCOMPARE(SystemWallpaper::defaultImage(QSize(4, 4)).pixel(0, 0), qRgb(10, 0, 0));
        QCOMPARE(asked, QSize(4, 4));
        // A later change of the desktop picture is not seen while cached.
        *current = file("desk-b.png");
        QCOMPARE(SystemWallpaper::defaultImage(QSize(4, 4)).pixel(0, 0), qRgb(10, 0, 0));
        SystemWallpaper::clearCache();
        QCOMPARE(SystemWallpaper::defaultImage(QSize(4, 4)).pixel(0, 0), qRgb(20, 0, 0));
    }

    // The desktop lookup names a missing file, so candidates are tried in order. The absent and
    // broken files are skipped, and the package folder gives its 1920x1080 variant. With new
    // candidates, the plain picture is chosen.
    void defaultFallsBackToTheCandidatesInOrder()
    {
        writePicture(file("pkg/contents/images/1280x800.png"), QSize(16, 10), qRgb(0, 30, 0));
        writePicture(file("pkg/contents/images/1920x1080.png"), QSize(16, 9), qRgb(0, 40, 0));
        writePicture(file("plain.png"), QSize(8, 8), qRgb(0, 50, 0));
        writeText(file("broken.png"), "no picture");
        SystemWallpaper::setDesktopPictureLookup([this](QSize) { return file("missing.png"); });
        SystemWallpaper::setCandidates(
            { file("absent.png"), file("broken.png"), file("pkg"), file("plain.png") });
        QCOMPARE(SystemWallpaper::defaultImage(QSize(1920, 1080)).pixel(0, 0), qRgb(0, 40, 0));

        SystemWallpaper::setCandidates({ file("absent.png"), file("plain.png") });
        QCOMPARE(SystemWallpaper::defaultImage().pixel(0, 0), qRgb(0, 50, 0));
    }

    // A null default is not cached: the cost stays 0, and a file created later is found on the
    // next call.
    void noDefaultRemembersNothing()
    {
        SystemWallpaper::setCandidates({ file("absent.png") });
        QVERIFY(SystemWallpaper::defaultImage().isNull());
        QCOMPARE(SystemWallpaper::cacheTotalCost(), 0);
        writePicture(file("absent.png"), QSize(8, 8), qRgb(0, 0, 60));
        QCOMPARE(SystemWallpaper::defaultImage().pixel(0, 0), qRgb(0, 0, 60));
    }

    // The system's folders as Debian 12 lays them out, with desktop-base's
    // themes and their links, sway's sized pictures and the desktops'
    // defaults, in a tree of the test's own.
    void systemFoldersListOneWallpaperPerTheme()
    {
        writeSystemTree();
        const QString share = systemShare();
        // `systemSources` builds the source list from the shared data folder alone.
        SystemWallpaper::setSources(SystemWallpaper::systemSources(share));
        // Each theme once, under the link met first and without its lock
        // screen; each of sway's pictures, whose names hold a size, is a
        // wallpaper of its own.
        QCOMPARE(SystemWallpaper::availableNames(),
            QStringList({ "DebianTheme", "Lines", "Next", "gnome/adwaita-l.jpg",
                "sway/Sway_Wallpaper_Blue_1136x640.png", "sway/Sway_Wallpaper_Blue_1366x768.png",
                "xfce/xfce-shapes.svg", "xfce/xfce-verticals.png" }));
        QCOMPARE(SystemWallpaper::wallpaperDisplayName("DebianTheme"), QStringLiteral("Emerald"));
        QCOMPARE(SystemWallpaper::wallpaperDisplayName("sway/Sway_Wallpaper_Blue_1136x640.png"),
            QStringLiteral("sway/Sway_Wallpaper_Blue_1136x640"));
        QCOMPARE(SystemWallpaper::image("DebianTheme", QSize(1920, 1080)).pixel(0, 0),
            themeColour("emerald", "1920x1080"));
        // A 3000x2000 screen gets the larger 3840x2160 theme variant.
        QCOMPARE(SystemWallpaper::image("DebianTheme", QSize(3000, 2000)).pixel(0, 0),
            themeColour("emerald", "3840x2160"));
        // Whatever the screen, a sized picture is that very picture.
        for (const QSize screen : { QSize(1136, 640), QSize(1366, 768), QSize(3840, 2160) }) {
            // The two small pictures carry a size in their names, yet each name always returns
            // that same file.
            QCOMPARE(SystemWallpaper::image("sway/Sway_Wallpaper_Blue_1136x640.png", screen).pixel(0, 0),
                swayColour(1136));
            QCOMPARE(SystemWallpaper::image("sway/Sway_Wallpaper_Blue_1366x768.png", screen).pixel(0, 0),
                swayColour(1366));
        }
    }

    // Each row removes the first N entries of the present list and expects the next candidate to
    // win. With all six gone the default is null, marked by 0.
    void systemCandidatesInOrder_data()
    {
        QTest::addColumn<int>("removed"); // the first candidates taken away
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("Debian's chosen background") << 0 << themeColour("emerald", "1920x1080");
        QTest::newRow("Debian's active theme") << 1 << themeColour("lines", "1920x1080");
        QTest::newRow("GNOME's JPEG (no WebP)") << 2 << qRgb(0, 0, 200);
        QTest::newRow("KDE's package") << 3 << themeColour("next", "1920x1080");
        QTest::newRow("XFCE's shapes") << 4 << qRgb(0xcc, 0x33, 0x99);
        QTest::newRow("XFCE's verticals") << 5 << qRgb(90, 90, 0);
        QTest::newRow("none left") << 6 << QRgb(0);
    }
    void systemCandidatesInOrder()
    {
        QFETCH(int, removed);
        QFETCH(QRgb, expected);
        writeSystemTree();
        const QString share = systemShare();
        const QStringList candidates = SystemWallpaper::systemCandidates(share);
        // Seven candidates but six present entries: one candidate is never written, so removing
        // the GNOME folder takes out both of GNOME's candidates.
        QCOMPARE(candidates.size(), 7);
        for (const QString& candidate : candidates)
            QVERIFY2(candidate.startsWith(share + u'/'), qPrintable(candidate));
        // Taken away in order; GNOME's WebP is never there, so its JPEG goes
        // with it.
        const QStringList present = { "images/desktop-base/desktop-background.xml",
            "desktop-base/active-theme", "backgrounds/gnome", "wallpapers/Next",
            "backgrounds/xfce/xfce-shapes.svg", "backgrounds/xfce/xfce-verticals.png" };
        for (int i = 0; i < removed; ++i) {
            const QFileInfo info(share + u'/' + present[i]);
            // The active-theme link is removed as a link. A recursive removal through it would
            // delete the lines theme it points to.
            if (info.isDir() && !info.isSymLink())
                QVERIFY(QDir(info.filePath()).removeRecursively());
            else
                QVERIFY(QFile::remove(info.filePath()));
        }
        SystemWallpaper::setCandidates(candidates);
        const QImage picture = SystemWallpaper::defaultImage(QSize(1920, 1080));
        if (expected == 0) {
            QVERIFY(picture.isNull());
            return;
        }
        QVERIFY(!picture.isNull());
        const QColor shown = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // A JPEG gives its colour back only about.
        QVERIFY2(qAbs(shown.red() - qRed(expected)) <= 4 && qAbs(shown.green() - qGreen(expected)) <= 4
                && qAbs(shown.blue() - qBlue(expected)) <= 4,
            qPrintable(shown.name()));
    }

private:
    // Blue is fixed at 10, unlike the 100 in `variantColour`, and red and green come from the hash
    // of theme/size.
    static QRgb themeColour(const QString& theme, const QString& size)
    {
        const auto hash = qHash(theme + u'/' + size);
        return qRgb(int(hash & 0xff), int((hash >> 8) & 0xff), 10);
    }
    // Green is width mod 256: 1136 gives 112 and 1366 gives 86.
    static QRgb swayColour(int width) { return qRgb(0, width % 256, 230); }

    /// A theme of desktop-base: its wallpaper and lock screen packages (one
    /// picture per size), the GNOME background XML listing the wallpaper's
    /// sizes, and a login picture.
    void writeTheme(const QString& share, const QString& theme, const QString& name)
    {
        // Lock screen variants are pure white, so choosing one by mistake shows at once.
        const QString folder = share + "/desktop-base/" + theme + "-theme";
        QString sizes;
        for (const QString& size : QStringList { "1280x800", "1920x1080", "3840x2160" }) {
            const QString path = folder + "/wallpaper/contents/images/" + size + ".png";
            writePicture(path, QSize(16, 10), themeColour(theme, size));
            writePicture(
                folder + "/lockscreen/contents/images/" + size + ".png", QSize(16, 10), qRgb(255, 255, 255));
            const QStringList wh = size.split(u'x');
            // Each size entry points at the variant file by absolute path inside the XML.
            sizes += QStringLiteral("      <size width=\"%1\" height=\"%2\">%3</size>\n")
                         .arg(wh[0], wh[1], path);
        }
        writeText(folder + "/wallpaper/metadata.json",
            QStringLiteral(R"({"KPlugin": {"Name": "%1", "Id": "%1", "License": "GPLv2+"}})")
                .arg(name)
                .toUtf8());
        writeText(folder + "/wallpaper/gnome-background.xml",
            QStringLiteral("<background>\n  <static>\n    <duration>8640000.0</duration>\n    <file>\n%1"
                           "    </file>\n  </static>\n</background>\n")
                .arg(sizes)
                .toUtf8());
        writeText(folder + "/login/background.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    }

    /// The system's shared data folder as a Debian 12 machine with
    /// desktop-base, GNOME, KDE, XFCE and sway wallpapers has it, the
    /// alternatives' links pointing straight at their theme.
    void writeSystemTree()
    {
        const QString share = systemShare();
        writeTheme(share, "emerald", "Emerald");
        writeTheme(share, "lines", "Lines");
        // Link targets are relative and resolve from the link's own folder. `linked` is chained
        // with `&&`, so after one failure the rest are skipped and the single QVERIFY below
        // reports it.
        bool linked = QFile::link("lines-theme", share + "/desktop-base/active-theme");
        QDir().mkpath(share + "/images/desktop-base");
        linked = linked
            && QFile::link("../../desktop-base/emerald-theme/wallpaper/gnome-background.xml",
                share + "/images/desktop-base/desktop-background.xml");
        QDir().mkpath(share + "/wallpapers");
        const QList<std::pair<QString, QString>> links = {
            { "DebianTheme", "emerald-theme/wallpaper" },
            { "Lines", "lines-theme/wallpaper" },
            { "LinesLockScreen", "lines-theme/lockscreen" },
            { "emerald", "emerald-theme/wallpaper" },
        };
        for (const auto& [link, target] : links)
            linked = linked && QFile::link("../desktop-base/" + target, share + "/wallpapers/" + link);
        QVERIFY(linked);
        for (const QString& size : QStringList { "1920x1080", "3840x2160" })
            writePicture(share + "/wallpapers/Next/contents/images/" + size + ".png", QSize(16, 9),
                themeColour("next", size));
        writeText(share + "/wallpapers/Next/metadata.json", R"({"KPlugin": {"Name": "Next", "Id": "Next"}})");
        writePicture(share + "/backgrounds/gnome/adwaita-l.jpg", QSize(32, 18), qRgb(0, 0, 200), "JPEG");
        writeText(share + "/backgrounds/xfce/xfce-shapes.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='9'>"
            "<rect width='16' height='9' fill='#cc3399'/></svg>");
        writePicture(share + "/backgrounds/xfce/xfce-verticals.png", QSize(16, 9), qRgb(90, 90, 0));
        // Each picture is only 142 or 170 by 80 pixels whatever size its name states, so the
        // name's size is never what selects the picture.
        for (const int width : { 1136, 1366 }) {
            writePicture(share
                    + QStringLiteral("/backgrounds/sway/Sway_Wallpaper_Blue_%1x%2.png")
                          .arg(width)
                          .arg(width == 1136 ? 640 : 768),
                QSize(width / 8, 80), swayColour(width));
        }
    }
    // The tree stands in for the system's shared data folder, kept inside this test's root.
    QString systemShare() const { return m_root + "/share"; }
};

QTEST_MAIN(TestSystemWallpaper)
#include "tst_systemwallpaper.moc"
