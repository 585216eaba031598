#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

/// Drives tests/tray/sni_test_host.py, a StatusNotifier host on the session
/// bus: sends one command, waits (spinning the event loop, so our own item
/// can answer the host's calls) for its answer, and keeps every item signal
/// the host saw.
class SniTestHost {
public:
    SniTestHost();
    ~SniTestHost();

    /// Starts the script; false when it does not report ready in time.
    bool start();
    /// Sends `command` and returns the answer line whose "event" is
    /// `answerEvent` (or an "error" line); an empty object on time-out.
    QJsonObject request(const QString& command, const QString& answerEvent, int timeoutMs = 5000);
    /// A round trip to `service`: once it returns, every signal the item sent
    /// before is in signals().
    bool sync(const QString& service);

    /// Item signals seen so far ({"member": ..., "args": [...]}).
    QList<QJsonObject> itemSignals() const { return m_signals; }
    /// Item signals named `member` seen so far.
    QList<QJsonObject> itemSignals(const QString& member) const;
    void clearSignals() { m_signals.clear(); }
    /// Services the watcher announced as registered, in order.
    QStringList announcedItems() const { return m_announced; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_answers;
    QList<QJsonObject> m_signals;
    QStringList m_announced;
};
