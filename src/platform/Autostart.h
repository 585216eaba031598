#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Starting a program at login, the freedesktop way (the Desktop Application
/// Autostart convention): a desktop entry named after the application id
/// in $XDG_CONFIG_HOME/autostart, which every freedesktop session reads when
/// the user logs in.
///
/// The program writes one fixed text there (entryText()). A file with any
/// other content is the user's own, edited by hand or by the desktop's
/// start-up settings: it is never overwritten or deleted. Turning autostart
/// off hides such a file with Hidden=true, and turning it on again only takes
/// back what switches it off, so the menu's check mark always follows the
/// user's click while the user's own lines (an Exec with arguments, a delay)
/// stay.
///
/// Nothing is ever written through a symbolic link: a link in the autostart
/// folder (often to the installed menu entry, which may be the system's) is
/// removed to turn autostart off, and replaced by our own file when it names
/// nothing that starts a program.
///
/// Failures print one line and change nothing.
class Autostart {
public:
    /// The entry of `applicationId` that starts `executable` (an absolute
    /// path). `configHome` is the user's configuration folder; empty means
    /// $XDG_CONFIG_HOME, or ~/.config when that is unset or not absolute.
    /// `loginPath` is the PATH a login session starts programs with: a
    /// binary found there under its own name is written as that name alone,
    /// so the entry keeps working when a package upgrade replaces it.
    Autostart(const QString& applicationId, const QString& executable, const QString& configHome = QString(),
        const QStringList& loginPath = defaultLoginPath());

    /// The folders of the default login PATH where packages install programs.
    static QStringList defaultLoginPath();

    /// <configHome>/autostart/<applicationId>.desktop
    QString filePath() const { return m_filePath; }

    /// Whether the session starts the program at login: the file (or what
    /// a link there names) exists, has an Exec line, and says neither
    /// Hidden=true nor X-GNOME-Autostart-enabled=false. Read from the file on
    /// every call, so it follows changes made elsewhere.
    bool isEnabled() const;

    /// Turns starting at login on or off. On: writes entryText() when there
    /// is no file (or our own, older one); a file of the user's own is kept,
    /// only made effective again if hidden or switched off, and the line
    /// "[Autostart] 保留手动编辑过的自启动文件: <path>" is printed; an empty or
    /// Exec-less file starts nothing and is replaced by ours. Off: deletes
    /// our own file; hides a file of the user's own with Hidden=true. A link
    /// is kept by on while what it names would start a program, else replaced
    /// by our own file; off removes it.
    void setEnabled(bool enabled);

    /// Points our own entry at `executable` when the binary it names is gone
    /// (moved, or uninstalled in favour of this one). Anything else is left.
    void refreshOwnEntry();

    /// The text written for our executable.
    QByteArray entryText() const;

    /// `program` as the Exec key's value: quoted when it holds a space or
    /// another character the Exec rules reserve, with "%" doubled and the
    /// desktop entry string escapes applied.
    static QString execValue(const QString& program);
    /// The program an Exec value written by execValue() names.
    static QString programOf(const QString& execValue);

private:
    QByteArray entryTextFor(const QByteArray& execValue) const;
    /// The program our own entry text names, or empty when `content` is not
    /// our own entry.
    QString ownProgram(const QByteArray& content) const;
    bool programIsGone(const QString& program) const;
    void setLinkEnabled(bool enabled);
    void writeOwnEntry() const;
    void write(const QByteArray& content) const;
    bool removeLink() const;

    QString m_applicationId;
    QString m_executable;
    QString m_filePath;
    QStringList m_loginPath;
};
