/*
 * Tests how BackgroundLoader turns a request and a screen size into a picture. fillAndCrop scales
 * a picture to cover the screen and keeps its centre. prepare picks the source by mode, blurs by a
 * radius multiplied by the device ratio, and returns a null image when a name or the size is
 * missing. The generated pictures let each check be read off single pixels: band pictures must
 * keep only their middle half after a cover-crop, and coordinate pictures hold their own position
 * in every pixel. initTestCase must run first, because every later test uses the asset folder,
 * wallpapers and desktop picture it creates.
 */
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/backgrounds/ImageBlur.h"
#include "ui/backgrounds/PictureDecoder.h"
#include "ui/backgrounds/SystemWallpaper.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

// After a cover-crop to a screen of another shape, kEdge must never show and kMiddle is the only
// colour expected.
const QRgb kEdge = qRgb(255, 0, 0);
const QRgb kMiddle = qRgb(0, 200, 0);

/// Three bands across the long side: the outer quarters red, the middle half
/// green. Filling a screen of another shape keeps only the middle.
QImage bands(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kEdge);
    // A square picture counts as wide, so its bands run across the width.
    const bool wide = size.width() >= size.height();
    const int length = wide ? size.width() : size.height();
    // For length 400 the green run is i = 100..299. For an odd length such as 401 it is 100..300,
    // so the middle band takes the extra pixel.
    for (int i = length / 4; i < length - length / 4; ++i) {
        for (int j = 0; j < (wide ? size.height() : size.width()); ++j)
            image.setPixel(wide ? i : j, wide ? j : i, kMiddle);
    }
    return image;
}

/// Every pixel its own colour: its coordinates, so a crop can be checked
/// pixel by pixel against the window of the picture it should be.
QRgb coordinates(int x, int y)
{
    // Red and green hold x and y modulo 256, and blue packs their high parts, so every pixel
    // differs below 4096 x 4096. For example, (300, 10) gives qRgb(44, 10, 16).
    return qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256) % 16);
}

QImage coordinatePicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 rows are plain 32-bit pixels, so a row is written as a QRgb array instead
        // of millions of setPixel calls.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = coordinates(x, y);
    }
    return image;
}

// The defaults make a request with no image path, no wallpaper name and no blur.
BackgroundRequest request(const QString& mode, std::optional<QString> imagePath = std::nullopt,
    std::optional<QString> wallpaperName = std::nullopt, int blurRadius = 0)
{
    BackgroundRequest r;
    r.mode = mode;
    r.imagePath = std::move(imagePath);
    r.wallpaperName = std::move(wallpaperName);
    r.blurRadius = blurRadius;
    return r;
}

} // namespace

class TestBackgroundLoader : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;

    // The only folder given to SystemWallpaper as a source, so wallpaper names in requests resolve
    // here.
    QString wallpapers() const { return m_temp.filePath("wallpapers"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Must be set before BackgroundAssets::directory() is used below, so that the two band
        // pictures land in the temporary folder.
        BackgroundAssets::setDirectoryOverride(m_temp.filePath("Backgrounds"));
        QDir().mkpath(wallpapers());
        // These two files are the names that the customImage requests refer to: the wide picture
        // is background-1 and the tall picture is background-2.
        QVERIFY(bands(QSize(400, 100)).save(BackgroundAssets::directory() + "/background-1.png"));
        QVERIFY(bands(QSize(100, 400)).save(BackgroundAssets::directory() + "/background-2.png"));
        QImage blue(64, 48, QImage::Format_RGB32);
        blue.fill(qRgb(0, 0, 255));
        QVERIFY(blue.save(wallpapers() + "/blue.png"));
        QImage grey(64, 48, QImage::Format_RGB32);
        grey.fill(qRgb(90, 90, 90));
        QVERIFY(grey.save(m_temp.filePath("desktop.png")));
        // Registers the wallpapers folder so that blue.png can be found by name; it is the only
        // wallpaper there.
        SystemWallpaper::setSources({ { wallpapers(), { QString() } } });
        SystemWallpaper::setCandidates({});
        const QString desktop = m_temp.filePath("desktop.png");
        // Any size asked gets the grey file. The tests expect this grey for systemDefault and for
        // every mode the loader does not know.
        SystemWallpaper::setDesktopPictureLookup([desktop](QSize) { return desktop; });
    }

    void fillAndCropGeometry_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("screen");
        // The 400 x 100 picture is scaled by 2 to 800 x 200, putting green at x = 200..599. The
        // centred 200-wide window is x = 300..499, so it is all green.
        QTest::newRow("wide picture, square screen") << QSize(400, 100) << QSize(200, 200);
        // The picture is scaled by 3 to 300 x 1200, putting green at rows 300..899. The centred
        // window is rows 550..649.
        QTest::newRow("tall picture, wide screen") << QSize(100, 400) << QSize(300, 100);
        QTest::newRow("odd sizes") << QSize(401, 101) << QSize(1920, 1080);
        QTest::newRow("shrinking") << QSize(1600, 400) << QSize(160, 90);
    }
    void fillAndCropGeometry()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, screen);
        const QImage result = BackgroundLoader::fillAndCrop(bands(picture), screen);
        QCOMPARE(result.size(), screen);
        // The expected format is premultiplied ARGB even though the input is RGB32.
        QCOMPARE(result.format(), QImage::Format_ARGB32_Premultiplied);
        // The picture covers the screen keeping its aspect: only the middle
        // band is left, centred, in every corner.
        for (const QPoint corner : { QPoint(0, 0), QPoint(screen.width() - 1, 0),
                 QPoint(0, screen.height() - 1), QPoint(screen.width() - 1, screen.height() - 1) })
            QCOMPARE(QColor(result.pixel(corner)), QColor(kMiddle));
    }

    // A picture decoded to cover the screen (what every break asks for) has
    // one side of the screen's length: filling it only cuts the overflow off,
    // and the result is that window of the picture, pixel for pixel, an odd
    // leftover pixel on the far side.
    void coveringPictureIsCroppedPixelForPixel_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("offset");
        // 220 rows overflow, with no scaling, so 110 are cut from the top and the window starts at
        // y = 110.
        QTest::newRow("taller") << QSize(1920, 1300) << QSize(1920, 1080) << QPoint(0, 110);
        // 81 columns overflow: 40 are cut on the left and the odd 41st goes with the right side.
        QTest::newRow("wider, odd overflow") << QSize(2001, 1080) << QSize(1920, 1080) << QPoint(40, 0);
        QTest::newRow("a line taller") << QSize(1920, 1081) << QSize(1920, 1080) << QPoint(0, 0);
        // 5 rows overflow: 2 are cut from the top and 3 from the bottom.
        QTest::newRow("portrait screen") << QSize(1080, 1925) << QSize(1080, 1920) << QPoint(0, 2);
    }
    void coveringPictureIsCroppedPixelForPixel()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, screen);
        QFETCH(QPoint, offset);
        const QImage result = BackgroundLoader::fillAndCrop(coordinatePicture(picture), screen);
        QCOMPARE(result.size(), screen);
        QCOMPARE(result.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < screen.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(result.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x) {
                // Every pixel is opaque, so the premultiplied value equals the plain coordinate
                // colour and raw QRgb values can be compared.
                if (line[x] != coordinates(x + offset.x(), y + offset.y()))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(line[x], 8, 16)));
            }
        }
    }

    // Long thin pictures are enlarged hundreds or millions of times to cover
    // a screen: only the part that shows is scaled, and sizes that overflow
    // an int on the way come out right.
    void thinStripsFillTheScreen_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("4000 x 4") << QSize(4000, 4) << QSize(1920, 1080);
        QTest::newRow("4 x 4000") << QSize(4, 4000) << QSize(1920, 1080);
        // Covering 1080 rows scales the strip by 1080, to a width of 3,240,000,000, which is past
        // the int maximum of 2,147,483,647.
        QTest::newRow("3,000,000 x 1") << QSize(3'000'000, 1) << QSize(1920, 1080);
        QTest::newRow("1 x 3,000,000") << QSize(1, 3'000'000) << QSize(1080, 1920);
    }
    void thinStripsFillTheScreen()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, screen);
        const QImage result = BackgroundLoader::fillAndCrop(bands(picture), screen);
        QCOMPARE(result.size(), screen);
        for (const QPoint point : { QPoint(0, 0), QPoint(screen.width() - 1, screen.height() - 1),
                 QPoint(screen.width() / 2, screen.height() / 2) })
            QCOMPARE(QColor(result.pixel(point)), QColor(kMiddle));
    }

    // The fill runs in a process of its own, whose peak memory is measured
    // from just before it. Scaling the whole 4000 x 4 strip first made a
    // 1,080,000 x 1080 image (over 4 GiB); the screen's picture alone is
    // about 8 MB.
    void thinStripCostsLittleMemory()
    {
        QProcess child;
        // Runs the program named by TARRIO_FILLCROP_PEAK on a 4000 x 4 picture and a 1920 x 1080
        // screen. It must print three figures: the result's width, its height and the memory rise
        // in kilobytes.
        child.start(QStringLiteral(TARRIO_FILLCROP_PEAK), { "4000", "4", "1920", "1080" });
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(figures.size(), 3);
        QCOMPARE(QSize(figures[0].toInt(), figures[1].toInt()), QSize(1920, 1080));
        const qint64 riseKilobytes = figures[2].toLongLong();
        qInfo("peak memory rise: %lld KB", riseKilobytes);
        // The bound is 50 MiB, against the roughly 8 MB that 1920 x 1080 x 4 bytes needs.
        QVERIFY2(riseKilobytes < 50 * 1024, qPrintable(QString::number(riseKilobytes)));
    }

    void fillKeepsAspectWhenTheScreenMatches()
    {
        // Both sizes are 4:1, so the scale is exactly 2 and nothing is cut. Red stays at x < 200
        // and green covers x = 200..599, which is why x = 10 and x = 400 differ.
        const QImage result = BackgroundLoader::fillAndCrop(bands(QSize(400, 100)), QSize(800, 200));
        QCOMPARE(result.size(), QSize(800, 200));
        QCOMPARE(QColor(result.pixel(10, 100)), QColor(kEdge));
        QCOMPARE(QColor(result.pixel(400, 100)), QColor(kMiddle));
    }

    void preparedPictureHasTheScreenSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("wide picture") << "background-1.png" << QSize(320, 240);
        QTest::newRow("tall picture") << "background-2.png" << QSize(320, 240);
        QTest::newRow("tall picture, tall screen") << "background-2.png" << QSize(90, 160);
    }
    void preparedPictureHasTheScreenSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, screen);
        // The name is looked up in the asset directory, and with a device ratio of 1.0 the screen
        // size is taken as pixels.
        const QImage sharp = BackgroundLoader::prepare(request("customImage", name), screen, 1.0);
        QCOMPARE(sharp.size(), screen);
        QCOMPARE(QColor(sharp.pixel(screen.width() / 2, screen.height() / 2)), QColor(kMiddle));
        QCOMPARE(qAlpha(sharp.pixel(0, 0)), 255);

        const QImage blurred = BackgroundLoader::prepare(request("customImage", name, {}, 10), screen, 1.0);
        QCOMPARE(blurred.size(), screen);
        // The sharp picture is opaque at the corner, while the blurred one must have alpha below
        // 255 there.
        QVERIFY(qAlpha(blurred.pixel(0, 0)) < 255);
    }

    void blurRadiusCountsInPoints()
    {
        const QSize screen(200, 150);
        const QImage framed = BackgroundLoader::fillAndCrop(bands(QSize(400, 100)), screen);
        const QImage atTwo
            = BackgroundLoader::prepare(request("customImage", "background-1.png", {}, 6), screen, 2.0);
        // A radius of 6 at ratio 2.0 must match blurring the framed picture by 12 pixels, and must
        // differ from blurring it by 6.
        QCOMPARE(atTwo, ImageBlur::blurred(framed, 12));
        QVERIFY(atTwo != ImageBlur::blurred(framed, 6));
    }

    void missingNamesGiveNoPicture_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("wallpaperName");
        // An empty text here stands for "no name".
        QTest::newRow("custom without a name") << "customImage"
                                               << ""
                                               << "blue.png";
        // background-9.png is never written, so the lookup finds no file.
        QTest::newRow("custom, file gone") << "customImage"
                                           << "background-9.png"
                                           << "";
        // The name climbs out of the asset folder to the existing grey desktop.png, and it must
        // still give a null image.
        QTest::newRow("custom, unsafe name") << "customImage"
                                             << "../desktop.png"
                                             << "";
        // systemFixed reads only the wallpaper name, so an image path alone is not enough.
        QTest::newRow("fixed without a name") << "systemFixed"
                                              << "background-1.png"
                                              << "";
        QTest::newRow("fixed, unknown wallpaper") << "systemFixed"
                                                  << ""
                                                  << "nothing.png";
    }
    void missingNamesGiveNoPicture()
    {
        QFETCH(QString, mode);
        QFETCH(QString, imagePath);
        QFETCH(QString, wallpaperName);
        // Turns an empty column value into nullopt, matching the note on the data rows.
        auto optional
            = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        QVERIFY(BackgroundLoader::prepare(
            request(mode, optional(imagePath), optional(wallpaperName)), QSize(100, 100), 1.0)
                    .isNull());
    }

    void modeChoosesThePicture_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QRgb>("colour");
        // systemRandom can only land on blue, because blue.png is the only file in the wallpapers
        // folder.
        QTest::newRow("fixed") << "systemFixed" << qRgb(0, 0, 255);
        QTest::newRow("random") << "systemRandom" << qRgb(0, 0, 255);
        QTest::newRow("custom") << "customImage" << kMiddle;
        QTest::newRow("default") << "systemDefault" << qRgb(90, 90, 90);
        // Unknown, old and wrongly cased modes all fall back to the grey desktop picture from
        // initTestCase.
        QTest::newRow("unknown counts as default") << "nonsense" << qRgb(90, 90, 90);
        QTest::newRow("old colour mode counts as default") << "customColor" << qRgb(90, 90, 90);
        QTest::newRow("case matters") << "SystemFixed" << qRgb(90, 90, 90);
    }
    void modeChoosesThePicture()
    {
        QFETCH(QString, mode);
        QFETCH(QRgb, colour);
        const QImage result
            = BackgroundLoader::prepare(request(mode, "background-1.png", "blue.png"), QSize(120, 90), 1.0);
        QCOMPARE(result.size(), QSize(120, 90));
        QCOMPARE(QColor(result.pixel(60, 45)), QColor(colour));
    }

    void noSizeGivesNoPicture()
    {
        // An invalid QSize must give a null image even when the request is complete.
        QVERIFY(BackgroundLoader::prepare(request("systemFixed", {}, "blue.png"), QSize(), 1.0).isNull());
    }

    void screensPrepareAtOnce()
    {
        // Empties the wallpaper cache so that blue.png must be decoded afresh and the count below
        // starts clean.
        SystemWallpaper::clearCache();
        const quint64 before = PictureDecoder::decodeCount();
        const BackgroundProvider provider = BackgroundLoader::provider();
        const QList<QImage> results
            = QtConcurrent::blockingMapped(QList<int> { 0, 1, 2, 3 }, [&provider](int i) {
                  // The four calls run concurrently, each with a different width, so each needs
                  // its own framed result.
                  return provider(request("systemFixed", {}, "blue.png", 20), QSize(160 + i, 90), 1.0);
              });
        for (int i = 0; i < results.size(); ++i)
            QCOMPARE(results[i].size(), QSize(160 + i, 90));
        // The four concurrent requests must share one decode of blue.png. The literal is unsigned
        // to match the quint64 difference.
        QCOMPARE(PictureDecoder::decodeCount() - before, 1u);
    }
};

QTEST_MAIN(TestBackgroundLoader)
#include "tst_backgroundloader.moc"
