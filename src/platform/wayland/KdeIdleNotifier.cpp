#include "platform/wayland/KdeIdleNotifier.h"

#include "platform/wayland/WaylandSeat.h"
#include "qwayland-idle.h"

#include <QWaylandClientExtensionTemplate>

#include <wayland-client-core.h>

#include <algorithm>
#include <limits>

/// The compositor's global, bound while the object is made (see
/// ExtIdleNotifier).
class KdeIdleNotifier::Manager final : public QWaylandClientExtensionTemplate<Manager>,
                                       public QtWayland::org_kde_kwin_idle {
public:
    Manager()
        : QWaylandClientExtensionTemplate<Manager>(1)
    {
        initialize();
    }
    ~Manager() override
    {
        // The interface has no destructor request and no events: only our
        // proxy goes.
        if (isInitialized())
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object()));
    }
};

/// One notice; releasing it withdraws it from the compositor.
class KdeIdleNotifier::Notification final : public QtWayland::org_kde_kwin_idle_timeout {
public:
    Notification(KdeIdleNotifier& owner, ::org_kde_kwin_idle_timeout* object)
        : QtWayland::org_kde_kwin_idle_timeout(object)
        , m_owner(owner)
    { }
    ~Notification() override { release(); }

protected:
    void org_kde_kwin_idle_timeout_idle() override { emit m_owner.idled(); }
    void org_kde_kwin_idle_timeout_resumed() override { emit m_owner.resumed(); }

private:
    KdeIdleNotifier& m_owner;
};

std::unique_ptr<KdeIdleNotifier> KdeIdleNotifier::create()
{
    ::wl_seat* seat = WaylandSeat::qtSeat();
    if (!seat)
        return nullptr;
    auto manager = std::make_unique<Manager>();
    if (!manager->isActive())
        return nullptr;
    return std::unique_ptr<KdeIdleNotifier>(new KdeIdleNotifier(std::move(manager), seat));
}

KdeIdleNotifier::KdeIdleNotifier(std::unique_ptr<Manager> manager, ::wl_seat* seat)
    : m_manager(std::move(manager))
    , m_seat(seat)
{ }

KdeIdleNotifier::~KdeIdleNotifier() = default;

void KdeIdleNotifier::arm(std::chrono::milliseconds timeout)
{
    m_notification.reset();
    // The protocol's timeout is a 32-bit count of milliseconds.
    const auto ms = static_cast<uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, std::numeric_limits<uint32_t>::max()));
    m_notification = std::make_unique<Notification>(*this, m_manager->get_idle_timeout(m_seat, ms));
}

void KdeIdleNotifier::disarm()
{
    m_notification.reset();
}
