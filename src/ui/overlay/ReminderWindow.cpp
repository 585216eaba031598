#include "ui/overlay/ReminderWindow.h"

#include "platform/x11/X11WindowHints.h"
#include "ui/overlay/MainReminderView.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

ReminderWindow::ReminderWindow(bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Tarrio"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ReminderWindow::~ReminderWindow() = default;

void ReminderWindow::setView(QWidget* view)
{
    clearView();
    m_view = view;
    if (!view)
        return;
    view->setParent(this);
    layout()->addWidget(view);
    setFocusProxy(view);
    if (auto* overlay = qobject_cast<MainReminderView*>(view))
        overlay->setBackdrop(m_backdrop);
    view->show();
}

void ReminderWindow::setBackdrop(const Backdrop& backdrop)
{
    m_backdrop = backdrop;
    if (auto* overlay = qobject_cast<MainReminderView*>(m_view.data()))
        overlay->setBackdrop(backdrop);
}

void ReminderWindow::clearView()
{
    if (!m_view)
        return;
    QWidget* view = m_view;
    m_view = nullptr;
    setFocusProxy(nullptr);
    layout()->removeWidget(view);
    view->hide();
    view->deleteLater();
}

void ReminderWindow::placeOn(QScreen* screen)
{
    // The native window must exist before the screen is set and the hints
    // are written: all of it has to be in place when the window is mapped.
    winId();
    setScreen(screen);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    X11WindowHints::addStates(
        windowHandle(), { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY" });
    X11WindowHints::setDesktop(windowHandle(), X11WindowHints::AllDesktops);
    setGeometry(screen->geometry());
}

void ReminderWindow::prepare(QScreen* screen)
{
    if (!screen || isVisible())
        return;
    placeOn(screen);
    m_preparedScreen = screen;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The buffer the first frame is painted into, at the window's size,
    // cleared: every page is touched.
    if (QBackingStore* store = backingStore()) {
        store->resize(size());
        store->beginPaint(QRegion(rect()));
        if (QPaintDevice* device = store->paintDevice()) {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
        }
        store->endPaint();
    }
}

bool ReminderWindow::isPreparedFor(const QScreen* screen) const
{
    return screen && m_preparedScreen == screen && windowHandle() && windowHandle()->screen() == screen
        && (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
            || geometry() == screen->geometry());
}

void ReminderWindow::present(QScreen* screen)
{
    if (!screen)
        return;
    if (!isPreparedFor(screen))
        placeOn(screen);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        showFullScreen();
    else
        show();
    raise();
    activateWindow();
    if (m_view)
        m_view->setFocus(Qt::ActiveWindowFocusReason);
}
