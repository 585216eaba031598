#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>

/// A stand-in for a desktop's idle monitor: owns `service` on the session bus
/// through a connection of its own and answers `method` of `interface` at each
/// of `paths`. It serves from its own thread because the sources call with
/// QDBus::Block, which does not run the caller's event loop.
class FakeIdleService {
public:
    enum class Behaviour { Answer, Error, Hang };

    FakeIdleService(QString service, QStringList paths, QString interface, QString method, QVariant answer);
    ~FakeIdleService();
    FakeIdleService(const FakeIdleService&) = delete;
    FakeIdleService& operator=(const FakeIdleService&) = delete;

    /// Takes effect at the next call.
    void setBehaviour(Behaviour behaviour);
    int calls() const;

private:
    class Object;

    QString m_service;
    QStringList m_paths;
    QString m_connectionName;
    QThread m_thread;
    std::unique_ptr<Object> m_object;
};
