#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

/// The identifier that activity rows carry as their user id.
///
/// The machine id in /etc/machine-id is confidential (machine-id(5)): it must
/// not leave the machine, and another program that received it could join its
/// records with ours. So we send an id derived from it for this program only,
/// exactly as systemd's sd_id128_get_machine_app_specific() derives one:
/// HMAC-SHA256 keyed by the 16 machine id bytes over our fixed application id,
/// the first 16 bytes of the digest, marked as a version 4 / variant 1 UUID.
/// It is stable for the life of the installation and reveals nothing of the
/// machine id. `systemd-id128 machine-id --app-specific=<applicationId>`
/// prints the same value in lower case.
class MachineId {
public:
    /// Our application id, the HMAC message. Fixed for good: changing it
    /// changes every installation's device id.
    static QUuid applicationId();

    /// Where the machine id is looked for, in order: /etc/machine-id, then the
    /// older D-Bus copy /var/lib/dbus/machine-id.
    static QStringList defaultPaths();

    /// The 16 machine id bytes from the first of `paths` that holds a valid id
    /// (32 hexadecimal digits, not all zero; systemd's "uninitialized" marker
    /// and empty files do not count). Nothing when none does.
    static std::optional<QByteArray> readMachineId(const QStringList& paths);

    /// The app-specific id for `machineId` (16 bytes) and `appId`, as an
    /// upper-case UUID with dashes.
    static QString appSpecificId(const QByteArray& machineId, const QUuid& appId);

    /// The device id of this run: the app-specific id of the machine id found
    /// in `paths`. Without a readable machine id it prints
    /// "[SupabaseService] 无法获取 IOPlatformExpertDevice，使用回退 UUID" and
    /// returns a random upper-case UUID that is never stored, so such a
    /// machine reports a different id in every run.
    static QString deviceId(const QStringList& paths = defaultPaths());
};
