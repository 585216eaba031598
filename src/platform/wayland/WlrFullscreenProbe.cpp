#include "platform/wayland/WlrFullscreenProbe.h"

#include "qwayland-wlr-foreign-toplevel-management-unstable-v1.h"

#include <QGuiApplication>
#include <QWaylandClientExtensionTemplate>

#include <wayland-client-core.h>

#include <map>

/// One window of some client; its events feed the shared state.
class WlrFullscreenProbe::Handle final : public QtWayland::zwlr_foreign_toplevel_handle_v1 {
public:
    Handle(Manager& manager, ::zwlr_foreign_toplevel_handle_v1* object);
    ~Handle() override { destroy(); }

protected:
    void zwlr_foreign_toplevel_handle_v1_app_id(const QString& appId) override;
    void zwlr_foreign_toplevel_handle_v1_state(wl_array* states) override;
    void zwlr_foreign_toplevel_handle_v1_done() override;
    void zwlr_foreign_toplevel_handle_v1_closed() override;

private:
    ToplevelStates::Id id() const { return reinterpret_cast<ToplevelStates::Id>(this); }

    Manager& m_manager;
};

/// The compositor's global, bound while the object is made (Qt's display
/// already knows the globals); it announces every window, present and future.
class WlrFullscreenProbe::Manager final : public QWaylandClientExtensionTemplate<Manager>,
                                          public QtWayland::zwlr_foreign_toplevel_manager_v1 {
public:
    explicit Manager(ToplevelStates& states)
        : QWaylandClientExtensionTemplate<Manager>(3)
        , m_states(states)
    {
        initialize();
    }
    ~Manager() override
    {
        m_handles.clear();
        if (!isInitialized())
            return;
        // No destructor request in this interface: stop() tells the
        // compositor, and destroying the proxy keeps late events from
        // reaching this object.
        stop();
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object()));
    }

    ToplevelStates& states() { return m_states; }
    void forget(Handle* handle) { m_handles.erase(handle); }

protected:
    void zwlr_foreign_toplevel_manager_v1_toplevel(::zwlr_foreign_toplevel_handle_v1* toplevel) override
    {
        auto handle = std::make_unique<Handle>(*this, toplevel);
        Handle* key = handle.get();
        m_handles.emplace(key, std::move(handle));
    }

private:
    ToplevelStates& m_states;
    std::map<Handle*, std::unique_ptr<Handle>> m_handles;
};

WlrFullscreenProbe::Handle::Handle(Manager& manager, ::zwlr_foreign_toplevel_handle_v1* object)
    : QtWayland::zwlr_foreign_toplevel_handle_v1(object)
    , m_manager(manager)
{ }

void WlrFullscreenProbe::Handle::zwlr_foreign_toplevel_handle_v1_app_id(const QString& appId)
{
    m_manager.states().setAppId(id(), appId);
}

void WlrFullscreenProbe::Handle::zwlr_foreign_toplevel_handle_v1_state(wl_array* states)
{
    bool activated = false;
    bool fullscreen = false;
    // An array of 32-bit values; ones this version does not know are skipped.
    const auto* values = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (values[i] == state_activated)
            activated = true;
        else if (values[i] == state_fullscreen)
            fullscreen = true;
    }
    m_manager.states().setState(id(), activated, fullscreen);
}

void WlrFullscreenProbe::Handle::zwlr_foreign_toplevel_handle_v1_done()
{
    m_manager.states().done(id());
}

void WlrFullscreenProbe::Handle::zwlr_foreign_toplevel_handle_v1_closed()
{
    m_manager.states().closed(id());
    // Destroys this handle, which the protocol allows from its last event.
    m_manager.forget(this);
}

std::unique_ptr<WlrFullscreenProbe> WlrFullscreenProbe::create()
{
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    std::unique_ptr<WlrFullscreenProbe> probe(new WlrFullscreenProbe);
    if (!probe->m_manager->isActive())
        return nullptr;
    return probe;
}

WlrFullscreenProbe::WlrFullscreenProbe()
    : m_states(QGuiApplication::desktopFileName())
    , m_manager(std::make_unique<Manager>(m_states))
{ }

WlrFullscreenProbe::~WlrFullscreenProbe() = default;

bool WlrFullscreenProbe::isOtherFullscreenActive()
{
    return m_states.isOtherFullscreenActive();
}
