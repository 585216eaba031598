/*
 * Each public function reaches the X server through Qt's own Xlib display and does nothing when
 * there is none. Visible windows get EWMH client messages sent to the root window for the window
 * manager to act on, and unmapped windows get their properties written directly. Reads go through
 * readWindowProperty32, with atoms interned by name on each call.
 */
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Uses the X11 types: after the Qt headers.
#include "platform/x11/XWindowProperty.h"

#include <vector>

namespace {
// Null when there is no QGuiApplication or it does not run on the xcb platform; every public
// function checks this first.
Display* x11Display()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* display, const char* name)
{
    // With only_if_exists False, a name the server does not know yet is created, so a lookup does
    // not come back as None.
    return XInternAtom(display, name, False);
}

// A QWindow's native id is its X window; winId() creates it when needed.
::Window nativeWindow(QWindow* window)
{
    // 0 stands for "no window", and every caller returns early on it.
    return window ? static_cast<::Window>(window->winId()) : 0;
}

void sendRootMessage(Display* display, ::Window window, Atom type, long l0, long l1, long l2, long l3)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    // The target window travels in the event, not as the destination: EWMH requests go to the root
    // with both substructure masks so that the window manager, which selects SubstructureRedirect
    // there, receives them.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
        &event);
}

// The X server's current time. The protocol has no request for it: Qt's
// platform plugin changes a property and reads the time of the notification
// (a round trip on its own connection).
unsigned long serverTime(QScreen* screen)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* time = native && screen ? native->nativeResourceForScreen("gettimestamp", screen) : nullptr;
    // The timestamp comes back as the pointer value itself; a null answer gives 0, which X reads
    // as CurrentTime.
    return static_cast<unsigned long>(reinterpret_cast<quintptr>(time));
}

QList<Atom> readAtoms(Display* display, ::Window window, Atom property)
{
    QList<Atom> atoms;
    for (unsigned long item : readWindowProperty32(display, window, property, XA_ATOM))
        atoms.append(static_cast<Atom>(item));
    // Empty when the property is absent or not of type ATOM.
    return atoms;
}
} // namespace

bool X11WindowHints::isX11()
{
    return x11Display() != nullptr;
}

bool X11WindowHints::compositingManagerRunning()
{
    Display* display = x11Display();
    if (!display)
        return false;
    // For default screen 0 this is "_NET_WM_CM_S0"; the manager holds the selection while it runs.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, selection.constData())) != None;
}

bool X11WindowHints::translucencyAvailable()
{
    return !isX11() || compositingManagerRunning();
}

void X11WindowHints::addStates(QWindow* window, const QList<QByteArray>& states)
{
    Display* display = x11Display();
    // Without a display no window is passed, so winId() is never called to create one.
    const ::Window id = nativeWindow(display ? window : nullptr);
    if (!id || states.isEmpty())
        return;
    const Atom netWmState = atom(display, "_NET_WM_STATE");
    if (window->isVisible()) {
        // _NET_WM_STATE_ADD = 1; source indication 1 = a normal application.
        for (const QByteArray& state : states)
            sendRootMessage(
                display, id, netWmState, 1, static_cast<long>(atom(display, state.constData())), 0, 1);
    } else {
        // The property is read and merged first, so states set earlier survive the replace and
        // none is listed twice.
        QList<Atom> atoms = readAtoms(display, id, netWmState);
        for (const QByteArray& state : states) {
            const Atom a = atom(display, state.constData());
            if (!atoms.contains(a))
                atoms.append(a);
        }
        // Format-32 data is handed to Xlib as an array of longs, hence the copy into unsigned
        // long.
        std::vector<unsigned long> values(atoms.begin(), atoms.end());
        XChangeProperty(display, id, netWmState, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    }
    XFlush(display);
}

void X11WindowHints::setDesktop(QWindow* window, quint32 desktop)
{
    Display* display = x11Display();
    const ::Window id = nativeWindow(display ? window : nullptr);
    if (!id)
        return;
    const Atom netWmDesktop = atom(display, "_NET_WM_DESKTOP");
    if (window->isVisible()) {
        // l[1] = 1 is the source indication of a normal application.
        sendRootMessage(display, id, netWmDesktop, static_cast<long>(desktop), 1, 0, 0);
    } else {
        // A long, not a quint32, because Xlib reads format-32 items as longs.
        const unsigned long value = desktop;
        XChangeProperty(display, id, netWmDesktop, XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XFlush(display);
}

void X11WindowHints::activate(QWindow* window)
{
    Display* display = x11Display();
    const ::Window id = nativeWindow(display ? window : nullptr);
    if (!id)
        return;
    const unsigned long time = serverTime(window->screen());
    // Only a window manager that lists _NET_ACTIVE_WINDOW in the root's _NET_SUPPORTED is asked;
    // otherwise the focus is set directly.
    const QList<Atom> supported
        = readAtoms(display, DefaultRootWindow(display), atom(display, "_NET_SUPPORTED"));
    if (supported.contains(atom(display, "_NET_ACTIVE_WINDOW"))) {
        // Source indication 2: a pager, acting for the user. The requestor's
        // own active window (l[2]) is none.
        sendRootMessage(display, id, atom(display, "_NET_ACTIVE_WINDOW"), 2, static_cast<long>(time), 0, 0);
    } else {
        // No window manager to ask: the focus is ours to set.
        XSetInputFocus(display, id, RevertToParent, time);
    }
    XFlush(display);
}

QList<QByteArray> X11WindowHints::states(QWindow* window)
{
    QList<QByteArray> names;
    Display* display = x11Display();
    const ::Window id = nativeWindow(display ? window : nullptr);
    if (!id)
        return names;
    for (Atom a : readAtoms(display, id, atom(display, "_NET_WM_STATE"))) {
        // XGetAtomName gives null for an atom the server cannot name; such an entry is skipped.
        if (char* name = XGetAtomName(display, a)) {
            names.append(QByteArray(name));
            XFree(name);
        }
    }
    return names;
}

std::optional<quint32> X11WindowHints::desktop(QWindow* window)
{
    Display* display = x11Display();
    const ::Window id = nativeWindow(display ? window : nullptr);
    if (!id)
        return std::nullopt;
    std::optional<quint32> result;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // One 32-bit item is asked for, and the property is not deleted.
    if (XGetWindowProperty(display, id, atom(display, "_NET_WM_DESKTOP"), 0, 1, False, XA_CARDINAL,
            &actualType, &actualFormat, &count, &remaining, &data)
            == Success
        && data) {
        // Any other type, format or count leaves the result empty, but the data is still freed.
        if (actualType == XA_CARDINAL && actualFormat == 32 && count == 1)
            result = static_cast<quint32>(*reinterpret_cast<const unsigned long*>(data));
        XFree(data);
    }
    return result;
}
