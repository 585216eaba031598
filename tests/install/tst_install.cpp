/*
 * Installs the build tree once into a temporary DESTDIR and then inspects what lands under usr:
 * the executable, the desktop entry, the metainfo, the control interface and the icons.
 * initTestCase has to succeed first, because every other slot reads paths from m_root, which it
 * sets. Two small readers turn the files into text for exact comparison: one collects the keys of
 * the main desktop-entry group, the other flattens chosen XML elements into strings. Problems
 * reported by the validators become the failure message.
 */
#include "DesktopValidators.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString kId = QStringLiteral(TARRIO_APPLICATION_ID);

/// The [Desktop Entry] keys of a desktop entry, values as written.
QMap<QString, QString> desktopEntryKeys(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // Only lines after a "[Desktop Entry]" header are collected, and any other group header stops
    // collection until that header appears again. The key is everything before the first '=' and
    // the value everything after it, untrimmed. "Name[zh_CN]=…" therefore keeps its locale suffix
    // in the key, and a key written twice keeps its last value.
    bool inMain = false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith('['))
            inMain = line == "[Desktop Entry]";
        else if (inMain && line.contains('='))
            keys.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    }
    return keys;
}

/// The elements called `name`, in document order, each as its attributes
/// ("name=value ") followed by its text.
QStringList elementTexts(const QString& path, const QString& name)
{
    QStringList texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only start tags with the wanted name are used. For example, a launchable element with
        // type="desktop-id" and the text x.desktop becomes "type=desktop-id x.desktop".
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != name)
            continue;
        QString text;
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute& attribute : attributes)
            text += attribute.name().toString() + u'=' + attribute.value().toString() + u' ';
        // IncludeChildElements gathers the text of nested elements as well, so a description made
        // of several paragraphs is one entry. Reading the text also consumes the element's
        // children.
        texts << text + xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    return texts;
}

} // namespace

/// This tree installed into a temporary DESTDIR with prefix /usr: the binary,
/// the desktop entry, the metainfo and the icons where the desktop looks,
/// each passing its freedesktop validator.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_destDir.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR is added to the inherited environment rather than replacing it; with prefix
        // /usr, files land under <DESTDIR>/usr/.
        environment.insert(QStringLiteral("DESTDIR"), m_destDir.path());
        install.setProcessEnvironment(environment);
        install.start(QStringLiteral(TARRIO_CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(TARRIO_BUILD_DIR), QStringLiteral("--prefix"),
                QStringLiteral("/usr") });
        QVERIFY(install.waitForFinished(240000));
        // The merged cmake output becomes the message when the install fails; the wait allows up
        // to 240 s.
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        m_root = m_destDir.path() + QStringLiteral("/usr/");
    }

    void binaryInBin()
    {
        const QFileInfo binary(m_root + QStringLiteral("bin/tarrio"));
        QVERIFY(binary.isFile());
        QVERIFY(binary.isExecutable());
    }

    void desktopEntry()
    {
        const QString path
            = m_root + QStringLiteral("share/applications/") + kId + QStringLiteral(".desktop");
        QVERIFY(QFile::exists(path));
        const QString problems = DesktopValidators::desktopFileProblems(path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        const QMap<QString, QString> keys = desktopEntryKeys(path);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Tarrio"));
        // A Chinese name must be present, but its wording is left free.
        QVERIFY(!keys.value(QStringLiteral("Name[zh_CN]")).isEmpty());
        QVERIFY(!keys.value(QStringLiteral("Comment")).isEmpty());
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Utility;"));
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("tarrio"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), kId);
        QCOMPARE(keys.value(QStringLiteral("StartupNotify")), QStringLiteral("false"));
        QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    }

    void metainfo()
    {
        const QString path
            = m_root + QStringLiteral("share/metainfo/") + kId + QStringLiteral(".metainfo.xml");
        QVERIFY(QFile::exists(path));
        const QString problems = DesktopValidators::metainfoProblems(path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        QCOMPARE(elementTexts(path, QStringLiteral("id")), QStringList { kId });
        QCOMPARE(elementTexts(path, QStringLiteral("launchable")),
            QStringList { QStringLiteral("type=desktop-id ") + kId + QStringLiteral(".desktop") });
        QCOMPARE(elementTexts(path, QStringLiteral("content_rating")).size(), 1);
        QCOMPARE(elementTexts(path, QStringLiteral("release")).size(), 1);
        QVERIFY(!elementTexts(path, QStringLiteral("summary")).isEmpty());
        QVERIFY(!elementTexts(path, QStringLiteral("description")).isEmpty());
        // No screenshot element may be present, while content_rating and release must each appear
        // exactly once.
        QVERIFY(elementTexts(path, QStringLiteral("screenshot")).isEmpty());
    }

    // The command line and panels read the control interface from here; the
    // running instance's own introspection is compared with the same file
    // (tst_control).
    void controlInterface()
    {
        const QString path = m_root + QStringLiteral("share/dbus-1/interfaces/io.github.tarrio.Tarrio1.xml");
        QFile installed(path);
        QVERIFY2(installed.open(QIODevice::ReadOnly), qPrintable(path));
        QFile source(QStringLiteral(TARRIO_CONTROL_INTERFACE_XML));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // The installed interface must match the source XML byte for byte.
        QCOMPARE(installed.readAll(), source.readAll());
        QCOMPARE(elementTexts(path, QStringLiteral("interface")).size(), 1);
        // elementTexts puts attributes first and ends each one with a space, so this prefix check
        // also rejects a longer interface name that merely starts the same way.
        QVERIFY(elementTexts(path, QStringLiteral("interface"))
                    .constFirst()
                    .startsWith(QStringLiteral("name=io.github.tarrio.Tarrio1 ")));
    }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("48 px") << QStringLiteral("48x48/apps/") + kId + QStringLiteral(".png") << 48;
        QTest::newRow("128 px") << QStringLiteral("128x128/apps/") + kId + QStringLiteral(".png") << 128;
        // For the scalable icon, 128 is the side of the viewBox, not a pixel size.
        QTest::newRow("scalable") << QStringLiteral("scalable/apps/") + kId + QStringLiteral(".svg") << 128;
    }

    void icons()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        const QString file = m_root + QStringLiteral("share/icons/hicolor/") + path;
        QVERIFY2(QFile::exists(file), qPrintable(file));
        if (file.endsWith(QStringLiteral(".svg"))) {
            // A square drawing: the theme scales it to every size.
            QFile svg(file);
            QVERIFY(svg.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&svg);
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name(), QStringLiteral("svg"));
            QCOMPARE(
                xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 %1 %1").arg(size));
            // Only the first element inside the svg is checked: it must be a path with this fill.
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name(), QStringLiteral("path"));
            QCOMPARE(xml.attributes().value(QStringLiteral("fill")), QStringLiteral("#0058bc"));
        } else {
            const QImage image(file);
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
            // Transparent corners around the drop, the brand blue inside.
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            // The pixel is in the lower middle: (24, 36) for 48 px and (64, 96) for 128 px.
            QCOMPARE(image.pixelColor(size / 2, size * 3 / 4), QColor(0x00, 0x58, 0xBC));
        }
    }

private:
    QTemporaryDir m_destDir;
    QString m_root;
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
