#pragma once

#include "platform/idle/IdleNotifier.h"

#include <memory>

struct wl_seat;

/// Idle notices from the staging protocol `ext_idle_notifier_v1` (KWin 5.27
/// offers it, sway 1.7 does not), bound on Qt's own Wayland connection.
/// Main thread only.
class ExtIdleNotifier final : public IdleNotifier {
    Q_OBJECT

public:
    /// None when the application does not run on Wayland, the compositor
    /// does not offer the protocol, or there is no seat.
    static std::unique_ptr<ExtIdleNotifier> create();
    ~ExtIdleNotifier() override;

    void arm(std::chrono::milliseconds timeout) override;
    void disarm() override;

private:
    class Manager;
    class Notification;

    ExtIdleNotifier(std::unique_ptr<Manager> manager, ::wl_seat* seat);

    std::unique_ptr<Manager> m_manager;
    ::wl_seat* m_seat;
    std::unique_ptr<Notification> m_notification;
};
