/*
 * Tests MainReminderView on a fixed 1920 × 1080 surface. The Overlay helper builds each view from
 * a settings store, a ManualTime clock, a ReminderViewModel and a provider that records its calls.
 * Each test shows the view and waits for backgroundLoaded through showAndLoad. It then renders a
 * frame into a transparent premultiplied image and checks pixels, layout rectangles or the
 * provider log. The provider is expected to run on a pool thread, so its ProviderLog sits behind a
 * mutex that a test locks before reading it.
 */
#include "ManualTime.h"

#include "engine/SettingsStore.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/theme/CountdownProgressView.h"
#include "ui/theme/GhostCapsuleButton.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// Most expected centres come from this size: 960 is half its width and 540 half its height.
constexpr QSize screenSize(1920, 1080);

/// What the provider was asked, recorded on the worker thread.
struct ProviderLog {
    // Guards every field below, because the provider writes them on a worker thread while the test
    // reads them on the GUI thread.
    QMutex mutex;
    QList<BackgroundRequest> requests;
    QSize pixelSize;
    qreal devicePixelRatio = 0;
    // blurRadiusHandedToTheProvider expects this to be false, meaning the provider ran on a worker
    // thread.
    bool onGuiThread = false;
};

/// A provider that always hands back `picture` (null for none), scaled to
/// nothing: the view fills the screen with it as it is.
BackgroundProvider recording(std::shared_ptr<ProviderLog> log, QImage picture)
{
    // The log and the picture are captured by value, so the log outlives the view that holds the
    // provider. Each call appends one request, so requests.size() counts loads. pixelSize and
    // devicePixelRatio keep only the last call's values.
    return [log, picture](const BackgroundRequest& request, QSize pixelSize, qreal dpr) {
        QMutexLocker lock(&log->mutex);
        log->requests.append(request);
        log->pixelSize = pixelSize;
        log->devicePixelRatio = dpr;
        log->onGuiThread = QThread::currentThread() == qApp->thread();
        return picture;
    };
}

// RGB32 has no alpha channel, so any translucency seen in a frame comes from the view and not from
// the picture.
QImage solid(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

/// One overlay on one 1920 × 1080 screen.
struct Overlay {
    // Members are built in declaration order. time and store are built before model, and log
    // before view, whatever order the initialiser list shows. Reordering the members would hand
    // the model a store that has not been constructed yet.
    explicit Overlay(Settings settings, QImage picture = {})
        : store(std::move(settings))
        , log(std::make_shared<ProviderLog>())
        , model(std::make_shared<ReminderViewModel>(store, time))
        , view(std::make_unique<MainReminderView>(model, recording(log, std::move(picture))))
    {
        // The resize comes before any show, so the first request's pixelSize is the full screen
        // size.
        view->resize(screenSize);
    }

    /// Shows the view and waits for its background to arrive.
    bool showAndLoad()
    {
        // The spy is made before show(), so a backgroundLoaded emitted during show() is still
        // counted.
        QSignalSpy loaded(view.get(), &MainReminderView::backgroundLoaded);
        view->show();
        // A timeout still counts as success when the view no longer reports that it is loading.
        return loaded.wait(5000) || !view->isLoadingBackground();
    }

    /// What the view paints, on a see-through canvas.
    QImage frame() const
    {
        // On this premultiplied format pixel() returns premultiplied channels, while pixelColor()
        // unpremultiplies them. The tests use both on purpose.
        QImage image(screenSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        return image;
    }

    ManualTime time;
    MemorySettingsStore store;
    std::shared_ptr<ProviderLog> log;
    std::shared_ptr<ReminderViewModel> model;
    std::unique_ptr<MainReminderView> view;
};

// Only a null text is left out, so the settings keep their own reminderText. Any non-null string
// replaces it, including an empty one.
Settings with(int transparency, const QString& text = QString())
{
    Settings settings;
    settings.backgroundTransparency = transparency;
    if (!text.isNull())
        settings.reminderText = text;
    return settings;
}

// A spot where only the background is drawn.
constexpr QPoint backgroundSpot(30, 30);

// The tolerance is inclusive. With the default of 2, near(126, 128) is true and near(125, 128) is
// false.
bool near(int a, int b, int tolerance = 2)
{
    return qAbs(a - b) <= tolerance;
}

/// Pixels in `area` that are opaque and nearly white.
int opaqueWhitePixels(const QImage& image, const QRect& area)
{
    int count = 0;
    // Clipping lets callers pass layout rectangles that reach past the frame without reading
    // outside the image.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The bool adds 1 or 0. Only fully opaque pixels with every channel above 240 count,
            // so translucent or tinted text does not.
            count += qAlpha(p) == 255 && qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
        }
    return count;
}

/// Card-coloured runs down one column of the frame, found by their pixels.
QList<QPair<int, int>> runsUnlike(const QImage& image, int x, QRgb background, int from, int to)
{
    // Each pair holds the first and last row of a run, both inclusive.
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int y = from; y <= to; ++y) {
        // The comparison is exact, so anti-aliased edge pixels count as part of a run as well.
        const bool differs = image.pixel(x, y) != background;
        if (differs && start < 0)
            start = y;
        if (!differs && start >= 0) {
            runs.append({ start, y - 1 });
            start = -1;
        }
    }
    // A run still open at the end of the range is closed at `to`.
    if (start >= 0)
        runs.append({ start, to });
    return runs;
}

} // namespace

// Each private slot is one QtTest case. A slot ending in _data supplies the rows its namesake
// fetches with QFETCH.
class TestMainReminderView : public QObject {
    Q_OBJECT

private slots:
    void fallbackColoursWithoutAPicture_data()
    {
        QTest::addColumn<int>("transparency");
        QTest::newRow("opaque") << 0;
        QTest::newRow("half") << 50;
    }
    void fallbackColoursWithoutAPicture()
    {
        QFETCH(int, transparency);
        Overlay overlay(with(transparency));
        QVERIFY(overlay.showAndLoad());
        QVERIFY(!overlay.view->hasBackgroundPicture());

        // Black at 60 % under the accent colour at 10 %, as one layer.
        const qreal layer = ReminderViewModel::backgroundAlpha(transparency);
        const QColor accent = Theme::primaryBlue();
        // 0.64 is black at 0.6 with the accent at 0.1 over it: 0.6 + 0.1 × (1 − 0.6). Black adds
        // nothing to the premultiplied colour, so only 0.1 × accent × layer remains in each
        // channel.
        const qreal alpha = 0.64 * layer;
        const QRgb pixel = overlay.frame().pixel(backgroundSpot);
        QVERIFY2(near(qAlpha(pixel), qRound(alpha * 255)), qPrintable(QString::number(qAlpha(pixel))));
        QVERIFY(near(qRed(pixel), qRound(accent.red() * 0.1 * layer))); // premultiplied
        QVERIFY(near(qGreen(pixel), qRound(accent.green() * 0.1 * layer)));
        QVERIFY(near(qBlue(pixel), qRound(accent.blue() * 0.1 * layer)));
    }

    void noProviderKeepsTheFallback()
    {
        MemorySettingsStore store;
        ManualTime time;
        auto model = std::make_shared<ReminderViewModel>(store, time);
        // With an empty provider, the view must still emit backgroundLoaded and stay without a
        // picture.
        MainReminderView view(model, BackgroundProvider());
        view.resize(screenSize);
        QSignalSpy loaded(&view, &MainReminderView::backgroundLoaded);
        view.show();
        QVERIFY(loaded.wait(5000));
        QVERIFY(!view.hasBackgroundPicture());
    }

    // The picture is dimmed by black at 40 %; the layer's opacity follows the
    // transparency setting while everything in front stays as it was.
    void pictureOpacity_data()
    {
        QTest::addColumn<int>("transparency");
        QTest::addColumn<int>("alpha");
        QTest::newRow("0: opaque") << 0 << 255;
        // 50 % gives 128, which is 0.5 × 255 = 127.5 rounded.
        QTest::newRow("50: half") << 50 << 128;
        // The maximum setting still keeps a tenth of the layer: 0.1 × 255 = 25.5, rounded to 26.
        QTest::newRow("100: still a tenth") << 100 << 26;
    }
    void pictureOpacity()
    {
        QFETCH(int, transparency);
        QFETCH(int, alpha);
        Overlay overlay(with(transparency), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        QVERIFY(overlay.view->hasBackgroundPicture());
        const QImage frame = overlay.frame();

        const QColor background = frame.pixelColor(backgroundSpot);
        QVERIFY2(near(background.alpha(), alpha), qPrintable(QString::number(background.alpha())));
        // Red on black at 40 % is 255 × 0.6 = 153. pixelColor unpremultiplies, and at alpha 26
        // that multiplies rounding error, hence the wider tolerance of 8.
        QVERIFY(near(background.red(), 153, 8)); // 255 × 0.6, unpremultiplied from a low alpha
        QCOMPARE(background.green(), 0);

        // The title and countdown number must stay opaque white whatever the background's alpha.
        QVERIFY(opaqueWhitePixels(frame, overlay.view->titleRect().toAlignedRect()) > 200);
        const CountdownProgressView* countdown = overlay.view->countdownView();
        // numberRect is in the countdown's own coordinates. Translating it by the countdown's
        // pos() moves it into view coordinates.
        const QRect number = countdown->numberRect().translated(countdown->pos()).toAlignedRect();
        QVERIFY(opaqueWhitePixels(frame, number) > 500);

        // A card is black at 25 % over whatever the background is.
        const QRectF card = overlay.view->cardRects().first();
        const QColor cardPixel = frame.pixelColor(qRound(card.left() + 6), qRound(card.top() + 6));
        // Card alpha is 0.25 + a × 0.75. At transparency 50, a = 128/255, so 0.25 + 0.502 × 0.75 ≈
        // 0.626, or about 160 out of 255.
        const qreal expected = 0.25 + (alpha / 255.0) * 0.75;
        QVERIFY2(near(cardPixel.alpha(), qRound(expected * 255), 3),
            qPrintable(QString::number(cardPixel.alpha())));
    }

    void pictureFillsTheScreen()
    {
        // Half the screen's size, left half red and right half green.
        QImage picture(960, 540, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 480; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(0, 255, 0));
        Overlay overlay(with(0), picture);
        QVERIFY(overlay.showAndLoad());
        const QImage frame = overlay.frame();
        // The half-size picture is stretched to the full screen. Its red half covers the left and
        // its green half the right. qRgb implies alpha 255, so these checks also prove the frame
        // is opaque at transparency 0. Dimmed to 60 %, full red reads 153.
        QCOMPARE(frame.pixel(2, 2), qRgb(153, 0, 0));
        QCOMPARE(frame.pixel(1917, 1077), qRgb(0, 153, 0));
        QCOMPARE(frame.pixel(2, 1077), qRgb(153, 0, 0));
    }

    void cardsPerLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cards");
        QTest::newRow("defaults") << "" << 3;
        QTest::newRow("one") << "站起来走走" << 1;
        QTest::newRow("blank lines and a trailing line feed") << "a\n\nb\n\nc\n" << 3;
        // A line holding only spaces still makes a card, unlike the empty lines in the row above.
        QTest::newRow("a line of spaces is a card") << "x\n   \ny" << 3;
    }
    void cardsPerLine()
    {
        QFETCH(QString, text);
        QFETCH(int, cards);
        Overlay overlay(with(0, text), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());

        const QList<QRectF> rects = overlay.view->cardRects();
        QCOMPARE(rects.size(), cards);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            // Each card is 360 wide and centred on 960. Consecutive cards leave 8 px between them,
            // and the first starts 32 px below the title.
            QCOMPARE(rects[i].width(), 360.0);
            QCOMPARE(rects[i].center().x(), 960.0);
            if (i > 0)
                QCOMPARE(rects[i].top() - rects[i - 1].bottom(), 8.0);
        }
        QCOMPARE(rects.first().top(), overlay.view->titleRect().bottom() + 32);

        // What a person sees: darker rounded panels down the column.
        const QImage frame = overlay.frame();
        const QRgb background = frame.pixel(backgroundSpot);
        // Going 20 px in from the left edge keeps the scan clear of the rounded corner, so each
        // run starts at the card's top.
        const int x = qRound(rects.first().left()) + 20; // past the rounded corner
        const int top = qRound(overlay.view->titleRect().bottom()) + 4;
        // Scanning 500 rows below the title must find exactly one darker run for each card.
        const auto runs = runsUnlike(frame, x, background, top, top + 500);
        QCOMPARE(runs.size(), cards);
        for (qsizetype i = 0; i < runs.size(); ++i)
            QVERIFY2(qAbs(runs[i].first - rects[i].top()) <= 2,
                qPrintable(QStringLiteral("%1-%2 vs %3")
                               .arg(runs[i].first)
                               .arg(runs[i].second)
                               .arg(rects[i].top())));
        // Three pixels left of the first card is plain background, so a card's fill does not
        // spread sideways.
        QCOMPARE(
            frame.pixel(qRound(rects.first().left()) - 3, qRound(rects.first().center().y())), background);
    }

    void cardsFollowTheModel()
    {
        Overlay overlay(with(0), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        QCOMPARE(overlay.view->cardRects().size(), 3);
        overlay.model->setReminderText(QStringLiteral("只有一条"));
        // Changing the text on the model updates cardRects straight away, with no repaint or event
        // loop between.
        QCOMPARE(overlay.view->cardRects().size(), 1);
        overlay.model->setReminderText(QString());
        QCOMPARE(overlay.view->cardRects().size(), 0);
        // Without cards nothing is drawn below the title but the background.
        const QImage frame = overlay.frame();
        const int y = qRound(overlay.view->titleRect().bottom()) + 60;
        // 960 − 170 = 790 lies inside the 780–1140 column a card would cover, so the unchanged
        // background there shows no card was drawn.
        QCOMPARE(frame.pixel(960 - 170, y), frame.pixel(backgroundSpot));
    }

    void longLinesWrapInsideTheCard()
    {
        const QString longLine = QStringLiteral("站起来走一走，顺便给窗台上的绿萝浇一点水，再看看窗外的远山");
        // The view is never shown here, so cardRects must be laid out without a show or a load.
        Overlay overlay(with(0, QStringLiteral("短\n") + longLine));
        const QList<QRectF> rects = overlay.view->cardRects();
        QCOMPARE(rects.size(), 2);
        QCOMPARE(rects[1].width(), 360.0);
        // Wrapping keeps the 360 width and grows the second card by more than 20 px over the
        // one-line card.
        QVERIFY(rects[1].height() > rects[0].height() + 20);
    }

    void blurRadiusHandedToTheProvider_data()
    {
        QTest::addColumn<QString>("blur");
        QTest::addColumn<int>("radius");
        QTest::newRow("off") << "off" << 0;
        QTest::newRow("soft") << "soft" << 20;
        QTest::newRow("standard") << "standard" << 40;
        QTest::newRow("strong") << "strong" << 60;
        // A name the view does not know gets the same radius as "standard".
        QTest::newRow("unknown") << "blurry" << 40;
    }
    void blurRadiusHandedToTheProvider()
    {
        QFETCH(QString, blur);
        QFETCH(int, radius);
        Settings settings;
        settings.backgroundBlur = blur;
        settings.backgroundMode = QStringLiteral("systemFixed");
        settings.systemWallpaperName = QStringLiteral("lines.svg");
        settings.backgroundImagePath = QStringLiteral("background-1.png");
        Overlay overlay(settings);
        // blurRadius is known from the settings before the view is shown.
        QCOMPARE(overlay.view->blurRadius(), radius);
        QVERIFY(overlay.showAndLoad());

        QMutexLocker lock(&overlay.log->mutex);
        QCOMPARE(overlay.log->requests.size(), 1);
        const BackgroundRequest& request = overlay.log->requests.first();
        QCOMPARE(request.blurRadius, radius);
        QCOMPARE(request.mode, QStringLiteral("systemFixed"));
        QCOMPARE(request.wallpaperName, std::optional<QString>(QStringLiteral("lines.svg")));
        QCOMPARE(request.imagePath, std::optional<QString>(QStringLiteral("background-1.png")));
        QCOMPARE(overlay.log->pixelSize, screenSize);
        QCOMPARE(overlay.log->devicePixelRatio, 1.0);
        // The provider was called off the GUI thread.
        QVERIFY(!overlay.log->onGuiThread);
    }

    void backgroundChosenOnce()
    {
        Overlay overlay(with(0), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        // The mode changes after the first load. Hiding and showing again must not start a second
        // request.
        overlay.model->setBackgroundMode(QStringLiteral("systemRandom"));
        overlay.view->hide();
        overlay.view->show();
        QTest::qWait(50);
        // Waiting for the pool and then handling queued events means any request started would
        // already be logged before the count below.
        MainReminderView::backgroundPool()->waitForDone();
        QCoreApplication::processEvents();
        QMutexLocker lock(&overlay.log->mutex);
        QCOMPARE(overlay.log->requests.size(), 1);
    }

    void viewGoneBeforeThePictureArrives()
    {
        auto release = std::make_shared<QSemaphore>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        BackgroundProvider slow = [release, calls](const BackgroundRequest&, QSize size, qreal) {
            // Blocks the pool thread until the test releases it, so the load is still pending when
            // the view is destroyed.
            release->acquire();
            ++*calls;
            return solid(size, Qt::red);
        };
        MemorySettingsStore store;
        ManualTime time;
        auto model = std::make_shared<ReminderViewModel>(store, time);
        auto view = std::make_unique<MainReminderView>(model, slow);
        view->resize(screenSize);
        view->show();
        QVERIFY(view->isLoadingBackground());
        // The view is destroyed while its load is still waiting on the semaphore.
        view.reset();
        release->release();
        MainReminderView::backgroundPool()->waitForDone();
        QCoreApplication::processEvents();
        // The provider still ran exactly once after release. Handling its queued result after the
        // view is gone must not reach the destroyed view.
        QCOMPARE(calls->load(), 1);
    }

    void transparencyChangeRepaintsTheBackground()
    {
        Overlay overlay(with(0), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        QCOMPARE(qAlpha(overlay.frame().pixel(backgroundSpot)), 255);
        // The picture was let go with the first frame: it is loaded again.
        QSignalSpy loaded(overlay.view.get(), &MainReminderView::backgroundLoaded);
        // 75 % should give alpha 0.25 × 255 = 63.75, or 64. Rendering a frame is what starts the
        // new load, because the picture was released with the first frame.
        overlay.model->setBackgroundTransparency(75);
        overlay.frame();
        QVERIFY(loaded.wait(5000));
        QVERIFY(near(qAlpha(overlay.frame().pixel(backgroundSpot)), 64));
    }

    // The layer is made with the opacity asked for when the picture was; one
    // changed before the first frame makes it again rather than showing the
    // old opacity.
    void transparencyChangedBeforeTheFirstFrame()
    {
        Overlay overlay(with(0), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        // Before any frame is rendered, the loaded picture is still held.
        QVERIFY(!overlay.view->backgroundImage().isNull());
        QSignalSpy loaded(overlay.view.get(), &MainReminderView::backgroundLoaded);
        overlay.model->setBackgroundTransparency(50);
        overlay.frame();
        QVERIFY(loaded.wait(5000));
        // The change before the first frame forces a second provider call rather than reusing the
        // old opacity.
        QCOMPARE(overlay.log->requests.size(), 2);
        const QColor background = overlay.frame().pixelColor(backgroundSpot);
        QVERIFY2(near(background.alpha(), 128), qPrintable(QString::number(background.alpha())));
        QVERIFY(near(background.red(), 153, 8));
    }

    void layout()
    {
        Overlay overlay(with(0), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        const QRectF title = overlay.view->titleRect();
        // The title's top sits 80 px below the screen's top, and the title is centred
        // horizontally.
        QCOMPARE(title.top(), 80.0);
        QCOMPARE(title.center().x(), 960.0);

        const CountdownProgressView* countdown = overlay.view->countdownView();
        const QRectF content = countdown->contentRect().translated(countdown->pos());
        QVERIFY(qAbs(content.center().x() - 960) <= 1);
        QVERIFY(qAbs(content.center().y() - 540) <= 1);
        QCOMPARE(countdown->fontSize(), 120.0);
        QCOMPARE(countdown->numberColor(), QColor(Qt::white));
        QVERIFY(countdown->glow());
        // The progress bar uses the same brand colour as the card glyphs in frameIsNotBlank.
        QCOMPARE(countdown->barColor(), Theme::brandSecondaryContainer());

        const GhostCapsuleButton* skip = overlay.view->skipButton();
        QCOMPARE(skip->text(), QStringLiteral("跳过休息"));
        QCOMPARE(skip->font().pixelSize(), 17);
        // QRect::bottom() is inclusive, hence the + 1. The button ends 80 px above the bottom:
        // 1080 − 80 = 1000.
        QCOMPARE(skip->geometry().bottom() + 1, 1080 - 80);
        QVERIFY(qAbs(skip->geometry().center().x() - 960) <= 1);
        QVERIFY(skip->isVisible());
    }

    void countdownFollowsTheModel()
    {
        Settings settings;
        settings.mainCountdown = 60;
        Overlay overlay(settings, solid(screenSize, Qt::red));
        overlay.model->triggerReminder();
        QVERIFY(overlay.showAndLoad());
        const CountdownProgressView* countdown = overlay.view->countdownView();
        QCOMPARE(countdown->numberText(), QStringLiteral("60"));
        // Advancing the manual clock is enough. The number and fill are read straight afterwards,
        // with no event loop between.
        overlay.time.advanceSeconds(15);
        QCOMPARE(countdown->numberText(), QStringLiteral("45"));
        QCOMPARE(countdown->totalSeconds(), 60);
        // 225 is the fill width expected after 15 of 60 seconds.
        QCOMPARE(countdown->fillWidth(), 225.0);
    }

    void skipButtonClosesTheBreak()
    {
        Overlay overlay(with(0));
        int closes = 0;
        overlay.model->setOnRequestDismiss([&closes] { ++closes; });
        overlay.model->triggerReminder();
        QVERIFY(overlay.showAndLoad());
        QTest::mouseClick(overlay.view->skipButton(), Qt::LeftButton);
        QCOMPARE(closes, 1);
        QVERIFY(!overlay.model->isCountingDown());
        // A second click after the break has closed must not call the dismiss callback again.
        QTest::mouseClick(overlay.view->skipButton(), Qt::LeftButton);
        QCOMPARE(closes, 1);
    }

    // Once the picture is part of the painted frame only the frame is kept;
    // a frame that must be made again (another size) loads the picture anew.
    void pictureIsLetGoOnceItIsInTheFrame()
    {
        Overlay overlay(with(50), solid(screenSize, Qt::red));
        QVERIFY(overlay.showAndLoad());
        const QRgb shown = overlay.frame().pixel(backgroundSpot);
        QVERIFY(overlay.view->hasBackgroundPicture());
        // After the first frame the view drops its picture but still reports having one, because
        // the painted frame is kept.
        QVERIFY(overlay.view->backgroundImage().isNull());
        // The second frame comes from the kept frame, with no new provider request.
        QCOMPARE(overlay.frame().pixel(backgroundSpot), shown);
        QCOMPARE(overlay.log->requests.size(), 1);

        QSignalSpy loaded(overlay.view.get(), &MainReminderView::backgroundLoaded);
        // A new size cannot reuse the kept frame. Rendering at half size starts a second request,
        // and after it loads the background matches the earlier pixel.
        overlay.view->resize(screenSize / 2);
        QImage half(screenSize / 2, QImage::Format_ARGB32_Premultiplied);
        half.fill(Qt::transparent);
        overlay.view->render(&half);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(overlay.log->requests.size(), 2);
        half.fill(Qt::transparent);
        overlay.view->render(&half);
        QCOMPARE(half.pixel(backgroundSpot), shown);
    }

    void twoScreensShareOneModel()
    {
        Settings settings;
        settings.mainCountdown = 30;
        Overlay left(settings, solid(screenSize, Qt::red));
        // A second screen's view on the same model, with its own picture.
        auto rightLog = std::make_shared<ProviderLog>();
        // This view shares left's model, so its countdown follows left.time, but it has its own
        // provider and log.
        MainReminderView right(left.model, recording(rightLog, solid(screenSize, Qt::green)));
        right.resize(screenSize);
        int closes = 0;
        left.model->setOnRequestDismiss([&closes] { ++closes; });
        left.model->triggerReminder();

        QSignalSpy rightLoaded(&right, &MainReminderView::backgroundLoaded);
        right.show();
        QVERIFY(left.showAndLoad());
        // count() == 1 covers a load that had already finished while left was loading.
        QVERIFY(rightLoaded.count() == 1 || rightLoaded.wait(5000));
        const QRgb leftPixel = left.frame().pixel(backgroundSpot);
        QImage rightFrame(screenSize, QImage::Format_ARGB32_Premultiplied);
        rightFrame.fill(Qt::transparent);
        right.render(&rightFrame);
        const QRgb rightPixel = rightFrame.pixel(backgroundSpot);
        QVERIFY(qRed(leftPixel) > 100 && qGreen(leftPixel) == 0);
        QVERIFY(qGreen(rightPixel) > 100 && qRed(rightPixel) == 0);

        // Both views read the shared model: 30 − 12 = 18.
        left.time.advanceSeconds(12);
        QCOMPARE(left.view->countdownView()->numberText(), QStringLiteral("18"));
        QCOMPARE(right.countdownView()->numberText(), QStringLiteral("18"));
        QTest::mouseClick(right.skipButton(), Qt::LeftButton);
        QTest::mouseClick(left.view->skipButton(), Qt::LeftButton);
        // The click on the right view ends the break, so the later click on the left one adds no
        // second dismissal.
        QCOMPARE(closes, 1);
    }

    void frameIsNotBlank()
    {
        Overlay overlay(with(0));
        overlay.model->triggerReminder();
        QVERIFY(overlay.showAndLoad());
        const QImage frame = overlay.frame();
        QSet<QRgb> colours;
        // Sampling every 7th pixel on both axes must find more than 50 distinct colours, so the
        // frame is not a flat fill.
        for (int y = 0; y < frame.height(); y += 7)
            for (int x = 0; x < frame.width(); x += 7)
                colours.insert(frame.pixel(x, y));
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
        // The card glyphs are in the brand's light blue.
        const QRectF card = overlay.view->cardRects().first();
        // 16 + 14 px in from the card's left and 9 px above its centre is expected to land on a
        // glyph of the first line.
        const QColor glyph = frame.pixelColor(qRound(card.left() + 16 + 14), qRound(card.center().y() - 9));
        QCOMPARE(glyph.rgb(), Theme::brandSecondaryContainer().rgb());
    }
};

// QTEST_MAIN supplies main() and the application object. The moc include compiles the Q_OBJECT
// class declared in this file.
QTEST_MAIN(TestMainReminderView)
#include "tst_mainreminderview.moc"
