/*
 * Queries the X server through xcb. The constructor connects to $DISPLAY and records the root
 * window and size of the screen that $DISPLAY names. If the connection fails it stays null, and
 * every query then returns an empty result. Each xcb reply is heap memory owned by own().
 * viewableTopLevels() asks for the root's children and then for each child's attributes and
 * geometry. grab() reads root pixels into a QImage, and click() runs xdotool.
 */
#include "XDisplay.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb replies must be released with free(); the deleter does this on every return path.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> own(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

XDisplay::XDisplay()
{
    int screenNumber = 0;
    // A null name means $DISPLAY; screenNumber receives the screen it names, 1 for ":0.1".
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even on failure, and it still has to be
    // disconnected.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The rem check stops at the last screen if the number is too large.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_rootGeometry = QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
}

XDisplay::~XDisplay()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XDisplay::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

QList<XDisplay::Window> XDisplay::viewableTopLevels() const
{
    QList<Window> windows;
    if (!m_connection)
        return windows;
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        // A window may go between the questions: it then simply is not listed.
        auto attributes = own(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        // Unmapped windows are skipped, and so are mapped windows that are not viewable.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry
            = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr));
        if (!geometry)
            continue;
        // The children's parent is the root, so x and y are already root coordinates.
        windows.append({ children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height) });
    }
    return windows;
}

QImage XDisplay::grab(const QRect& area) const
{
    if (!m_connection || area.isEmpty())
        return QImage();
    auto image = own(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
            quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    // A 24-bit root keeps 32 bits a pixel, blue first: RGB32 on a
    // little-endian machine.
    if (!image || image->depth != 24)
        return QImage();
    const int bytes = xcb_get_image_data_length(image.get());
    // A 100×50 area must give exactly 20000 bytes. Any other length means a different layout, and
    // the memcpy below would misplace pixels.
    if (bytes != area.width() * area.height() * 4)
        return QImage();
    // RGB32 rows are exactly width×4 bytes, which lets one memcpy fill the whole image.
    QImage result(area.size(), QImage::Format_RGB32);
    std::memcpy(result.bits(), xcb_get_image_data(image.get()), size_t(bytes));
    return result;
}

bool XDisplay::click(QPoint position)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    // The result is false when xdotool cannot start, runs longer than 10 s, crashes or exits
    // nonzero.
    return xdotool.waitForFinished(10'000) && xdotool.exitStatus() == QProcess::NormalExit
        && xdotool.exitCode() == 0;
}
