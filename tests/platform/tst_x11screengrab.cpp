// Pictures of the screens through MIT-SHM. Under Xvfb (two monitors, LEFT at
// 0,0 and RIGHT at 1920,0) each screen's picture must be exactly what Qt's own
// grab gives for it, also with Qt's scale factor at 2; on the offscreen
// platform there is no such picture.

#include "platform/x11/X11ScreenGrab.h"
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr int markerSize = 8;

/// Whether this variant runs on X11; the build says which platform it must run on.
constexpr bool onX11 = std::string_view(TARRIO_TEST_PLATFORM) == "xcb";

QColor marker(int screen)
{
    return screen == 0 ? QColor(250, 30, 120) : QColor(20, 240, 200);
}

/// A window over part of one screen: a solid marker in its top-left corner,
/// the rest a gradient with a fine pattern over it, different per screen.
class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(int screen)
        : m_screen(screen)
    {
        setFlag(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, m_screen == 0 ? QColor(10, 80, 200) : QColor(230, 200, 10));
        gradient.setColorAt(1, m_screen == 0 ? QColor(240, 120, 0) : QColor(60, 0, 90));
        painter.fillRect(QRect(QPoint(), size()), gradient);
        for (int y = 0; y < height(); y += 3 + m_screen)
            painter.fillRect(QRect(y % 7, y, width(), 1), QColor(255, 255, 255, 90));
        painter.fillRect(QRect(0, 0, markerSize, markerSize), marker(m_screen));
    }

private:
    int m_screen;
};

/// Where `a` and `b` (both RGB32, same size) first differ, as text; empty
/// when every pixel is the same.
QString firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] != q[x])
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(p[x], 8, 16, QLatin1Char('0'))
                    .arg(q[x], 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

class TestX11ScreenGrab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral(TARRIO_TEST_PLATFORM));
        QCOMPARE(X11WindowHints::isX11(), onX11);
        if (!onX11)
            return;
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        // One window inside each screen, away from its edges, so the root
        // window's pattern shows around it.
        for (int i = 0; i < 2; ++i) {
            const QRect screen = screens[i]->geometry();
            auto window = std::make_unique<PatternWindow>(i);
            window->setGeometry(
                QRect(screen.topLeft() + QPoint(screen.width() / 8, screen.height() / 5 + 10 * i),
                    screen.size() * 0.4));
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            m_windows.push_back(std::move(window));
        }
        for (int i = 0; i < 2; ++i)
            QTRY_COMPARE(screens[i]->grabWindow(0).toImage().pixelColor(markerSpot(i)), marker(i));
    }

    void sameAsQtsGrab_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("LEFT") << 0;
        QTest::newRow("RIGHT") << 1;
    }
    void sameAsQtsGrab()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        QFETCH(int, screen);
        QScreen* s = QGuiApplication::screens().at(screen);
        const QPixmap shm = X11ScreenGrab::grab(s);
        const QPixmap qt = s->grabWindow(0);
        QVERIFY(!shm.isNull());
        QCOMPARE(shm.size(), qt.size());
        QCOMPARE(shm.size(), s->geometry().size() * s->devicePixelRatio());
        QCOMPARE(shm.devicePixelRatio(), qt.devicePixelRatio());
        QCOMPARE(shm.devicePixelRatio(), s->devicePixelRatio());

        const QImage mine = shm.toImage();
        QCOMPARE(mine.format(), QImage::Format_RGB32);
        // What is on the screen, not a blank picture that would match.
        QCOMPARE(mine.pixelColor(markerSpot(screen)), marker(screen));
        QVERIFY(mine.pixel(0, 0) != mine.pixel(markerSpot(screen)));
        // Compared as raw words: the top byte must be 0xff as well.
        const QString difference = firstDifference(mine, qt.toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A part of a screen is the same part of Qt's grab of the whole screen,
    // whether its segment was made ready ahead or not.
    void aPartOfTheScreen_data()
    {
        QTest::addColumn<bool>("madeReady");
        QTest::newRow("fetched at once") << false;
        QTest::newRow("made ready ahead") << true;
    }
    void aPartOfTheScreen()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        QFETCH(bool, madeReady);
        QScreen* s = QGuiApplication::screens().at(1);
        // Logical pixels, with the marker 30 across and 20 down.
        const QRect part(markerSpot(1) / s->devicePixelRatio() - QPoint(30, 20), QSize(300, 41));
        if (madeReady) {
            X11ScreenGrab::prepare(s, part);
            QCOMPARE(X11ScreenGrab::preparedCount(), 1);
        }
        const QPixmap shm = X11ScreenGrab::grab(s, part);
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        QVERIFY(!shm.isNull());
        const qreal ratio = s->devicePixelRatio();
        QCOMPARE(shm.devicePixelRatio(), ratio);
        const QRect native
            = QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toAlignedRect();
        QCOMPARE(shm.size(), native.size());
        const QImage mine = shm.toImage();
        QCOMPARE(mine.pixelColor(QPoint(30, 20) * ratio), marker(1));
        const QString difference = firstDifference(
            mine, s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32).copy(native));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A segment made ready ahead is filled again at the grab: the picture is
    // the screen as it is then, not as it was when the segment was made.
    void aGrabMadeReadyShowsTheScreenAsItIsNow()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        QScreen* s = QGuiApplication::screens().at(0);
        X11ScreenGrab::prepare(s);
        X11ScreenGrab::prepare(s);
        QCOMPARE(X11ScreenGrab::preparedCount(), 1);

        m_windows[0]->hide();
        QTRY_VERIFY(s->grabWindow(0).toImage().pixelColor(markerSpot(0)) != marker(0));
        const QPixmap shm = X11ScreenGrab::grab(s);
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        QVERIFY(!shm.isNull());
        const QImage mine = shm.toImage();
        QVERIFY(mine.pixelColor(markerSpot(0)) != marker(0));
        const QString difference
            = firstDifference(mine, s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        m_windows[0]->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_windows[0].get()));
        QTRY_COMPARE(s->grabWindow(0).toImage().pixelColor(markerSpot(0)), marker(0));
    }

    void grabsMadeReadyAreLetGo()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        for (QScreen* screen : QGuiApplication::screens())
            X11ScreenGrab::prepare(screen);
        QCOMPARE(X11ScreenGrab::preparedCount(), 2);
        X11ScreenGrab::releasePrepared();
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        // Grabs go on as before.
        QScreen* s = QGuiApplication::screens().at(1);
        const QString difference = firstDifference(X11ScreenGrab::grab(s).toImage(),
            s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void nothingWithoutX11()
    {
        if (onX11)
            QSKIP("an X11 variant");
        for (QScreen* screen : QGuiApplication::screens()) {
            QVERIFY(X11ScreenGrab::grab(screen).isNull());
            X11ScreenGrab::prepare(screen);
        }
        QCOMPARE(X11ScreenGrab::preparedCount(), 0);
        QVERIFY(X11ScreenGrab::grab(nullptr).isNull());
    }

private:
    /// The middle of window `i`'s marker, in the native pixels of its screen.
    QPoint markerSpot(int i) const
    {
        QScreen* screen = QGuiApplication::screens().at(i);
        const QPoint offset = m_windows[size_t(i)]->geometry().topLeft() - screen->geometry().topLeft();
        return ((offset + QPoint(markerSize, markerSize) / 2) * screen->devicePixelRatio());
    }

    std::vector<std::unique_ptr<PatternWindow>> m_windows;
};

QTEST_MAIN(TestX11ScreenGrab)
#include "tst_x11screengrab.moc"
