/*
 * Holds one break's state. loadSettings() copies the stored settings through the notifying
 * setters. triggerReminder() counts the break, reloads them and starts a one-second repeating tick
 * on the injected TimerSource. Each tick lowers remainingSeconds; reaching zero, or skip(), stops
 * the tick and runs the dismiss action at most once. Every setter assigns and emits
 * unconditionally, so listeners hear unchanged values too.
 */
#include "ui/overlay/ReminderViewModel.h"

#include "engine/Console.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

ReminderViewModel::ReminderViewModel(SettingsStore& settings, TimerSource& timers, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_timers(timers)
{
    Console::line(QStringLiteral("[ReminderViewModel] init"));
    // The settings are read here, so the fields hold stored values before any view connects to
    // them.
    loadSettings();
}

ReminderViewModel::~ReminderViewModel() = default;

void ReminderViewModel::setRemainingSeconds(int seconds)
{
    m_remainingSeconds = seconds;
    emit remainingSecondsChanged(seconds);
}

void ReminderViewModel::setTotalCountdownSeconds(int seconds)
{
    m_totalCountdownSeconds = seconds;
    emit totalCountdownSecondsChanged(seconds);
}

void ReminderViewModel::setReminderCount(int count)
{
    m_reminderCount = count;
    emit reminderCountChanged(count);
}

void ReminderViewModel::setReminderText(const QString& text)
{
    m_reminderText = text;
    emit reminderTextChanged(text);
}

void ReminderViewModel::setBackgroundImagePath(const std::optional<QString>& path)
{
    m_backgroundImagePath = path;
    emit backgroundImagePathChanged(path);
}

void ReminderViewModel::setBackgroundMode(const QString& mode)
{
    m_backgroundMode = mode;
    emit backgroundModeChanged(mode);
}

void ReminderViewModel::setSystemWallpaperName(const std::optional<QString>& name)
{
    m_systemWallpaperName = name;
    emit systemWallpaperNameChanged(name);
}

void ReminderViewModel::setBackgroundBlur(const QString& blur)
{
    m_backgroundBlur = blur;
    emit backgroundBlurChanged(blur);
}

void ReminderViewModel::setBackgroundTransparency(int percent)
{
    m_backgroundTransparency = percent;
    emit backgroundTransparencyChanged(percent);
}

void ReminderViewModel::setOnRequestDismiss(std::function<void()> action)
{
    m_onRequestDismiss = std::move(action);
}

void ReminderViewModel::loadSettings()
{
    const Settings settings = m_settings.getSettings();
    // Only text that is blank after trimming is replaced; other text keeps its leading and
    // trailing white space.
    if (settings.reminderText.trimmed().isEmpty())
        setReminderText(defaultReminderText());
    else
        setReminderText(settings.reminderText);
    setBackgroundImagePath(settings.backgroundImagePath);
    setBackgroundMode(settings.backgroundMode);
    setSystemWallpaperName(settings.systemWallpaperName);
    setBackgroundBlur(settings.backgroundBlur);
    setBackgroundTransparency(settings.backgroundTransparency);
    // Only the remaining seconds are reset; the total keeps its last value until startCountdown()
    // copies remaining into it.
    setRemainingSeconds(settings.mainCountdown);
}

void ReminderViewModel::triggerReminder()
{
    // Order matters: loadSettings() sets remainingSeconds to the stored break length, which
    // startCountdown() then takes as the total.
    setReminderCount(m_reminderCount + 1);
    loadSettings();
    startCountdown();
}

void ReminderViewModel::startCountdown()
{
    // The previous tick is dropped first, so two timers never count down the same model.
    m_tick.reset();
    setTotalCountdownSeconds(m_remainingSeconds);
    // The tick holds the model weakly: a tick that outlives it does nothing.
    // Every tick but the one that reaches zero only counts down, so on
    // virtual time those may be stepped over.
    const QPointer<ReminderViewModel> self(this);
    m_tick = m_timers.startRepeatingSkippable(std::chrono::seconds(1),
        [self] {
            if (self)
                self->tick();
        },
        { [self](std::chrono::milliseconds) -> qint64 {
             // How many ticks may be stepped over: all but the last. For example, 5 seconds left
             // allows 4, leaving the final tick to run tick() and dismiss. A destroyed model
             // allows none.
             return self ? std::max(self->m_remainingSeconds - 1, 0) : 0;
         },
            [self](qint64 ticks) {
                // Applies the stepped-over ticks in one assignment without dismissing; the
                // dismissal still comes from a tick() call.
                if (self)
                    self->setRemainingSeconds(self->m_remainingSeconds - static_cast<int>(ticks));
            } });
}

void ReminderViewModel::tick()
{
    // A countdown that starts at zero or below is not lowered further, but it dismisses on its
    // first tick.
    if (m_remainingSeconds > 0)
        setRemainingSeconds(m_remainingSeconds - 1);
    if (m_remainingSeconds <= 0) {
        // The tick is stopped before the dismiss action runs, because that action may destroy this
        // model.
        m_tick.reset();
        requestDismiss();
    }
}

void ReminderViewModel::skip()
{
    m_tick.reset();
    requestDismiss();
}

void ReminderViewModel::requestDismiss()
{
    // Cleared before the call: the action may close the windows that own
    // this model, and it must never run twice.
    const auto action = std::exchange(m_onRequestDismiss, nullptr);
    if (action)
        action();
}

qreal ReminderViewModel::backgroundAlpha(int transparency)
{
    // For example, 30 gives 0.7; 95 is clamped to 90 and gives 0.1; any negative value gives 1.0.
    const int t = std::clamp(transparency, 0, 90);
    return static_cast<qreal>(100 - t) / 100.0;
}
