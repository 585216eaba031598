#include "ui/overlay/BreakBackgrounds.h"

#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "platform/FreedMemory.h"
#include "platform/LowMemoryMonitor.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/overlay/Backdrop.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/theme/DrawingCaches.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

BreakBackgrounds::BreakBackgrounds(ReminderScheduler& scheduler, SettingsStore& settings,
    ReminderWindowManager& windows, TimerSource& timers, BackgroundProvider provider,
    std::unique_ptr<LowMemoryMonitor> lowMemory, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_settings(settings)
    , m_windows(windows)
    , m_timers(timers)
    , m_provider(std::move(provider))
    , m_lowMemory(std::move(lowMemory))
{
    // Every operation of the scheduler assigns several fields in a row; the
    // state is judged once they are all assigned.
    connect(
        &scheduler, &ReminderScheduler::nextReminderDateChanged, this, &BreakBackgrounds::scheduleEvaluation);
    connect(&scheduler, &ReminderScheduler::isPausedChanged, this, &BreakBackgrounds::scheduleEvaluation);
    connect(&scheduler, &ReminderScheduler::isMutedChanged, this, &BreakBackgrounds::scheduleEvaluation);
    connect(
        &scheduler, &ReminderScheduler::isTimerActiveChanged, this, &BreakBackgrounds::scheduleEvaluation);
    connect(&windows, &ReminderWindowManager::windowsReleased, this, [this] {
        // Some of what the windows held (the platform's share of their
        // backing stores, the views' last pictures) is freed only once the
        // event loop has gone round a few more times after they were
        // destroyed: the heap is given back a little later.
        m_releaseTimer = m_timers.startSingleShot(releaseDelay, [this] {
            m_releaseTimer.reset();
            releaseBreak();
        });
    });
    if (m_lowMemory)
        connect(m_lowMemory.get(), &LowMemoryMonitor::lowMemory, this, &BreakBackgrounds::releaseCache);
    m_windows.setBackdropArea([this](QScreen* screen) { return seeThrough(screen); });
    evaluate();
}

BreakBackgrounds::~BreakBackgrounds()
{
    m_windows.setBackdropArea({});
}

PreparedBackgroundSource BreakBackgrounds::source()
{
    return [self = QPointer<BreakBackgrounds>(this)](
               const PreparedBackgroundKey& key) -> std::optional<QFuture<QImage>> {
        if (!self)
            return std::nullopt;
        return self->take(key);
    };
}

std::optional<QFuture<QImage>> BreakBackgrounds::take(const PreparedBackgroundKey& key)
{
    for (qsizetype i = 0; i < m_prepared.size(); ++i) {
        if (m_prepared.at(i).key.screen != key.screen)
            continue;
        const Preparation preparation = m_prepared.takeAt(i);
        // Anything else (the settings changed in the last seconds, the screen
        // changed size) was made for another break: the view makes its own.
        if (preparation.key == key)
            return preparation.future;
        return std::nullopt;
    }
    return std::nullopt;
}

QList<PreparedBackgroundKey> BreakBackgrounds::preparedKeys() const
{
    QList<PreparedBackgroundKey> keys;
    for (const Preparation& preparation : m_prepared)
        keys.append(preparation.key);
    return keys;
}

void BreakBackgrounds::setAway(bool away)
{
    m_away = away;
    if (away) {
        drop();
        m_deadline = QDateTime();
        return;
    }
    scheduleEvaluation();
}

void BreakBackgrounds::scheduleEvaluation()
{
    if (m_evaluationPosted)
        return;
    m_evaluationPosted = true;
    m_timers.post([self = QPointer<BreakBackgrounds>(this)] {
        if (!self)
            return;
        self->m_evaluationPosted = false;
        self->evaluate();
    });
}

void BreakBackgrounds::evaluate()
{
    const QDateTime deadline = m_scheduler.nextReminderDate();
    // Paused (by hand or while the user is away), frozen by the quiet hours,
    // stopped, the screen locked or the machine asleep: no break is coming at
    // a known time, and what was made for one may no longer fit when it comes.
    if (m_away || m_scheduler.isPaused() || m_scheduler.isMuted() || !deadline.isValid()) {
        drop();
        m_deadline = QDateTime();
        return;
    }
    // The same countdown: what waits or was made still holds. A countdown
    // that has just finished keeps its deadline until the break has taken
    // its pictures.
    if (deadline == m_deadline)
        return;
    drop();
    if (!m_scheduler.isTimerActive()) {
        m_deadline = QDateTime();
        return;
    }
    m_deadline = deadline;
    const qint64 wait = m_scheduler.msecsUntilNextReminder().value_or(0)
        - std::chrono::duration_cast<std::chrono::milliseconds>(lead).count();
    if (wait <= 0) {
        prepare();
        return;
    }
    m_timer = m_timers.startSingleShot(std::chrono::milliseconds(wait), [this] {
        m_timer.reset();
        prepare();
    });
}

PreparedBackgroundKey BreakBackgrounds::keyFor(const Settings& settings, QScreen* screen)
{
    PreparedBackgroundKey key;
    key.request.mode = settings.backgroundMode;
    key.request.imagePath = settings.backgroundImagePath;
    key.request.wallpaperName = settings.systemWallpaperName;
    key.request.blurRadius = BlurLevel::radius(settings.backgroundBlur);
    key.transparency = settings.backgroundTransparency;
    key.screen = screen->name();
    key.devicePixelRatio = screen->devicePixelRatio();
    key.pixelSize = (QSizeF(screen->size()) * key.devicePixelRatio).toSize();
    return key;
}

void BreakBackgrounds::prepare()
{
    // Read as the break will read them; a change after this point makes the
    // preparation miss and the break load its own.
    const Settings settings = m_settings.getSettings();

    ++m_preparationCount;
    // The decoded-picture cache fills from here on: from now on a low-memory
    // notice has something to empty.
    if (m_lowMemory)
        m_lowMemory->listen();
    // The overlay's fonts were given back after the last break.
    MainReminderView::warmUpFonts(settings.reminderText);
    // The countdown's first number with its glow, shared by every screen's
    // overlay.
    MainReminderView::warmUpCountdown(settings.mainCountdown);
    // The break's windows, hidden, their buffers ready for the first frame.
    m_windows.prepareWindows();
    for (QScreen* screen : QGuiApplication::screens()) {
        const PreparedBackgroundKey key = keyFor(settings, screen);
        if (key.pixelSize.isEmpty())
            continue;
        auto margin = std::make_shared<std::atomic<int>>(-1);
        QFuture<QImage> future = QtConcurrent::run(MainReminderView::backgroundPool(),
            [provider = m_provider, request = key.request, pixels = key.pixelSize, dpr = key.devicePixelRatio,
                transparency = key.transparency, margin]() -> QImage {
                if (!provider)
                    return {};
                try {
                    QImage picture = provider(request, pixels, dpr);
                    margin->store(Backdrop::seeThroughMargin(picture));
                    // The view's layer, made here rather than in its first
                    // frame.
                    return MainReminderView::backgroundLayer(std::move(picture), transparency);
                } catch (...) {
                    return {};
                }
            });
        const int serial = ++m_preparationSerial;
        m_prepared.append({ key, future, margin, serial });
        ++m_unfinished;
        // Once every screen's picture is made, the decoded wallpapers they
        // were made from are not needed until the next break: the break
        // itself then holds one picture per screen, not the sources too.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this,
            [this, watcher, serial, target = QPointer<QScreen>(screen)] {
                watcher->deleteLater();
                // Where the picture will not hide the screen entirely, the
                // overlay is painted over a picture of the screen: that is
                // made ready too, while the preparation still stands.
                const bool current = std::any_of(m_prepared.cbegin(), m_prepared.cend(),
                    [serial](const Preparation& p) { return p.serial == serial; });
                const QRegion area = current && target ? seeThrough(target) : QRegion();
                if (!area.isEmpty())
                    m_windows.prepareGrab(target, area);
                if (--m_unfinished == 0)
                    SystemWallpaper::clearCache();
            });
        watcher->setFuture(future);
    }
}

QRegion BreakBackgrounds::seeThrough(QScreen* screen)
{
    if (!screen)
        return {};
    const QRect whole(QPoint(0, 0), screen->size());
    for (const Preparation& preparation : std::as_const(m_prepared)) {
        if (preparation.key.screen != screen->name())
            continue;
        const int margin = preparation.future.isFinished() ? preparation.margin->load() : -1;
        // Shown see-through, not made yet, or not what the view will ask for.
        if (margin < 0 || ReminderViewModel::backgroundAlpha(preparation.key.transparency) < 1.0
            || !(preparation.key == keyFor(m_settings.getSettings(), screen)))
            return whole;
        if (margin >= Backdrop::everywhere)
            return whole;
        return Backdrop::edges(whole.size(), int(std::ceil(margin / preparation.key.devicePixelRatio)));
    }
    return whole;
}

void BreakBackgrounds::drop()
{
    m_timer.reset();
    m_windows.releasePreparedGrabs();
    m_windows.releasePreparedWindows();
    // A picture still being made is freed when its job ends.
    m_prepared.clear();
}

void BreakBackgrounds::releaseBreak()
{
    // Preparations left from the break that just ended were not wanted; those
    // of a countdown under way are kept.
    if (!m_scheduler.isTimerActive())
        drop();
    releaseCache();
    emit released();
}

void BreakBackgrounds::releaseCache()
{
    SystemWallpaper::clearCache();
    DrawingCaches::release();
    FreedMemory::giveBack();
}
