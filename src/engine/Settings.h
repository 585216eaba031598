#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

/// The default reminder messages: three lines joined by line feeds.
QString defaultReminderText();

/// Every user setting, as one plain value. The record checks nothing: it
/// carries whatever it is given. Construct it field by field in declaration
/// order, or take the defaults and change what differs.
struct Settings {
    int reminderInterval = 60;               ///< minutes between reminders
    int mainCountdown = 60;                  ///< seconds the break overlay counts down
    std::optional<QString> muteStart = QStringLiteral("22:00"); ///< quiet hours start, "HH:mm"
    std::optional<QString> muteEnd = QStringLiteral("07:00");   ///< quiet hours end, "HH:mm"
    QString reminderText = defaultReminderText(); ///< one message per line
    std::optional<QString> backgroundImagePath;   ///< file name in the custom picture folder
    QString backgroundMode = QStringLiteral("systemDefault");
    std::optional<QString> systemWallpaperName;   ///< file name of a system wallpaper
    QString backgroundBlur = QStringLiteral("standard");
    bool idlePauseEnabled = true;
    int idlePauseMinutes = 5;                ///< idle threshold in minutes
    int backgroundTransparency = 0;          ///< percent; 0 is fully opaque

    /// The default record: every field at its default.
    static Settings defaults() { return Settings{}; }

    /// A keyed object whose keys are exactly the field names; absent optional
    /// fields are left out.
    QJsonObject toJson() const;
    /// Reads a keyed object written by toJson(). Optional keys may be missing
    /// (or null); every other key must be present with the right type. On
    /// failure returns nothing and, when `error` is given, says which key.
    static std::optional<Settings> fromJson(const QJsonObject& object, QString* error = nullptr);

    bool operator==(const Settings&) const = default;
};

/// One choice of where the overlay background comes from.
struct BackgroundModeOption {
    QString value; ///< stored in the record, e.g. "systemRandom"
    QString label; ///< untranslated, e.g. "随机系统壁纸" (context "BackgroundMode")
};

/// One blur level of the overlay background.
struct BlurLevelOption {
    QString value;  ///< stored in the record, e.g. "soft"
    QString label;  ///< untranslated, e.g. "柔和" (context "BlurLevel")
    int radius = 0; ///< blur radius in points
};

namespace BackgroundMode {
inline const QString SystemDefault = QStringLiteral("systemDefault");
inline const QString SystemRandom = QStringLiteral("systemRandom");
inline const QString SystemFixed = QStringLiteral("systemFixed");
inline const QString CustomImage = QStringLiteral("customImage");
/// Older databases can hold this; it reads back as SystemDefault.
inline const QString LegacyCustomColor = QStringLiteral("customColor");

/// The four modes in menu order.
const QList<BackgroundModeOption>& options();
/// The mode the overlay acts on: any unknown value counts as SystemDefault.
QString effective(const QString& value);
} // namespace BackgroundMode

namespace BlurLevel {
/// The four levels in menu order: off, soft, standard, strong.
const QList<BlurLevelOption>& options();
/// Radius in points for a stored level; any unknown value blurs like "standard" (40).
int radius(const QString& value);
} // namespace BlurLevel

/// The idle thresholds the settings form offers, in minutes.
const QList<int>& idlePauseMinuteChoices();
