// The backend's URL and key: which values make a usable backend, where the
// request goes, and which configuration file wins.
#include "reporting/BackendConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Status = BackendConfig::Status;
// Registers Status so it can be a column type for QTest::addColumn and QFETCH in the data-driven
// test below.
Q_DECLARE_METATYPE(BackendConfig::Status)

namespace {

// Every row uses this key. When the status is Ready, key() must give it back unchanged, so the row
// that pads it with white space also shows that the key is trimmed.
const QString kKey = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln");

// Creates the parent directories first, because the XDG test writes into directories that do not
// exist yet. Returns false if opening fails or if fewer bytes than given were written.
bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Builds a minimal file with url and key under a [backend] section, the only section fromFile
// reads.
QByteArray confText(const QString& url, const QString& key)
{
    return "[backend]\nurl=" + url.toUtf8() + "\nkey=" + key.toUtf8() + "\n";
}

} // namespace

class TestBackendConfig : public QObject {
    Q_OBJECT

private slots:
    void checksUrlAndKey_data();
    void checksUrlAndKey();
    void readsTheIniFile();
    void userFileWinsOverSystemFile();
};

void TestBackendConfig::checksUrlAndKey_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("endpoint");

    const QString path = QStringLiteral("/rest/v1/pomelle_user_activity_log");
    QTest::newRow("https") << "https://abc.supabase.co" << kKey << Status::Ready
                           << "https://abc.supabase.co" + path;
    QTest::newRow("trailing slash") << "https://abc.supabase.co/" << kKey << Status::Ready
                                    << "https://abc.supabase.co" + path;
    QTest::newRow("white space around")
        << "  https://abc.supabase.co \n"
        << " " + kKey + "\t" << Status::Ready << "https://abc.supabase.co" + path;
    QTest::newRow("path prefix") << "https://gateway.example/api/" << kKey << Status::Ready
                                 << "https://gateway.example/api" + path;
    QTest::newRow("https with port") << "https://db.example:8443" << kKey << Status::Ready
                                     << "https://db.example:8443" + path;

    // Plain HTTP only where the key cannot leave the machine.
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:54321" << kKey << Status::Ready
                                    << "http://127.0.0.1:54321" + path;
    QTest::newRow("http 127.x.y.z") << "http://127.8.9.10" << kKey << Status::Ready
                                    << "http://127.8.9.10" + path;
    QTest::newRow("http ::1") << "http://[::1]:9000" << kKey << Status::Ready << "http://[::1]:9000" + path;
    // The host name is matched case-insensitively and comes back lower-cased in the endpoint.
    QTest::newRow("http localhost") << "http://LocalHost:3000" << kKey << Status::Ready
                                    << "http://localhost:3000" + path;
    QTest::newRow("http remote") << "http://abc.supabase.co" << kKey << Status::InsecureUrl << QString();
    QTest::newRow("http private") << "http://10.0.0.1" << kKey << Status::InsecureUrl << QString();
    QTest::newRow("http ::2") << "http://[::2]" << kKey << Status::InsecureUrl << QString();
    // Names that only start with a loopback address or with localhost are remote hosts, so plain
    // HTTP to them is refused.
    QTest::newRow("http 127 prefix name")
        << "http://127.0.0.1.attacker.example" << kKey << Status::InsecureUrl << QString();
    QTest::newRow("http localhost prefix name")
        << "http://localhost.attacker.example" << kKey << Status::InsecureUrl << QString();

    // Missing or blank parts, a URL without a scheme or host, and schemes other than http and
    // https all give NotConfigured, not InsecureUrl.
    QTest::newRow("nothing") << QString() << QString() << Status::NotConfigured << QString();
    QTest::newRow("no key") << "https://abc.supabase.co" << QString() << Status::NotConfigured << QString();
    QTest::newRow("blank key") << "https://abc.supabase.co"
                               << "   " << Status::NotConfigured << QString();
    QTest::newRow("no url") << QString() << kKey << Status::NotConfigured << QString();
    QTest::newRow("no host") << "https://" << kKey << Status::NotConfigured << QString();
    QTest::newRow("not a url") << "abc.supabase.co" << kKey << Status::NotConfigured << QString();
    QTest::newRow("other scheme") << "ftp://abc.supabase.co" << kKey << Status::NotConfigured << QString();
    // A key is sent as a header value: a line break would add headers.
    QTest::newRow("key with line break")
        << "https://abc.supabase.co" << kKey + "\r\nX-Extra: 1" << Status::NotConfigured << QString();
    // Any white space inside the key makes it unusable, not only line breaks.
    QTest::newRow("key with space") << "https://abc.supabase.co"
                                    << "abc def" << Status::NotConfigured << QString();
}

// For every status except Ready, key() and endpoint() must both be empty, so a rejected
// configuration hands out no key.
void TestBackendConfig::checksUrlAndKey()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(Status, status);
    QFETCH(QString, endpoint);

    const BackendConfig config(url, key);

    QCOMPARE(config.status(), status);
    QCOMPARE(config.isReady(), status == Status::Ready);
    QCOMPARE(config.endpoint().toString(), endpoint);
    QCOMPARE(config.key(), status == Status::Ready ? kKey : QString());
}

void TestBackendConfig::readsTheIniFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backend.conf"));
    // Only the [backend] section counts. The url under [other] must be ignored, the leading # line
    // is a comment, and the quotes around the url value are stripped.
    QVERIFY(writeFile(path,
        "# deployment settings\n[other]\nurl=https://wrong.example\n"
        "[backend]\nurl=\"https://abc.supabase.co\"\nkey="
            + kKey.toUtf8() + "\n"));

    const BackendConfig config = BackendConfig::fromFile(path);
    QCOMPARE(config.status(), Status::Ready);
    QCOMPARE(config.endpoint().host(), QStringLiteral("abc.supabase.co"));
    QCOMPARE(config.key(), kKey);

    // A missing file gives NotConfigured, not an error.
    QCOMPARE(BackendConfig::fromFile(dir.filePath(QStringLiteral("missing.conf"))).status(),
        Status::NotConfigured);
    // The same keys at the top level, outside any section, are not read.
    QVERIFY(writeFile(path, "url=https://abc.supabase.co\nkey=" + kKey.toUtf8() + "\n"));
    QCOMPARE(BackendConfig::fromFile(path).status(), Status::NotConfigured); // not in [backend]
}

// Points both XDG variables into an empty temporary directory, so no file on the host machine is
// found. load() looks for tarrio/backend.conf under each of them.
void TestBackendConfig::userFileWinsOverSystemFile()
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("home-config"));
    const QString system = dir.filePath(QStringLiteral("xdg"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system));

    // With neither file present, locateFile returns an empty path and load gives NotConfigured.
    QCOMPARE(BackendConfig::locateFile(), QString());
    QCOMPARE(BackendConfig::load().status(), Status::NotConfigured);

    QVERIFY(
        writeFile(system + QStringLiteral("/tarrio/backend.conf"), confText("https://system.example", kKey)));
    QCOMPARE(BackendConfig::load().endpoint().host(), QStringLiteral("system.example"));

    // Once both files exist, the one under XDG_CONFIG_HOME is located and its host is used.
    QVERIFY(writeFile(user + QStringLiteral("/tarrio/backend.conf"), confText("https://user.example", kKey)));
    QCOMPARE(BackendConfig::locateFile(), user + QStringLiteral("/tarrio/backend.conf"));
    QCOMPARE(BackendConfig::load().endpoint().host(), QStringLiteral("user.example"));
}

QTEST_GUILESS_MAIN(TestBackendConfig)
#include "tst_backendconfig.moc"
