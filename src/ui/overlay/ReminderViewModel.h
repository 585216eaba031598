#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SettingsStore;
class Timer;
class TimerSource;

/// The state behind one break overlay: the messages and background choice
/// copied from the settings, and the overlay's own countdown of seconds that
/// closes it at zero. One instance per break, shared by the overlay views of
/// every screen so they all show the same number and close together. Lives
/// on the GUI thread only.
///
/// Every field notifies on every assignment, also when the value is unchanged.
class ReminderViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        int remainingSeconds READ remainingSeconds WRITE setRemainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(int totalCountdownSeconds READ totalCountdownSeconds WRITE setTotalCountdownSeconds NOTIFY
            totalCountdownSecondsChanged)
    Q_PROPERTY(int reminderCount READ reminderCount WRITE setReminderCount NOTIFY reminderCountChanged)
    Q_PROPERTY(QString reminderText READ reminderText WRITE setReminderText NOTIFY reminderTextChanged)
    Q_PROPERTY(std::optional<QString> backgroundImagePath READ backgroundImagePath WRITE
            setBackgroundImagePath NOTIFY backgroundImagePathChanged)
    Q_PROPERTY(
        QString backgroundMode READ backgroundMode WRITE setBackgroundMode NOTIFY backgroundModeChanged)
    Q_PROPERTY(std::optional<QString> systemWallpaperName READ systemWallpaperName WRITE
            setSystemWallpaperName NOTIFY systemWallpaperNameChanged)
    Q_PROPERTY(
        QString backgroundBlur READ backgroundBlur WRITE setBackgroundBlur NOTIFY backgroundBlurChanged)
    Q_PROPERTY(int backgroundTransparency READ backgroundTransparency WRITE setBackgroundTransparency NOTIFY
            backgroundTransparencyChanged)

public:
    /// Reads the settings from `settings` at once (and again on each
    /// triggerReminder()); runs the countdown on `timers`. Production passes
    /// the shared database and QtTimerSource::instance(). Prints
    /// "[ReminderViewModel] init".
    ReminderViewModel(SettingsStore& settings, TimerSource& timers, QObject* parent = nullptr);
    ~ReminderViewModel() override;

    /// Seconds left on the overlay's countdown (60 until settings are read).
    int remainingSeconds() const { return m_remainingSeconds; }
    /// Length of the countdown when it was last started: the bar's denominator.
    int totalCountdownSeconds() const { return m_totalCountdownSeconds; }
    /// How many times triggerReminder() ran on this instance.
    int reminderCount() const { return m_reminderCount; }
    /// The messages, one per line, separated by line feeds.
    QString reminderText() const { return m_reminderText; }
    /// File name of the copied custom picture, if any.
    std::optional<QString> backgroundImagePath() const { return m_backgroundImagePath; }
    /// Where the background comes from; a background mode value, unchecked.
    QString backgroundMode() const { return m_backgroundMode; }
    /// File name of the chosen system wallpaper, for the fixed-wallpaper mode.
    std::optional<QString> systemWallpaperName() const { return m_systemWallpaperName; }
    /// Blur level name of the background picture, unchecked.
    QString backgroundBlur() const { return m_backgroundBlur; }
    /// How see-through the background is, in percent, unchecked.
    int backgroundTransparency() const { return m_backgroundTransparency; }

    void setRemainingSeconds(int seconds);
    void setTotalCountdownSeconds(int seconds);
    void setReminderCount(int count);
    void setReminderText(const QString& text);
    void setBackgroundImagePath(const std::optional<QString>& path);
    void setBackgroundMode(const QString& mode);
    void setSystemWallpaperName(const std::optional<QString>& name);
    void setBackgroundBlur(const QString& blur);
    void setBackgroundTransparency(int percent);

    /// Installs the action that closes the overlay. It runs at most once:
    /// whatever calls it clears it first. It may close the overlay windows;
    /// close them with deleteLater(), since the call can come from inside one
    /// of their buttons.
    void setOnRequestDismiss(std::function<void()> action);
    bool hasOnRequestDismiss() const { return static_cast<bool>(m_onRequestDismiss); }

    /// Copies the stored settings into the fields. Blank messages (only white
    /// space and line breaks) become the default three; other text is kept as
    /// stored, untrimmed. The background fields are copied unchecked, and the
    /// countdown is set to the stored break length. The total is left alone.
    void loadSettings();
    /// One more break: counts it, reads the settings again and starts the
    /// countdown. Call it after setOnRequestDismiss() and before showing.
    void triggerReminder();
    /// Starts the countdown from the current remainingSeconds, which becomes
    /// the total; a running countdown is replaced. The first tick comes one
    /// second after the start; the tick that finds zero or less closes the
    /// overlay.
    void startCountdown();
    /// Ends the break now: stops the countdown and closes the overlay.
    void skip();
    /// Whether the countdown's tick is running.
    bool isCountingDown() const { return static_cast<bool>(m_tick); }

    /// Opacity of the overlay's background layer for a transparency setting:
    /// (100 − t) / 100 with t clamped to 0..90, so the background never
    /// vanishes completely.
    static qreal backgroundAlpha(int transparency);

signals:
    void remainingSecondsChanged(int seconds);
    void totalCountdownSecondsChanged(int seconds);
    void reminderCountChanged(int count);
    void reminderTextChanged(const QString& text);
    void backgroundImagePathChanged(const std::optional<QString>& path);
    void backgroundModeChanged(const QString& mode);
    void systemWallpaperNameChanged(const std::optional<QString>& name);
    void backgroundBlurChanged(const QString& blur);
    void backgroundTransparencyChanged(int percent);

private:
    void tick();
    void requestDismiss();

    int m_remainingSeconds = 60;
    int m_totalCountdownSeconds = 60;
    int m_reminderCount = 0;
    QString m_reminderText;
    std::optional<QString> m_backgroundImagePath;
    QString m_backgroundMode = QStringLiteral("systemDefault");
    std::optional<QString> m_systemWallpaperName;
    QString m_backgroundBlur = QStringLiteral("standard");
    int m_backgroundTransparency = 0;

    std::function<void()> m_onRequestDismiss;
    SettingsStore& m_settings;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_tick;
};
