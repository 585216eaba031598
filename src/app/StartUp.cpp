#include "app/StartUp.h"

#include "engine/ActivityRecorder.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimerSource.h"
#include "reporting/SupabaseService.h"
#include "reporting/UploadTimer.h"
#include "storage/DatabaseService.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/tray/StatusBarManager.h"

namespace {

/// Records through the shared uploader without creating it beforehand: the
/// uploader comes into being at its first use, the first recorded event or
/// the first upload, and fixes the device id (or reports that it has none)
/// at that moment.
class SharedUploaderRecorder final : public ActivityRecorder {
public:
    void logActivity(ActivityType type) override { SupabaseService::shared().logActivity(type); }
};

} // namespace

StartUp::StartUp(std::unique_ptr<IdleTimeSource> idleTimeSource)
    : m_idleTimeSource(idleTimeSource ? std::move(idleTimeSource) : std::make_unique<NullIdleTimeSource>())
{ }

StartUp::~StartUp() = default;

void StartUp::finishLaunching()
{
    // The shared services meet here: the uploader queues into the database,
    // and the scheduler reads the desktop's idle time and records through
    // the uploader.
    DatabaseService& database = DatabaseService::shared();
    SupabaseService::configureShared(database);
    ReminderScheduler& scheduler = ReminderScheduler::shared();
    scheduler.setIdleTimeSource(*m_idleTimeSource);
    static SharedUploaderRecorder uploader;
    scheduler.setActivityRecorder(uploader);

    m_statusBarManager = std::make_unique<StatusBarManager>(StatusBarManager::Services {
        scheduler, database, ReminderWindowManager::shared(), QtTimerSource::instance(),
        BackgroundLoader::provider() });
    m_statusBarManager->setup();

    const Settings settings = database.getSettings();
    scheduler.startReminder(settings.reminderInterval);
    scheduler.updateIdleConfig(settings.idlePauseEnabled, settings.idlePauseMinutes);

    // The first delivery runs on the uploader's own thread, so a slow backend
    // never holds the countdown or the tray.
    m_uploadTimer = std::make_unique<UploadTimer>(
        QtTimerSource::instance(), [] { SupabaseService::shared().flushPendingUploads(); });
    m_uploadTimer->start();
}
