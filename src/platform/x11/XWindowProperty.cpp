/*
 * Reads a 32-bit window property into a plain list of items.
 */
#include "platform/x11/XWindowProperty.h"

QList<unsigned long> readWindowProperty32(Display* display, ::Window window, Atom property, Atom type)
{
    QList<unsigned long> items;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: items past the first 1024 are not read.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &actualFormat,
            &count, &remaining, &data)
        != Success)
        return items;
    if (data) {
        // A property of another type or format gives an empty list.
        if (actualType == type && actualFormat == 32) {
            // Xlib hands 32-bit items back as longs.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                items.append(values[i]);
        }
        XFree(data);
    }
    return items;
}
