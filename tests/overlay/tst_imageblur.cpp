/*
 * Tests the blur on synthetic pictures built by the helpers: solid fills, an edge with a white
 * left half, and seeded blocks of random colour. Each test blurs a picture and checks a property a
 * Gaussian blur must have. A non-positive radius changes nothing; an edge becomes a steady ramp of
 * the right width; borders fade; interiors stay uniform; thread count leaves the result unchanged;
 * and a downscaled blur stays within a few levels of the full-size one. Options are given as the
 * thread count, then the downscale flag; maxChannelDifference measures how far two results differ.
 */
#include "ui/backgrounds/ImageBlur.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>

namespace {

QImage solid(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

/// Left half white, right half black, fully opaque.
QImage edge(QSize size)
{
    QImage image = solid(size, qRgb(0, 0, 0));
    for (int y = 0; y < size.height(); ++y) {
        // The cast is valid because this format holds one 32-bit value per pixel; opaque white is
        // the same value premultiplied or not.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only the first width/2 columns turn white: for width 400 that is columns 0 to 199, so
        // the edge lies between 199 and 200.
        std::fill(line, line + size.width() / 2, qRgb(255, 255, 255));
    }
    return image;
}

/// Blocks of random colours: detail at every scale above the block size.
QImage blocks(QSize size, int block)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed makes the picture identical on every run, so results from separate blurs of it
    // can be compared exactly.
    QRandomGenerator random(7);
    for (int by = 0; by < size.height(); by += block) {
        for (int bx = 0; bx < size.width(); bx += block) {
            const QRgb colour = qRgb(random.bounded(256), random.bounded(256), random.bounded(256));
            // std::min clips the last row and column of blocks when the size is not a multiple of
            // the block: 211 wide with blocks of 5 leaves a final block one pixel wide.
            for (int y = by; y < std::min(size.height(), by + block); ++y)
                for (int x = bx; x < std::min(size.width(), bx + block); ++x)
                    image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Expects two images of the same size with 32 bits per pixel; returns the largest absolute
// difference over alpha, red, green and blue, or 0 for identical images.
int maxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max(
                { worst, std::abs(qAlpha(la[x]) - qAlpha(lb[x])), std::abs(qRed(la[x]) - qRed(lb[x])),
                    std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x])) });
        }
    }
    return worst;
}

// One thread and no downscaling, so these tests run the plain full-size path.
const ImageBlur::Options exact { 1, false };

} // namespace

class TestImageBlur : public QObject {
    Q_OBJECT

private slots:
    void zeroOrNegativeRadiusChangesNothing_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
    }
    void zeroOrNegativeRadiusChangesNothing()
    {
        QFETCH(qreal, radius);
        // Converted to RGB32 so the test can check that a no-op blur also keeps a format other
        // than the premultiplied one.
        const QImage picture = blocks(QSize(64, 48), 4).convertToFormat(QImage::Format_RGB32);
        const QImage result = ImageBlur::blurred(picture, radius);
        QCOMPARE(result, picture);
        QCOMPARE(result.format(), QImage::Format_RGB32);
        // A null image stays null even for a positive radius.
        QVERIFY(ImageBlur::blurred(QImage(), 10).isNull());
    }

    void sharpEdgeBecomesRamp_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("downscale");
        QTest::newRow("full size") << 6.0 << false;
        QTest::newRow("shrunk") << 24.0 << true;
    }
    void sharpEdgeBecomesRamp()
    {
        QFETCH(qreal, radius);
        QFETCH(bool, downscale);
        const QSize size(400, 200);
        const QImage result = ImageBlur::blurred(edge(size), radius, { 2, downscale });
        QCOMPARE(result.size(), size);
        QCOMPARE(result.format(), QImage::Format_ARGB32_Premultiplied);

        const int y = size.height() / 2;
        const int middle = size.width() / 2;
        // Three radii on each side cover nearly all of the Gaussian: radius 6 samples 37 pixels,
        // from middle-18 to middle+18.
        const int reach = int(3 * radius);
        QList<int> levels;
        for (int x = middle - reach; x <= middle + reach; ++x)
            levels << qRed(result.pixel(x, y));
        // Falls steadily from white to black, through many levels, with the
        // halfway point at the edge.
        for (qsizetype i = 1; i < levels.size(); ++i)
            QVERIFY2(levels[i] <= levels[i - 1], qPrintable(QStringLiteral("rises at %1").arg(i)));
        QVERIFY(levels.constFirst() >= 250);
        QVERIFY(levels.constLast() <= 5);
        QVERIFY(std::abs(qRed(result.pixel(middle, y)) - 128) <= 16);
        // A real ramp passes through many distinct levels: at least 12 for radius 6 and 48 for
        // radius 24.
        QVERIFY(QSet<int>(levels.begin(), levels.end()).size() >= 2 * int(radius));
        // The width of the ramp follows the radius: one standard deviation in
        // from the edge a Gaussian has 84 % on the bright side.
        const int oneSigma = qRed(result.pixel(middle - int(radius), y));
        // 214 is 84 % of 255 (214.2); the tolerance of 12 allows for the box approximation and for
        // shrinking.
        QVERIFY2(std::abs(oneSigma - 214) <= 12, qPrintable(QString::number(oneSigma)));
    }

    void opaqueBorderFadesOut()
    {
        const QSize size(120, 90);
        // A white picture whose outside counts as empty, so alpha drops near the edges: about 128
        // at a side and about 64 at a corner.
        const QImage result = ImageBlur::blurred(solid(size, qRgb(255, 255, 255)), 8, exact);
        const int centre = qAlpha(result.pixel(60, 45));
        const int side = qAlpha(result.pixel(0, 45));
        const int corner = qAlpha(result.pixel(0, 0));
        QCOMPARE(centre, 255);
        // Half of a Gaussian lies outside at a side, three quarters at a corner.
        QVERIFY2(side > 100 && side < 160, qPrintable(QString::number(side)));
        QVERIFY2(corner > 40 && corner < 95, qPrintable(QString::number(corner)));
        // Still premultiplied: no channel above its alpha.
        QVERIFY(qRed(result.pixel(0, 0)) <= corner);
    }

    void uniformInteriorStaysUniform_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("threads");
        QTest::newRow("radius 3, one thread") << 3.0 << 1;
        QTest::newRow("radius 5, three threads") << 5.0 << 3;
        QTest::newRow("radius 11, two threads") << 11.0 << 2;
    }
    void uniformInteriorStaysUniform()
    {
        QFETCH(qreal, radius);
        QFETCH(int, threads);
        const QRgb colour = qPremultiply(qRgba(200, 120, 40, 230));
        const QSize size(160, 130);
        const QImage result = ImageBlur::blurred(solid(size, colour), radius, { threads, false });
        const auto widths = ImageBlur::boxWidths(radius);
        // Half the summed box widths is how far the three passes reach from a border; only pixels
        // farther in than that must keep the exact colour.
        const int reach = (widths[0] + widths[1] + widths[2]) / 2;
        for (int y = reach; y < size.height() - reach; ++y) {
            for (int x = reach; x < size.width() - reach; ++x) {
                if (result.pixel(x, y) != colour)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 changed").arg(x).arg(y)));
            }
        }
    }

    void threadsDoNotChangeTheResult()
    {
        const QImage picture = blocks(QSize(211, 97), 5);
        const QImage one = ImageBlur::blurred(picture, 7, { 1, false });
        QCOMPARE(ImageBlur::blurred(picture, 7, { 4, false }), one);
    }

    void shrunkBlurStaysCloseToFullSize_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::newRow("20") << 20.0;
        QTest::newRow("40") << 40.0;
        QTest::newRow("60") << 60.0;
    }
    void shrunkBlurStaysCloseToFullSize()
    {
        QFETCH(qreal, radius);
        const QImage picture = blocks(QSize(480, 320), 6);
        // Ensures shrinking really happens at this radius, or fast and full would be the same path
        // and the comparison would prove nothing.
        QVERIFY(ImageBlur::downscaleFactor(radius, picture.size()) > 1);
        const QImage fast = ImageBlur::blurred(picture, radius, { 2, true });
        const QImage full = ImageBlur::blurred(picture, radius, { 2, false });
        const int difference = maxChannelDifference(fast, full);
        qInfo("largest difference at radius %g: %d", radius, difference);
        QVERIFY2(difference <= 4, qPrintable(QString::number(difference)));
    }

    // The overlay blurs one background per screen at once, each on a thread
    // of Qt's global pool. Qt spreads its own painting over that same pool
    // and refuses to only from a thread of the pool: a blur must never wait
    // on painting done from threads of its own, or a pool full of blurs waits
    // for itself.
    void blurOnEveryThreadOfTheGlobalPoolFinishes()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const QImage picture = blocks(QSize(960, 540), 8);
        QVERIFY(ImageBlur::downscaleFactor(40, picture.size()) > 1);
        // One task per pool thread, so every thread of the pool runs a blur at the same time.
        const int tasks = pool->maxThreadCount();
        QAtomicInt finished = 0;
        for (int i = 0; i < tasks; ++i) {
            pool->start([&picture, &finished] {
                const QImage result = ImageBlur::blurred(picture, 40, { 2, true });
                // A task counts only if it returned a result of the full size, so a null or
                // wrongly sized image shows up as a missing count.
                if (result.size() == picture.size())
                    finished.fetchAndAddRelaxed(1);
            });
        }
        // The lambdas hold references to picture and finished; a fatal stop rather than a normal
        // return keeps still-running tasks from outliving them.
        if (!pool->waitForDone(60'000))
            qFatal("blurs on every thread of the global pool never finished");
        QCOMPARE(finished.loadRelaxed(), tasks);
    }

    void boxesMatchTheGaussianSpread_data()
    {
        QTest::addColumn<qreal>("sigma");
        for (qreal sigma : { 1.0, 2.5, 6.0, 13.0, 40.0 })
            QTest::newRow(qPrintable(QString::number(sigma))) << sigma;
    }
    void boxesMatchTheGaussianSpread()
    {
        QFETCH(qreal, sigma);
        const auto widths = ImageBlur::boxWidths(sigma);
        double variance = 0;
        for (int w : widths) {
            // Odd widths keep each box centred on its pixel.
            QVERIFY(w % 2 == 1);
            // A box of width w has variance (w*w - 1) / 12, and the variances of the three passes
            // add up: a width of 3 adds 8/12.
            variance += (double(w) * w - 1) / 12.0;
        }
        QVERIFY2(
            std::abs(std::sqrt(variance) - sigma) < 0.5, qPrintable(QString::number(std::sqrt(variance))));
    }
};

QTEST_MAIN(TestImageBlur)
#include "tst_imageblur.moc"
