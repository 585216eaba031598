#pragma once

#include "platform/wayland/SeatIdleNotifier.h"

/// Idle notices from the staging protocol `ext_idle_notifier_v1` (KWin 5.27
/// offers it, sway 1.7 does not), bound on Qt's own Wayland connection.
/// Main thread only.
class ExtIdleNotifier final : public SeatIdleNotifier {
    Q_OBJECT

public:
    /// None when the application does not run on Wayland, the compositor
    /// does not offer the protocol, or there is no seat.
    static std::unique_ptr<ExtIdleNotifier> create();
    ~ExtIdleNotifier() override;

private:
    class Manager;
    class Notification;

    explicit ExtIdleNotifier(std::unique_ptr<Manager> manager);
    std::unique_ptr<Notice> makeNotice(::wl_seat* seat, uint32_t milliseconds) override;

    std::unique_ptr<Manager> m_manager;
};
