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

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

bool attach(xcb_connection_t* connection, int fd, xcb_shm_seg_t* segment)
{
    *segment = xcb_generate_id(connection);
    if (xcb_generic_error_t* error
        = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, *segment, fd, 0))) {
        std::free(error);
        return false;
    }
    return true;
}

// Has the server write the root's pixels in `area` into `segment`.
bool fetchInto(xcb_connection_t* connection, const xcb_screen_t* root, const QRect& area,
    xcb_shm_seg_t segment, size_t size)
{
    const xcb_shm_get_image_cookie_t cookie
        = xcb_shm_get_image(connection, root->root, qint16(area.x()), qint16(area.y()), quint16(area.width()),
            quint16(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    xcb_generic_error_t* error = nullptr;
    const auto image = reply(xcb_shm_get_image_reply(connection, cookie, &error));
    std::free(error);
    return image && image->depth == root->root_depth && image->size == size;
}

void detach(xcb_connection_t* connection, xcb_shm_seg_t segment)
{
    xcb_shm_detach(connection, segment);
    xcb_flush(connection);
}

// Has the server write the root's pixels in `area` into the memory behind
// `fd` (which xcb closes once it is sent). The segment is detached
// again before this returns: only our mapping is left.
bool fetch(xcb_connection_t* connection, const xcb_screen_t* root, const QRect& area, int fd, size_t size)
{
    xcb_shm_seg_t segment = 0;
    if (!attach(connection, fd, &segment))
        return false;
    const bool fetched = fetchInto(connection, root, area, segment, size);
    detach(connection, segment);
    return fetched;
}

// RGB32 wants 0xffRRGGBB; the server leaves the top byte undefined.
void setOpaque(uchar* memory, size_t size)
{
    auto* pixels = reinterpret_cast<quint32*>(memory);
    for (size_t i = 0, n = size / 4; i < n; ++i)
        pixels[i] |= 0xff000000u;
}

// The picture stays in the mapping, no copy; its pages go back to the
// system as soon as the last pixmap sharing it is gone.
QPixmap wrap(uchar* memory, size_t size, const QRect& area, qreal ratio)
{
    QImage picture(memory, area.width(), area.height(), area.width() * 4, QImage::Format_RGB32, unmapMemory,
        new QPair<uchar*, size_t>(memory, size));
    QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

struct Target {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* root = nullptr;
    QRect area; ///< native pixels
    qreal ratio = 1;
    size_t size = 0;
};

// Where and how `screen` can be fetched through shared memory, if it can.
std::optional<Target> targetOf(QScreen* screen, const QRect& part)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!screen || !connection || !isLocal(connection) || !hasShmFd(connection))
        return std::nullopt;
    const xcb_screen_t* root = defaultScreen(connection, x11->display());
    if (!root || !isXrgb32(xcb_get_setup(connection), root))
        return std::nullopt;
    Target target;
    target.connection = connection;
    target.root = root;
    // Qt keeps a screen's native top-left and scales only its size by the
    // device pixel ratio; Qt's grab takes the native rectangle.
    target.ratio = screen->devicePixelRatio();
    const QRect native(screen->geometry().topLeft(), screen->geometry().size() * target.ratio);
    target.area = native;
    if (!part.isNull()) {
        const QRectF scaled(QPointF(part.topLeft()) * target.ratio, QSizeF(part.size()) * target.ratio);
        target.area = scaled.toAlignedRect().translated(native.topLeft()).intersected(native);
    }
    if (target.area.isEmpty()
        || !QRect(0, 0, root->width_in_pixels, root->height_in_pixels).contains(target.area))
        return std::nullopt;
    // Rows of width * 4 bytes with no padding, as in an RGB32 QImage.
    target.size = size_t(target.area.width()) * size_t(target.area.height()) * 4;
    return target;
}

/// A segment made ready for a screen: attached, and written once by the
/// server and by us, so that every page is already in place on both sides.
struct Prepared {
    QRect area;
    uchar* memory = nullptr;
    size_t size = 0;
    xcb_shm_seg_t segment = 0;
};

std::vector<Prepared>& preparedSegments()
{
    static std::vector<Prepared> segments;
    return segments;
}

} // namespace

QPixmap X11ScreenGrab::grab(QScreen* screen, const QRect& part)
{
    const std::optional<Target> target = targetOf(screen, part);
    if (!target)
        return {};

    // A segment made ready for this very rectangle is filled again now, and
    // given up to the picture.
    std::vector<Prepared>& prepared = preparedSegments();
    const auto ready = std::find_if(
        prepared.begin(), prepared.end(), [&](const Prepared& p) { return p.area == target->area; });
    if (ready != prepared.end()) {
        const Prepared segment = *ready;
        prepared.erase(ready);
        const bool fetched
            = fetchInto(target->connection, target->root, target->area, segment.segment, segment.size);
        detach(target->connection, segment.segment);
        if (!fetched) {
            munmap(segment.memory, segment.size);
            return {};
        }
        setOpaque(segment.memory, segment.size);
        return wrap(segment.memory, segment.size, target->area, target->ratio);
    }

    int fd = -1;
    uchar* memory = mapMemory(target->size, &fd);
    if (!memory)
        return {};
    if (!fetch(target->connection, target->root, target->area, fd, target->size)) {
        munmap(memory, target->size);
        return {};
    }
    setOpaque(memory, target->size);
    return wrap(memory, target->size, target->area, target->ratio);
}

void X11ScreenGrab::prepare(QScreen* screen, const QRect& part)
{
    const std::optional<Target> target = targetOf(screen, part);
    if (!target)
        return;
    std::vector<Prepared>& prepared = preparedSegments();
    if (std::any_of(
            prepared.begin(), prepared.end(), [&](const Prepared& p) { return p.area == target->area; }))
        return;
    int fd = -1;
    uchar* memory = mapMemory(target->size, &fd);
    if (!memory)
        return;
    xcb_shm_seg_t segment = 0;
    if (!attach(target->connection, fd, &segment)) {
        munmap(memory, target->size);
        return;
    }
    // Written once by the server and once here: the first write into fresh
    // shared pages is by far the dearest part of a grab.
    if (!fetchInto(target->connection, target->root, target->area, segment, target->size)) {
        detach(target->connection, segment);
        munmap(memory, target->size);
        return;
    }
    setOpaque(memory, target->size);
    prepared.push_back({ target->area, memory, target->size, segment });
}

void X11ScreenGrab::releasePrepared()
{
    std::vector<Prepared> prepared = std::exchange(preparedSegments(), {});
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    for (const Prepared& segment : prepared) {
        if (connection)
            detach(connection, segment.segment);
        munmap(segment.memory, segment.size);
    }
}

int X11ScreenGrab::preparedCount()
{
    return int(preparedSegments().size());
}
