// The device id sent as user_id: derived from the machine id for this program
// only, stable, shaped as a UUID, and random per run without a machine id.
#include "platform/MachineId.h"

#include "engine/Console.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Computed independently of this code, with Python's hmac and hashlib:
//   key = bytes.fromhex("0123456789abcdef0123456789abcdef")
//   d = bytearray(hmac.new(key, uuid.UUID("0657dc63-f142-4b0c-b20e-f4a059b29637").bytes,
//                          hashlib.sha256).digest()[:16])
//   d[6] = d[6] & 0x0F | 0x40; d[8] = d[8] & 0x3F | 0x80
//   str(uuid.UUID(bytes=bytes(d))).upper()
// The same script gives what `systemd-id128 machine-id --app-specific=...`
// prints for a real machine id.
const QByteArray kMachineIdText = "0123456789abcdef0123456789abcdef";
// The id expected from kMachineIdText with the fixed application id, in the upper-case, dashed
// form that deviceId returns.
const QString kExpectedId = QStringLiteral("EBE157FD-4403-495F-A108-C04E91760C22");

// Upper-case UUID text with version digit 4 and variant digit 8, 9, A or B, which are the bits the
// derivation sets.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));

// The single console line expected when no machine id is usable and a random id is used instead.
const QString kFallbackLine
    = QStringLiteral("[SupabaseService] 无法获取 IOPlatformExpertDevice，使用回退 UUID");

} // namespace

class TestDeviceId : public QObject {
    Q_OBJECT

private slots:
    void init();
    void applicationIdIsFixed();
    void derivesTheKnownId();
    void rejectsInvalidMachineIds_data();
    void rejectsInvalidMachineIds();
    void fallsBackToTheDbusCopy();
    void randomIdWithoutMachineId();
    void matchesSystemd();

private:
    QString writeFile(const QString& name, const QByteArray& text);
    QTemporaryDir m_dir;
};

// Runs before each test function. m_dir is one directory for the whole test object, so a file name
// reused by a later test is overwritten, since writeFile truncates.
void TestDeviceId::init()
{
    QVERIFY(m_dir.isValid());
}

// Returns an empty path when the file cannot be written in full; callers that check the result
// treat that as a failure.
QString TestDeviceId::writeFile(const QString& name, const QByteArray& text)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return {};
    return path;
}

void TestDeviceId::applicationIdIsFixed()
{
    // Changing it would give every installation a new device id.
    QCOMPARE(MachineId::applicationId(), QUuid(QStringLiteral("0657dc63-f142-4b0c-b20e-f4a059b29637")));
}

void TestDeviceId::derivesTheKnownId()
{
    // The trailing newline matches a real machine-id file and must not change the result.
    const QString path = writeFile(QStringLiteral("machine-id"), kMachineIdText + '\n');
    // Captures the console so the test can check that a successful derivation prints nothing.
    Console::Capture console;

    const QString first = MachineId::deviceId({ path });
    const QString second = MachineId::deviceId({ path });

    QCOMPARE(first, kExpectedId);
    QCOMPARE(second, first);
    QVERIFY(kUuidV4.match(first).hasMatch());
    // The raw machine id must not show up in the result once the dashes are removed, in either
    // letter case.
    QVERIFY(!QString(first).remove(u'-').contains(QString::fromLatin1(kMachineIdText), Qt::CaseInsensitive));
    QCOMPARE(console.lines(), QStringList());
    // systemd accepts upper-case digits, and so do we: same id.
    const QString upper = writeFile(QStringLiteral("machine-id-upper"), kMachineIdText.toUpper() + '\n');
    QCOMPARE(MachineId::deviceId({ upper }), kExpectedId);
}

void TestDeviceId::rejectsInvalidMachineIds_data()
{
    QTest::addColumn<QByteArray>("text");

    // Each text here must be rejected. The accepted form is 32 hex digits and a newline; these
    // rows break it by being empty, too short, too long, containing a non-hex character or dashes,
    // or being all zeros.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("uninitialized") << QByteArray("uninitialized\n");
    QTest::newRow("too short") << kMachineIdText.left(31) + '\n';
    QTest::newRow("too long") << kMachineIdText + "0\n";
    QTest::newRow("not hex") << QByteArray("0123456789abcdef0123456789abcdeg\n");
    QTest::newRow("all zero") << QByteArray(32, '0') + '\n';
    QTest::newRow("uuid with dashes") << QByteArray("01234567-89ab-cdef-0123-456789abcdef\n");
}

void TestDeviceId::rejectsInvalidMachineIds()
{
    QFETCH(QByteArray, text);
    const QString path = writeFile(QStringLiteral("machine-id"), text);
    QVERIFY(!path.isEmpty());

    // For each of these, readMachineId returns an empty optional instead of a value.
    QVERIFY(!MachineId::readMachineId({ path }).has_value());
}

void TestDeviceId::fallsBackToTheDbusCopy()
{
    const QString empty = writeFile(QStringLiteral("etc-machine-id"), QByteArray());
    const QString dbus = writeFile(QStringLiteral("dbus-machine-id"), kMachineIdText + '\n');

    // Paths are tried in order, so a missing first file and an empty first file both fall through
    // to the next one.
    QCOMPARE(MachineId::deviceId({ m_dir.filePath(QStringLiteral("missing")), dbus }), kExpectedId);
    QCOMPARE(MachineId::deviceId({ empty, dbus }), kExpectedId);
}

void TestDeviceId::randomIdWithoutMachineId()
{
    // A missing path and an uninitialized file, so neither gives a usable machine id.
    const QStringList nowhere { m_dir.filePath(QStringLiteral("missing")),
        writeFile(QStringLiteral("machine-id"), "uninitialized\n") };
    Console::Capture console;

    const QString first = MachineId::deviceId(nowhere);
    // Checked after the first call only, before the second call can print anything.
    QCOMPARE(console.lines(), QStringList({ kFallbackLine }));
    const QString second = MachineId::deviceId(nowhere);

    QVERIFY2(kUuidV4.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(kUuidV4.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second); // never stored: each run gets its own
}

// Skips unless the systemd-id128 tool is installed and both it and MachineId can read this
// machine's id. If they can, the app-specific id the tool prints, upper-cased, must equal
// deviceId() with its dashes removed.
void TestDeviceId::matchesSystemd()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-id128"));
    if (tool.isEmpty())
        QSKIP("systemd-id128 is not installed");
    if (!MachineId::readMachineId(MachineId::defaultPaths()))
        QSKIP("this machine has no readable machine id");

    QProcess process;
    // The Id128 format gives 32 hex digits with no dashes or braces, which is the form the
    // --app-specific option takes.
    const QString appId = MachineId::applicationId().toString(QUuid::Id128);
    process.start(tool, { QStringLiteral("machine-id"), QStringLiteral("--app-specific=") + appId });
    // Waits at most ten seconds, so a tool that hangs fails the test instead of blocking it.
    QVERIFY(process.waitForFinished(10000));
    if (process.exitCode() != 0)
        QSKIP("systemd-id128 cannot read the machine id here");
    const QString expected = QString::fromLatin1(process.readAllStandardOutput()).trimmed().toUpper();

    QCOMPARE(MachineId::deviceId().remove(u'-'), expected);
}

QTEST_GUILESS_MAIN(TestDeviceId)
#include "tst_deviceid.moc"
