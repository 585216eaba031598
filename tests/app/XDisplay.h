#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

struct xcb_connection_t;

/// The X server named by $DISPLAY, seen from outside the program the way a
/// user sees it: which top-level windows are on screen and where, what the
/// screen shows, and a mouse click. Without a window manager the program's
/// top-level windows are the root's direct children, placed where the program
/// asked.
class XDisplay {
public:
    /// A top-level window that is mapped and viewable.
    struct Window {
        quint32 id = 0;
        QRect geometry; ///< in root coordinates
    };

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    /// Whether the connection was made and has not broken since: a question
    /// on a broken connection gets no answer, which would read as "nothing".
    bool isConnected() const;
    quint32 root() const { return m_root; }
    QRect rootGeometry() const { return m_rootGeometry; }
    xcb_connection_t* connection() const { return m_connection; }

    /// The root's children that are viewable now, bottom to top (none when
    /// the server cannot be asked: check isConnected() after).
    QList<Window> viewableTopLevels() const;
    /// The pixels the screen shows in `area` (RGB32); null on failure.
    QImage grab(const QRect& area) const;
    /// Moves the pointer to `position` (root coordinates) and clicks the
    /// left button there, through xdotool as a user's click would arrive.
    static bool click(QPoint position);

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    QRect m_rootGeometry;
};
