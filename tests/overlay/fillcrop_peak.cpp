// Fills and crops one picture for a screen in a fresh process and prints how
// far that raised the process's resident memory at most, in kilobytes: the
// peak after the fill (ru_maxrss, which only ever grows, so it is read where
// nothing large happened before) less the resident memory just before it.
// An earlier, higher peak can only make the figure larger, never hide a rise.
//
// Usage: fillcrop_peak PICTURE_WIDTH PICTURE_HEIGHT SCREEN_WIDTH SCREEN_HEIGHT

#include "ui/backgrounds/BackgroundLoader.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKilobytes()
{
    // The second field of statm: resident pages.
    long size = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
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
    const long before = residentKilobytes();
    if (before < 0)
        return 3;
    const QImage framed = BackgroundLoader::fillAndCrop(picture, screen);
    const long after = peakKilobytes();
    std::printf("%d %d %ld\n", framed.width(), framed.height(), after - before);
    return 0;
}
