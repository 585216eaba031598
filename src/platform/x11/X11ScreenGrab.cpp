#include "platform/x11/X11ScreenGrab.h"

#include <QGuiApplication>
#include <QImage>
#include <QPair>
#include <QRect>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

// The grab runs on Qt's own connection: a connection of our own would cost a
// connect and authentication on every break, or a second connection kept open
// for the whole session. Every request that can fail is a checked one, so the
// server's errors come back to us here instead of landing in Qt's event queue.

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

// Passing a descriptor needs a Unix socket; xcb drops the whole connection
// when it tries to send one over TCP, and a server elsewhere could not map
// our memory anyway.
bool isLocal(xcb_connection_t* connection)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length)
        == 0
        && address.ss_family == AF_UNIX;
}

// attach_fd (MIT-SHM 1.2) takes a descriptor instead of a System V segment:
// nothing is left behind in the system's segment table if we die mid-grab.
bool hasShmFd(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    const auto version
        = reply(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version
        && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
}

// Whether the root's pixels come as 32-bit little-endian words 0x??RRGGBB,
// which is Format_RGB32 once the top byte is set.
bool isXrgb32(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    if (screen->root_depth != 24 && screen->root_depth != 32)
        return false;
    bool bits32 = false;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
        if (formats[i].depth == screen->root_depth)
            bits32 = formats[i].bits_per_pixel == 32;
    }
    if (!bits32)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t* visual = visuals.data;
            if (visual->visual_id == screen->root_visual)
                return visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00
                    && visual->blue_mask == 0x0000ff;
        }
    }
    return false;
}

const xcb_screen_t* defaultScreen(xcb_connection_t* connection, Display* display)
{
    int number = display ? DefaultScreen(display) : 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem;
         xcb_screen_next(&roots)) {
        if (number-- == 0)
            return roots.data;
    }
    return nullptr;
}

// The picture's memory: a memfd mapped here, shared with the server.
uchar* mapMemory(size_t size, int* fd)
{
    *fd = memfd_create("tarrio-screen-grab", MFD_CLOEXEC);
    if (*fd < 0)
        return nullptr;
    void* data = ftruncate(*fd, static_cast<off_t>(size)) == 0
        ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0)
        : MAP_FAILED;
    if (data == MAP_FAILED) {
        close(*fd);
        return nullptr;
    }
    return static_cast<uchar*>(data);
}

void unmapMemory(void* info)
{
    auto* memory = static_cast<QPair<uchar*, size_t>*>(info);
    munmap(memory->first, memory->second);
    delete memory;
}

// Has the server write the root's pixels in `area` into the memory behind
// `fd` (which xcb closes once it is sent). The segment is detached
// again before this returns: only our mapping is left.
bool fetch(xcb_connection_t* connection, const xcb_screen_t* root, const QRect& area, int fd, size_t size)
{
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    if (xcb_generic_error_t* error
        = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, fd, 0))) {
        std::free(error);
        return false;
    }
    const xcb_shm_get_image_cookie_t cookie
        = xcb_shm_get_image(connection, root->root, qint16(area.x()), qint16(area.y()), quint16(area.width()),
            quint16(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    xcb_generic_error_t* error = nullptr;
    const auto image = reply(xcb_shm_get_image_reply(connection, cookie, &error));
    std::free(error);
    xcb_shm_detach(connection, segment);
    xcb_flush(connection);
    return image && image->depth == root->root_depth && image->size == size;
}

} // namespace

QPixmap X11ScreenGrab::grab(QScreen* screen)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!screen || !connection || !isLocal(connection) || !hasShmFd(connection))
        return {};
    const xcb_screen_t* root = defaultScreen(connection, x11->display());
    if (!root || !isXrgb32(xcb_get_setup(connection), root))
        return {};

    // Qt keeps a screen's native top-left and scales only its size by the
    // device pixel ratio; Qt's grab takes the native rectangle.
    const qreal ratio = screen->devicePixelRatio();
    const QRect area(screen->geometry().topLeft(), screen->geometry().size() * ratio);
    if (area.isEmpty() || !QRect(0, 0, root->width_in_pixels, root->height_in_pixels).contains(area))
        return {};

    // Rows of width * 4 bytes with no padding, as in an RGB32 QImage.
    const size_t size = size_t(area.width()) * size_t(area.height()) * 4;
    int fd = -1;
    uchar* memory = mapMemory(size, &fd);
    if (!memory)
        return {};
    if (!fetch(connection, root, area, fd, size)) {
        munmap(memory, size);
        return {};
    }
    // RGB32 wants 0xffRRGGBB; the server leaves the top byte undefined.
    auto* pixels = reinterpret_cast<quint32*>(memory);
    for (size_t i = 0, n = size / 4; i < n; ++i)
        pixels[i] |= 0xff000000u;

    // The picture stays in the mapping, no copy; its pages go back to the
    // system as soon as the last pixmap sharing it is gone.
    QImage picture(memory, area.width(), area.height(), area.width() * 4, QImage::Format_RGB32, unmapMemory,
        new QPair<uchar*, size_t>(memory, size));
    QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
