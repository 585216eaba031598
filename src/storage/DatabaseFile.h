#pragma once

#include <QString>

/// Keeps the database file private to its owner. It holds the user's
/// reminder texts and a year of break times, and the Documents folder it
/// lives in is usually readable by everyone.
///
/// SQLite creates a missing file with mode 0644 whatever the umask, and gives
/// every journal it writes beside the file the file's own mode. So the file is
/// made here, before SQLite opens it, with mode 0600; a file that already
/// exists loses its group and other permissions.
class DatabaseFile {
public:
    /// Makes ready the file at `path` for SQLite to open (without creating
    /// it): creates the missing folder, then either creates the file, empty and
    /// with mode 0600, never through a symbolic link (a link in its place,
    /// dangling or not, is left alone), or takes the group and other
    /// permissions off an existing file, with one console line that says so
    /// (or why it could not). Any other failure is left for the open to
    /// report.
    static void prepare(const QString& path);

private:
    static void restrictExisting(const QString& path);
};
