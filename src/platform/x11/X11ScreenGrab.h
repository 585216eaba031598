#pragma once

#include <QPixmap>
#include <QRect>

class QScreen;

/// A picture of one screen as the X server holds it, fetched through the
/// MIT-SHM extension: the server writes the pixels straight into memory
/// shared with us instead of sending them over the socket, and the picture
/// stays in that memory: none of the copies and conversions of
/// QScreen::grabWindow(0).
class X11ScreenGrab {
public:
    /// The same picture QScreen::grabWindow(0) gives for `screen` (same
    /// size, device pixel ratio and pixels, as Format_RGB32), or a null
    /// pixmap when this way is not open: not on X11, a server without
    /// MIT-SHM 1.2 or on another machine, a pixel layout other than 32-bit
    /// xRGB, or any error from the server. Callers then use Qt's grab.
    /// Uses the segment prepare() made ready for the same rectangle, if
    /// any, and gives it up. With `part` (logical pixels from the screen's
    /// top-left), only that part of the screen, as a picture of its own.
    static QPixmap grab(QScreen* screen, const QRect& part = QRect());

    /// Makes a grab of `screen` ready ahead of time: its shared memory is
    /// set up, attached and written once by the server and once here, so
    /// that grab() only has the server write it again (on a virtual machine
    /// the first touch of fresh pages costs more than the copy itself). Holds
    /// one segment, the size of the screen or of `part`, until grab() of the
    /// same rectangle or releasePrepared(); does nothing where grab() could
    /// not work. Main thread only.
    static void prepare(QScreen* screen, const QRect& part = QRect());
    /// Lets go of every segment prepare() made ready and grab() did not use.
    static void releasePrepared();
    /// How many segments are made ready now.
    static int preparedCount();
};
