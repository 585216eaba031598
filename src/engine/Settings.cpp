/*
 * Converts the Settings record to a JSON object and back, and holds the fixed option lists for
 * background mode, blur level and idle threshold. toJson writes every field but leaves out absent
 * optionals. fromJson reads each key through a Reader, which keeps going after a failure but keeps
 * only the first message, so the whole record is built and then dropped if anything failed. The
 * option lists are function-local statics, built on first call and returned by reference.
 */
#include "engine/Settings.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

QString defaultReminderText()
{
    return QStringLiteral("喝口水\n活动一下肩颈\n看看远处放松眼睛");
}

namespace {

// An absent value adds no key at all, which fromJson's optionalText reads back as nothing.
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

/// Reads one key of a settings object, remembering the first failure.
class Reader {
public:
    // Keeps a reference to the object, so the reader must not outlive it; an empty m_error means
    // no failure so far.
    explicit Reader(const QJsonObject& object) : m_object(object) {}

    // JSON numbers arrive as doubles, so only whole values inside the int range are accepted: 5.0
    // gives 5, while 5.5, 3e10 or a string record a failure and give 0.
    int integer(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return 0;
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number
            || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            fail(key, QStringLiteral("an integer"));
            return 0;
        }
        return static_cast<int>(number);
    }

    QString text(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return {};
        // A wrong type records the failure but still returns the converted value; fromJson
        // discards it because ok() is then false.
        if (!value.isString())
            fail(key, QStringLiteral("a string"));
        return value.toString();
    }

    std::optional<QString> optionalText(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        // Unlike the other readers, both a missing key and null mean absent and record no error.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            fail(key, QStringLiteral("a string"));
            return std::nullopt;
        }
        return value.toString();
    }

    bool boolean(const QString& key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return false;
        if (!value.isBool())
            fail(key, QStringLiteral("a Boolean"));
        return value.toBool();
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    // Only the first failure is stored, so a later missing key never replaces an earlier type
    // error.
    bool present(const QString& key, const QJsonValue& value)
    {
        if (!value.isUndefined())
            return true;
        if (ok())
            m_error = QStringLiteral("missing key \"%1\"").arg(key);
        return false;
    }

    void fail(const QString& key, const QString& expected)
    {
        if (ok())
            m_error = QStringLiteral("key \"%1\" is not %2").arg(key, expected);
    }

    const QJsonObject& m_object;
    QString m_error;
};

} // namespace

QJsonObject Settings::toJson() const
{
    QJsonObject object{
        {QStringLiteral("reminderInterval"), reminderInterval},
        {QStringLiteral("mainCountdown"), mainCountdown},
        {QStringLiteral("reminderText"), reminderText},
        {QStringLiteral("backgroundMode"), backgroundMode},
        {QStringLiteral("backgroundBlur"), backgroundBlur},
        {QStringLiteral("idlePauseEnabled"), idlePauseEnabled},
        {QStringLiteral("idlePauseMinutes"), idlePauseMinutes},
        {QStringLiteral("backgroundTransparency"), backgroundTransparency},
    };
    putOptional(object, QStringLiteral("muteStart"), muteStart);
    putOptional(object, QStringLiteral("muteEnd"), muteEnd);
    putOptional(object, QStringLiteral("backgroundImagePath"), backgroundImagePath);
    putOptional(object, QStringLiteral("systemWallpaperName"), systemWallpaperName);
    return object;
}

std::optional<Settings> Settings::fromJson(const QJsonObject& object, QString* error)
{
    Reader read(object);
    // Braced initialisation evaluates its elements left to right, in field order, so the reported
    // error names the first failing field: a missing reminderInterval wins over a bad muteStart.
    Settings settings{
        read.integer(QStringLiteral("reminderInterval")),
        read.integer(QStringLiteral("mainCountdown")),
        read.optionalText(QStringLiteral("muteStart")),
        read.optionalText(QStringLiteral("muteEnd")),
        read.text(QStringLiteral("reminderText")),
        read.optionalText(QStringLiteral("backgroundImagePath")),
        read.text(QStringLiteral("backgroundMode")),
        read.optionalText(QStringLiteral("systemWallpaperName")),
        read.text(QStringLiteral("backgroundBlur")),
        read.boolean(QStringLiteral("idlePauseEnabled")),
        read.integer(QStringLiteral("idlePauseMinutes")),
        read.integer(QStringLiteral("backgroundTransparency")),
    };
    if (!read.ok()) {
        // With no error pointer, the empty result is the only sign of failure.
        if (error)
            *error = read.error();
        return std::nullopt;
    }
    return settings;
}

namespace BackgroundMode {

const QList<BackgroundModeOption>& options()
{
    static const QList<BackgroundModeOption> list{
        {SystemDefault, QStringLiteral(QT_TRANSLATE_NOOP("BackgroundMode", "默认壁纸"))},
        {SystemRandom, QStringLiteral(QT_TRANSLATE_NOOP("BackgroundMode", "随机系统壁纸"))},
        {SystemFixed, QStringLiteral(QT_TRANSLATE_NOOP("BackgroundMode", "固定系统壁纸"))},
        {CustomImage, QStringLiteral(QT_TRANSLATE_NOOP("BackgroundMode", "自定义图片"))},
    };
    return list;
}

// Only an exact, case-sensitive match with one of the four option values passes through; anything
// else, LegacyCustomColor included, becomes SystemDefault.
QString effective(const QString& value)
{
    for (const auto& option : options()) {
        if (option.value == value)
            return value;
    }
    return SystemDefault;
}

} // namespace BackgroundMode

namespace BlurLevel {

const QList<BlurLevelOption>& options()
{
    static const QList<BlurLevelOption> list{
        {QStringLiteral("off"), QStringLiteral(QT_TRANSLATE_NOOP("BlurLevel", "关闭")), 0},
        {QStringLiteral("soft"), QStringLiteral(QT_TRANSLATE_NOOP("BlurLevel", "柔和")), 20},
        {QStringLiteral("standard"), QStringLiteral(QT_TRANSLATE_NOOP("BlurLevel", "标准")), 40},
        {QStringLiteral("strong"), QStringLiteral(QT_TRANSLATE_NOOP("BlurLevel", "强烈")), 60},
    };
    return list;
}

// A linear scan of the four levels; a value matching none of them gets 40, the radius of
// "standard".
int radius(const QString& value)
{
    for (const auto& option : options()) {
        if (option.value == value)
            return option.radius;
    }
    return 40;
}

} // namespace BlurLevel

// Built once and shared; callers get a reference to the same list each time.
const QList<int>& idlePauseMinuteChoices()
{
    static const QList<int> choices{3, 5, 10, 15, 30};
    return choices;
}
