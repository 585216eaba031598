/*
 * Checks the overlay theme helpers and widgets by rendering them offscreen or on a shown window,
 * then inspecting pixels, fonts, paths and animation state. Theme's colour and font helpers are
 * compared against fixed values, and the Theme and Glyphs path builders are probed with
 * contains(). Shadow's blur is checked for keeping the total alpha, and its shadow composition for
 * leaving the content untouched. CountdownProgressView, PrimaryPillButton and GhostCapsuleButton
 * are driven through their public setters, rendered with renderWidget and sampled with maxAlpha or
 * single pixels. Tests that change the application palette or font put the saved one back before
 * they finish.
 */
#include "ui/theme/CountdownProgressView.h"
#include "ui/theme/GhostCapsuleButton.h"
#include "ui/theme/Glyphs.h"
#include "ui/theme/PrimaryPillButton.h"
#include "ui/theme/Shadow.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

namespace {

// Renders into a fully transparent premultiplied image of the widget's size, so untouched pixels
// keep alpha 0 and any alpha found comes from the widget's own painting.
QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without the window background a top-level widget would get.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Returns the largest alpha within the part of area that lies inside the image. An area wholly
// outside gives an empty intersection, so the loops never run and the result is 0.
int maxAlpha(const QImage& image, const QRect& area)
{
    int alpha = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

/// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Counting starts at construction, so paints delivered before the counter exists are not seen.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint still reach the widget; the filter only observes it.
        return false;
    }
};

} // namespace

// A Qt Test suite in which each private slot is one test, and a slot named X_data supplies the
// rows that X then runs once per row.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a Theme colour with its expected RGB. The "high byte ignored" row requires
    // fromHex to drop everything above the low 24 bits, so 0xFF0058BC must give the same colour as
    // 0x0058BC.
    void hexColours_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("fromHex") << Theme::fromHex(0x60CDFF) << QColor(96, 205, 255);
        QTest::newRow("high byte ignored")
            << Theme::fromHex(0xFF000000u | 0x0058BC) << QColor(0x00, 0x58, 0xBC);
        QTest::newRow("brandPrimary") << Theme::brandPrimary() << QColor(0x00, 0x58, 0xBC);
        QTest::newRow("brandSecondaryContainer")
            << Theme::brandSecondaryContainer() << QColor(0x60, 0xCD, 0xFF);
        QTest::newRow("glassSurface") << Theme::glassSurface() << QColor(0xEC, 0xED, 0xF9);
        QTest::newRow("glassOnSurface") << Theme::glassOnSurface() << QColor(0x18, 0x1C, 0x23);
        QTest::newRow("glassOnSurfaceVariant") << Theme::glassOnSurfaceVariant() << QColor(0x41, 0x47, 0x55);
        QTest::newRow("glassOutlineVariant") << Theme::glassOutlineVariant() << QColor(0xC1, 0xC6, 0xD7);
        QTest::newRow("glassError") << Theme::glassError() << QColor(0xBA, 0x1A, 0x1A);
        QTest::newRow("glassErrorContainer") << Theme::glassErrorContainer() << QColor(0xFF, 0xDA, 0xD6);
    }
    void hexColours()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, expected);
        // rgba() packs all four 8-bit channels, so a colour that matches in RGB but differs in
        // alpha still fails here.
        QCOMPARE(color.rgba(), expected.rgba());
        QCOMPARE(color.alphaF(), 1.0f);
        QCOMPARE(color, color.toRgb()); // plain sRGB, not another colour model
    }

    // Checks the float components: 0x60 is 96 and 0xCD is 205, so redF must be 96/255 ≈ 0.376, and
    // the blue byte 0xFF gives exactly 1.
    void hexComponents()
    {
        const QColor c = Theme::fromHex(0x60CDFF);
        QCOMPARE(c.redF(), 96.0f / 255.0f);
        QCOMPARE(c.greenF(), 205.0f / 255.0f);
        QCOMPARE(c.blueF(), 1.0f);
    }

    void primaryBlueFollowsThePalette()
    {
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        // Highlight and, on Qt versions that have it, Accent are both set to the same colour, so
        // primaryBlue must match whichever of the two roles it reads.
        palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        palette.setColor(QPalette::Accent, QColor(0x12, 0x34, 0x56));
#endif
        QGuiApplication::setPalette(palette);
        QCOMPARE(Theme::primaryBlue(), QColor(0x12, 0x34, 0x56));
        QGuiApplication::setPalette(saved);
    }

    // With a desktop font that has no Chinese glyphs, Chinese text is drawn
    // with real glyphs of the first Chinese face installed: here a subset of
    // Noto Sans CJK SC (data/, the glyphs of this text only) loaded by the
    // test, so the machine's own fonts play no part.
    void chineseTextUsesAChineseFace()
    {
        // addApplicationFont returns -1 when the file is missing or cannot be read, which the next
        // check rejects.
        const int id = QFontDatabase::addApplicationFont(QFINDTESTDATA("data/NotoSansCJKsc-test-subset.otf"));
        QVERIFY(id >= 0);
        const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
        QCOMPARE(loaded, QStringList { QStringLiteral("Noto Sans CJK SC") });
        const QFont saved = QGuiApplication::font();
        // The application font is swapped for an uninstalled family only while Theme::font builds
        // its font, so Chinese text can only get real glyphs through a fallback to the loaded
        // face.
        QGuiApplication::setFont(QFont(QStringLiteral("Tarrio Test No Such Face")));
        const QFont font = Theme::font(24);
        QGuiApplication::setFont(saved);

        QCOMPARE(font.pixelSize(), 24);
        QVERIFY(font.families().contains(QStringLiteral("Noto Sans CJK SC")));
        const QString text = QStringLiteral("活动一下肩颈");
        // Laying the text out as a single line produces glyph runs that reveal which raw font
        // actually drew each character.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        qsizetype glyphs = 0;
        for (const QGlyphRun& run : runs) {
            // Every run must come from the loaded face rather than from some other fallback.
            QCOMPARE(run.rawFont().familyName(), loaded.constFirst());
            for (const quint32 index : run.glyphIndexes())
                QVERIFY2(index != 0, "a character without a glyph");
            glyphs += run.glyphIndexes().size();
        }
        // Requires one glyph per character, so the six characters must give six glyphs, with none
        // split or dropped.
        QCOMPARE(glyphs, text.size());
        QCOMPARE(Theme::headlineFont().pixelSize(), 17);
        QCOMPARE(Theme::headlineFont().weight(), QFont::DemiBold);
        // Unregisters the test face so later tests cannot pick it up as a fallback.
        QFontDatabase::removeApplicationFont(id);
    }

    void continuousCornersStayInsideTheRect()
    {
        // Uses a 360×64 rect at (10,20) with radius 12. The path must fill the rect's bounds
        // exactly, yet leave the pixel one step in from each corner empty.
        const QRectF rect(10, 20, 360, 64);
        const QPainterPath path = Theme::continuousRoundedRect(rect, 12);
        QCOMPARE(path.boundingRect(), rect);
        QVERIFY(path.contains(rect.center()));
        QVERIFY(path.contains(QPointF(rect.center().x(), rect.top() + 0.5)));
        QVERIFY(path.contains(QPointF(rect.left() + 0.5, rect.center().y())));
        QVERIFY(!path.contains(rect.topLeft() + QPointF(1, 1)));
        QVERIFY(!path.contains(rect.bottomRight() - QPointF(1, 1)));
        // A continuous corner starts bending earlier than a circular one.
        QVERIFY(!path.contains(QPointF(rect.right() - 12.0, rect.top() + 0.05)));
        // Too small for the long corner: a capsule.
        QCOMPARE(Theme::continuousRoundedRect(QRectF(0, 0, 100, 8), 4).boundingRect(), QRectF(0, 0, 100, 8));
    }

    void glyphs()
    {
        // Probes a checkmark in a 100×100 box. (50,10) lies in the disc, while (43,67) and (70,40)
        // fall inside the tick, so the tick must be cut out of the disc as a hole rather than
        // painted over it.
        const QRectF box(0, 0, 100, 100);
        const QPainterPath check = Glyphs::checkmarkCircle(box);
        QVERIFY(check.contains(QPointF(50, 10))); // the disc
        QVERIFY(!check.contains(QPointF(43, 67))); // the tick's corner is cut out
        QVERIFY(!check.contains(QPointF(70, 40))); // along its long arm
        QVERIFY(!check.contains(QPointF(2, 2))); // outside the circle

        // Uses a 60×100 drop that is round at the bottom and narrows to a tip at the top. Its
        // bounds must reach y 0 exactly and y 100 within 0.01.
        const QPainterPath drop = Glyphs::dropPath(QRectF(0, 0, 60, 100));
        QVERIFY(drop.contains(QPointF(30, 80))); // round bottom
        QVERIFY(drop.contains(QPointF(30, 10))); // near the tip
        QVERIFY(!drop.contains(QPointF(5, 10))); // beside the tip
        QVERIFY(!drop.contains(QPointF(2, 98))); // outside the round bottom
        QCOMPARE(drop.boundingRect().top(), 0.0);
        QVERIFY(qAbs(drop.boundingRect().bottom() - 100.0) < 0.01);
    }

    void blurSpreadsAndKeepsTheMass()
    {
        // Places an 8×8 opaque square in the middle of a 64×64 alpha mask, which is then blurred
        // with a radius of 4.
        QImage mask(64, 64, QImage::Format_Alpha8);
        mask.fill(0);
        for (int y = 28; y < 36; ++y)
            for (int x = 28; x < 36; ++x)
                mask.scanLine(y)[x] = 255;
        // Sums every alpha byte; before the blur this is 64 × 255 = 16320.
        const auto mass = [](const QImage& m) {
            qint64 sum = 0;
            for (int y = 0; y < m.height(); ++y)
                for (int x = 0; x < m.width(); ++x)
                    sum += m.constScanLine(y)[x];
            return sum;
        };
        const qint64 before = mass(mask);
        Shadow::blurAlpha(mask, 4.0);
        // The blur must keep the total within 2 %: 16320 / 50 = 326, so the total may change by at
        // most 326.
        QVERIFY(qAbs(mass(mask) - before) < before / 50);
        // The square's centre must fall below 255 as its alpha spreads outward.
        QVERIFY(mask.constScanLine(32)[32] < 255);
        QVERIFY(mask.constScanLine(32)[22] > 0); // spread 10 px out
        QCOMPARE(mask.constScanLine(32)[0], uchar(0)); // but not to the edge
        // The square spans columns 28–35, so columns 31 and 32 mirror each other about 31.5 and
        // must match.
        QCOMPARE(mask.constScanLine(32)[31], mask.constScanLine(32)[32]); // symmetric
    }

    void transparentShadowsChangeNothing()
    {
        // Draws a 10×10 white square inside a 40×40 transparent image.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(15, 15, 10, 10), Qt::white);
        // A fully transparent shadow colour, even with a 40-pixel radius, must leave the image
        // unchanged pixel for pixel.
        QCOMPARE(Shadow::withShadows(image, { { Qt::transparent, 40 } }), image);
        // Uses white at alpha 102 (40 %) with a radius of 8. Pixel (12,20) lies 3 px left of the
        // square's edge at x 15, so the glow must reach it.
        const QImage glowing = Shadow::withShadows(image, { { QColor(255, 255, 255, 102), 8 } });
        QVERIFY(qAlpha(glowing.pixel(12, 20)) > 0);
        QCOMPARE(glowing.pixel(20, 20), image.pixel(20, 20)); // the content stays on top
    }

    // The bar: 300 wide, the fill 300 × remaining / total.
    void barFill_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("total");
        QTest::addColumn<qreal>("fill");
        // The 45-of-60 row gives 300 × 45 / 60 = 225. Rows with a total of zero or below must give
        // a width of 0.
        QTest::newRow("45 of 60") << 45 << 60 << 225.0;
        QTest::newRow("full") << 60 << 60 << 300.0;
        QTest::newRow("empty") << 0 << 60 << 0.0;
        QTest::newRow("total 0") << 5 << 0 << 0.0;
        QTest::newRow("negative total") << 5 << -3 << 0.0;
    }
    void barFill()
    {
        QFETCH(int, remaining);
        QFETCH(int, total);
        QFETCH(qreal, fill);
        CountdownProgressView view;
        view.setSeconds(remaining, total);
        QCOMPARE(view.fillWidth(), fill);
        QCOMPARE(view.displayedFillWidth(), fill); // not on screen: no animation
        QCOMPARE(view.numberText(), QString::number(remaining));
        // The bar stays 300×8 whatever the seconds are.
        QCOMPARE(view.barRect().size(), QSizeF(300, 8));

        view.resize(view.sizeHint());
        const QImage image = renderWidget(view);
        const QRectF bar = view.barRect();
        const int y = qRound(bar.center().y());
        // Samples 2 px inside each end of the bar, on its middle row. The left sample sits in the
        // fill whenever a fill is drawn, and the right one sits in the bare track unless the fill
        // comes within 20 px of the end.
        const QRgb fillPixel = image.pixel(qRound(bar.left() + 2), y);
        const QRgb trackPixel = image.pixel(qRound(bar.right() - 2), y);
        // A fill narrower than 4 px need not cover the sample at left + 2. With a fill of 4 or
        // more, that pixel must be opaque and mostly blue.
        if (fill >= 4) {
            QCOMPARE(qAlpha(fillPixel), 255);
            QVERIFY(qBlue(fillPixel) > 200 && qRed(fillPixel) < 150);
        } else {
            // Only the track: white at 20 %.
            QVERIFY(qAbs(qAlpha(fillPixel) - 51) <= 2);
        }
        // The track is only checked when the fill stops at 280 or less; the full row at 300 covers
        // the right-hand sample, so it skips this check.
        if (fill <= 280)
            QVERIFY(qAbs(qAlpha(trackPixel) - 51) <= 2);
    }

    void digitsHaveEqualWidths()
    {
        CountdownProgressView view;
        // Setting 11 and then 88 must give the same number-rect width, which holds only if every
        // digit of the number font has the same advance.
        view.setSeconds(11, 60);
        const qreal ones = view.numberRect().width();
        view.setSeconds(88, 88);
        QCOMPARE(view.numberRect().width(), ones);
        QCOMPARE(view.numberFont().pixelSize(), 120);
        QCOMPARE(view.numberFont().weight(), QFont::DemiBold);
    }

    void glowOnlyWhenAskedFor()
    {
        CountdownProgressView view;
        view.setSeconds(45, 60);
        view.resize(view.sizeHint());
        const QImage glowing = renderWidget(view);
        QRect number = view.numberRect().toAlignedRect();
        // Both probe areas lie outside the painted shapes: a 10×10 square 22 px left of the number
        // and a 100×2 strip 3 px below the bar. Any alpha found there therefore comes from glow.
        QRect besideNumber(number.left() - 22, number.center().y() - 5, 10, 10);
        QRect belowFill(qRound(view.barRect().left() + 20), qRound(view.barRect().bottom() + 3), 100, 2);
        QVERIFY(maxAlpha(glowing, besideNumber) > 5);
        QVERIFY(maxAlpha(glowing, belowFill) > 20);

        // The widget is resized and the rects are recomputed rather than reused, so the checks
        // still hold if turning glow off moves the number or the bar.
        view.setGlow(false);
        view.resize(view.sizeHint());
        const QImage plain = renderWidget(view);
        number = view.numberRect().toAlignedRect();
        besideNumber = QRect(number.left() - 22, number.center().y() - 5, 10, 10);
        belowFill = QRect(qRound(view.barRect().left() + 20), qRound(view.barRect().bottom() + 3), 100, 2);
        // Without glow, nothing at all is painted beside the number or below the bar.
        QCOMPARE(maxAlpha(plain, besideNumber), 0);
        QCOMPARE(maxAlpha(plain, belowFill), 0);
        QCOMPARE(maxAlpha(plain, number), 255); // the number itself
    }

    void fillGlidesOnScreen()
    {
        CountdownProgressView view;
        view.setSeconds(60, 60);
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // On screen, setSeconds animates. The target fillWidth jumps at once to 300 × 59 / 60 =
        // 295, while displayedFillWidth starts above that and must reach it within 3 s.
        view.setSeconds(59, 60);
        QCOMPARE(view.fillWidth(), 295.0);
        QVERIFY(view.displayedFillWidth() > 295.0); // still on its way
        QTRY_COMPARE_WITH_TIMEOUT(view.displayedFillWidth(), 295.0, 3000);
    }

    void fillGlideDrawsOncePerPixel_data()
    {
        QTest::addColumn<int>("total");
        // Each row's pixels value is 300 / total: 300/300 = 1, 300/60 = 5 and 300/25 = 12.
        QTest::addColumn<int>("pixels"); // what one second takes off the 300-wide fill
        QTest::newRow("one pixel a second") << 300 << 1;
        QTest::newRow("five pixels a second") << 60 << 5;
        QTest::newRow("twelve pixels a second") << 25 << 12;
    }

    void fillGlideDrawsOncePerPixel()
    {
        // Every frame of a full-screen overlay costs a copy of its buffer on
        // Wayland: the glide draws only where its edge has moved a whole
        // pixel, not on every step of the animation, and still ends exactly.
        QFETCH(int, total);
        QFETCH(int, pixels);
        CountdownProgressView view;
        view.setSeconds(total, total);
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The paint limits below assume one device pixel per logical pixel.
        QCOMPARE(view.devicePixelRatioF(), 1.0);
        QCoreApplication::processEvents(); // the first exposure's paints are through
        // The counter is installed only now, so it counts just the paints caused by the one-second
        // drop.
        PaintCounter counter(view);
        view.setSeconds(total - 1, total);
        QCOMPARE(view.fillWidth(), 300.0 - pixels);
        // Waits until the glide settles exactly on 300 - pixels.
        QTRY_COMPARE_WITH_TIMEOUT(view.displayedFillWidth(), 300.0 - pixels, 3000);
        QCoreApplication::processEvents();
        QVERIFY2(counter.paints >= 1, "the glide's end is drawn");
        // One more for the new number.
        QVERIFY2(counter.paints <= pixels + 2, qPrintable(QString::number(counter.paints)));
    }

    void pillButton()
    {
        PrimaryPillButton button(QStringLiteral("保存设置"));
        // The button's font must be 13 px Medium and its tint must be brandPrimary.
        QCOMPARE(button.font().pixelSize(), 13);
        QCOMPARE(button.font().weight(), QFont::Medium);
        QCOMPARE(button.tint(), Theme::brandPrimary());
        const int label = qCeil(QFontMetricsF(button.font()).horizontalAdvance(button.text()));
        // The size hint adds 48 to the label's rounded-up advance. Once fillsWidth is on, the 48
        // is no longer added and the horizontal policy becomes Expanding.
        QCOMPARE(button.sizeHint().width(), label + 48);
        button.resize(button.sizeHint());
        QCOMPARE(button.capsuleRect().height(), 36.0);
        QVERIFY(qAbs(button.capsuleRect().width() - (button.labelWidth() + 48)) < 0.01);

        button.setFillsWidth(true);
        QCOMPARE(button.sizeHint().width(), label);
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        button.resize(400, button.sizeHint().height());
        // When stretched, the capsule must span the full 400 width at a height of 36.
        QCOMPARE(button.capsuleRect(), QRectF(0, 0, 400, 36));

        // The capsule in its tint, and its shadow 2 points below.
        const QImage image = renderWidget(button);
        // (200,4) sits inside the capsule's top, away from its rounded ends, so it shows the bare
        // tint. (200,37) sits just under the 36-tall capsule, where only the shadow shows, at
        // about alpha 38 (15 %).
        QCOMPARE(image.pixelColor(200, 4), Theme::brandPrimary());
        QVERIFY(qAbs(qAlpha(image.pixel(200, 37)) - 38) <= 2);
    }

    void pillButtonShrinksWhilePressed()
    {
        PrimaryPillButton button(QStringLiteral("好"));
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Pressing must animate currentScale down to pressedScale, and releasing must animate it
        // back to 1. QTRY keeps waiting until each animation has finished.
        QTest::mousePress(&button, Qt::LeftButton);
        QTRY_COMPARE(button.currentScale(), PrimaryPillButton::pressedScale);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QTRY_COMPARE(button.currentScale(), 1.0);
    }

    void ghostButtonFadesWithHover()
    {
        QCursor::setPos(5000, 5000); // the pointer starts away from the button
        GhostCapsuleButton button(QStringLiteral("跳过休息"));
        button.setFont(Theme::headlineFont());
        const int label = qCeil(QFontMetricsF(button.font()).horizontalAdvance(button.text()));
        // The hint must be the label's rounded-up advance plus 64 wide, and 44 tall.
        QCOMPARE(button.sizeHint(), QSize(label + 64, 44));
        QCOMPARE(button.hoverAnimation().duration(), 150);
        QCOMPARE(button.hoverAnimation().easingCurve().type(), QEasingCurve::BezierSpline);
        // At rest, the label must be white at half opacity and the capsule fully transparent.
        QCOMPARE(button.labelColor(), Theme::withOpacity(Qt::white, 0.5));
        QCOMPARE(button.capsuleColor().alpha(), 0);

        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy hovered(&button, &GhostCapsuleButton::hoveredChanged);
        // The enter event is delivered directly at (10,10) in widget coordinates instead of moving
        // the real cursor.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovered());
        // hoveredChanged must fire once per change: once on enter here, and a second time on leave
        // below.
        QCOMPARE(hovered.count(), 1);
        QVERIFY(button.hoverLevel() < 1.0); // fading, not switched
        QTRY_COMPARE(button.hoverLevel(), 1.0);
        QCOMPARE(button.labelColor(), QColor(Qt::white));
        // When fully hovered, the capsule is white at 10 %, which renders as alpha ≈ 26 (0.1 ×
        // 255) at (8,22).
        QVERIFY(qAbs(button.capsuleColor().alphaF() - 0.1f) < 0.001f);
        const QImage hoveredImage = renderWidget(button);
        QVERIFY(qAbs(qAlpha(hoveredImage.pixel(8, 22)) - 26) <= 2); // the faint capsule

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovered());
        QCOMPARE(hovered.count(), 2);
        QTRY_COMPARE(button.hoverLevel(), 0.0);
        // Once the fade-out ends, the capsule pixel must be back at alpha 0.
        QCOMPARE(qAlpha(renderWidget(button).pixel(8, 22)), 0);
    }
};

// Creates the application object and runs each private slot of TestTheme.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
