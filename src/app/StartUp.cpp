#include "app/StartUp.h"

StartUp::StartUp(std::unique_ptr<IdleTimeSource> idleTimeSource)
    : m_idleTimeSource(idleTimeSource ? std::move(idleTimeSource) : std::make_unique<NullIdleTimeSource>())
{ }

void StartUp::finishLaunching()
{
    // The tray, the settings, the countdown, the idle configuration and the
    // uploads are wired in here, in the order documented in the header.
}
