#include "storage/Preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString awayKey = QStringLiteral("breaks/awayCountsAsBreak");
const QString fullscreenKey = QStringLiteral("breaks/postponeOverFullscreen");

/// Only a stored true turns a feature on: anything else read back is off.
bool storedOn(const QSettings& file, const QString& key)
{
    return file.value(key).toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

Preferences::Preferences(const QString& path, QObject* parent)
    : QObject(parent)
{
    if (path.isEmpty())
        return;
    m_file = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_awayCountsAsBreak = storedOn(*m_file, awayKey);
    m_postponeOverFullscreen = storedOn(*m_file, fullscreenKey);
}

Preferences::~Preferences() = default;

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tarrio/tarrio.conf");
}

void Preferences::setAwayCountsAsBreak(bool on)
{
    if (on == m_awayCountsAsBreak)
        return;
    m_awayCountsAsBreak = on;
    store(awayKey, on);
    emit awayCountsAsBreakChanged(on);
}

void Preferences::setPostponeOverFullscreen(bool on)
{
    if (on == m_postponeOverFullscreen)
        return;
    m_postponeOverFullscreen = on;
    store(fullscreenKey, on);
    emit postponeOverFullscreenChanged(on);
}

void Preferences::store(const QString& key, bool value)
{
    if (!m_file)
        return;
    m_file->setValue(key, value);
    m_file->sync();
}
