/*
 * Implements the seat idle notices on the `org_kde_kwin_idle` protocol. create() binds the global
 * through bindOnSeat(), and each arm() reaches makeNotice(), which asks the manager for a timeout
 * on the seat. The timeout is wrapped in a Notification that passes the compositor's idle and
 * resumed events on as the owner's idled() and resumed() signals. Destroying a Notification
 * releases its timeout object.
 */
#include "platform/wayland/KdeIdleNotifier.h"

#include "platform/wayland/BoundGlobal.h"
#include "qwayland-idle.h"

#include <wayland-client-core.h>

namespace {
// The interface has no destructor request and no events: only our proxy goes.
void releaseProxy(QtWayland::org_kde_kwin_idle& idle)
{
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(idle.object()));
}
} // namespace

class KdeIdleNotifier::Manager final : public BoundGlobal<QtWayland::org_kde_kwin_idle, releaseProxy> { };

class KdeIdleNotifier::Notification final : public Notice, public QtWayland::org_kde_kwin_idle_timeout {
public:
    Notification(IdleNotifier& owner, ::org_kde_kwin_idle_timeout* object)
        : QtWayland::org_kde_kwin_idle_timeout(object)
        , m_owner(owner)
    { }
    ~Notification() override { release(); }

protected:
    void org_kde_kwin_idle_timeout_idle() override { emit m_owner.idled(); }
    void org_kde_kwin_idle_timeout_resumed() override { emit m_owner.resumed(); }

private:
    IdleNotifier& m_owner;
};

std::unique_ptr<KdeIdleNotifier> KdeIdleNotifier::create()
{
    auto manager = bindOnSeat<Manager>();
    // A null manager means no Wayland, no seat or no such global, so no notifier is made.
    return manager ? std::unique_ptr<KdeIdleNotifier>(new KdeIdleNotifier(std::move(manager))) : nullptr;
}

KdeIdleNotifier::KdeIdleNotifier(std::unique_ptr<Manager> manager)
    : m_manager(std::move(manager))
{ }

KdeIdleNotifier::~KdeIdleNotifier()
{
    // The notice goes before the global it came from.
    disarm();
}

std::unique_ptr<SeatIdleNotifier::Notice> KdeIdleNotifier::makeNotice(::wl_seat* seat, uint32_t milliseconds)
{
    // Each notice keeps a reference to this notifier, which is why the destructor disarms before
    // the manager goes.
    return std::make_unique<Notification>(*this, m_manager->get_idle_timeout(seat, milliseconds));
}
