#include "platform/idle/X11IdleTimeSource.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

std::unique_ptr<X11IdleTimeSource> X11IdleTimeSource::create()
{
    // A connection of our own, not Qt's: the reply to a query on Qt's
    // connection would also wake Qt's X event thread, once a second, for
    // nothing. xcb rather than Xlib: a query is one write and one read, where
    // Xlib waits for the socket to be writable first and reads twice more
    // after the reply.
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (!extension || !extension->present || screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11IdleTimeSource>(new X11IdleTimeSource(connection, screens.data->root));
}

X11IdleTimeSource::X11IdleTimeSource(xcb_connection_t* connection, std::uint32_t root)
    : m_connection(connection)
    , m_root(root)
{ }

X11IdleTimeSource::~X11IdleTimeSource()
{
    xcb_disconnect(m_connection);
}

double X11IdleTimeSource::idleSeconds()
{
    xcb_generic_error_t* error = nullptr;
    xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
        m_connection, xcb_screensaver_query_info(m_connection, m_root), &error);
    std::free(error);
    // The server sends some events to every client whether it asked or not
    // (MappingNotify at each keyboard layout switch); xcb queues those it
    // read with the reply, and nothing else ever takes them off. Only what
    // is already read is dropped: no further read of the socket.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection))
        std::free(event);
    if (!info)
        return 0.0;
    // An unsigned count of milliseconds: never negative.
    const double seconds = static_cast<double>(info->ms_since_user_input) / 1000.0;
    std::free(info);
    return seconds;
}
