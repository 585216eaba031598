#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

/// Whether a file the user picked can become the overlay's background,
/// judged before it is copied: it exists, can be read, is a picture this Qt
/// can decode, its header gives its size, and the break's decoder can decode
/// it for a screen of the given size. That last question is answered by the
/// decoder's own plan (PictureDecoder::plan()), from the header, with the same
/// reader and the same allocation limit, so that a picture accepted here is
/// never one that every break then shows without.
namespace PictureCheck {

/// Why a file cannot be used, twice: as the console prints it, and in the
/// user's language for the form.
struct Problem {
    QString original; ///< untranslated, for the console line
    QString shown; ///< translated, for the form
};

/// Why the file cannot be used, or nothing when it can, for screens up to
/// `target` device pixels. Reads the header only; nothing is decoded. Safe
/// on any thread.
std::optional<Problem> problem(const QString& path, QSize target);

/// The decoding target for the screens connected now: the widest and the
/// tallest of them in device pixels, or an invalid size (the whole picture)
/// with no screen. GUI thread only.
QSize screenTarget();

/// The image file patterns this Qt can decode ("*.png", "*.jpg", ...).
QStringList nameFilters();

} // namespace PictureCheck
