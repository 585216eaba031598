#pragma once

#include <QWaylandClientExtensionTemplate>

/// One compositor global of the qtwaylandscanner wrapper `Interface`, bound on
/// Qt's own Wayland connection while the object is made: Qt's display already
/// knows every global announced so far, and initialize() looks it up at once
/// instead of on a later turn of the event loop. isActive() tells whether the
/// compositor offers it. `unbind` lets it go again: the interface's destructor
/// request, or only our proxy where the interface has none.
template <class Interface, void (*unbind)(Interface&)>
class BoundGlobal : public QWaylandClientExtensionTemplate<BoundGlobal<Interface, unbind>>, public Interface {
public:
    BoundGlobal()
        : QWaylandClientExtensionTemplate<BoundGlobal>(1)
    {
        this->initialize();
    }
    ~BoundGlobal() override
    {
        if (this->isInitialized())
            unbind(*this);
    }
};
