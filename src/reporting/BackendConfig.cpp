#include "reporting/BackendConfig.h"

#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The key is sent as a header value: a character outside printable ASCII
// (a line break above all) could add headers of its own, so such a key is
// unusable. A real key is a JWT: base64url segments and dots.
bool isUsableKey(const QString& key)
{
    return !key.isEmpty() && std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F;
    });
}

} // namespace

BackendConfig::BackendConfig(const QString& url, const QString& key)
{
    const QString trimmedKey = key.trimmed();
    const QUrl base(url.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!isUsableKey(trimmedKey) || !base.isValid() || base.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    if (scheme == QLatin1String("http") && !isLoopbackHost(base.host())) {
        m_status = Status::InsecureUrl;
        return;
    }
    // The base is "scheme://host" by convention; a trailing slash or a path
    // prefix (a proxy in front of the backend) still gives one clean path.
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    m_endpoint = base;
    m_endpoint.setPath(path + QStringLiteral("/rest/v1/pomelle_user_activity_log"));
    m_key = trimmedKey;
    m_status = Status::Ready;
}

BackendConfig BackendConfig::fromFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("backend"));
    return BackendConfig(
        file.value(QStringLiteral("url")).toString(), file.value(QStringLiteral("key")).toString());
}

BackendConfig BackendConfig::load()
{
    return fromFile(locateFile());
}

QString BackendConfig::locateFile()
{
    return QStandardPaths::locate(
        QStandardPaths::GenericConfigLocation, QStringLiteral("tarrio/backend.conf"));
}
