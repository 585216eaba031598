#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class TarrioRun;
class XDisplay;

/// The break overlay as a user sees it on the test display: two 1920x1080
/// monitors, LEFT at 0,0 and RIGHT at 1920,0, as tests/support/with-xvfb.sh
/// sets them up. A picture background of two known colours (left half and
/// right half) makes what each monitor shows checkable pixel by pixel.
class BreakScreens {
public:
    BreakScreens() = delete;

    static QList<QRect> monitors();
    /// The middle of the "跳过休息" button on `monitor`: centred across, its
    /// bottom edge 80 px above the monitor's, about 44 px tall.
    static QPoint skipButton(const QRect& monitor);

    /// The colours of the two halves of the test picture.
    static QColor pictureLeft();
    static QColor pictureRight();
    /// Writes the test picture into the program's folder of background
    /// pictures under `dataPath` ($XDG_DATA_HOME) and returns the file name to
    /// store in background_image_path (with background_mode 'customImage').
    static QString installPicture(const QString& dataPath);

    /// Why the top-level windows on screen are not exactly one per monitor,
    /// each covering its monitor; empty when they are.
    static QString windowsProblem(const XDisplay& display);
    /// Why a monitor does not show the overlay over the test picture: the
    /// picture, dimmed, away from the content, and the bright countdown
    /// digits in the middle. Empty when both monitors do.
    static QString pictureProblem(const XDisplay& display);
    /// As pictureProblem(), for one monitor's screenshot (1920x1080).
    static QString monitorPictureProblem(const QImage& shot);
    /// The bright pixels (the countdown's digits) in the middle of one
    /// monitor's screenshot, as a mask: two masks differ once the countdown
    /// has moved on.
    static QImage countdownDigits(const QImage& shot);
    /// The top-level windows on screen, empty when there are none.
    static QString shownWindows(const XDisplay& display);

    /// The console line of a countdown of `minutes` starting.
    static QString countdownStarted(int minutes);
    /// The console line of the overlay closing.
    static QString breakClosed();
    /// The console lines from the end of a countdown to the overlay, in the
    /// order they come.
    static const QStringList& breakLines();
    /// Waits up to `timeoutMs` for a break from console line `from` on: the
    /// break lines in their order, then the overlay over the test picture on
    /// both monitors. Returns why there was none, or empty; `shownAt` gets
    /// the index of the last break line.
    /// Without `withPicture` the background is not looked at.
    static QString waitForBreak(TarrioRun& run, const XDisplay& display, qsizetype from, int timeoutMs,
        bool withPicture, qsizetype* shownAt = nullptr);
};
