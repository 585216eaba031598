#include "ui/theme/DrawingCaches.h"

#include <QPixmapCache>

// Qt offers no public call to empty its font cache; this is the call it makes
// itself when a thread that drew text ends.
#include <QtGui/private/qfont_p.h>

void DrawingCaches::release()
{
    QPixmapCache::clear();
    // The thread's cache is deleted and made anew at the next use. Fonts that
    // still refer to the old one see that its id changed and look their
    // engines up again.
    QFontCache::cleanup();
}
