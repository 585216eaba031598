// How long the overlay waits for its background, from the request to the
// finished picture, for a 4K JPEG and a 4K WebP wallpaper on a 1080p and a 4K
// screen, next to what one would write without the pipeline: a full-size
// decode, QImage::scaled and either QGraphicsBlurEffect or a plain Gaussian
// kernel. Also the peak memory of one prepared picture. Prints figures only.

#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/backgrounds/ImageBlur.h"
#include "ui/backgrounds/SystemWallpaper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Blur strength in points; multiplied by the screen's device-pixel ratio to get pixels, so 40 px
// at 1x and 80 px at 2x.
constexpr int kBlurPoints = 40;

/// A photo-like 4K picture: soft gradients, many shapes and fine noise, so the
/// encoders have real work and the decoders too.
QImage makePicture()
{
    // The fixed seed 42 makes the picture, and so the encoded file sizes, the same on every run,
    // which keeps timings comparable across runs.
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(30, 60, 140));
    sky.setColorAt(0.6, QColor(230, 150, 90));
    sky.setColorAt(1, QColor(40, 30, 50));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(42);
    for (int i = 0; i < 400; ++i) {
        // Alpha 90 lets the overlapping shapes blend into soft mixed colours rather than flat
        // discs.
        const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), 90);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        const int r = 20 + random.bounded(300);
        painter.drawEllipse(QPoint(random.bounded(3840), random.bounded(2160)), r, r);
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Noise n lies in [-8, 8] and is added equally to each channel, then clamped, e.g. red
            // 250 with n = 8 becomes 255.
            const int n = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Upper median: with 4 values index 2 picks the higher of the middle two; runs must be at
    // least 1, as an empty vector has no element to pick.
    return values[values.size() / 2];
}

/// Median and fastest of `runs` timed calls, in milliseconds.
std::pair<double, double> time(
    int runs, const std::function<void()>& setUp, const std::function<QImage()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        // setUp runs before the timer starts, so clearing the cache is not counted.
        setUp();
        QElapsedTimer timer;
        timer.start();
        const QImage result = work();
        // The elapsed time is read while result still lives, so its destruction at the end of the
        // iteration is not timed.
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (result.isNull())
            std::printf("  (the run produced no picture)\n");
    }
    return { median(ms), *std::min_element(ms.begin(), ms.end()) };
}

void report(const char* what, std::pair<double, double> figures)
{
    std::printf("  %-58s median %8.1f ms   best %8.1f ms\n", what, figures.first, figures.second);
    std::fflush(stdout);
}

/// What one writes first: decode everything, scale with Qt, crop.
QImage fullDecodeScaledCropped(const QString& path, QSize screen)
{
    const QImage full(path);
    // KeepAspectRatioByExpanding scales until both sides cover the screen and the copy then crops
    // the centre; a 3840x2160 picture for 1920x1080 scales to exactly 1920x1080 with offset 0,0.
    const QImage scaled = full.scaled(screen, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled
        .copy(QRect(
            QPoint((scaled.width() - screen.width()) / 2, (scaled.height() - screen.height()) / 2), screen))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

/// A plain separable Gaussian: a float kernel of 6 sigma + 1 taps, transparent
/// outside, one thread.
QImage naiveGaussian(const QImage& image, double sigma)
{
    // Radius is 3 sigma rounded up, e.g. sigma 40 gives radius 120 and 241 taps, and the weights
    // are normalised to sum to 1 over the whole kernel.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& k : kernel)
        k /= sum;
    const int w = image.width();
    const int h = image.height();
    std::vector<float> across(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float c[4] = { 0, 0, 0, 0 };
            for (int k = -radius; k <= radius; ++k) {
                const int sx = x + k;
                // Taps past the edge are skipped without renormalising, so they count as zero and
                // pull colour and alpha down near the borders.
                if (sx < 0 || sx >= w)
                    continue;
                const float f = kernel[size_t(k + radius)];
                const QRgb p = line[sx];
                c[0] += f * qAlpha(p);
                c[1] += f * qRed(p);
                c[2] += f * qGreen(p);
                c[3] += f * qBlue(p);
            }
            // The horizontal pass keeps floats, in the order A, R, G, B, so the result is rounded
            // only once, after the vertical pass.
            std::copy(c, c + 4, &across[(size_t(y) * w + x) * 4]);
        }
    }
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float c[4] = { 0, 0, 0, 0 };
            for (int k = -radius; k <= radius; ++k) {
                const int sy = y + k;
                if (sy < 0 || sy >= h)
                    continue;
                const float f = kernel[size_t(k + radius)];
                const float* p = &across[(size_t(sy) * w + x) * 4];
                for (int j = 0; j < 4; ++j)
                    c[j] += f * p[j];
            }
            // Alpha and colour are blurred alike, which keeps the result premultiplied only
            // because the input is already premultiplied, as fullDecodeScaledCropped makes it.
            line[x] = qRgba(int(c[1] + 0.5f), int(c[2] + 0.5f), int(c[3] + 0.5f), int(c[0] + 0.5f));
        }
    }
    return result;
}

/// QGraphicsBlurEffect rendered through a scene: GUI thread only.
QImage graphicsEffectBlur(const QImage& framed, int radius)
{
    QGraphicsScene scene;
    // The scene owns the item and the item owns the effect, so both are freed when scene goes out
    // of scope.
    auto* item = scene.addPixmap(QPixmap::fromImage(framed));
    auto* effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(radius);
    effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(effect);
    scene.setSceneRect(QRectF(QPointF(0, 0), framed.size()));
    QImage result(framed.size(), QImage::Format_ARGB32_Premultiplied);
    // The transparent fill leaves only what the effect draws in the result, and render maps the
    // scene rect onto the whole image at 1:1.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(result.rect()), scene.sceneRect());
    painter.end();
    return result;
}

int maxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    // Takes the largest absolute difference over all four channels; b must be at least as large as
    // a, since a sets the loop bounds.
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(
                { worst, std::abs(qAlpha(la[x]) - qAlpha(lb[x])), std::abs(qRed(la[x]) - qRed(lb[x])),
                    std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x])) });
    }
    return worst;
}

/// A "Vm...:  <n> kB" line of /proc/self/status, in bytes.
long statusBytes(const char* key)
{
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, f)) {
            // The key must be followed directly by a colon; atol skips the spaces after it and
            // stops at " kB", and the last matching line wins.
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                kb = std::atol(line + length + 1);
        }
        std::fclose(f);
    }
    // Converts kB to bytes, giving 0 when the file or key is missing.
    return kb * 1024;
}

/// Starts a new high-water mark of the resident set (Linux 4.0 and later).
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 resets the VmHWM peak to the current resident size, so the later VmHWM read
        // covers only what follows.
        std::fputs("5", f);
        std::fclose(f);
    }
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Keeps the first three fields, the 1, 5 and 15 minute load averages, or gives an empty string
    // when the file cannot be read.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

/// Child process: prepares one picture and prints how far the resident set
/// grew above what it was just before.
int measureMemory(const QString& folder, const QString& name, QSize screen, int threads)
{
    // Points wallpaper lookup at the parent's temporary folder, where main() wrote the test
    // pictures and the tiny copies.
    SystemWallpaper::setSources({ { folder, { QString() } } });
    SystemWallpaper::setCandidates({});
    // Load the decoders first so their code and tables are not counted.
    BackgroundRequest warm { QStringLiteral("systemFixed"), std::nullopt, QStringLiteral("tiny.jpg"),
        kBlurPoints };
    BackgroundLoader::prepare(warm, QSize(64, 36), 1.0, { threads, true });
    warm.wallpaperName = QStringLiteral("tiny.webp");
    BackgroundLoader::prepare(warm, QSize(64, 36), 1.0, { threads, true });
    // The cache is emptied after warming up, so the measured prepare() starts cold.
    SystemWallpaper::clearCache();

    // The peak is reset before the baseline is read, so growth is the high-water mark minus the
    // resident size just before prepare().
    resetPeak();
    const long before = statusBytes("VmRSS");
    BackgroundRequest request { QStringLiteral("systemFixed"), std::nullopt, name, kBlurPoints };
    const QImage result = BackgroundLoader::prepare(request, screen, 1.0, { threads, true });
    const long peak = statusBytes("VmHWM");
    // Three space-separated numbers on one line: growth, result bytes and cache cost; the parent
    // parses exactly this.
    std::printf("%ld %lld %lld\n", peak - before, qint64(result.sizeInBytes()),
        qint64(SystemWallpaper::cacheTotalCost()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen by default, so the benchmark runs without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly six arguments with --memory select the child mode; the height is width * 9 / 16,
    // e.g. 3840 gives 2160.
    if (args.size() == 6 && args.at(1) == QLatin1String("--memory"))
        return measureMemory(args.at(2), args.at(3), QSize(args.at(4).toInt(), args.at(4).toInt() * 9 / 16),
            args.at(5).toInt());

    // The temporary folder and every picture in it are removed when main() returns.
    QTemporaryDir folder;
    const QImage picture = makePicture();
    const QString jpeg = folder.filePath(QStringLiteral("photo.jpg"));
    const QString webp = folder.filePath(QStringLiteral("photo.webp"));
    {
        QImageWriter jpegWriter(jpeg, "jpeg");
        jpegWriter.setQuality(90);
        QImageWriter webpWriter(webp, "webp");
        webpWriter.setQuality(90);
        if (!jpegWriter.write(picture) || !webpWriter.write(picture)) {
            std::printf("cannot write the test pictures (WebP needs qt6-image-formats-plugins)\n");
            return 1;
        }
        // The 64x36 copies exist only for the decoder warm-up in measureMemory.
        picture.scaled(64, 36).save(folder.filePath(QStringLiteral("tiny.jpg")));
        picture.scaled(64, 36).save(folder.filePath(QStringLiteral("tiny.webp")));
    }
    SystemWallpaper::setSources({ { folder.path(), { QString() } } });
    SystemWallpaper::setCandidates({});

    std::printf("Background for a break overlay, blur %d pt, %d cores seen, load average %s\n", kBlurPoints,
        QThread::idealThreadCount(), qPrintable(loadAverage()));
    std::printf("Pictures: 3840x2160 JPEG (%lld bytes), 3840x2160 WebP (%lld bytes)\n",
        qint64(QFileInfo(jpeg).size()), qint64(QFileInfo(webp).size()));

    const int runs = 7;
    struct Screen {
        const char* label;
        QSize size;
        qreal ratio;
    };
    // The 4K case is passed as 3840x2160 with ratio 2.0, which doubles the blur radius in pixels.
    const Screen screens[]
        = { { "1920x1080 @1x", QSize(1920, 1080), 1.0 }, { "3840x2160 @2x", QSize(3840, 2160), 2.0 } };
    // cold empties the cache before each run; nothing leaves whatever the previous run cached.
    const auto cold = [] { SystemWallpaper::clearCache(); };
    const auto nothing = [] {};

    for (const QString& name : { QStringLiteral("photo.jpg"), QStringLiteral("photo.webp") }) {
        const QString path = folder.filePath(name);
        for (const Screen& screen : screens) {
            std::printf(
                "\n%s on %s (blur %g px)\n", qPrintable(name), screen.label, kBlurPoints * screen.ratio);
            const BackgroundRequest request { QStringLiteral("systemFixed"), std::nullopt, name,
                kBlurPoints };
            // Returns a nullary closure fixing threads and shrink; it holds request and screen by
            // reference, which outlive it because time() calls it within this iteration.
            auto ours = [&](int threads, bool shrink) {
                return [&, threads, shrink] {
                    return BackgroundLoader::prepare(request, screen.size, screen.ratio, { threads, shrink });
                };
            };
            report("prepare(), cold cache, 1 thread", time(runs, cold, ours(1, true)));
            report("prepare(), cold cache, all cores", time(runs, cold, ours(0, true)));
            // The cold runs before this one leave the picture cached, so every run here starts
            // warm.
            report("prepare(), picture cached, 1 thread", time(runs, nothing, ours(1, true)));
            // The full-size variants get only three runs each.
            report("prepare(), cold cache, full-size blur, 1 thread", time(3, cold, ours(1, false)));
            report("prepare(), cold cache, full-size blur, all cores", time(3, cold, ours(0, false)));

            const qreal radius = kBlurPoints * screen.ratio;
            report("full decode + QImage::scaled + crop (no blur)",
                time(3, nothing, [&] { return fullDecodeScaledCropped(path, screen.size); }));
            report("  ... + QGraphicsBlurEffect via QGraphicsScene", time(3, nothing, [&] {
                return graphicsEffectBlur(fullDecodeScaledCropped(path, screen.size), int(radius));
            }));
            // The plain Gaussian and the difference check run only at 1x, with the Gaussian timed
            // just once.
            if (screen.ratio == 1.0) {
                report("  ... + plain Gaussian kernel, 1 thread", time(1, nothing, [&] {
                    return naiveGaussian(fullDecodeScaledCropped(path, screen.size), radius);
                }));
                const QImage framed = fullDecodeScaledCropped(path, screen.size);
                const QImage reference = naiveGaussian(framed, radius);
                // Both ImageBlur modes are compared at the same radius, on the same cropped frame,
                // against one Gaussian reference.
                std::printf("  largest channel difference to the plain Gaussian: shrunk %d, full-size box %d "
                            "(of 255)\n",
                    maxDifference(ImageBlur::blurred(framed, radius, { 0, true }), reference),
                    maxDifference(ImageBlur::blurred(framed, radius, { 0, false }), reference));
            }
        }
    }

    // The default setting on this machine: the desktop's own picture (on
    // Debian an SVG of the desktop-base theme), found and drawn at screen size.
    SystemWallpaper::setSources(SystemWallpaper::systemSources());
    SystemWallpaper::setCandidates(SystemWallpaper::systemCandidates());
    std::printf("\nsystemDefault on this machine, 1920x1080 @1x\n");
    const BackgroundRequest fallback { QStringLiteral("systemDefault"), std::nullopt, std::nullopt,
        kBlurPoints };
    // Five runs, each with the cache emptied first.
    report("prepare(), cold cache, 1 thread", time(5, cold, [&] {
        return BackgroundLoader::prepare(fallback, QSize(1920, 1080), 1.0, { 1, true });
    }));

    std::printf("\nPeak memory of one prepared picture (own process, resident set growth, cold cache)\n");
    std::printf("(load average now %s)\n", qPrintable(loadAverage()));
    for (const QString& name : { QStringLiteral("photo.jpg"), QStringLiteral("photo.webp") }) {
        for (const int width : { 1920, 3840 }) {
            // Each figure comes from a fresh child process, so one measurement's allocations and
            // cache cannot raise another's peak.
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--memory"), folder.path(), name, QString::number(width),
                    QStringLiteral("1") });
            child.waitForFinished(120000);
            // Output that is not three fields, e.g. from a child that failed or was still running
            // after 120 s, is reported as no figure.
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 3) {
                std::printf("  %s at %d wide: no figure\n", qPrintable(name), width);
                continue;
            }
            // The height is printed as width * 9 / 16, the same value the child derives.
            std::printf(
                "  %-10s screen %4dx%-4d peak growth %11lld bytes (result %lld bytes, cache %lld bytes)\n",
                qPrintable(name), width, width * 9 / 16, figures[0].toLongLong(), figures[1].toLongLong(),
                figures[2].toLongLong());
        }
    }
    return 0;
}
