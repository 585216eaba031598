#include "platform/MachineId.h"

#include "engine/Console.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

// Chosen once at random for this program; see applicationId().
constexpr QUuid kApplicationId(0x0657dc63, 0xf142, 0x4b0c, 0xb2, 0x0e, 0xf4, 0xa0, 0x59, 0xb2, 0x96, 0x37);

// machine-id(5): 32 lower-case hexadecimal digits and a newline. systemd also
// accepts upper case when reading, so do we.
std::optional<QByteArray> parseMachineId(const QByteArray& text)
{
    const QByteArray digits = text.trimmed();
    if (digits.size() != 32)
        return std::nullopt;
    const bool allHex = std::all_of(digits.begin(), digits.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    if (!allHex)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(digits);
    // An all-zero id is systemd's "no id" value, never a real one.
    if (bytes.count('\0') == bytes.size())
        return std::nullopt;
    return bytes;
}

} // namespace

QUuid MachineId::applicationId()
{
    return kApplicationId;
}

QStringList MachineId::defaultPaths()
{
    return { QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id") };
}

std::optional<QByteArray> MachineId::readMachineId(const QStringList& paths)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A valid file is 33 bytes; reading a little more rejects longer ones
        // without reading a large file whole.
        if (auto id = parseMachineId(file.read(64)))
            return id;
    }
    return std::nullopt;
}

QString MachineId::appSpecificId(const QByteArray& machineId, const QUuid& appId)
{
    QByteArray digest
        = QMessageAuthenticationCode::hash(appId.toRfc4122(), machineId, QCryptographicHash::Sha256).left(16);
    // Mark it as a random (version 4, variant 1) UUID, as systemd does, so it
    // reads as a well-formed UUID wherever it ends up.
    digest[6] = static_cast<char>((static_cast<quint8>(digest[6]) & 0x0F) | 0x40);
    digest[8] = static_cast<char>((static_cast<quint8>(digest[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces).toUpper();
}

QString MachineId::deviceId(const QStringList& paths)
{
    if (const auto machineId = readMachineId(paths))
        return appSpecificId(*machineId, applicationId());
    Console::line(QStringLiteral("[SupabaseService] 无法获取 IOPlatformExpertDevice，使用回退 UUID"));
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
