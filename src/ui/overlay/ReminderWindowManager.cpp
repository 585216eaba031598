/*
 * Owns the break overlay windows, one per screen. showReminder() closes any previous overlay and,
 * when the desktop cannot blend translucent windows, takes pictures of the screens as backdrops.
 * It then reuses windows readied by prepareWindows(), or creates new ones, gives each a view and
 * presents it through the shared surface role. Dismissed windows are hidden and deleted later;
 * windowsReleased() fires once the last of them is destroyed and none is open. Tests may replace
 * the role, the translucency probe, the screen grab and the backdrop area; otherwise the X11
 * helpers and OverlaySurfaceRoles are used.
 */
#include "ui/overlay/ReminderWindowManager.h"

#include "engine/Console.h"
#include "platform/x11/X11ScreenGrab.h"
#include "platform/x11/X11WindowHints.h"
#include "ui/overlay/OverlaySurfaceRoles.h"
#include "ui/overlay/ReminderWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>

#include <utility>

ReminderWindowManager& ReminderWindowManager::shared()
{
    // Made on the first call and parented to the application object, if there is one; the
    // aboutToQuit connection is made only in that case.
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
    // Windows already destroyed give a null pointer, and deleting null does nothing.
    for (const QPointer<ReminderWindow>& window : windows)
        delete window.data();
    releasePreparedWindows();
}

void ReminderWindowManager::showReminder(const std::function<QWidget*()>& makeView)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    Console::line(
        QStringLiteral("[ReminderWindowManager] showReminder 被调用，屏幕数: %1").arg(screens.size()));
    // Emitted before any window is touched.
    emit closePopoverRequested();
    // Without a compositor the overlay is painted over pictures of the
    // screens, all taken before any overlay maps. An overlay still up covers
    // its screen: its pictures are used again instead.
    QHash<QScreen*, Backdrop> backdrops;
    const bool grab = !translucencyAvailable();
    if (grab) {
        // Backdrops of the overlay still up are saved by screen before dismissAll() empties
        // m_windows.
        for (const QPointer<ReminderWindow>& window : std::as_const(m_windows)) {
            if (window && !window->backdrop().isNull())
                backdrops.insert(window->screen(), window->backdrop());
        }
    }
    dismissAll();
    if (grab) {
        for (QScreen* screen : screens) {
            if (backdrops.contains(screen))
                continue;
            // Only what the overlay will let through from its first frame is
            // kept: nothing for a screen it hides entirely.
            const QRect whole(QPoint(0, 0), screen->size());
            // The backdrop-area callback, when set, is clipped to the screen in screen-local
            // coordinates; without it the whole screen is kept.
            const QRegion area = m_backdropArea ? m_backdropArea(screen).intersected(whole) : QRegion(whole);
            // Such a screen gets a null Backdrop from backdrops.value() below.
            if (area.isEmpty())
                continue;
            backdrops.insert(screen, backdropOf(screen, area));
        }
    }
    // The grabs are done, so whatever X11ScreenGrab prepared for them is let go here.
    releasePreparedGrabs();
    // Called for its side effect: m_surfaceRole must be set before windows are constructed with
    // it.
    surfaceRole();
    for (QScreen* screen : screens) {
        // A prepared window is used only if it matches both the screen and the translucency needed
        // now; otherwise a new one is made.
        ReminderWindow* window = takePreparedWindow(screen, !grab);
        if (!window)
            window = new ReminderWindow(m_surfaceRole, !grab);
        window->setBackdrop(backdrops.value(screen));
        // Each screen gets its own view from makeView; without makeView the window stays empty.
        window->setView(makeView ? makeView() : nullptr);
        m_windows.append(window);
        const QPointer<ReminderWindow> guard(window);
        // The guard keeps a window that is already gone from being dismissed a second time; only
        // the window whose place was lost is dismissed.
        window->present(screen, [this, guard] {
            if (guard)
                dismiss(guard);
        });
    }
    // Readied for a screen that is gone.
    releasePreparedWindows();
}

void ReminderWindowManager::prepareWindows()
{
    // Windows readied earlier are deleted first, so each screen has at most one prepared window.
    releasePreparedWindows();
    surfaceRole();
    // Translucency is decided now; if the answer differs at the break, takePreparedWindow()
    // rejects these windows.
    const bool translucent = translucencyAvailable();
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* window = new ReminderWindow(m_surfaceRole, translucent);
        window->prepare(screen);
        m_preparedWindows.append(window);
    }
}

ReminderWindow* ReminderWindowManager::takePreparedWindow(QScreen* screen, bool translucent)
{
    // The first match is removed from the list, so a prepared window is handed out only once.
    for (qsizetype i = 0; i < m_preparedWindows.size(); ++i) {
        ReminderWindow* window = m_preparedWindows[i];
        if (window && window->isPreparedFor(screen) && window->isTranslucent() == translucent) {
            m_preparedWindows.removeAt(i);
            return window;
        }
    }
    return nullptr;
}

void ReminderWindowManager::releasePreparedWindows()
{
    const auto prepared = std::exchange(m_preparedWindows, {});
    for (const QPointer<ReminderWindow>& window : prepared)
        delete window.data();
}

int ReminderWindowManager::preparedWindowCount() const
{
    // Windows destroyed elsewhere are not counted.
    return int(std::count_if(m_preparedWindows.cbegin(), m_preparedWindows.cend(),
        [](const QPointer<ReminderWindow>& window) { return !window.isNull(); }));
}

void ReminderWindowManager::setSurfaceRole(std::shared_ptr<OverlaySurfaceRole> role)
{
    m_surfaceRole = std::move(role);
}

OverlaySurfaceRole& ReminderWindowManager::surfaceRole()
{
    // The platform role is picked only on first use, unless setSurfaceRole() gave one.
    if (!m_surfaceRole)
        m_surfaceRole = OverlaySurfaceRoles::forPlatform();
    return *m_surfaceRole;
}

void ReminderWindowManager::setTranslucencyProbe(std::function<bool()> probe)
{
    m_translucencyProbe = std::move(probe);
}

bool ReminderWindowManager::translucencyAvailable() const
{
    return m_translucencyProbe ? m_translucencyProbe() : X11WindowHints::translucencyAvailable();
}

void ReminderWindowManager::prepareGrab(QScreen* screen, const QRegion& area)
{
    // Tests that replace the grab prepare nothing for it.
    if (m_screenGrab || translucencyAvailable())
        return;
    // A null region prepares the whole screen; otherwise each rectangle of the region is prepared
    // on its own.
    if (area.isNull()) {
        X11ScreenGrab::prepare(screen);
        return;
    }
    for (const QRect& part : area)
        X11ScreenGrab::prepare(screen, part);
}

void ReminderWindowManager::setBackdropArea(std::function<QRegion(QScreen*)> area)
{
    m_backdropArea = std::move(area);
}

void ReminderWindowManager::releasePreparedGrabs()
{
    X11ScreenGrab::releasePrepared();
}

void ReminderWindowManager::setScreenGrab(std::function<QPixmap(QScreen*)> grab)
{
    m_screenGrab = std::move(grab);
}

Backdrop ReminderWindowManager::backdropOf(QScreen* screen, const QRegion& area) const
{
    const QRect whole(QPoint(0, 0), screen->size());
    // A region covering the whole screen is grabbed in one piece.
    if (area == QRegion(whole))
        return Backdrop(grabScreen(screen));
    // Each part fetched on its own where shared memory serves; otherwise the
    // parts are cut out of a picture of the whole screen.
    if (!m_screenGrab) {
        QList<Backdrop::Piece> pieces;
        for (const QRect& part : area) {
            const QPixmap picture = X11ScreenGrab::grab(screen, part);
            // The first failed part stops the loop; the count check below then falls back to
            // cutting the parts out of one full grab.
            if (picture.isNull())
                break;
            pieces.append({ part, picture });
        }
        if (pieces.size() == area.rectCount())
            return Backdrop(whole.size(), pieces);
    }
    return Backdrop(grabScreen(screen), area);
}

QPixmap ReminderWindowManager::grabScreen(QScreen* screen) const
{
    // Shared memory when the X server offers it, Qt's grab (a copy of every
    // pixel through the X socket) otherwise.
    const QPixmap picture = m_screenGrab ? m_screenGrab(screen) : X11ScreenGrab::grab(screen);
    // If both the replacement grab and the X11 grab give nothing, Qt's grabWindow(0) takes the
    // whole screen.
    return picture.isNull() ? screen->grabWindow(0) : picture;
}

void ReminderWindowManager::dismissAll()
{
    // Guards against re-entry, for example when dismissing a window triggers another call to
    // dismissAll().
    if (m_isDismissing)
        return;
    m_isDismissing = true;
    // The list is swapped out before the loop because dismiss() removes entries from m_windows.
    const auto taken = std::exchange(m_windows, {});
    for (const QPointer<ReminderWindow>& window : taken) {
        if (window)
            dismiss(window);
    }
    m_isDismissing = false;
}

void ReminderWindowManager::dismiss(ReminderWindow* window)
{
    m_windows.removeAll(window);
    // Drops the window's copy of the screen picture now, rather than at the deferred deletion.
    window->setBackdrop(Backdrop());
    window->clearView();
    window->hide();
    ++m_windowsGoing;
    // Counts the deletions still pending. With two windows dismissed the counter goes 2, then 1,
    // then 0, and windowsReleased() fires at 0 only if no new window has been opened meanwhile.
    connect(window, &QObject::destroyed, this, [this] {
        if (--m_windowsGoing == 0 && windowCount() == 0)
            emit windowsReleased();
    });
    // Deferred, since the call can come from inside one of this window's own handlers.
    window->deleteLater();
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
    // Only live windows are counted, because windows() skips destroyed ones.
    return static_cast<int>(windows().size());
}
