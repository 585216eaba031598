#pragma once

#include "ui/overlay/BackgroundProvider.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRegion>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class LowMemoryMonitor;
class QScreen;
class ReminderScheduler;
class ReminderWindowManager;
class SettingsStore;
class Timer;
class TimerSource;
struct Settings;

/// The pictures of the breaks, made just in time and given back right after.
///
/// Shortly before the countdown's deadline (`lead`, or at once when less is
/// left) the next break's background is made on the background pool, one per
/// screen, from the settings as they are then; in the random mode each screen
/// draws its own pick, as at the break. The break's views take them through
/// source(): one is used only when it matches what the view itself would load
/// (mode, picture or wallpaper name, blur, transparency, screen, pixel size),
/// so the overlay shows its picture in its first frame. Where the overlay is
/// painted over pictures of the screens and a screen's picture will not hide
/// it entirely (seeThrough()), the picture of that screen is made ready as
/// soon as its background is made (ReminderWindowManager::prepareGrab()) and
/// let go with the preparation. A pause, an idle
/// pause or the quiet hours drop what was made (it is made again when the
/// countdown runs on), and a preparation not used by the break is dropped;
/// so does time away from the computer (setAway()). A break held back after
/// its deadline (another program is full screen) keeps its preparation: the
/// finished countdown keeps its deadline.
///
/// Shortly after the overlay's windows are gone (ReminderWindowManager::
/// windowsReleased) the remaining preparations, the decoded-picture cache and
/// Qt's drawing caches (DrawingCaches) are released and the freed heap is
/// given back to the system; a low-memory notice empties the caches too (the
/// monitor listens from the first preparation on); the decoded-picture cache
/// is emptied as soon as the preparations are made as well. So between breaks the program rests at its
/// resting size, and a desktop wallpaper changed during the day shows at the next break.
///
/// It follows the scheduler's published state only; the scheduler knows
/// nothing of it. Main thread only.
class BreakBackgrounds : public QObject {
    Q_OBJECT

public:
    /// How long before the deadline the backgrounds are made.
    static constexpr std::chrono::seconds lead { 15 };
    /// How long after the overlay's windows are destroyed its pictures are
    /// released and the heap given back.
    static constexpr std::chrono::seconds releaseDelay { 2 };

    /// Follows `scheduler`, reads the settings from `settings` when it
    /// prepares, releases after `windows` let their overlay go and empties the
    /// cache on `lowMemory`'s notices (none: no notices). `provider` makes a
    /// screen's picture, as for the views. All must outlive this object.
    BreakBackgrounds(ReminderScheduler& scheduler, SettingsStore& settings, ReminderWindowManager& windows,
        TimerSource& timers, BackgroundProvider provider, std::unique_ptr<LowMemoryMonitor> lowMemory,
        QObject* parent = nullptr);
    ~BreakBackgrounds() override;

    /// For the views of a break (MainReminderView::setPreparedBackgrounds());
    /// does nothing once this object is gone.
    PreparedBackgroundSource source();
    /// Hands out the preparation for `key.screen` when it was made for `key`;
    /// either way that screen's preparation is given up here.
    std::optional<QFuture<QImage>> take(const PreparedBackgroundKey& key);

    /// While the user is away (a locked screen, a sleeping machine) the desktop
    /// and the settings the preparations were made from may change before the
    /// break comes: they are dropped when an away episode begins, and made
    /// again as usual once it has ended.
    void setAway(bool away);

    /// The preparations held now, in screen order.
    QList<PreparedBackgroundKey> preparedKeys() const;
    /// Whether a preparation waits for its moment.
    bool isWaitingToPrepare() const { return static_cast<bool>(m_timer); }
    /// The part of `screen` (logical pixels from its top-left) the break's
    /// view will let through in its first frame: the whole screen unless its
    /// picture is made, for what the view will ask (the settings now), and
    /// shown at no transparency; then the strips along the edges as far in as
    /// the picture has see-through pixels (a blurred picture fades out at its
    /// edges), or nothing for an opaque picture. Only that part of the screen
    /// is grabbed for the overlay (ReminderWindowManager::setBackdropArea()).
    QRegion seeThrough(QScreen* screen);
    /// How many times backgrounds were made ahead of a break.
    int preparationCount() const { return m_preparationCount; }

signals:
    /// A break's pictures, the decoded-picture cache and the drawing caches
    /// have been released and the freed heap given back.
    void released();

private:
    struct Preparation {
        PreparedBackgroundKey key;
        QFuture<QImage> future;
        /// Set by the job: how far in from the edges its picture lets
        /// anything through, in device pixels.
        std::shared_ptr<std::atomic<int>> margin;
        int serial = 0;
    };

    /// The key the views of a break will ask for on `screen` with `settings`.
    static PreparedBackgroundKey keyFor(const Settings& settings, QScreen* screen);

    void scheduleEvaluation();
    void evaluate();
    void prepare();
    void drop();
    void releaseBreak();
    void releaseCache();

    ReminderScheduler& m_scheduler;
    SettingsStore& m_settings;
    ReminderWindowManager& m_windows;
    TimerSource& m_timers;
    BackgroundProvider m_provider;
    std::unique_ptr<LowMemoryMonitor> m_lowMemory;

    QDateTime m_deadline; ///< the deadline waited for or prepared for; invalid: none
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<Timer> m_releaseTimer;
    QList<Preparation> m_prepared;
    bool m_evaluationPosted = false;
    bool m_away = false;
    int m_unfinished = 0; ///< preparations whose picture is still being made
    int m_preparationCount = 0;
    int m_preparationSerial = 0;
};
