#include "platform/wayland/SeatIdleNotifier.h"

#include <algorithm>
#include <limits>

SeatIdleNotifier::SeatIdleNotifier()
    : m_seat(WaylandSeat::qtSeat())
{ }

SeatIdleNotifier::~SeatIdleNotifier() = default;

void SeatIdleNotifier::arm(std::chrono::milliseconds timeout)
{
    // The old notice goes before the new one is asked for.
    m_notice.reset();
    const auto ms = static_cast<uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, std::numeric_limits<uint32_t>::max()));
    m_notice = makeNotice(m_seat, ms);
}

void SeatIdleNotifier::disarm()
{
    m_notice.reset();
}
