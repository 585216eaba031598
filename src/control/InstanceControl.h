#pragma once

#include "control/ControlState.h"

#include <QObject>
#include <QString>

#include <functional>

class BreakCounter;
class Clock;
class ReminderScheduler;
class TimedPause;

/// The running instance as the command line and the session bus see it: a
/// snapshot of its state (ControlState), announced when it changes, and the
/// verbs, each going the way of the control that does the same on screen:
/// the tray menu's pause entries and resume, the countdown's end for a break
/// asked for now, the skip button, the menu's quit. Knows no widgets: the
/// break on screen and the quit reach it through hooks. Main thread only.
class InstanceControl : public QObject {
    Q_OBJECT

public:
    /// The break overlay, as start-up hands it in.
    struct BreakScreen {
        std::function<bool()> isOnScreen;
        std::function<int()> secondsLeft;
        std::function<int()> lengthSeconds;
        /// Ends the break as the skip button does; false when there was none.
        std::function<bool()> skip;
        /// Between the countdown's end and the overlay: whether the break is
        /// held back (another program is full screen), and how long it is
        /// to be.
        std::function<bool()> isHeldBack;
        std::function<int()> plannedSeconds;
    };

    /// Why a verb was refused; None when it took effect.
    enum class Refusal { None, NotAllowed, InvalidArgument };
    struct Outcome {
        Refusal refusal = Refusal::None;
        QString message; ///< for the user, when refused
        bool accepted() const { return refusal == Refusal::None; }
    };

    /// All references must outlive this object. `quit` ends the program.
    InstanceControl(ReminderScheduler& scheduler, TimedPause& timedPause, BreakCounter& breaks,
        const Clock& clock, BreakScreen breakScreen, std::function<void()> quit, QObject* parent = nullptr);

    /// The state now; a change still waiting to be announced is announced
    /// first.
    const ControlState& state();
    /// Milliseconds since 1970 on the injected clock.
    qint64 nowMs() const;

    /// 0: a pause by hand; otherwise a timed pause of that many seconds (at
    /// most a day).
    Outcome pause(uint seconds);
    Outcome resume();
    /// The break now, as if the countdown had reached zero.
    Outcome startBreak();
    Outcome skipBreak();
    /// Ends the program from the next turn of the event loop, so that the
    /// caller's answer goes out first.
    Outcome quit();

public slots:
    /// Reads the state again from the next turn of the event loop, and
    /// announces it when it differs. The steps of one operation (a resume
    /// clears the pause, then sets the new deadline) are announced as one
    /// change, never through the half-done states between them.
    void refresh();

signals:
    void changed(const ControlState& before, const ControlState& now);

private:
    void publish();
    ControlState read();
    /// Why the countdown cannot be held or ended now; empty when it can.
    QString holdReason() const;

    ReminderScheduler& m_scheduler;
    TimedPause& m_timedPause;
    BreakCounter& m_breaks;
    const Clock& m_clock;
    BreakScreen m_breakScreen;
    std::function<void()> m_quit;
    ControlState m_state;
    /// When the break on screen ends, fixed when it appears, so that the
    /// overlay's own second ticks never change the published deadline.
    qint64 m_breakDeadlineMs = 0;
    bool m_refreshPending = false;
};
