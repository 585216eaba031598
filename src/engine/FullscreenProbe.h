#pragma once

/// Whether the user is busy with a full-screen window of another program (a
/// video call, a presentation, a film) at this moment. Implementations live
/// in src/platform; the engine only asks.
class FullscreenProbe {
public:
    virtual ~FullscreenProbe() = default;
    /// True when the desktop's active window is full screen and is not one of
    /// this program's own windows. Anything unknown or unreadable is false.
    virtual bool isOtherFullscreenActive() = 0;
};

/// No way to tell: never a full-screen window, so no break is ever held back.
class NullFullscreenProbe final : public FullscreenProbe {
public:
    bool isOtherFullscreenActive() override { return false; }
};
