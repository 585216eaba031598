#pragma once

#include "platform/idle/IdleNotifier.h"

#include <memory>

struct wl_seat;

/// Idle notices from KDE's older protocol `org_kde_kwin_idle`, which sway 1.7
/// and KWin offer, bound on Qt's own Wayland connection. Main thread only.
class KdeIdleNotifier final : public IdleNotifier {
    Q_OBJECT

public:
    /// None when the application does not run on Wayland, the compositor
    /// does not offer the protocol, or there is no seat.
    static std::unique_ptr<KdeIdleNotifier> create();
    ~KdeIdleNotifier() override;

    void arm(std::chrono::milliseconds timeout) override;
    void disarm() override;

private:
    class Manager;
    class Notification;

    KdeIdleNotifier(std::unique_ptr<Manager> manager, ::wl_seat* seat);

    std::unique_ptr<Manager> m_manager;
    ::wl_seat* m_seat;
    std::unique_ptr<Notification> m_notification;
};
