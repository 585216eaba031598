#include "ui/tray/PopoverWindow.h"

#include "platform/away/SystemBootClock.h"
#include "platform/x11/X11WindowHints.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
bool isWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

PopoverWindow::PopoverWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_translucencyProbe(&PopoverWindow::translucencyAvailable)
    , m_clock(&SystemBootClock::instance())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Width, Height);
    setWindowTitle(QStringLiteral("Tarrio"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto* placeholder = new QLabel(QStringLiteral("Tarrio"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setContent(placeholder);
}

PopoverWindow::~PopoverWindow()
{
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

void PopoverWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
        content->show();
    }
}

void PopoverWindow::setTranslucencyProbe(std::function<bool()> probe)
{
    m_translucencyProbe = std::move(probe);
}

void PopoverWindow::setClock(const BootClock& clock)
{
    m_clock = &clock;
}

void PopoverWindow::toggle(const QPoint& anchor)
{
    if (isOpen()) {
        closePopover();
        return;
    }
    if (m_outsideCloseAtMs && m_clock->monotonicMs() - *m_outsideCloseAtMs < OutsideCloseGraceMs) {
        m_outsideCloseAtMs.reset();
        return;
    }
    openAt(anchor);
}

void PopoverWindow::openAt(const QPoint& anchor)
{
    m_outsideCloseAtMs.reset();
    m_glassTranslucent = m_translucencyProbe ? m_translucencyProbe() : true;

    QScreen* screen = anchor.isNull() ? nullptr : QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    const QPoint point = anchor.isNull() ? QPoint(available.right(), available.top()) : anchor;

    if (!isVisible()) {
        // The native window must exist for the screen and the hints; both
        // have to be in place before the window is mapped.
        winId();
        if (screen)
            setScreen(screen);
        X11WindowHints::addStates(
            windowHandle(), { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" });
    }
    applyShape();
    move(placement(point, size(), available));
    show();
    raise();
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    if (!X11WindowHints::isX11()) {
        activateWindow();
    } else if (windowHandle()->isExposed()) {
        X11WindowHints::activate(windowHandle());
    } else {
        // A window manager ignores requests for a window it does not manage
        // yet: ask once the window is mapped (the event filter sees its
        // exposure).
        m_activationPending = true;
    }
    update();
    emit opened();
}

void PopoverWindow::closePopover()
{
    if (isVisible())
        hide();
}

void PopoverWindow::closeFromOutside()
{
    if (!isOpen())
        return;
    m_outsideCloseAtMs = m_clock->monotonicMs();
    closePopover();
}

QRegion PopoverWindow::glassRegion()
{
    return QRegion(
        Theme::continuousRoundedRect(QRectF(0, 0, Width, Height), CornerRadius).toFillPolygon().toPolygon());
}

void PopoverWindow::applyShape()
{
    // Only an opaque window needs cutting: with a compositor the corners are
    // transparent pixels and show the desktop by themselves.
    if (m_glassTranslucent)
        clearMask();
    else
        setMask(glassRegion());
}

QPoint PopoverWindow::resolveAnchor(const QPoint& activation, const QRect& trayGeometry)
{
    if (!activation.isNull())
        return activation;
    // On Wayland QCursor::pos() is only the last position seen over one of
    // our own windows, not where the user clicked the tray.
    if (!isWayland() && QGuiApplication::primaryScreen()) {
        const QPoint pointer = QCursor::pos();
        if (QGuiApplication::screenAt(pointer))
            return pointer;
    }
    if (trayGeometry.isValid())
        return trayGeometry.center();
    return {};
}

QPoint PopoverWindow::placement(const QPoint& anchor, const QSize& size, const QRect& available)
{
    int x = anchor.x() - size.width() / 2;
    int y = anchor.y() < available.center().y() ? anchor.y() + AnchorGap
                                                : anchor.y() - AnchorGap - size.height();
    // The upper bound first, so a screen smaller than the panel keeps its top-left corner.
    x = qMax(available.left(), qMin(x, available.right() + 1 - size.width()));
    y = qMax(available.top(), qMin(y, available.bottom() + 1 - size.height()));
    return { x, y };
}

bool PopoverWindow::translucencyAvailable()
{
    return X11WindowHints::translucencyAvailable();
}

QColor PopoverWindow::materialColor(bool translucent)
{
    // The ultra-thin material: a light grey tint that lets most of the
    // desktop through. Without a compositor the same grey, opaque, under
    // the content's white at 50 % gives the look of the glass over a light
    // desktop.
    QColor grey(0xE6, 0xE6, 0xEB);
    if (translucent)
        grey.setAlphaF(0.35);
    return grey;
}

void PopoverWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_glassTranslucent) {
        painter.fillPath(Theme::continuousRoundedRect(rect(), CornerRadius), materialColor(true));
    } else {
        // No compositor: transparent pixels would show black, so everything
        // is painted opaque and the shape mask cuts the rounded corners.
        painter.fillRect(rect(), materialColor(false));
    }
}

void PopoverWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isOpen())
        return;
    // Activation moves in two steps (this window loses it, the next one gains
    // it); look once both have happened.
    QTimer::singleShot(0, this, [this] {
        if (!isOpen())
            return;
        QWidget* active = QApplication::activeWindow();
        if (!active || !ownsWindow(active))
            closeFromOutside();
    });
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closePopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_activationPending = false;
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    // Once this close has run its course (a reopening in the same turn
    // keeps the window).
    QTimer::singleShot(0, this, &PopoverWindow::releaseWindow);
    emit closed();
}

void PopoverWindow::releaseWindow()
{
    if (isVisible() || !testAttribute(Qt::WA_WState_Created))
        return;
    // A window of ours still open over the panel (a file dialog parented to
    // the content) needs its transient parent.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (const QWidget* child : children) {
        if (child->isWindow() && child->isVisible())
            return;
    }
    // Closed, the panel keeps no native window and no backing store (a
    // 360 × 560 picture of its last frame); the next opening makes both anew.
    destroy();
}

bool PopoverWindow::ownsWindow(const QWidget* window) const
{
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    const QWindow* own = windowHandle();
    for (const QWindow* w = window ? window->windowHandle() : nullptr; w; w = w->transientParent()) {
        if (w == own)
            return true;
    }
    return false;
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_activationPending && event->type() == QEvent::Expose && watched == windowHandle()
        && windowHandle()->isExposed()) {
        m_activationPending = false;
        X11WindowHints::activate(windowHandle());
    }
    if (event->type() == QEvent::MouseButtonPress && isOpen() && !pressIsInside(watched))
        closeFromOutside();
    return QWidget::eventFilter(watched, event);
}

bool PopoverWindow::pressIsInside(QObject* receiver) const
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return ownsWindow(widget->window());
    // A press reaches the window system window (QWindow) before its widget;
    // the fallback tray icon is such a window with no widget at all.
    auto* window = qobject_cast<QWindow*>(receiver);
    if (!window)
        return true;
    for (const QWindow* w = window; w; w = w->transientParent()) {
        if (w == windowHandle())
            return true;
    }
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (const QWidget* widget : topLevels) {
        if (widget->windowHandle() == window)
            return ownsWindow(widget);
    }
    return false;
}
