// The deployment's backend.conf: an INI file anyone with write access to the
// configuration folders can change. Read through the real reader from a file;
// the same bytes, split at the first line break, also go to the checks of a
// URL and key as given.

#include "FuzzSupport.h"
#include "reporting/BackendConfig.h"

#include <QFile>
#include <QHostAddress>

namespace {

// What a ready configuration promises: an endpoint that only travels over
// HTTPS (or plain HTTP to this machine) and a key fit for a header value.
void checkReady(const BackendConfig& config, const QString& context)
{
    if (!config.isReady()) {
        FUZZ_CHECK(config.endpoint().isEmpty() && config.key().isEmpty(), context);
        return;
    }
    const QUrl endpoint = config.endpoint();
    FUZZ_CHECK(endpoint.isValid() && !endpoint.host().isEmpty(), context);
    FUZZ_CHECK(endpoint.path().endsWith(QLatin1String("/rest/v1/pomelle_user_activity_log")), context);
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        const QString host = endpoint.host();
        const QHostAddress address(host);
        FUZZ_CHECK(host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                || (!address.isNull() && address.isLoopback()),
            context);
    } else {
        FUZZ_CHECK(scheme == QLatin1String("https"), context);
    }
    const QString key = config.key();
    FUZZ_CHECK(!key.isEmpty(), context);
    for (const QChar c : key)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7F, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);

    // QSettings caches what it read per path, so each input gets a new one.
    static quint64 serial = 0;
    const QString path = FuzzSupport::folder() + QStringLiteral("/backend-%1.conf").arg(++serial);
    FuzzSupport::writeFile(path, input);
    checkReady(BackendConfig::fromFile(path), QStringLiteral("from file"));
    QFile::remove(path);

    const qsizetype lineBreak = input.indexOf('\n');
    const QString url = QString::fromUtf8(lineBreak < 0 ? input : input.left(lineBreak));
    const QString key = lineBreak < 0 ? QString() : QString::fromUtf8(input.mid(lineBreak + 1));
    checkReady(BackendConfig(url, key), QStringLiteral("url and key"));
    return 0;
}
