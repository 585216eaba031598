#pragma once

#include "control/ControlState.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

#include <optional>

/// The command line's side of the session-bus interface: one blocking call
/// at a time to the running instance. Never starts an instance: the name
/// has no activation file, and a name without owner is reported as such.
class ControlClient {
public:
    struct Reply {
        enum class Result { Done, NotRunning, Refused };
        Result result = Result::Done;
        QString message; ///< the instance's reason, when refused
    };

    explicit ControlClient(QDBusConnection bus);

    /// Calls `method` of the control interface with `arguments`.
    Reply call(const QString& method, const QVariantList& arguments = {});
    /// Every property, as one snapshot; none when no instance answers.
    std::optional<ControlState> readState();

    /// The call's time limit: an instance busy for longer counts as gone.
    static constexpr int timeoutMs = 10'000;

private:
    bool isNameOwned() const;

    QDBusConnection m_bus;
};
