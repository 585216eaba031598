#pragma once

#include <QObject>

/// Why a desktop service says the user is away.
enum class AwayReason {
    Locked, ///< the screen is locked (or the screen saver runs)
    Asleep, ///< the machine is going to sleep or sleeping
};

/// One desktop service that tells when the user is away from the computer: a
/// screen locker, or the login manager's lock and sleep notices. The Linux
/// sources live in src/platform; the engine only listens.
class AwaySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AwaySource() override;

signals:
    /// The service now says `reason` holds (`active`) or no longer holds. A
    /// service may repeat what it said before.
    void notice(AwayReason reason, bool active);
};
