#include "ui/overlay/ReminderWindow.h"

#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/OverlaySurfaceRole.h"

#include <QBackingStore>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

ReminderWindow::ReminderWindow(std::shared_ptr<OverlaySurfaceRole> role, bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | role->windowFlags())
    , m_role(std::move(role))
{
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Tarrio"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ReminderWindow::~ReminderWindow()
{
    m_role->withdraw(this);
}

void ReminderWindow::setVisible(bool visible)
{
    if (!visible)
        m_role->withdraw(this);
    QWidget::setVisible(visible);
}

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

void ReminderWindow::present(QScreen* screen, std::function<void()> lost)
{
    if (!screen)
        return;
    // The native window must exist before the screen is set and the hints
    // are written: all of it has to be in place when the window is mapped.
    // It is made over its screen, which Qt picks by the window's geometry
    // then: on Wayland the surface takes that output's scale when it is made,
    // and the first buffer is drawn at it.
    setScreen(screen);
    setGeometry(screen->geometry());
    winId();
    setScreen(screen);
    m_role->present(this, screen, std::move(lost));
    raise();
    activateWindow();
    if (m_view)
        m_view->setFocus(Qt::ActiveWindowFocusReason);
}

void ReminderWindow::prepare(QScreen* screen)
{
    if (!screen || isVisible())
        return;
    // Made over its screen, as in present().
    setScreen(screen);
    setGeometry(screen->geometry());
    winId();
    setScreen(screen);
    m_preparedScreen = screen;
    // The buffer the first frame is painted into, at the size the window
    // will have, cleared: every page is touched. Painting without a flush
    // puts nothing on screen, on X11 as on Wayland.
    if (QBackingStore* store = backingStore()) {
        const QRect area(QPoint(0, 0), screen->size());
        store->resize(area.size());
        store->beginPaint(QRegion(area));
        if (QPaintDevice* device = store->paintDevice()) {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
        }
        store->endPaint();
    }
}

bool ReminderWindow::isPreparedFor(const QScreen* screen) const
{
    return screen && m_preparedScreen == screen && windowHandle() && windowHandle()->screen() == screen;
}
