#pragma once

/// The caches Qt fills while it draws: the font engines with their glyph
/// caches and the font files FreeType maps for them, and the pixmaps the
/// style keeps. A break fills them for its overlay's large text and Chinese
/// glyphs (several megabytes, mostly the CJK font files' pages) and nothing
/// empties them afterwards. Giving them back after each break costs the next
/// break a few milliseconds to open its fonts again.
class DrawingCaches {
public:
    DrawingCaches() = delete;

    /// Empties the calling thread's font cache and the pixmap cache. Fonts in
    /// use stay as they are; every other font engine is deleted at once, and
    /// fonts held elsewhere find their engines again at their next use.
    /// Between two events only (never while something paints).
    static void release();
};
