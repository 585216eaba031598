#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT (logout, `kill`, Ctrl+C in a terminal) into a
/// signal on the main thread, so the event loop can end in order: the lock
/// file goes away and every destructor runs. A signal handler may do almost
/// nothing, so it only writes the signal's number into a pipe that the event
/// loop watches. One instance at a time; while it lives it owns both signals,
/// and it gives them back to their earlier handlers when destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    /// Emitted on the main thread once per delivered signal.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
