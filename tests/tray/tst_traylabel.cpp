// The tray label rules and the drop glyph, without a bus.

#include "ui/tray/DropGlyph.h"
#include "ui/tray/TrayLabel.h"

#include <QTest>

// Exercises the label rules and the drop images with no bus and no display, hence the GUI-less
// main.
class TestTrayLabel : public QObject {
    Q_OBJECT

private slots:
    // Each row gives seconds left and three flags, then the expected text and colour. Minutes are
    // not capped, so 10800 s gives "180:00". The muted flag wins over every other state, even at 0
    // s.
    void rules_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");

        // QColor::name() gives lower-case "#rrggbb", so these are compared as written.
        const QString blue = QStringLiteral("#007aff");
        const QString grey = QStringLiteral("#8e8e93");
        QTest::newRow("25 minutes") << 1500 << false << false << false << "25:00" << blue;
        QTest::newRow("under a minute") << 59 << false << false << false << "00:59" << blue;
        QTest::newRow("one minute one second") << 61 << false << false << false << "01:01" << blue;
        QTest::newRow("minutes not capped") << 10800 << false << false << false << "180:00" << blue;
        QTest::newRow("finished") << 0 << false << false << false << "00:00" << blue;
        QTest::newRow("paused") << 1500 << true << false << false << "已暂停" << grey;
        QTest::newRow("idle-paused (also paused)") << 1500 << true << true << false << "闲置暂停中" << grey;
        // The scheduler may announce the idle flag before the paused one: the
        // text names the hold at once, the colour follows the paused flag.
        QTest::newRow("idle flag before paused flag")
            << 1500 << false << true << false << "闲置暂停中" << blue;
        QTest::newRow("quiet hours") << 1500 << false << false << true << "免打扰中" << grey;
        QTest::newRow("quiet hours while paused") << 1500 << true << false << true << "免打扰中" << grey;
        QTest::newRow("quiet hours while idle") << 1500 << true << true << true << "免打扰中" << grey;
        QTest::newRow("suppressed at the end") << 0 << false << false << true << "免打扰中" << grey;
    }
    void rules()
    {
        QFETCH(int, remaining);
        QFETCH(bool, paused);
        QFETCH(bool, idle);
        QFETCH(bool, muted);
        QFETCH(QString, text);
        QFETCH(QString, colour);

        // label.paused must echo the paused flag even when the text comes from the idle or muted
        // rule.
        const TrayLabel label = TrayLabel::forState(remaining, paused, idle, muted);
        QCOMPARE(label.text, text);
        QCOMPARE(label.colour.name(), colour);
        QCOMPARE(label.paused, paused);
    }

    void dropImageHasTheDropShape()
    {
        const QColor colour = TrayLabel::blue();
        // An 11×14 image keeps its requested size and has an alpha channel.
        const QImage image = tintedDropImage(colour, QSize(11, 14));
        QCOMPARE(image.size(), QSize(11, 14));
        QVERIFY(image.hasAlphaChannel());
        // Point at the top, round at the bottom: the top corners and the
        // bottom corners stay clear, the belly is solid colour.
        for (const QPoint corner : { QPoint(0, 0), QPoint(10, 0), QPoint(0, 13), QPoint(10, 13) })
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(image.pixelColor(5, 9), colour);
        // The tip at (5, 1) has some coverage, while (1, 2) beside it is clear: the top is
        // pointed.
        QVERIFY(qAlpha(image.pixel(5, 1)) > 0);
        QCOMPARE(qAlpha(image.pixel(1, 2)), 0);
        // Widest near the bottom, narrower towards the point.
        auto widthAt = [&image](int y) {
            int width = 0;
            for (int x = 0; x < image.width(); ++x)
                width += qAlpha(image.pixel(x, y)) > 127;
            return width;
        };
        QVERIFY(widthAt(3) < widthAt(6));
        QVERIFY(widthAt(6) < widthAt(9));
        // At row 9 the drop spans the full 11 px.
        QCOMPARE(widthAt(9), 11);
        // An empty size yields a null image rather than a drawing.
        QVERIFY(tintedDropImage(colour, QSize()).isNull());
    }

    void trayImagesAreSquareCentredDrops()
    {
        const QColor grey = TrayLabel::grey();
        const QList<QImage> images = trayDropImages(grey);
        QList<int> sides;
        for (const QImage& image : images) {
            QCOMPARE(image.width(), image.height());
            sides.append(image.width());
            const int side = image.width();
            // Samples the centre column at 65 % of the height: side 22 gives (11, 14).
            QCOMPARE(image.pixelColor(side / 2, side * 65 / 100), grey);
            // Nothing but the drop: clear left and right of it.
            QCOMPARE(qAlpha(image.pixel(0, side / 2)), 0);
            QCOMPARE(qAlpha(image.pixel(side - 1, side / 2)), 0);
            int opaque = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() == 255) {
                        ++opaque;
                        // Any fully opaque pixel must be exactly the tint, with no other colour
                        // mixed in.
                        QCOMPARE(pixel, grey);
                    }
                }
            }
            // More than a quarter of the square is fully opaque: over 64 pixels at side 16.
            QVERIFY(opaque > side * side / 4);
        }
        QVERIFY(sides.contains(16) && sides.contains(22) && sides.contains(32));
    }
};

// Only a core application object is created, as nothing here opens a window.
QTEST_GUILESS_MAIN(TestTrayLabel)
#include "tst_traylabel.moc"
