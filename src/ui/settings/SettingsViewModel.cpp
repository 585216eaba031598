/*
 * Holds the settings form's editable copy of each stored setting, filled from the settings store
 * on construction and written back only by saveSettings. Each setter stores its value and emits
 * the matching change signal, so bound widgets follow it. saveSettings rebuilds the stored record
 * from the editable values in steps, turning the real-valued interval, countdown and transparency
 * into integers. It then hands the record to the store and logs an activity.
 */
#include "ui/settings/SettingsViewModel.h"

#include "engine/ActivityRecorder.h"
#include "engine/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

SettingsViewModel::SettingsViewModel(SettingsStore& store, ActivityRecorder& activities, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_activities(activities)
{
    // Runs before anyone can connect, so the change signals emitted here reach no one; only the
    // stored values matter.
    loadSettings();
}

SettingsViewModel::~SettingsViewModel() = default;

void SettingsViewModel::setSettings(const Settings& settings)
{
    m_settings = settings;
    emit settingsChanged(settings);
}

void SettingsViewModel::setReminderInterval(double minutes)
{
    m_reminderInterval = minutes;
    emit reminderIntervalChanged(minutes);
}

void SettingsViewModel::setMainCountdown(double seconds)
{
    m_mainCountdown = seconds;
    emit mainCountdownChanged(seconds);
}

void SettingsViewModel::setMuteStart(const QString& text)
{
    m_muteStart = text;
    emit muteStartChanged(text);
}

void SettingsViewModel::setMuteEnd(const QString& text)
{
    m_muteEnd = text;
    emit muteEndChanged(text);
}

void SettingsViewModel::setReminderText(const QString& text)
{
    m_reminderText = text;
    emit reminderTextChanged(text);
}

void SettingsViewModel::setBackgroundImagePath(const std::optional<QString>& path)
{
    m_backgroundImagePath = path;
    emit backgroundImagePathChanged(path);
}

void SettingsViewModel::setBackgroundMode(const QString& mode)
{
    m_backgroundMode = mode;
    emit backgroundModeChanged(mode);
}

void SettingsViewModel::setSystemWallpaperName(const std::optional<QString>& name)
{
    m_systemWallpaperName = name;
    emit systemWallpaperNameChanged(name);
}

void SettingsViewModel::setBackgroundBlur(const QString& blur)
{
    m_backgroundBlur = blur;
    emit backgroundBlurChanged(blur);
}

void SettingsViewModel::setIdlePauseEnabled(bool enabled)
{
    m_idlePauseEnabled = enabled;
    emit idlePauseEnabledChanged(enabled);
}

void SettingsViewModel::setIdlePauseMinutes(int minutes)
{
    m_idlePauseMinutes = minutes;
    emit idlePauseMinutesChanged(minutes);
}

void SettingsViewModel::setBackgroundTransparency(double percent)
{
    m_backgroundTransparency = percent;
    emit backgroundTransparencyChanged(percent);
}

void SettingsViewModel::loadSettings()
{
    const Settings stored = m_store.getSettings();
    // The record is set first, then each editable copy is filled from it.
    setSettings(stored);
    setReminderInterval(stored.reminderInterval);
    setMainCountdown(stored.mainCountdown);
    // With no stored quiet hours the fields start at 22:00 and 07:00. A later save assigns these
    // texts to the record's optional fields, so they are then stored as set values.
    setMuteStart(stored.muteStart.value_or(QStringLiteral("22:00")));
    setMuteEnd(stored.muteEnd.value_or(QStringLiteral("07:00")));
    setReminderText(stored.reminderText);
    setBackgroundImagePath(stored.backgroundImagePath);
    setBackgroundMode(stored.backgroundMode);
    setSystemWallpaperName(stored.systemWallpaperName);
    setBackgroundBlur(stored.backgroundBlur);
    setIdlePauseEnabled(stored.idlePauseEnabled);
    setIdlePauseMinutes(stored.idlePauseMinutes);
    setBackgroundTransparency(stored.backgroundTransparency);
}

void SettingsViewModel::saveSettings()
{
    // One assignment per step, so observers of the record see each of them.
    Settings next = m_settings;
    // The previous value is the record's stored integer, used only for NaN; for example, 12.9
    // minutes is stored as 12.
    next.reminderInterval = truncatedToInt(m_reminderInterval, m_settings.reminderInterval);
    setSettings(next);
    // m_settings already holds the new interval here, but its countdown is still the stored one,
    // so the fallback is unchanged.
    next.mainCountdown = truncatedToInt(m_mainCountdown, m_settings.mainCountdown);
    setSettings(next);
    next.muteStart = m_muteStart;
    setSettings(next);
    next.muteEnd = m_muteEnd;
    setSettings(next);
    next.reminderText = m_reminderText;
    next.backgroundImagePath = m_backgroundImagePath;
    next.backgroundMode = m_backgroundMode;
    next.systemWallpaperName = m_systemWallpaperName;
    next.backgroundBlur = m_backgroundBlur;
    next.idlePauseEnabled = m_idlePauseEnabled;
    next.idlePauseMinutes = m_idlePauseMinutes;
    setSettings(next);
    // For example, 37.5 is stored as 38, 95 as 90 and -3 as 0.
    next.backgroundTransparency
        = storedTransparency(m_backgroundTransparency, m_settings.backgroundTransparency);
    setSettings(next);

    // m_settings now equals the last record set, so the store gets every step's change.
    m_store.saveSettings(m_settings);
    // Logged once per save, whether or not any value changed.
    m_activities.logActivity(ActivityType::UpdateSetting);
}

int SettingsViewModel::truncatedToInt(double value, int previous)
{
    // Converting a real outside int's range (or NaN) to int is undefined; the
    // form never produces one, but a stored value must stay one that the next
    // load reads back as an integer.
    if (std::isnan(value))
        return previous;
    // Truncation goes toward zero: 3.99 gives 3 and -0.7 gives 0.
    const double whole = std::trunc(value);
    // Values at or past either bound saturate instead of converting; for example, 3e9 gives int's
    // maximum.
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(whole);
}

int SettingsViewModel::storedTransparency(double percent, int previous)
{
    // NaN keeps the previous value, clamped too, so a stored value outside 0 to 90 comes back
    // within range.
    if (std::isnan(percent))
        return std::clamp(previous, 0, 90);
    // std::round rounds halves away from zero; clamping the real first keeps
    // infinities and huge values out of the integer conversion.
    return static_cast<int>(std::clamp(std::round(percent), 0.0, 90.0));
}
