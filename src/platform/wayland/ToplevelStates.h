#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

/// What a foreign-toplevel protocol tells of every client's toplevel windows,
/// reduced to what the full-screen postponement needs: each window's
/// application id and whether it is active and full screen. Properties arrive
/// one by one and take effect together at the window's next done(), as the
/// protocols group them. Knows nothing of Wayland, so tests drive it by hand.
class ToplevelStates {
public:
    /// Any value that tells one window from another (the handle's address).
    using Id = quintptr;

    /// Windows whose application id is `ownAppId` are this program's own and
    /// never count.
    explicit ToplevelStates(QString ownAppId);

    void setAppId(Id window, const QString& appId);
    void setState(Id window, bool activated, bool fullscreen);
    /// Applies what was told of `window` since its last done().
    void done(Id window);
    /// The window is gone, with anything not yet applied.
    void closed(Id window);

    /// True when an active window that is not this program's own is full
    /// screen, as of the last done() of each window.
    bool isOtherFullscreenActive() const;

private:
    struct Window {
        QString appId;
        bool activated = false;
        bool fullscreen = false;
    };
    struct Entry {
        Window current;
        Window pending;
    };
    Entry& entry(Id window);

    QString m_ownAppId;
    QHash<Id, Entry> m_windows;
};
