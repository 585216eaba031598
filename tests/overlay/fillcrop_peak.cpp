// Fills and crops one picture for a screen and prints how far that raised the
// process's peak resident memory, in kilobytes.
//
// The peak is the kernel's high-water mark of this process's own memory
// (VmHWM), reset to the resident size just before the fill. getrusage()'s
// ru_maxrss would not do: it also keeps the peak of the process this one was
// forked from (the test, with its own large pictures) and never resets.
//
// Usage: fillcrop_peak PICTURE_WIDTH PICTURE_HEIGHT SCREEN_WIDTH SCREEN_HEIGHT

#include "ui/backgrounds/BackgroundLoader.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

/// A "VmRSS:"-style field of /proc/self/status in kilobytes, or -1.
long statusKilobytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').constFirst().toLong();
    }
    return -1;
}

bool resetPeak()
{
    // "5" resets the high-water mark to the resident size now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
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
    if (!resetPeak())
        return 3;
    const long before = statusKilobytes("VmRSS");
    const QImage framed = BackgroundLoader::fillAndCrop(picture, screen);
    const long peak = statusKilobytes("VmHWM");
    if (before < 0 || peak < 0)
        return 4;
    std::printf("%d %d %ld\n", framed.width(), framed.height(), peak - before);
    return 0;
}
