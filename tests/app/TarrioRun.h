#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// One run of the built program, started the way a user starts it but in a
/// private home: its own HOME (with Documents, ~/.config and ~/.local/share
/// inside), runtime folder and configuration search path, so nothing of the
/// real user's is read or written. Its console is read live; every line is
/// kept with the wall-clock time it arrived, so tests wait on lines instead of
/// sleeping and can compare when things happened.
///
/// The program path comes from the environment variable TARRIO_BIN. The home
/// folder is kept between start() calls, so a second run finds what the first
/// one stored.
class TarrioRun : public QObject {
    Q_OBJECT

public:
    /// A console line and when it arrived (ms since 1970, UTC).
    struct Line {
        QString text;
        qint64 arrivedAtMs = 0;
    };

    TarrioRun();
    ~TarrioRun() override;

    /// TARRIO_BIN, when it names a file; empty otherwise.
    static QString program();

    QString homePath() const;
    /// ~/Documents, where the program keeps its database.
    QString documentsPath() const;
    /// ~/Documents/pomelle.sqlite3
    QString databasePath() const;
    /// $XDG_CONFIG_HOME (~/.config).
    QString configPath() const;
    /// $XDG_DATA_HOME (~/.local/share).
    QString dataPath() const;

    /// Sets a variable of the program's environment for the next start()
    /// (TZ, for one).
    void setEnvironmentValue(const QString& name, const QString& value);

    /// Starts the program with `arguments`; the lines of an earlier run are
    /// dropped.
    bool start(const QStringList& arguments = {});
    /// Waits up to `timeoutMs` for the program to end by itself; true when it
    /// did, with exit status 0.
    bool waitForExit(int timeoutMs);
    bool isRunning() const;
    /// The running program's process id; 0 when none runs.
    qint64 processId() const { return m_process.processId(); }

    /// Waits up to `timeoutMs` for a line equal to `text` at index `from` or
    /// later; returns its index, or -1.
    qsizetype waitForLine(const QString& text, int timeoutMs, qsizetype from = 0);
    /// As waitForLine(), for a line beginning with `prefix`.
    qsizetype waitForLineStartingWith(const QString& prefix, int timeoutMs, qsizetype from = 0);
    /// The first line equal to `text` at index `from` or later, or -1.
    qsizetype indexOf(const QString& text, qsizetype from = 0) const;
    /// The first line beginning with `prefix` at index `from` or later, or -1.
    qsizetype indexOfPrefix(const QString& prefix, qsizetype from = 0) const;
    const QList<Line>& lines() const { return m_lines; }
    /// When line `index` arrived, ms since 1970 (UTC).
    qint64 arrivedAt(qsizetype index) const { return m_lines.at(index).arrivedAtMs; }

    /// Ends the program with SIGTERM, as a logout does; true when it ended
    /// within 30 s with exit status 0 (the sanitizers exit with 1 on a leak).
    bool stop();

    /// Every line so far and what the program wrote to standard error: the
    /// story a failed check should tell.
    QString transcript() const;
    /// Everything the program wrote to standard error, uncut.
    const QByteArray& errors() const { return m_errors; }

    /// Wall-clock time now, ms since 1970 (UTC), on the clock the lines use.
    static qint64 nowMs();

private:
    void readLines();

    QTemporaryDir m_home;
    QTemporaryDir m_runtime; // 0700, as a runtime folder must be
    QProcessEnvironment m_extra;
    QProcess m_process;
    QByteArray m_pending;
    QByteArray m_errors;
    QList<Line> m_lines;
};
