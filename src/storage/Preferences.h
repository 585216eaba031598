#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QSettings;

/// The program's own small preferences, kept apart from the settings table:
/// choices made in the tray menu that change how breaks fit into the day
/// (both off until the user turns them on), and the size of the statistics
/// window. They are and are remembered in an INI
/// file (`$XDG_CONFIG_HOME/tarrio/tarrio.conf` by default).
///
/// Main thread only. A file that cannot be read or written leaves the values
/// at their defaults or as last set in this run.
class Preferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool awayCountsAsBreak READ awayCountsAsBreak WRITE setAwayCountsAsBreak NOTIFY
            awayCountsAsBreakChanged)
    Q_PROPERTY(bool postponeOverFullscreen READ postponeOverFullscreen WRITE setPostponeOverFullscreen NOTIFY
            postponeOverFullscreenChanged)

public:
    /// Preferences kept in the INI file at `path`; an empty path keeps them
    /// in memory only.
    explicit Preferences(const QString& path, QObject* parent = nullptr);
    ~Preferences() override;

    /// `$XDG_CONFIG_HOME/tarrio/tarrio.conf` (or its fallback in the home folder).
    static QString defaultPath();

    /// A locked screen or a sleeping machine counts as a break ("锁屏或休眠算作休息").
    bool awayCountsAsBreak() const { return m_awayCountsAsBreak; }
    void setAwayCountsAsBreak(bool on);

    /// A break is held back while a full-screen window is active ("全屏时推迟休息").
    bool postponeOverFullscreen() const { return m_postponeOverFullscreen; }
    void setPostponeOverFullscreen(bool on);

    /// The size the break statistics window was last left at; 720 × 480
    /// until then, and for a stored size that is not a sensible window size.
    QSize historyWindowSize() const { return m_historyWindowSize; }
    void setHistoryWindowSize(const QSize& size);
    static constexpr QSize DefaultHistoryWindowSize { 720, 480 };

signals:
    void awayCountsAsBreakChanged(bool on);
    void postponeOverFullscreenChanged(bool on);

private:
    void store(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_file; ///< none when kept in memory
    bool m_awayCountsAsBreak = false;
    bool m_postponeOverFullscreen = false;
    QSize m_historyWindowSize = DefaultHistoryWindowSize;
};
