/*
 * Helpers for end-to-end tests of the break overlay on a two-monitor X display. They provide fixed
 * monitor geometry, a two-colour background picture, and checks that compare screenshots and
 * window lists with what the overlay should show. Checks return a readable problem string, empty
 * on success, so tests can poll them with QTest::qWaitFor and report the last failure.
 * waitForBreak() walks the expected console lines in order, then polls the window check and, if
 * asked, the picture check.
 */
#include "BreakScreens.h"

#include "TarrioRun.h"
#include "XDisplay.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// The overlay darkens its picture with black at 40 %.
constexpr double pictureDimming = 0.4;
// Largest per-channel difference near() accepts between a sampled average and the expected dimmed
// colour.
constexpr int colourTolerance = 3;

QString describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString describe(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QColor dimmed(const QColor& c)
{
    // Rounds to nearest: pictureLeft 230,120,40 becomes 138,72,24.
    const auto channel = [](int value) { return int(value * (1.0 - pictureDimming) + 0.5); };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()));
}

QColor average(const QImage& image, const QRect& area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    // An empty area has no pixels and gives an invalid QColor instead of dividing by zero.
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= colourTolerance
        && std::abs(a.green() - b.green()) <= colourTolerance
        && std::abs(a.blue() - b.blue()) <= colourTolerance;
}

// Where a monitor's overlay shows the countdown's digits.
const QRect countdownArea(760, 420, 400, 240);

bool isBright(QRgb p)
{
    // Near-white means every channel is at least 220, so the dimmed test colours (no channel above
    // 138) never count.
    return std::min({ qRed(p), qGreen(p), qBlue(p) }) >= 220;
}

int brightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isBright(image.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

} // namespace

QList<QRect> BreakScreens::monitors()
{
    return { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) };
}

QPoint BreakScreens::skipButton(const QRect& monitor)
{
    // QRect::center() and bottom() are inclusive, so for the left monitor this is 959,978: the
    // bottom edge at 1080 minus 80, minus half of the 44 px height.
    return { monitor.center().x(), monitor.bottom() + 1 - 80 - 22 };
}

QColor BreakScreens::pictureLeft()
{
    return QColor(230, 120, 40);
}

QColor BreakScreens::pictureRight()
{
    return QColor(40, 160, 170);
}

QString BreakScreens::installPicture(const QString& dataPath)
{
    const QString folder = dataPath + QStringLiteral("/tarrio/Backgrounds");
    const QString name = QStringLiteral("background-1700000000.png");
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The halves split at x 960, so the sample boxes at 380 and 1500 each fall well inside one
    // colour.
    painter.fillRect(0, 0, 960, 1080, pictureLeft());
    painter.fillRect(960, 0, 960, 1080, pictureRight());
    painter.end();
    // An empty name tells the caller the picture could not be written.
    if (!QDir().mkpath(folder) || !picture.save(folder + u'/' + name))
        return QString();
    return name;
}

QString BreakScreens::windowsProblem(const XDisplay& display)
{
    QList<QRect> shown;
    for (const XDisplay::Window& window : display.viewableTopLevels())
        shown.append(window.geometry);
    QList<QRect> expected = monitors();
    const auto order = [](const QRect& a, const QRect& b) { return a.x() < b.x(); };
    // Sorting by x makes the order viewableTopLevels() returns irrelevant; the comparison is
    // exact, so an extra or shifted window fails.
    std::sort(shown.begin(), shown.end(), order);
    if (shown == expected)
        return QString();
    return QStringLiteral("windows on screen: [%1], expected one per monitor: [%2]")
        .arg(shownWindows(display), QStringList { describe(expected[0]), describe(expected[1]) }.join(u' '));
}

QString BreakScreens::pictureProblem(const XDisplay& display)
{
    QStringList problems;
    for (const QRect& monitor : monitors()) {
        const QString problem = monitorPictureProblem(display.grab(monitor));
        if (!problem.isEmpty())
            problems << QStringLiteral("monitor at %1: %2").arg(monitor.x()).arg(problem);
    }
    return problems.join(QStringLiteral("; "));
}

QString BreakScreens::monitorPictureProblem(const QImage& shot)
{
    if (shot.isNull())
        return QStringLiteral("no screenshot");
    if (shot.size() != QSize(1920, 1080))
        return QStringLiteral("a screenshot of %1x%2").arg(shot.width()).arg(shot.height());
    // Well inside each half of the picture and clear of the cards, the
    // countdown and the button: the blur leaves a uniform area as it is.
    const QColor left = average(shot, QRect(380, 780, 40, 40));
    const QColor right = average(shot, QRect(1500, 780, 40, 40));
    const int bright = brightPixels(shot, countdownArea);
    // At least 300 near-white pixels in the middle stand for the digits being drawn.
    if (near(left, dimmed(pictureLeft())) && near(right, dimmed(pictureRight())) && bright >= 300)
        return QString();
    return QStringLiteral("left half %1 (expected %2), right half %3 (expected %4), "
                          "%5 bright pixels in the middle (expected 300 or more)")
        .arg(describe(left), describe(dimmed(pictureLeft())), describe(right),
            describe(dimmed(pictureRight())))
        .arg(bright);
}

QImage BreakScreens::countdownDigits(const QImage& shot)
{
    QImage mask(countdownArea.size(), QImage::Format_Mono);
    mask.fill(0);
    // A screenshot of the wrong size yields an all-zero mask rather than reading outside it.
    if (shot.size() != QSize(1920, 1080))
        return mask;
    for (int y = 0; y < countdownArea.height(); ++y) {
        for (int x = 0; x < countdownArea.width(); ++x) {
            if (isBright(shot.pixel(countdownArea.topLeft() + QPoint(x, y))))
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

QString BreakScreens::shownWindows(const XDisplay& display)
{
    QStringList shown;
    for (const XDisplay::Window& window : display.viewableTopLevels())
        shown << describe(window.geometry);
    return shown.join(u' ');
}

QString BreakScreens::countdownStarted(int minutes)
{
    return QStringLiteral("[ReminderScheduler] 启动定时器: %1 分钟后触发").arg(minutes);
}

QString BreakScreens::breakClosed()
{
    return QStringLiteral("[StatusBarManager] 全屏提醒关闭");
}

const QStringList& BreakScreens::breakLines()
{
    static const QStringList lines {
        QStringLiteral("[ReminderScheduler] ⏰ 定时器触发！准备调用 onReminderTriggered"),
        QStringLiteral("[StatusBarManager] onReminderTriggered 被调用，准备弹窗"),
        QStringLiteral("[ReminderScheduler] onReminderTriggered 调用完成"),
        QStringLiteral("[ReminderViewModel] init"),
        QStringLiteral("[StatusBarManager] 提醒弹窗"),
        QStringLiteral("[ReminderWindowManager] showReminder 被调用，屏幕数: 2"),
    };
    return lines;
}

QString BreakScreens::waitForBreak(TarrioRun& run, const XDisplay& display, qsizetype from, int timeoutMs,
    bool withPicture, qsizetype* shownAt)
{
    // at holds the index of the last line found; starting one before from makes the first search
    // begin at from. For example, with from 5 the first line is sought from 5 with timeoutMs, and
    // if it is found at 12, the next is sought from 13 with 10 s.
    qsizetype at = from - 1;
    for (const QString& line : breakLines()) {
        // The first line comes at the deadline; the others follow at once.
        const qsizetype next = run.waitForLine(line, at < from ? timeoutMs : 10'000, at + 1);
        if (next < 0)
            return QStringLiteral("no line \"%1\" after line %2").arg(line).arg(at);
        at = next;
    }
    if (shownAt)
        *shownAt = at;

    QString problem;
    (void)QTest::qWaitFor([&] { return (problem = windowsProblem(display)).isEmpty(); }, 10'000);
    // The windows must be right before the picture is looked at; a window problem is returned as
    // is.
    if (!problem.isEmpty() || !withPicture)
        return problem;
    // The picture is prepared in the background: the overlay shows its
    // fallback colours until it is ready.
    (void)QTest::qWaitFor([&] { return (problem = pictureProblem(display)).isEmpty(); }, 30'000);
    return problem;
}
