#pragma once

#include <QList>

#include <X11/Xlib.h>

/// The 32-bit items of `property` on `window` when the property has `type`;
/// empty otherwise. A window destroyed in the meantime makes the server
/// answer BadWindow: Qt's Xlib error handler swallows it and the read fails.
QList<unsigned long> readWindowProperty32(Display* display, ::Window window, Atom property, Atom type);
