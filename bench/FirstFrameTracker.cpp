/*
 * Timestamps each reminder window's way to its first complete frame, from the first window event
 * through the first paint of its view to the moment that frame was flushed and handed to the
 * display server, by wrapping every delivered event in before() and after(). begin() clears the
 * per-window records and bumps a generation counter shared with the presentation callbacks.
 * before() stamps paint starts, numbers each window event and asks WaylandPresentation for
 * feedback on whatever that event commits. after() notes what the paint covered and, once view and
 * countdown are both painted, marks that event's number as complete, does a round trip and stamps
 * the commit. done() compares the records with the screen count.
 */
#include "FirstFrameTracker.h"

#include "WaylandPresentation.h"

#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/theme/CountdownProgressView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

/// The window events whose handling can paint a widget window and flush it:
/// a resize of an exposed window is painted at once.
bool paintsAndFlushes(QEvent::Type type)
{
    return type == QEvent::Expose || type == QEvent::UpdateRequest || type == QEvent::Resize;
}

} // namespace

FirstFrameTracker::FirstFrameTracker(ReminderWindowManager& windows, WaylandPresentation& presentation)
    : m_windows(windows)
    , m_presentation(presentation)
{ }

void FirstFrameTracker::begin()
{
    m_outputs.clear();
    // Bumping the shared counter means every callback requested before this call now holds a
    // different value and drops its report, so late feedback from an earlier break cannot mark a
    // window of this one.
    ++*m_generation;
    m_deadline = Clock::now();
    m_active = true;
}

bool FirstFrameTracker::done(bool waitForPresentation) const
{
    const auto screens = QGuiApplication::screens().size();
    // A record only appears on the first tracked event of a managed window, so fewer records than
    // screens means some screen's window has not been seen yet.
    if (m_outputs.size() < screens)
        return false;
    int complete = 0;
    for (const Output& output : m_outputs) {
        if (!output.committed)
            return false;
        // With waitForPresentation, a committed frame still counts as pending until its feedback
        // has reported it shown or discarded.
        if (waitForPresentation && !output.presented && !output.discarded)
            return false;
        ++complete;
    }
    // More records than screens, e.g. three windows on two screens all committed, make complete 3
    // against 2 and the result false.
    return complete == screens;
}

FirstFrameTracker::Output* FirstFrameTracker::outputOfWindow(const ReminderWindow* window)
{
    // Null, or a window the manager no longer lists, gets no record.
    if (!window || !m_windows.windows().contains(window))
        return nullptr;
    for (Output& output : m_outputs) {
        if (output.window == window)
            return &output;
    }
    // Records are created lazily on first use, and the pointer returned points into the QList, so
    // callers use it only within the current call and copy what they need to keep.
    m_outputs.append(Output());
    m_outputs.back().window = const_cast<ReminderWindow*>(window);
    return &m_outputs.back();
}

FirstFrameTracker::Output* FirstFrameTracker::outputFor(const QObject* receiver)
{
    // A QWindow receiver is matched to the reminder whose native handle it is, while a widget is
    // mapped through its top-level widget, which qobject_cast turns into null unless it is a
    // ReminderWindow.
    if (const auto* window = qobject_cast<const QWindow*>(receiver)) {
        for (ReminderWindow* reminder : m_windows.windows()) {
            if (reminder->windowHandle() == window)
                return outputOfWindow(reminder);
        }
        return nullptr;
    }
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        return outputOfWindow(qobject_cast<const ReminderWindow*>(widget->window()));
    return nullptr;
}

void FirstFrameTracker::before(QObject* receiver, QEvent* event)
{
    if (!m_active)
        return;
    const QEvent::Type type = event->type();
    // Only the first paint of the overlay view since begin() is stamped, and paints never count as
    // attempts.
    if (type == QEvent::Paint) {
        if (qobject_cast<MainReminderView*>(receiver)) {
            Output* output = outputFor(receiver);
            if (output && !output->paintStart)
                output->paintStart = Clock::now();
        }
        return;
    }
    if (!paintsAndFlushes(type) || !receiver->isWindowType())
        return;
    Output* output = outputFor(receiver);
    // Once the commit is recorded, the window is no longer followed: later events neither bump
    // attempt nor request feedback.
    if (!output || output->committed)
        return;
    if (!output->firstEvent)
        output->firstEvent = Clock::now();
    // after() copies this number into completeAttempt when this event completes the frame, and the
    // callback credits its report only on a match. Example: events 1 and 2 paint partial frames
    // and event 3 the complete one, so only the feedback asked for in event 3 sets presented or
    // discarded.
    ++output->attempt;
    // Feedback for whatever this event commits: only the one asked for with
    // the complete frame counts.
    m_presentation.watchNextCommit(static_cast<QWindow*>(receiver),
        [this, generation = std::weak_ptr<int>(m_generation), expected = *m_generation,
            window = output->window, attempt = output->attempt](bool shown, Clock::time_point at) {
            // An expired pointer means the tracker's counter is gone, and a changed value means
            // begin() ran since; either way the callback returns before touching this.
            const auto current = generation.lock();
            if (!current || *current != expected)
                return;
            for (Output& o : m_outputs) {
                if (o.window != window || o.completeAttempt != attempt)
                    continue;
                if (shown)
                    o.presented = at;
                else
                    o.discarded = true;
            }
        });
}

void FirstFrameTracker::after(QObject* receiver, QEvent* event, Clock::time_point start)
{
    if (!m_active)
        return;
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint) {
        if (auto* view = qobject_cast<MainReminderView*>(receiver)) {
            Output* output = outputFor(receiver);
            if (!output)
                return;
            const QScreen* screen = view->window()->screen();
            // Logical sizes are compared, and a paint at any other size sets wrongSize and can
            // never complete the view.
            const bool fullSize = screen && view->size() == screen->size();
            // A paint whose region misses any part of the view rect never counts as the complete
            // frame.
            const bool whole = static_cast<QPaintEvent*>(event)->region().contains(view->rect());
            if (!fullSize)
                output->wrongSize = true;
            if (fullSize && whole && view->hasBackgroundPicture())
                output->viewPainted = true;
        } else if (qobject_cast<CountdownProgressView*>(receiver)) {
            if (Output* output = outputFor(receiver))
                output->countdownPainted = true;
        }
        return;
    }
    if (!paintsAndFlushes(type) || !receiver->isWindowType())
        return;
    Output* output = outputFor(receiver);
    // The first window event after which both flags are set is taken as the one that painted the
    // last of the frame and flushed it.
    if (!output || output->committed || !output->viewPainted || !output->countdownPainted)
        return;
    // This event painted the last of the frame and flushed it.
    output->paintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    output->completeAttempt = output->attempt;
    // The round trip runs before the stamp, so committed includes the server or compositor having
    // handled the flush.
    roundTrip();
    output->committed = Clock::now();
}

void FirstFrameTracker::roundTrip()
{
    if (m_presentation.onWayland()) {
        m_presentation.roundTrip();
        return;
    }
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        // xcb allocates the reply with malloc, hence std::free; the reply itself is unused, only
        // its arrival matters.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}
