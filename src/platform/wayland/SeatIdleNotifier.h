#pragma once

#include "platform/idle/IdleNotifier.h"
#include "platform/wayland/WaylandSeat.h"

#include <cstdint>
#include <memory>

struct wl_seat;

/// What the Wayland idle protocols share: notices for one seat, at most one
/// armed at a time, each made afresh by the protocol with a timeout in 32-bit
/// milliseconds. Main thread only.
class SeatIdleNotifier : public IdleNotifier {
    Q_OBJECT

public:
    ~SeatIdleNotifier() override;

    void arm(std::chrono::milliseconds timeout) final;
    void disarm() final;

protected:
    /// One armed notice; destroying it withdraws it from the compositor.
    class Notice {
    public:
        virtual ~Notice() = default;
    };

    /// On Qt's own seat.
    SeatIdleNotifier();

    /// The compositor's global `Global` (a BoundGlobal), or none when the
    /// application does not run on Wayland, there is no seat, or the
    /// compositor does not offer it.
    template <class Global> static std::unique_ptr<Global> bindOnSeat()
    {
        if (!WaylandSeat::qtSeat())
            return nullptr;
        auto global = std::make_unique<Global>();
        if (!global->isActive())
            return nullptr;
        return global;
    }

    /// A notice that tells idled() after `milliseconds` without input on
    /// `seat`, and resumed() at the next input.
    virtual std::unique_ptr<Notice> makeNotice(::wl_seat* seat, uint32_t milliseconds) = 0;

private:
    ::wl_seat* m_seat;
    std::unique_ptr<Notice> m_notice;
};
