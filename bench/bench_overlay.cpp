// Cost of painting the break overlay: one whole frame at 3840 × 2160 with a
// picture, one countdown tick (new number, its glow blurred again) and one
// frame of the bar's animation. Prints medians; asserts nothing.

#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/theme/CountdownProgressView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times how long the reminder overlay takes to paint by rendering its view into an offscreen
// image. main triggers a reminder, gives the view a loader that always returns one generated
// picture, and waits up to 10 s for backgroundLoaded before timing anything. Each case is timed
// through measure and, for the full view, through renderRegion, which clears the region to
// transparent and then renders only that region at its own place in the frame.
constexpr QSize frameSize(3840, 2160);
constexpr int runs = 60;

/// A picture with detail everywhere, as a real wallpaper has.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x10, 0x40, 0x60));
    gradient.setColorAt(1, QColor(0x60, 0x20, 0x40));
    painter.fillRect(image.rect(), gradient);
    // Multiplying the index by 397 and 211 modulo the frame size spreads the translucent patches
    // over the picture; for example, i = 10 lands at x = 3970 % 3840 = 130, y = 2110.
    for (int i = 0; i < 200; ++i)
        painter.fillRect(QRect((i * 397) % size.width(), (i * 211) % size.height(), 180, 120),
            QColor::fromHsv((i * 37) % 360, 120, 200, 90));
    return image;
}

struct Figures {
    double median = 0;
    double min = 0;
    double max = 0;
};

// Calls run once per index from 0 to runs - 1. After sorting, element runs / 2 (30 of 60) is taken
// as the median, which for an even count is the upper of the two middle values.
Figures measure(const std::function<void(int)>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run(i);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.front(), ms.back() };
}

void print(const char* what, const Figures& f)
{
    std::printf(
        "%-44s median %7.2f ms   min %7.2f   max %7.2f   (%d runs)\n", what, f.median, f.min, f.max, runs);
}

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen is used only when no platform is named, so a platform chosen by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    MemorySettingsStore settings;
    auto model = std::make_shared<ReminderViewModel>(settings, QtTimerSource::instance());
    model->triggerReminder();
    const QImage wallpaper = picture(frameSize);
    MainReminderView view(model, [wallpaper](const BackgroundRequest&, QSize, qreal) { return wallpaper; });
    view.resize(frameSize);

    QEventLoop loop;
    QObject::connect(&view, &MainReminderView::backgroundLoaded, &loop, &QEventLoop::quit);
    // If this timeout fires before the background arrives, the image stays null and main returns
    // 1.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    view.show();
    loop.exec();
    if (view.backgroundImage().isNull()) {
        std::fprintf(stderr, "the background did not arrive\n");
        return 1;
    }

    QImage target(frameSize, QImage::Format_ARGB32_Premultiplied);
    const auto renderRegion = [&](const QRegion& region) {
        // A see-through window's exposed area is cleared before it is painted.
        QPainter clear(&target);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(region.boundingRect(), Qt::transparent);
        clear.end();
        // The bounding rect's top-left is the target offset, so the region is painted where it
        // sits in the full frame.
        view.render(&target, region.boundingRect().topLeft(), region);
    };

    QElapsedTimer first;
    first.start();
    renderRegion(QRegion(view.rect()));
    std::printf(
        "%-44s %7.2f ms\n", "first frame (caches built)", static_cast<double>(first.nsecsElapsed()) / 1e6);

    print(
        "whole frame 3840x2160, picture, opaque", measure([&](int) { renderRegion(QRegion(view.rect())); }));

    model->setBackgroundTransparency(40);
    // One untimed render at the new transparency keeps the first render at that value out of the
    // timed runs.
    renderRegion(QRegion(view.rect()));
    print("whole frame 3840x2160, picture, 40 % clear",
        measure([&](int) { renderRegion(QRegion(view.rect())); }));
    model->setBackgroundTransparency(0);

    const CountdownProgressView* countdown = view.countdownView();
    print("countdown tick (new number, glow, repaint)", measure([&](int i) {
        // 59 - i % 60 counts from 59 down to 0 over the 60 runs, so each run shows a new number.
        model->setRemainingSeconds(59 - i % 60);
        renderRegion(QRegion(countdown->geometry()));
    }));

    // A separate view with no model, rendered with DrawChildren only, times the countdown without
    // the overlay behind it.
    CountdownProgressView alone;
    alone.setSeconds(60, 60);
    alone.resize(alone.sizeHint());
    QImage small(alone.size(), QImage::Format_ARGB32_Premultiplied);
    print("countdown alone: new number and its glow", measure([&](int i) {
        alone.setSeconds(59 - i % 60, 60);
        small.fill(Qt::transparent);
        alone.render(&small, QPoint(), QRegion(), QWidget::DrawChildren);
    }));
    print("countdown alone: same number again", measure([&](int) {
        small.fill(Qt::transparent);
        alone.render(&small, QPoint(), QRegion(), QWidget::DrawChildren);
    }));

    // The bar rect is moved into view coordinates, widened by 14 px on each side and rounded
    // outward to whole pixels.
    const QRect bar
        = countdown->barRect().translated(countdown->pos()).adjusted(-14, -14, 14, 14).toAlignedRect();
    print("bar animation frame", measure([&](int) { renderRegion(QRegion(bar)); }));

    std::printf("countdown region %dx%d, bar region %dx%d\n", countdown->width(), countdown->height(),
        bar.width(), bar.height());
    return 0;
}
