#pragma once

#include "engine/Settings.h"

#include <QObject>
#include <QString>

#include <optional>

class ActivityRecorder;
class SettingsStore;

/// The editable copy of the settings behind the popover's settings form. The
/// form's controls bind to its fields; loadSettings() fills them from the
/// store and saveSettings() writes them back, stores the record and records an
/// "update_setting" event. It never talks to the scheduler: whoever saves
/// hands the new values on. GUI thread only.
///
/// The interval, the break countdown and the transparency are reals because
/// sliders edit them; the quiet-hours texts are plain texts (empty means not
/// set) because text fields edit them. Every field notifies on every
/// assignment, also when the value is unchanged.
///
/// Saving turns the reals into whole numbers the store can keep and read
/// back: the interval and the countdown drop their fraction, the transparency
/// is rounded half away from zero and kept within 0 to 90. A value beyond the
/// range of a whole number saturates at that range's end, and one that is not
/// a number at all (NaN) keeps the value of the record as last loaded or
/// saved; the transparency is kept within 0 to 90 in every case.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Settings settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(double reminderInterval READ reminderInterval WRITE setReminderInterval NOTIFY
            reminderIntervalChanged)
    Q_PROPERTY(double mainCountdown READ mainCountdown WRITE setMainCountdown NOTIFY mainCountdownChanged)
    Q_PROPERTY(QString muteStart READ muteStart WRITE setMuteStart NOTIFY muteStartChanged)
    Q_PROPERTY(QString muteEnd READ muteEnd WRITE setMuteEnd NOTIFY muteEndChanged)
    Q_PROPERTY(QString reminderText READ reminderText WRITE setReminderText NOTIFY reminderTextChanged)
    Q_PROPERTY(std::optional<QString> backgroundImagePath READ backgroundImagePath WRITE
            setBackgroundImagePath NOTIFY backgroundImagePathChanged)
    Q_PROPERTY(
        QString backgroundMode READ backgroundMode WRITE setBackgroundMode NOTIFY backgroundModeChanged)
    Q_PROPERTY(std::optional<QString> systemWallpaperName READ systemWallpaperName WRITE
            setSystemWallpaperName NOTIFY systemWallpaperNameChanged)
    Q_PROPERTY(
        QString backgroundBlur READ backgroundBlur WRITE setBackgroundBlur NOTIFY backgroundBlurChanged)
    Q_PROPERTY(
        bool idlePauseEnabled READ idlePauseEnabled WRITE setIdlePauseEnabled NOTIFY idlePauseEnabledChanged)
    Q_PROPERTY(
        int idlePauseMinutes READ idlePauseMinutes WRITE setIdlePauseMinutes NOTIFY idlePauseMinutesChanged)
    Q_PROPERTY(double backgroundTransparency READ backgroundTransparency WRITE setBackgroundTransparency
            NOTIFY backgroundTransparencyChanged)

public:
    /// Takes the defaults, then reads the stored record at once. `store` keeps
    /// the record and `activities` records each save; both must outlive the
    /// model (production passes the shared database and uploader).
    SettingsViewModel(SettingsStore& store, ActivityRecorder& activities, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    /// The record as last read or written.
    Settings settings() const { return m_settings; }
    /// Minutes between reminders, as edited.
    double reminderInterval() const { return m_reminderInterval; }
    /// Seconds of the break countdown, as edited.
    double mainCountdown() const { return m_mainCountdown; }
    /// Quiet hours start as shown; empty means not set.
    QString muteStart() const { return m_muteStart; }
    /// Quiet hours end as shown; empty means not set.
    QString muteEnd() const { return m_muteEnd; }
    /// The messages, one per line.
    QString reminderText() const { return m_reminderText; }
    std::optional<QString> backgroundImagePath() const { return m_backgroundImagePath; }
    QString backgroundMode() const { return m_backgroundMode; }
    std::optional<QString> systemWallpaperName() const { return m_systemWallpaperName; }
    QString backgroundBlur() const { return m_backgroundBlur; }
    bool idlePauseEnabled() const { return m_idlePauseEnabled; }
    int idlePauseMinutes() const { return m_idlePauseMinutes; }
    /// Transparency in percent, as edited (unrounded, unclamped).
    double backgroundTransparency() const { return m_backgroundTransparency; }

    void setReminderInterval(double minutes);
    void setMainCountdown(double seconds);
    void setMuteStart(const QString& text);
    void setMuteEnd(const QString& text);
    void setReminderText(const QString& text);
    void setBackgroundImagePath(const std::optional<QString>& path);
    void setBackgroundMode(const QString& mode);
    void setSystemWallpaperName(const std::optional<QString>& name);
    void setBackgroundBlur(const QString& blur);
    void setIdlePauseEnabled(bool enabled);
    void setIdlePauseMinutes(int minutes);
    void setBackgroundTransparency(double percent);

    /// Replaces every field from the stored record, one assignment each, in
    /// declaration order. Absent quiet hours show as "22:00" and "07:00"; an
    /// empty stored text stays empty. Nothing is checked or clamped.
    void loadSettings();
    /// Writes every field into the record (settings notifies at each step),
    /// stores it and records "update_setting", also when nothing changed. The
    /// edited fields themselves are left as they are.
    void saveSettings();

    /// The stored whole number for an edited real: its fraction dropped; the
    /// end of the integer range beyond it; `previous` for NaN.
    static int truncatedToInt(double value, int previous);
    /// The stored transparency for an edited real: rounded half away from
    /// zero, then kept within 0 to 90; NaN keeps `previous` (within 0 to 90).
    static int storedTransparency(double percent, int previous);

signals:
    void settingsChanged(const Settings& settings);
    void reminderIntervalChanged(double minutes);
    void mainCountdownChanged(double seconds);
    void muteStartChanged(const QString& text);
    void muteEndChanged(const QString& text);
    void reminderTextChanged(const QString& text);
    void backgroundImagePathChanged(const std::optional<QString>& path);
    void backgroundModeChanged(const QString& mode);
    void systemWallpaperNameChanged(const std::optional<QString>& name);
    void backgroundBlurChanged(const QString& blur);
    void idlePauseEnabledChanged(bool enabled);
    void idlePauseMinutesChanged(int minutes);
    void backgroundTransparencyChanged(double percent);

private:
    void setSettings(const Settings& settings);

    Settings m_settings;
    double m_reminderInterval = 60.0;
    double m_mainCountdown = 60.0;
    QString m_muteStart = QStringLiteral("22:00");
    QString m_muteEnd = QStringLiteral("07:00");
    QString m_reminderText = defaultReminderText();
    std::optional<QString> m_backgroundImagePath;
    QString m_backgroundMode = QStringLiteral("systemDefault");
    std::optional<QString> m_systemWallpaperName;
    QString m_backgroundBlur = QStringLiteral("standard");
    bool m_idlePauseEnabled = true;
    int m_idlePauseMinutes = 5;
    double m_backgroundTransparency = 0.0;

    SettingsStore& m_store;
    ActivityRecorder& m_activities;
};
