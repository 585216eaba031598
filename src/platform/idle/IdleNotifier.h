#pragma once

#include <QObject>

#include <chrono>

/// A desktop service that tells when the user has gone without input for a
/// given time and when input comes back, rather than being asked for a
/// running idle counter. At most one notice is armed at a time.
class IdleNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Replaces any armed notice with a fresh one: idled() once `timeout`
    /// passes without input, counted from this call (not from the last
    /// input), then resumed() at the next input, and so on.
    virtual void arm(std::chrono::milliseconds timeout) = 0;
    /// Withdraws the armed notice, if any: nothing more is told.
    virtual void disarm() = 0;

signals:
    /// No input for the armed timeout.
    void idled();
    /// Input again after idled().
    void resumed();
};
