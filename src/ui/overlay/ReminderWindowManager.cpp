#include "ui/overlay/ReminderWindowManager.h"

#include "engine/Console.h"
#include "ui/overlay/ReminderWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

ReminderWindowManager& ReminderWindowManager::shared()
{
    static ReminderWindowManager* instance = [] {
        auto* manager = new ReminderWindowManager(QCoreApplication::instance());
        // Widgets must go while the application object is still whole; the
        // manager itself goes with it, later.
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, manager,
                &ReminderWindowManager::destroyWindows);
        return manager;
    }();
    return *instance;
}

ReminderWindowManager::ReminderWindowManager(QObject* parent)
    : QObject(parent)
{ }

ReminderWindowManager::~ReminderWindowManager()
{
    destroyWindows();
}

void ReminderWindowManager::destroyWindows()
{
    // No event loop may be left to run deferred deletions: delete at once.
    const auto windows = std::exchange(m_windows, {});
    for (const QPointer<ReminderWindow>& window : windows)
        delete window.data();
}

void ReminderWindowManager::showReminder(const std::function<QWidget*()>& makeView)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    Console::line(
        QStringLiteral("[ReminderWindowManager] showReminder 被调用，屏幕数: %1").arg(screens.size()));
    emit closePopoverRequested();
    dismissAll();
    for (QScreen* screen : screens) {
        auto* window = new ReminderWindow();
        window->setView(makeView ? makeView() : nullptr);
        window->present(screen);
        m_windows.append(window);
    }
}

void ReminderWindowManager::dismissAll()
{
    if (m_isDismissing)
        return;
    m_isDismissing = true;
    const auto taken = std::exchange(m_windows, {});
    for (const QPointer<ReminderWindow>& window : taken) {
        if (!window)
            continue;
        window->clearView();
        window->hide();
        window->deleteLater();
    }
    m_isDismissing = false;
}

QList<ReminderWindow*> ReminderWindowManager::windows() const
{
    QList<ReminderWindow*> list;
    for (const QPointer<ReminderWindow>& window : m_windows) {
        if (window)
            list.append(window.data());
    }
    return list;
}

int ReminderWindowManager::windowCount() const
{
    return static_cast<int>(windows().size());
}
