/*
 * Reads three preferences from an INI file once, at construction, checking each value, and writes
 * each later change straight back. Each setter ignores a value equal to the current one; the two
 * toggles then emit their change signals, while the window size changes without a signal. Without
 * a file, store() does nothing and values last only for this run.
 */
#include "storage/Preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace {

const QString awayKey = QStringLiteral("breaks/awayCountsAsBreak");
const QString fullscreenKey = QStringLiteral("breaks/postponeOverFullscreen");
const QString historySizeKey = QStringLiteral("history/windowSize");

/// A stored window size, or none for anything else (a hand-edited file): a
/// width and height of at least a few points and no more than any screen.
std::optional<QSize> storedSize(const QSettings& file, const QString& key)
{
    // "1024x768" gives two parts; "1024" or "1x2x3" gives a count other than two and no size.
    const QStringList parts = file.value(key).toString().split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false;
    bool high = false;
    // Each side is trimmed before toInt, so " 800 x 600" reads as 800 by 600, while "abcx600"
    // leaves wide false.
    const QSize size(parts[0].trimmed().toInt(&wide), parts[1].trimmed().toInt(&high));
    if (!wide || !high || size.width() < 100 || size.height() < 100 || size.width() > 20000
        || size.height() > 20000)
        return std::nullopt;
    return size;
}

/// Only a stored true turns a feature on: anything else read back is off.
bool storedOn(const QSettings& file, const QString& key)
{
    // A bool set through store() reads back as the text "true" or "false"; "1", "yes" or a missing
    // key all read as off.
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
    m_historyWindowSize = storedSize(*m_file, historySizeKey).value_or(DefaultHistoryWindowSize);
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

void Preferences::setHistoryWindowSize(const QSize& size)
{
    // Only zero or negative sides are refused here; a stored 50x50 is written but read back as the
    // default next run.
    if (size == m_historyWindowSize || size.width() <= 0 || size.height() <= 0)
        return;
    m_historyWindowSize = size;
    store(historySizeKey, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

void Preferences::store(const QString& key, const QVariant& value)
{
    if (!m_file)
        return;
    m_file->setValue(key, value);
    // Syncing after every write puts each change on disk at once rather than later.
    m_file->sync();
}
