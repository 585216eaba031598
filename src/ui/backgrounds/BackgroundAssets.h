#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

class Clock;

/// The user's own background pictures: copies of picked files kept in a
/// private folder, `Backgrounds` inside the application data folder. The
/// settings record keeps only the name of the copy.
///
/// Stored names come back from the settings database, so they are treated as
/// outside input: a name that is empty, "." or "..", or holds a path separator
/// (which includes absolute paths) is refused, and nothing outside the folder
/// is ever read or deleted.
class BackgroundAssets {
public:
    BackgroundAssets() = delete;

    /// The custom picture folder. Every call also creates it (with missing
    /// parents) when it does not exist; a failure to create it is ignored.
    static QString directory();
    static QUrl directoryURL();

    /// Puts the folder elsewhere (tests); an empty path restores the first
    /// application data location.
    static void setDirectoryOverride(const QString& path);

    /// The stored name for a copy of `pickedFile` made at `secondsSinceEpoch`:
    /// "background-<seconds>.<extension as written>", "png" when the picked
    /// file has none.
    static QString storedName(const QString& pickedFile, qint64 secondsSinceEpoch);

    /// Copies `pickedFile` into the folder and returns the stored name. The
    /// copy is readable and writable by the owner only (0600) and never
    /// overwrites: when the name is taken (a second copy in the same second)
    /// or the copy fails, prints "[BackgroundAssets] 拷贝背景图片失败: <error>"
    /// and returns nothing. Safe on any thread; it may take a while for a
    /// large file on a slow disk, so the settings form calls it off the GUI
    /// thread.
    static std::optional<QString> saveImage(const QString& pickedFile);
    static std::optional<QString> saveImage(const QString& pickedFile, const Clock& clock);

    /// Deletes the stored file of that name. A missing file, a refused name or
    /// a failed delete is silent.
    static void removeImage(const QString& fileName);

    /// The picture stored under `fileName`, or a null image when the name is
    /// refused, the file is missing or it is not a picture. With a valid
    /// `targetSize` the picture is decoded at about the smallest size covering
    /// it. Never cached.
    static QImage loadImage(const QString& fileName, QSize targetSize = QSize());

    /// Whether `fileName` can only name a file directly inside the folder.
    static bool isSafeName(const QString& fileName);

private:
    /// Copies `from` to the new file `to` (mode 0600); the error, or nothing.
    static std::optional<QString> copyPrivately(const QString& from, const QString& to);
};
