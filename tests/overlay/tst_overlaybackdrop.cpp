// The break overlay where translucent windows cannot show the desktop: on an
// X server without a compositing manager (Xvfb, two monitors LEFT at 0,0 and
// RIGHT at 1920,0, each 1920x1080), the overlay is painted over a picture of
// each screen taken before it appeared.

#include "ManualTime.h"

#include "engine/SettingsStore.h"
#include "platform/x11/X11ScreenGrab.h"
#include "platform/x11/X11WindowHints.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/theme/CountdownProgressView.h"
#include "ui/theme/GhostCapsuleButton.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr QSize screenSize(1920, 1080);
// A spot where only the background is drawn.
constexpr QPoint backgroundSpot(30, 30);

Settings withTransparency(int transparency)
{
    Settings settings;
    settings.backgroundTransparency = transparency;
    settings.reminderText = QStringLiteral("站起来走一走\n看看远处");
    return settings;
}

/// A picture of `size` in `colour` whose outer `fade` pixels fade to
/// transparent, as the blur leaves a picture's edges.
QImage fadingPicture(QSize size, const QColor& colour, int fade)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int edge = std::min({ x, y, size.width() - 1 - x, size.height() - 1 - y });
            QColor c = colour;
            c.setAlphaF(std::min(1.0f, float(edge) / float(fade)));
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

/// A two-coloured stand-in for the desktop: left half `a`, right half `b`.
QPixmap desktop(const QColor& a, const QColor& b)
{
    QImage image(screenSize, QImage::Format_RGB32);
    image.fill(a);
    QPainter painter(&image);
    painter.fillRect(QRect(screenSize.width() / 2, 0, screenSize.width() / 2, screenSize.height()), b);
    painter.end();
    return QPixmap::fromImage(image);
}

/// How many pixels of `a` and `b` differ by more than `tolerance` in any
/// channel, leaving out `skip`.
int differingPixels(const QImage& a, const QImage& b, const QRegion& skip, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (skip.contains(QPoint(x, y)))
                continue;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int worst = std::max({ qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q)) });
            count += worst > tolerance;
        }
    }
    return count;
}

/// One break: its model and a factory of overlay views on it.
struct Break {
    explicit Break(Settings settings, QImage picture = {})
        : store(std::move(settings))
        , model(std::make_shared<ReminderViewModel>(store, time))
        , picture(std::move(picture))
    { }

    MainReminderView* makeView()
    {
        auto* view = new MainReminderView(
            model, [p = picture](const BackgroundRequest&, QSize, qreal) { return p; });
        views.append(view);
        return view;
    }

    ManualTime time;
    MemorySettingsStore store;
    std::shared_ptr<ReminderViewModel> model;
    QImage picture;
    QList<QPointer<MainReminderView>> views;
};

/// A plain window of one colour, covering `area` of the desktop.
class ColourWindow : public QWidget {
public:
    ColourWindow(const QColor& colour, const QRect& area)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(area);
    }
};

/// A window of its own colour over each monitor, standing for the desktop.
struct ColouredDesk {
    const QList<QColor> colours = { QColor(200, 40, 40), QColor(40, 60, 220) };
    std::vector<std::unique_ptr<ColourWindow>> windows;

    /// Shows them; true once the X server shows each colour on its screen.
    bool show()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < 2; ++i) {
            windows.push_back(std::make_unique<ColourWindow>(colours[i], screens[i]->geometry()));
            windows.back()->show();
            if (!QTest::qWaitForWindowExposed(windows.back().get()))
                return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (!QTest::qWaitFor([&] {
                    return screens[i]->grabWindow(0).toImage().pixelColor(backgroundSpot) == colours[i];
                }))
                return false;
        }
        return true;
    }
};

/// `top` (premultiplied, as the see-through view paints it) over the opaque `bottom`.
QColor blended(QRgb top, const QColor& bottom)
{
    const qreal rest = 1.0 - qAlpha(top) / 255.0;
    return QColor(qRound(qRed(top) + bottom.red() * rest), qRound(qGreen(top) + bottom.green() * rest),
        qRound(qBlue(top) + bottom.blue() * rest));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

/// The overlay windows in existence, shown or not.
QList<ReminderWindow*> reminderWindows()
{
    QList<ReminderWindow*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ReminderWindow*>(top))
            windows.append(window);
    }
    return windows;
}

} // namespace

class TestOverlayBackdrop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(X11WindowHints::isX11());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        // Xvfb runs no compositing manager.
        QVERIFY(!X11WindowHints::compositingManagerRunning());
        QVERIFY(!X11WindowHints::translucencyAvailable());
    }

    // How far in from the edges a picture lets the screen through.
    void seeThroughMargins()
    {
        QImage opaque(200, 100, QImage::Format_ARGB32_Premultiplied);
        opaque.fill(QColor(10, 20, 30));
        QCOMPARE(Backdrop::seeThroughMargin(opaque), 0);
        QCOMPARE(Backdrop::seeThroughMargin(opaque.convertToFormat(QImage::Format_RGB32)), 0);
        QImage corner = opaque;
        corner.setPixelColor(199, 99, QColor(10, 20, 30, 254));
        QCOMPARE(Backdrop::seeThroughMargin(corner), 1);
        QImage band = opaque;
        band.setPixelColor(150, 20, Qt::transparent); // 20 rows from the top, 49 columns from the right
        QCOMPARE(Backdrop::seeThroughMargin(band), 21);
        QImage hole = opaque;
        hole.setPixelColor(100, 50, Qt::transparent);
        QCOMPARE(Backdrop::seeThroughMargin(hole), 50);
        QCOMPARE(Backdrop::edges(QSize(200, 100), 50), QRegion(0, 0, 200, 100));
        QCOMPARE(Backdrop::edges(QSize(200, 100), 0), QRegion());
        QCOMPARE(Backdrop::edges(QSize(200, 100), 21), QRegion(0, 0, 200, 100) - QRegion(21, 21, 158, 58));
        QCOMPARE(Backdrop::seeThroughMargin(QImage()), Backdrop::everywhere);
        QCOMPARE(
            Backdrop::seeThroughMargin(opaque.convertToFormat(QImage::Format_RGBA64)), Backdrop::everywhere);
    }

    // Over a backdrop the view paints exactly what a compositor would show of
    // the see-through view over that desktop, and paints it opaque.
    void viewOverABackdropLooksAsOverTheDesktop_data()
    {
        QTest::addColumn<int>("transparency");
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<bool>("edgesOnly");
        QTest::newRow("fallback, opaque") << 0 << false << false;
        QTest::newRow("fallback, half") << 50 << false << false;
        QTest::newRow("fallback, most transparent") << 100 << false << false;
        QTest::newRow("fading picture, opaque") << 0 << true << false;
        QTest::newRow("fading picture, half") << 50 << true << false;
        // Only the strips the faded edges let through are kept of the desktop.
        QTest::newRow("fading picture, opaque, edges kept") << 0 << true << true;
    }
    void viewOverABackdropLooksAsOverTheDesktop()
    {
        QFETCH(int, transparency);
        QFETCH(bool, withPicture);
        QFETCH(bool, edgesOnly);
        Break pause(withTransparency(transparency),
            withPicture ? fadingPicture(screenSize, QColor(240, 200, 40), 300) : QImage());
        const QPixmap backdrop = desktop(QColor(20, 160, 90), QColor(230, 230, 250));

        std::unique_ptr<MainReminderView> view(pause.makeView());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(screenSize);
        QSignalSpy loaded(view.get(), &MainReminderView::backgroundLoaded);
        view->show();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(view->hasBackgroundPicture(), withPicture);

        auto render = [&view] {
            QImage image(screenSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            view->render(&image);
            return image;
        };
        // Without a backdrop (a compositor runs): see-through, as before.
        const QImage seeThrough = render();

        // What a compositor would show: the see-through view over the desktop.
        QImage expected = backdrop.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, seeThrough);
        }

        if (edgesOnly) {
            QCOMPARE(Backdrop::seeThroughMargin(pause.picture), 300);
            const Backdrop edges(backdrop, Backdrop::edges(screenSize, 300));
            QVERIFY(edges.area().contains(QPoint(299, 540)));
            QVERIFY(!edges.area().contains(QPoint(300, 540)));
            QVERIFY(!edges.area().contains(QPoint(960, 540)));
            view->setBackdrop(edges);
        } else {
            view->setBackdrop(backdrop);
        }
        if (withPicture) {
            // The picture was let go with the first frame: it is loaded again.
            render();
            QVERIFY(view->isLoadingBackground());
            QVERIFY(loaded.wait(5000));
        }
        const QImage painted = render();
        // Left out of the comparison: the countdown, whose bar may move
        // between two frames, and the texts, whose glyph edges are smoothed
        // differently over an opaque surface than over a see-through one.
        QRegion text = QRegion(view->countdownView()->geometry()) + view->skipButton()->geometry()
            + view->titleRect().adjusted(-12, -12, 12, 12).toAlignedRect();
        const QList<QRectF> cards = view->cardRects();
        QCOMPARE(cards.size(), 2);
        for (const QRectF& card : cards)
            text += card.adjusted(MainReminderView::cardPadding, 0, 0, 0).toAlignedRect();
        // Rounding of premultiplied colours at the cards' smoothed corners
        // stays within a few units.
        QCOMPARE(differingPixels(painted, expected, text, 4), 0);
        // A card's own fill is among the pixels compared.
        const QPoint fill(int(cards[0].left()) + 8, int(cards[0].center().y()));
        QVERIFY(!text.contains(fill));
        QVERIFY(painted.pixel(fill) != painted.pixel(backgroundSpot));
        for (const QPoint spot : { backgroundSpot, QPoint(0, 0), QPoint(1919, 1079) }) {
            QCOMPARE(qAlpha(painted.pixel(spot)), 255);
            QVERIFY(qAlpha(seeThrough.pixel(spot)) < 255);
        }
        if (withPicture) {
            // The faded edge shows the desktop under the dimming, not black.
            QVERIFY(qGreen(painted.pixel(0, 0)) >= 90);
            QVERIFY(qBlue(painted.pixel(1919, 1079)) >= 150);
        }

        // Taking the backdrop away makes the view see-through again.
        view->setBackdrop(QPixmap());
        if (withPicture) {
            render();
            QVERIFY(loaded.wait(5000));
        }
        QCOMPARE(render().pixel(backgroundSpot), seeThrough.pixel(backgroundSpot));
    }

    // The real thing: a coloured window on each monitor stands for the
    // desktop; the overlay at the highest transparency must show it through
    // its fallback colours, on the screen as the X server holds it.
    void overlayShowsTheDesktopOnEachScreen_data()
    {
        QTest::addColumn<bool>("madeReady");
        QTest::addColumn<bool>("windowsAhead");
        QTest::newRow("grabbed at the break") << false << false;
        // Made ready before the desktop below changed: the break still shows
        // the desktop as it is when the overlay comes.
        QTest::newRow("made ready ahead") << true << false;
        // The windows too, hidden: they are not in the pictures, and the
        // break shows them painted as windows of its own are.
        QTest::newRow("windows made ahead") << true << true;
    }
    void overlayShowsTheDesktopOnEachScreen()
    {
        QFETCH(bool, madeReady);
        QFETCH(bool, windowsAhead);
        ReminderWindowManager manager;
        if (madeReady) {
            for (QScreen* screen : QGuiApplication::screens())
                manager.prepareGrab(screen);
            QCOMPARE(X11ScreenGrab::preparedCount(), 2);
        }
        if (windowsAhead) {
            manager.prepareWindows();
            QCOMPARE(manager.preparedWindowCount(), 2);
        }
        const QList<QScreen*> screens = QGuiApplication::screens();
        ColouredDesk desk;
        QVERIFY(desk.show());
        const QList<QColor>& colours = desk.colours;
        const QPoint spot = backgroundSpot;

        Break pause(withTransparency(100));
        manager.showReminder([&pause] { return pause.makeView(); });
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(manager.preparedWindowCount(), 0);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QTest::qWaitForWindowExposed(windows[i]));
            // Painted over the picture, the window is opaque.
            QVERIFY(!windows[i]->isTranslucent());
            // Each window was given a picture of its own screen.
            QCOMPARE(windows[i]->backdrop().whole().size(), screenSize);
            QCOMPARE(windows[i]->backdrop().whole().toImage().pixelColor(spot), colours[i]);
            QCOMPARE(
                pause.views[i]->backdrop().whole().cacheKey(), windows[i]->backdrop().whole().cacheKey());
        }

        // The fallback colours at a tenth of their strength over each desktop:
        // what a lone see-through view paints, blended over the window below.
        std::unique_ptr<MainReminderView> alone(pause.makeView());
        alone->resize(screenSize);
        QImage layer(screenSize, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        alone->render(&layer);
        const QRgb see = layer.pixel(spot);
        QVERIFY(qAlpha(see) < 40);
        for (int i = 0; i < 2; ++i) {
            const QColor expected = blended(see, colours[i]);
            QColor shown;
            QTRY_VERIFY2(near(shown = screens[i]->grabWindow(0).toImage().pixelColor(spot), expected),
                qPrintable(describe(shown) + " instead of " + describe(expected)));
        }

        manager.dismissAll();
    }

    // Where only the edges show through, only they are fetched, each part on
    // its own.
    void onlyTheEdgesAreFetched()
    {
        ReminderWindowManager manager;
        const QRegion edges = Backdrop::edges(screenSize, 40);
        manager.setBackdropArea([&edges](QScreen*) { return edges; });
        for (QScreen* screen : QGuiApplication::screens())
            manager.prepareGrab(screen, edges);
        QCOMPARE(X11ScreenGrab::preparedCount(), 2 * edges.rectCount());
        ColouredDesk desk;
        QVERIFY(desk.show());
        const QList<QColor>& colours = desk.colours;

        Break pause(withTransparency(0), fadingPicture(screenSize, QColor(240, 200, 40), 40));
        manager.showReminder([&pause] { return pause.makeView(); });
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(windows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const Backdrop backdrop = windows[i]->backdrop();
            QCOMPARE(backdrop.area(), edges);
            for (const Backdrop::Piece& piece : backdrop.pieces()) {
                QCOMPARE(piece.picture.deviceIndependentSize().toSize(), piece.rect.size());
                QCOMPARE(piece.picture.toImage().pixelColor(0, 0), colours[i]);
            }
        }
        manager.dismissAll();
    }

    void withACompositorNothingIsGrabbed()
    {
        Break pause(withTransparency(50));
        ReminderWindowManager manager;
        int asked = 0;
        manager.setTranslucencyProbe([&asked] {
            ++asked;
            return true;
        });
        manager.showReminder([&pause] { return pause.makeView(); });
        QCOMPARE(asked, 1);
        for (ReminderWindow* window : manager.windows())
            QVERIFY(window->backdrop().isNull());
        for (const auto& view : pause.views)
            QVERIFY(view->backdrop().isNull());
        // Asked again on every showing.
        manager.showReminder([&pause] { return pause.makeView(); });
        QCOMPARE(asked, 2);
        manager.dismissAll();
    }

    // Windows made ahead are shown by the break that follows, when they were
    // made for its screens and with the translucency it needs; others are
    // destroyed then and the break makes its own.
    void windowsMadeAheadAreShownWhenTheyFit_data()
    {
        QTest::addColumn<bool>("compositorAhead");
        QTest::addColumn<bool>("compositorAtBreak");
        QTest::newRow("no compositor") << false << false;
        QTest::newRow("a compositor") << true << true;
        QTest::newRow("a compositor started since") << false << true;
        QTest::newRow("the compositor gone since") << true << false;
    }
    void windowsMadeAheadAreShownWhenTheyFit()
    {
        QFETCH(bool, compositorAhead);
        QFETCH(bool, compositorAtBreak);
        Break pause(withTransparency(50));
        ReminderWindowManager manager;
        bool compositor = compositorAhead;
        manager.setTranslucencyProbe([&compositor] { return compositor; });
        manager.setScreenGrab([](QScreen* screen) {
            QPixmap picture(screen->size());
            picture.fill(Qt::darkGreen);
            return picture;
        });
        const QList<ReminderWindow*> before = reminderWindows();
        manager.prepareWindows();
        QList<QPointer<ReminderWindow>> ahead;
        for (ReminderWindow* window : reminderWindows()) {
            if (!before.contains(window))
                ahead.append(window);
        }
        QCOMPARE(ahead.size(), 2);
        for (const QPointer<ReminderWindow>& window : std::as_const(ahead)) {
            QVERIFY(!window->isVisible());
            QCOMPARE(window->isTranslucent(), compositorAhead);
        }

        compositor = compositorAtBreak;
        manager.showReminder([&pause] { return pause.makeView(); });
        QCoreApplication::processEvents();
        const QList<ReminderWindow*> shown = manager.windows();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(manager.preparedWindowCount(), 0);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(shown[i]->isTranslucent(), compositorAtBreak);
            QCOMPARE(shown[i]->geometry(), screens[i]->geometry());
            QVERIFY(QTest::qWaitForWindowExposed(shown[i]));
            QCOMPARE(ahead.contains(shown[i]), compositorAhead == compositorAtBreak);
        }
        // Those the break did not take are gone.
        for (const QPointer<ReminderWindow>& window : std::as_const(ahead))
            QVERIFY(window.isNull() || shown.contains(window.data()));
        manager.dismissAll();
    }

    void windowsMadeAheadAreReleased()
    {
        const qsizetype before = reminderWindows().size();
        ReminderWindowManager manager;
        manager.prepareWindows();
        QCOMPARE(manager.preparedWindowCount(), 2);
        // Made again: the earlier ones go.
        manager.prepareWindows();
        QCOMPARE(manager.preparedWindowCount(), 2);
        QCOMPARE(reminderWindows().size(), before + 2);
        manager.releasePreparedWindows();
        QCOMPARE(manager.preparedWindowCount(), 0);
        QCOMPARE(reminderWindows().size(), before);
    }

    // The fast grab's picture is used as it comes; where it has none (no
    // shared memory with the server) Qt's own grab stands in.
    void aFailedFastGrabFallsBackToQts_data()
    {
        QTest::addColumn<bool>("fastGrabWorks");
        QTest::newRow("fast grab") << true;
        QTest::newRow("no fast grab") << false;
    }
    void aFailedFastGrabFallsBackToQts()
    {
        QFETCH(bool, fastGrabWorks);
        const QPixmap given = desktop(QColor(10, 20, 30), QColor(40, 50, 60));
        Break pause(withTransparency(50));
        ReminderWindowManager manager;
        QList<QScreen*> asked;
        manager.setScreenGrab([&](QScreen* screen) {
            asked.append(screen);
            return fastGrabWorks ? given : QPixmap();
        });
        manager.showReminder([&pause] { return pause.makeView(); });
        QCOMPARE(asked, QGuiApplication::screens());
        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(windows.size(), 2);
        for (ReminderWindow* window : windows) {
            const QPixmap backdrop = window->backdrop().whole();
            QCOMPARE(backdrop.size(), screenSize);
            QCOMPARE(backdrop.cacheKey() == given.cacheKey(), fastGrabWorks);
        }
        manager.dismissAll();
    }

    void picturesGoWithTheOverlay()
    {
        Break pause(withTransparency(50));
        ReminderWindowManager manager;
        manager.setTranslucencyProbe([] { return false; });
        manager.showReminder([&pause] { return pause.makeView(); });
        QList<QPixmap> kept;
        for (ReminderWindow* window : manager.windows()) {
            QVERIFY(!window->backdrop().isNull());
            kept.append(window->backdrop().whole());
        }
        QCOMPARE(kept.size(), 2);
        for (const QPixmap& pixmap : kept)
            QVERIFY(!pixmap.isDetached());

        manager.dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& view : pause.views)
            QVERIFY(view.isNull());
        // Nothing but this test holds the pictures any more.
        for (const QPixmap& pixmap : kept)
            QVERIFY(pixmap.isDetached());
    }

    void aReplacedOverlayHandsOnItsPictures()
    {
        Break pause(withTransparency(50));
        ReminderWindowManager manager;
        manager.setTranslucencyProbe([] { return false; });
        manager.showReminder([&pause] { return pause.makeView(); });
        QList<qint64> keys;
        for (ReminderWindow* window : manager.windows())
            keys.append(window->backdrop().whole().cacheKey());
        // A second grab now would show the first overlay.
        manager.showReminder([&pause] { return pause.makeView(); });
        QList<qint64> again;
        for (ReminderWindow* window : manager.windows())
            again.append(window->backdrop().whole().cacheKey());
        QCOMPARE(again, keys);
        manager.dismissAll();
    }
};

QTEST_MAIN(TestOverlayBackdrop)
#include "tst_overlaybackdrop.moc"
