#include "platform/wayland/ExtIdleNotifier.h"

#include "platform/wayland/WaylandSeat.h"
#include "qwayland-ext-idle-notify-v1.h"

#include <QWaylandClientExtensionTemplate>

#include <algorithm>
#include <limits>

/// The compositor's global, bound while the object is made: Qt's display
/// already knows every global announced so far, and initialize() looks them
/// up at once instead of on a later turn of the event loop.
class ExtIdleNotifier::Manager final : public QWaylandClientExtensionTemplate<Manager>,
                                       public QtWayland::ext_idle_notifier_v1 {
public:
    Manager()
        : QWaylandClientExtensionTemplate<Manager>(1)
    {
        initialize();
    }
    ~Manager() override
    {
        if (isInitialized())
            destroy();
    }
};

/// One notice; destroying it withdraws it from the compositor.
class ExtIdleNotifier::Notification final : public QtWayland::ext_idle_notification_v1 {
public:
    Notification(ExtIdleNotifier& owner, ::ext_idle_notification_v1* object)
        : QtWayland::ext_idle_notification_v1(object)
        , m_owner(owner)
    { }
    ~Notification() override { destroy(); }

protected:
    void ext_idle_notification_v1_idled() override { emit m_owner.idled(); }
    void ext_idle_notification_v1_resumed() override { emit m_owner.resumed(); }

private:
    ExtIdleNotifier& m_owner;
};

std::unique_ptr<ExtIdleNotifier> ExtIdleNotifier::create()
{
    ::wl_seat* seat = WaylandSeat::qtSeat();
    if (!seat)
        return nullptr;
    auto manager = std::make_unique<Manager>();
    if (!manager->isActive())
        return nullptr;
    return std::unique_ptr<ExtIdleNotifier>(new ExtIdleNotifier(std::move(manager), seat));
}

ExtIdleNotifier::ExtIdleNotifier(std::unique_ptr<Manager> manager, ::wl_seat* seat)
    : m_manager(std::move(manager))
    , m_seat(seat)
{ }

ExtIdleNotifier::~ExtIdleNotifier() = default;

void ExtIdleNotifier::arm(std::chrono::milliseconds timeout)
{
    m_notification.reset();
    // The protocol's timeout is a 32-bit count of milliseconds.
    const auto ms = static_cast<uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, std::numeric_limits<uint32_t>::max()));
    m_notification = std::make_unique<Notification>(*this, m_manager->get_idle_notification(ms, m_seat));
}

void ExtIdleNotifier::disarm()
{
    m_notification.reset();
}
