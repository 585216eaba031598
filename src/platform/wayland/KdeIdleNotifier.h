#pragma once

#include "platform/wayland/SeatIdleNotifier.h"

/// Idle notices from KDE's older protocol `org_kde_kwin_idle`, which sway 1.7
/// and KWin offer, bound on Qt's own Wayland connection. Main thread only.
class KdeIdleNotifier final : public SeatIdleNotifier {
    Q_OBJECT

public:
    /// None when the application does not run on Wayland, the compositor
    /// does not offer the protocol, or there is no seat.
    static std::unique_ptr<KdeIdleNotifier> create();
    ~KdeIdleNotifier() override;

private:
    class Manager;
    class Notification;

    explicit KdeIdleNotifier(std::unique_ptr<Manager> manager);
    std::unique_ptr<Notice> makeNotice(::wl_seat* seat, uint32_t milliseconds) override;

    std::unique_ptr<Manager> m_manager;
};
