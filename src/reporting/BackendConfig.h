#pragma once

#include <QString>
#include <QUrl>

/// Where activity rows are delivered: the backend's base URL and its public
/// anonymous key. They belong to the deployment, never to the source: they are
/// read from the INI file `tarrio/backend.conf` in the user's configuration
/// folder (~/.config/tarrio/backend.conf), or, when there is none, in the
/// system-wide one (/etc/xdg/tarrio/backend.conf):
///
///     [backend]
///     url=https://example.supabase.co
///     key=eyJhbGciOi...
///
/// The key goes out with every request, so it only travels over HTTPS; a
/// plain http:// URL is accepted only for a loopback host (127.0.0.0/8, ::1,
/// localhost), which never leaves the machine.
class BackendConfig {
public:
    enum class Status {
        Ready, ///< a usable URL and key
        NotConfigured, ///< URL or key missing or unusable
        InsecureUrl, ///< http:// to a host that is not loopback: refused
    };

    /// Not configured.
    BackendConfig() = default;
    /// Checks `url` and `key` (surrounding white space ignored).
    BackendConfig(const QString& url, const QString& key);

    /// Reads `url` and `key` of group [backend] from the INI file at `path`;
    /// a missing file is not configured.
    static BackendConfig fromFile(const QString& path);
    /// The deployment's configuration: the first `tarrio/backend.conf` found
    /// in the configuration folders, user's first.
    static BackendConfig load();
    /// The file load() reads, or empty when there is none.
    static QString locateFile();

    Status status() const { return m_status; }
    bool isReady() const { return m_status == Status::Ready; }
    /// Where one activity row is posted: the base URL followed by
    /// "/rest/v1/pomelle_user_activity_log". Empty unless ready.
    QUrl endpoint() const { return m_endpoint; }
    /// The anonymous key. Empty unless ready. Never to be printed.
    QString key() const { return m_key; }

private:
    Status m_status = Status::NotConfigured;
    QUrl m_endpoint;
    QString m_key;
};
