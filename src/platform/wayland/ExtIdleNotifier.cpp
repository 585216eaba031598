/*
 * Adapts the ext_idle_notifier_v1 Wayland global to SeatIdleNotifier: a bound Manager makes one
 * Notification per requested notice, and each Notification turns the compositor's idled and
 * resumed events into its owner's signals.
 */
#include "platform/wayland/ExtIdleNotifier.h"

#include "platform/wayland/BoundGlobal.h"
#include "qwayland-ext-idle-notify-v1.h"

namespace {
// The unbind hook handed to BoundGlobal: sends the notifier's destroy request.
void destroyNotifier(QtWayland::ext_idle_notifier_v1& notifier)
{
    notifier.destroy();
}
} // namespace

class ExtIdleNotifier::Manager final : public BoundGlobal<QtWayland::ext_idle_notifier_v1, destroyNotifier> {
};

class ExtIdleNotifier::Notification final : public Notice, public QtWayland::ext_idle_notification_v1 {
public:
    Notification(IdleNotifier& owner, ::ext_idle_notification_v1* object)
        : QtWayland::ext_idle_notification_v1(object)
        , m_owner(owner)
    { }
    // Destroying the notice sends the protocol's destroy request, ending the notification on the
    // compositor's side.
    ~Notification() override { destroy(); }

protected:
    void ext_idle_notification_v1_idled() override { emit m_owner.idled(); }
    void ext_idle_notification_v1_resumed() override { emit m_owner.resumed(); }

private:
    IdleNotifier& m_owner;
};

std::unique_ptr<ExtIdleNotifier> ExtIdleNotifier::create()
{
    // An empty manager yields a null notifier rather than one that could never give notices.
    auto manager = bindOnSeat<Manager>();
    return manager ? std::unique_ptr<ExtIdleNotifier>(new ExtIdleNotifier(std::move(manager))) : nullptr;
}

ExtIdleNotifier::ExtIdleNotifier(std::unique_ptr<Manager> manager)
    : m_manager(std::move(manager))
{ }

ExtIdleNotifier::~ExtIdleNotifier()
{
    // The notice goes before the global it came from.
    disarm();
}

std::unique_ptr<SeatIdleNotifier::Notice> ExtIdleNotifier::makeNotice(::wl_seat* seat, uint32_t milliseconds)
{
    // The generated request takes the timeout first, then the seat; the new Notification takes
    // ownership of the returned object.
    return std::make_unique<Notification>(*this, m_manager->get_idle_notification(milliseconds, seat));
}
