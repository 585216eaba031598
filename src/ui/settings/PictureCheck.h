#pragma once

#include <QString>

#include <optional>

/// Whether a file the user picked can become the overlay's background,
/// judged before it is copied: it exists, can be read, is a picture this Qt
/// can decode, its header gives its size, and that is not more pixels than
/// `pixelBudget` (decoding such a picture would stall every break).
namespace PictureCheck {

/// 100 megapixels.
constexpr qint64 pixelBudget = 100'000'000;

/// Why the file cannot be used, or nothing when it can. Reads the header
/// only; nothing is decoded.
std::optional<QString> problem(const QString& path);

/// The image file patterns this Qt can decode ("*.png", "*.jpg", ...).
QStringList nameFilters();

} // namespace PictureCheck
