#pragma once

#include <QList>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QEvent;
class QObject;
class QWindow;
class ReminderWindow;
class ReminderWindowManager;
class WaylandPresentation;

/// Follows one break's overlay windows from the deadline to the first
/// complete frame of each on screen, from inside the program: it sees every
/// event the application delivers (BenchApplication::notify() hands them over).
///
/// A window's frame is complete when, since the deadline, its overlay view was
/// painted whole at its screen's size with its background picture in hand (not
/// the fallback colours) and its countdown was painted. The frame is on screen:
/// - X11: once the event that painted it (an Expose, an UpdateRequest or the
///   Resize of an exposed window, whose handling ends with the backing
///   store's flush) has returned and a round
///   trip to the X server (GetInputFocus, as XSync) has come back: the server
///   handles requests in order, so it has put the flushed pixels on screen;
/// - Wayland: the same event ends with the buffer's commit; a round trip on
///   the connection means the compositor has taken it ("committed"), and,
///   where the compositor offers wp_presentation, the feedback asked for that
///   commit says when it was shown ("presented", the compositor's time).
class FirstFrameTracker {
public:
    using Clock = std::chrono::steady_clock;

    struct Output {
        QPointer<ReminderWindow> window;
        std::optional<Clock::time_point> firstEvent; ///< its first Expose
        std::optional<Clock::time_point> paintStart; ///< first paint of its view
        double paintMs = 0; ///< handling of the event with the complete frame
        bool viewPainted = false;
        bool countdownPainted = false;
        bool wrongSize = false; ///< a frame at another size than its screen's was painted
        int attempt = 0; ///< events handled for it so far
        int completeAttempt = -1;
        std::optional<Clock::time_point> committed;
        std::optional<Clock::time_point> presented;
        bool discarded = false;
    };

    FirstFrameTracker(ReminderWindowManager& windows, WaylandPresentation& presentation);

    /// Starts following a break whose deadline is now.
    void begin();
    bool active() const { return m_active; }
    void end() { m_active = false; }
    Clock::time_point deadline() const { return m_deadline; }

    /// Whether every screen's window has its complete frame on screen (and,
    /// where presentation is heard, shown or dropped).
    bool done(bool waitForPresentation) const;
    const QList<Output>& outputs() const { return m_outputs; }

    /// Delivers `event` through `deliver` and notes what it did.
    template <typename Deliver> bool notify(QObject* receiver, QEvent* event, Deliver&& deliver)
    {
        before(receiver, event);
        const Clock::time_point start = Clock::now();
        const bool result = deliver();
        after(receiver, event, start);
        return result;
    }

private:
    Output* outputFor(const QObject* receiver);
    Output* outputOfWindow(const ReminderWindow* window);
    void before(QObject* receiver, QEvent* event);
    void after(QObject* receiver, QEvent* event, Clock::time_point start);
    void roundTrip();

    ReminderWindowManager& m_windows;
    WaylandPresentation& m_presentation;
    bool m_active = false;
    Clock::time_point m_deadline;
    QList<Output> m_outputs;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
