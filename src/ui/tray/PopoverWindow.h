#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class BootClock;
class QVBoxLayout;

/// The panel that opens next to the tray icon: a frameless, translucent
/// 360 × 560 tool window, kept out of the task bar, that hosts one content
/// widget (the popover's root view) filling it edge to edge.
///
/// The window paints only the glass material under its content, in a
/// rounded rectangle of radius 16: a thin, see-through tint where a
/// compositor shows the desktop behind it, and an opaque equivalent where
/// none runs (transparent pixels would come out black). Without a compositor
/// the window is cut to the rounded rectangle by a shape mask, so its corners
/// show the desktop instead of grey squares. The content paints everything
/// else of the panel.
///
/// It behaves like a transient popover: it closes on a click outside it, on
/// a second click on the tray icon (toggle) and when told to (closePopover,
/// e.g. before a break overlay appears).
///
/// Outside clicks are seen two ways. Clicks in other applications take the
/// activation away from us, so the window closes when the application loses
/// its active window. Clicks on our own other windows (the overlay) never
/// reach the window system's focus logic in the same way, so an
/// application-wide event filter closes it on any mouse press outside it.
/// Windows the content opens itself (a file dialog parented to the popover)
/// count as inside.
///
/// Closed, the panel gives back its native window and backing store; only
/// the widgets stay, and the next opening makes the window anew.
///
/// X11: focus-stealing prevention refuses to activate a window that asks
/// for it with an old user time stamp or none (a D-Bus Activate call carries
/// none, and Qt only knows the time of the last event it saw). Without the
/// focus, typing would go to another program and no deactivation would ever
/// arrive to close the panel. So once the window is mapped it asks for the
/// activation as a pager does on a user's behalf (X11WindowHints::activate).
/// A click on the tray icon first takes the activation away (closing the
/// popover) and then arrives as a toggle; a toggle within OutsideCloseGraceMs
/// of such a close is taken as that same click and does not reopen the
/// panel.
///
/// Wayland: xdg-shell lets no client place its own top-level windows, and a
/// positioned xdg_popup needs a parent surface of ours, which the tray icon
/// (drawn by the shell) is not. So the position is a wish the compositor is
/// free to ignore (it usually centres the panel); closing on deactivation
/// works as on X11.
class PopoverWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int Width = 360;
    static constexpr int Height = 560;
    /// Space between the anchor (the tray click) and the panel's edge.
    static constexpr int AnchorGap = 6;
    static constexpr qreal CornerRadius = 16;
    /// How long after an outside close a toggle counts as the click that
    /// caused it.
    static constexpr qint64 OutsideCloseGraceMs = 400;

    explicit PopoverWindow(QWidget* parent = nullptr);
    ~PopoverWindow() override;

    /// Replaces the content (a placeholder until then); takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    /// Opens the panel next to `anchor` (screen coordinates; a null point
    /// means "unknown": the top right corner of the primary screen), or
    /// closes it when it is open.
    void toggle(const QPoint& anchor);
    /// Opens (or moves) the panel next to `anchor`.
    void openAt(const QPoint& anchor);
    /// Closes the panel if it is open.
    void closePopover();
    bool isOpen() const { return isVisible(); }

    /// The material under the content: see-through, or opaque without a compositor.
    static QColor materialColor(bool translucent);
    /// Whether the glass is see-through (a compositor runs) or painted opaque.
    bool isGlassTranslucent() const { return m_glassTranslucent; }
    /// Replaces the check for a compositing manager, asked on each opening.
    void setTranslucencyProbe(std::function<bool()> probe);
    /// Replaces the monotonic clock that times the grace after an outside
    /// close (the kernel's by default); `clock` must outlive the window.
    void setClock(const BootClock& clock);
    /// The outline of the panel's glass, as the shape mask cuts it.
    static QRegion glassRegion();

    /// The best anchor for a tray activation: the click point when the host
    /// gave one, else the pointer position (where the user just clicked;
    /// unknown on Wayland), else the centre of the tray icon's geometry,
    /// else a null point.
    static QPoint resolveAnchor(const QPoint& activation, const QRect& trayGeometry);
    /// Top-left corner of a panel of `size` opened at `anchor`: centred on
    /// the anchor horizontally, below it when the anchor is in the upper half
    /// of `available` (panel at the top) and above it otherwise, then pushed
    /// inside `available` (a side panel's click thus lands next to it).
    static QPoint placement(const QPoint& anchor, const QSize& size, const QRect& available);
    /// The platform's answer: a compositing manager on X11; always on Wayland
    /// and on the offscreen platform (which renders with alpha).
    static bool translucencyAvailable();

signals:
    void opened();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseWindow();
    bool ownsWindow(const QWidget* window) const;
    bool pressIsInside(QObject* receiver) const;
    void closeFromOutside();
    void applyShape();

    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::function<bool()> m_translucencyProbe;
    bool m_glassTranslucent = true;
    bool m_filterInstalled = false;
    /// Asks for the focus once the window is mapped (X11).
    bool m_activationPending = false;
    const BootClock* m_clock = nullptr;
    /// When the last outside close happened (monotonic ms), if a toggle may
    /// still be its click.
    std::optional<qint64> m_outsideCloseAtMs;
};
