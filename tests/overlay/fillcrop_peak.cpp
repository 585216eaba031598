// Fills and crops one picture for a screen in a fresh process and prints how
// far that raised the process's peak resident memory, in kilobytes: the
// peak (ru_maxrss) only ever grows, so it has to be measured where nothing
// large happened before.
//
// Usage: fillcrop_peak PICTURE_WIDTH PICTURE_HEIGHT SCREEN_WIDTH SCREEN_HEIGHT

#include "ui/backgrounds/BackgroundLoader.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QSize pictureSize(atoi(argv[1]), atoi(argv[2]));
    const QSize screen(atoi(argv[3]), atoi(argv[4]));
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const long before = peakKilobytes();
    const QImage framed = BackgroundLoader::fillAndCrop(picture, screen);
    const long after = peakKilobytes();
    std::printf("%d %d %ld\n", framed.width(), framed.height(), after - before);
    return 0;
}
