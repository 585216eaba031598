#pragma once

#include <QString>

/// Whether a desktop for the GUI can be reached, asked before Qt starts: when
/// none can, Qt's platform plugin aborts the process with a message about
/// reinstalling the application, which helps nobody.
class GraphicalSession {
public:
    /// Empty when the GUI can be expected to start; otherwise why it cannot, as
    /// one sentence for the user. A platform chosen through QT_QPA_PLATFORM, or
    /// a Wayland display, is trusted as given; an X display is opened once to
    /// see that it answers.
    static QString unreachableReason();
};
