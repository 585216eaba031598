/*
 * Tests how DesktopWallpaper finds the picture the desktop currently shows. It reads GNOME
 * background XML (size lists and slideshows), KDE Plasma applet config and XFCE backdrop
 * properties. It turns stored paths, file URIs and KDE packages into existing local files, and
 * asks the running desktop first before trying the others. Each test builds its files under a
 * temporary folder with touch and write. DesktopWallpaper::Environment lets tests replace the
 * desktop name, the KDE config path, the GSettings URI lookup and the XFCE property source.
 * missingGnomeSchemaIsNothing changes the process environment and relies on running before
 * anything queries GSettings.
 */
#include "platform/DesktopWallpaper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestDesktopWallpaper : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;

    QString path(const QString& relative) const { return m_temp.filePath(relative); }

    // Creates parent folders and an empty file, and aborts the whole run if the file cannot be
    // written, since later comparisons would be meaningless.
    QString touch(const QString& relative)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }

    // touch creates the folders, and the second WriteOnly open truncates before the text is
    // written.
    QString write(const QString& relative, const QByteArray& text)
    {
        const QString file = touch(relative);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file));
        f.write(text);
        return file;
    }

private slots:
    void missingGnomeSchemaIsNothing()
    {
        // Runs before anything else asks GSettings: with no schemas installed
        // the lookup answers nothing instead of aborting the process.
        qputenv("XDG_DATA_DIRS", path("no-schemas").toUtf8());
        qunsetenv("GSETTINGS_SCHEMA_DIR");
        QVERIFY(!DesktopWallpaper::gnomePictureUri());
    }

    void gnomeXmlPicksTheClosestSize_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("expected");
        // Across the rows, the expected answer is the smallest existing entry at least as large as
        // the screen, or the largest one when none is, or when no size is given.
        QTest::newRow("exact") << QSize(1920, 1080) << "1920x1080.svg";
        // The 2560 x 1440 entry names a file that is never created, so it is skipped and 3840 x
        // 2160 is expected.
        QTest::newRow("between: the next larger") << QSize(2560, 1440) << "3840x2160.svg";
        QTest::newRow("laptop") << QSize(1366, 768) << "1920x1080.svg";
        QTest::newRow("16:10 between") << QSize(1680, 1050) << "1920x1080.svg";
        QTest::newRow("4K") << QSize(3840, 2160) << "3840x2160.svg";
        QTest::newRow("small 16:10") << QSize(1280, 800) << "1280x800.svg";
        QTest::newRow("larger than all") << QSize(7680, 4320) << "3840x2160.svg";
        QTest::newRow("no screen: largest") << QSize() << "3840x2160.svg";
    }
    void gnomeXmlPicksTheClosestSize()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, expected);
        for (const char* name : { "1280x800.svg", "1920x1080.svg", "3840x2160.svg" })
            touch(QStringLiteral("theme/images/") + name);
        // Entries mix absolute paths and one relative path. The expected result shows that
        // images/1920x1080.svg resolves against the folder of the XML file.
        const QString xml = write("theme/background.xml",
            QStringLiteral(R"(<background>
  <static>
    <duration>8640000.0</duration>
    <file>
      <size width="1280" height="800">%1/1280x800.svg</size>
      <size width="1920" height="1080">images/1920x1080.svg</size>
      <size width="2560" height="1440">%1/2560x1440-missing.svg</size>
      <size width="3840" height="2160">%1/3840x2160.svg</size>
    </file>
  </static>
</background>)")
                .arg(path("theme/images"))
                .toUtf8());
        QCOMPARE(DesktopWallpaper::pictureFromGnomeXml(xml, screen), path("theme/images/" + expected));
    }

    void gnomeXmlSlideshowUsesItsFirstPicture()
    {
        const QString first = touch("show/first.jpg");
        touch("show/second.jpg");
        // A timed slideshow with a start time, a static entry, a transition and a second static
        // entry. Both lookups must return the first static entry's file.
        const QString xml = write("show/timed.xml",
            QStringLiteral(R"(<background>
  <starttime><year>2011</year><month>11</month><day>24</day><hour>7</hour><minute>0</minute><second>0</second></starttime>
  <static><duration>3600.0</duration><file>%1</file></static>
  <transition type="overlay"><duration>14400.0</duration><from>%1</from><to>%2</to></transition>
  <static><duration>3600.0</duration><file>%2</file></static>
</background>)")
                .arg(first, path("show/second.jpg"))
                .toUtf8());
        QCOMPARE(DesktopWallpaper::pictureFromGnomeXml(xml, QSize(1920, 1080)), first);
        QCOMPARE(
            DesktopWallpaper::resolvePicture(QUrl::fromLocalFile(xml).toString(), QSize(1920, 1080)), first);
    }

    void gnomeXmlWithoutPicturesIsNothing()
    {
        // An XML file that lists only a missing picture, a cut-off XML file and a file that does
        // not exist must all give nothing.
        const QString listsMissing = write(
            "bad/missing.xml", "<background><static><file>/nowhere/x.png</file></static></background>");
        const QString broken = write("bad/broken.xml", "<background><static><file>");
        QVERIFY(!DesktopWallpaper::pictureFromGnomeXml(listsMissing, QSize(100, 100)));
        QVERIFY(!DesktopWallpaper::pictureFromGnomeXml(broken, QSize(100, 100)));
        QVERIFY(!DesktopWallpaper::pictureFromGnomeXml(path("bad/absent.xml"), QSize(100, 100)));
    }

    void kdeConfigPicksTheFirstScreensImage()
    {
        // Containment 1 is a panel with no wallpaper group, 7 has an image but lastScreen=1, and 8
        // is on screen 0 with both a colour and an image group. The expected answer is 8's Image
        // value, a folder returned as written.
        const QString config = write("plasma-appletsrc", R"([ActionPlugins][0]
MidButton;NoModifier=org.kde.paste

[Containments][1]
activityId=
formfactor=2
lastScreen=0
location=4
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][1][Applets][2]
plugin=org.kde.plasma.kickoff

[Containments][7]
activityId=5a1b
lastScreen=1
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][7][Wallpaper][org.kde.image][General]
Image=file:///pictures/second-screen.png

[Containments][8]
activityId=5a1b
lastScreen=0
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][8][Wallpaper][org.kde.color][General]
Color=30,30,30

[Containments][8][Wallpaper][org.kde.image][General]
Image=/usr/share/wallpapers/Next/
SlidePaths=/usr/share/wallpapers/
)");
        QCOMPARE(DesktopWallpaper::kdeImage(config), QStringLiteral("/usr/share/wallpapers/Next/"));
        // A containment on screen 0 with no wallpaper group gives nothing, and so does a missing
        // config file.
        const QString none = write("plain-appletsrc", "[Containments][1]\nlastScreen=0\n");
        QVERIFY(!DesktopWallpaper::kdeImage(none));
        QVERIFY(!DesktopWallpaper::kdeImage(path("absent-appletsrc")));
    }

    void xfcePicksTheFirstWorkspace()
    {
        // QVariantMap keeps keys sorted, and "monitorHDMI-1" sorts before "monitoreDP-1" because
        // capitals come first. The expected hdmi picture is the first workspace0 last-image in
        // that order.
        const QVariantMap properties = {
            { "/backdrop/screen0/monitoreDP-1/workspace1/last-image", "/p/edp-1.png" },
            { "/backdrop/screen0/monitoreDP-1/workspace0/last-image", "/p/edp-0.png" },
            { "/backdrop/screen0/monitoreDP-1/workspace0/image-style", 5 },
            { "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "/p/hdmi-0.png" },
        };
        QCOMPARE(DesktopWallpaper::xfceImage(properties), QStringLiteral("/p/hdmi-0.png"));
        // Properties without any last-image key give nothing.
        QVERIFY(!DesktopWallpaper::xfceImage({ { "/backdrop/single-workspace-mode", true } }));
    }

    void resolvePicture_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // FILE, URI and PACKAGE are placeholders, filled in by expand with the temporary paths.
        QTest::newRow("path") << "FILE"
                              << "FILE";
        QTest::newRow("file URI") << "URI"
                                  << "FILE";
        // From the package's contents/images, the 1920 x 1080 entry matches the screen.
        // screenshot.png sits elsewhere and is not a candidate.
        QTest::newRow("KDE package") << "PACKAGE"
                                     << "PACKAGE/contents/images/1920x1080.png";
        QTest::newRow("missing") << "/nowhere/picture.png"
                                 << "";
        // Remote, relative and empty values must resolve to nothing, as must a path to a missing
        // file.
        QTest::newRow("remote") << "https://example.org/p.png"
                                << "";
        QTest::newRow("relative") << "p.png"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void resolvePicture()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString file = touch("pics/p.png");
        const QString package = path("pkg/Next");
        touch("pkg/Next/contents/images/1280x1024.png");
        touch("pkg/Next/contents/images/1920x1080.png");
        touch("pkg/Next/contents/images/5120x2880.png");
        touch("pkg/Next/contents/screenshot.png");
        auto expand = [&](QString text) {
            return text.replace("FILE", file)
                .replace("URI", QUrl::fromLocalFile(file).toString())
                .replace("PACKAGE", package);
        };
        const auto result = DesktopWallpaper::resolvePicture(expand(stored), QSize(1920, 1080));
        // value_or maps nothing to an empty string, so those rows compare against an empty
        // expected value.
        QCOMPARE(result.value_or(QString()), expand(expected));
    }

    void runningDesktopIsAskedFirst_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("expected");
        // The desktop name may hold several parts separated by colons, as in ubuntu:GNOME, and an
        // unknown or empty name asks GNOME first.
        QTest::newRow("GNOME") << "GNOME"
                               << "gnome.png";
        QTest::newRow("Ubuntu") << "ubuntu:GNOME"
                                << "gnome.png";
        QTest::newRow("KDE") << "KDE"
                             << "kde.png";
        QTest::newRow("XFCE") << "XFCE"
                              << "xfce.png";
        QTest::newRow("unknown: GNOME first") << "sway"
                                              << "gnome.png";
        QTest::newRow("none") << ""
                              << "gnome.png";
    }
    void runningDesktopIsAskedFirst()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, expected);
        const QString gnome = touch("d/gnome.png");
        const QString kde = touch("d/kde.png");
        const QString xfce = touch("d/xfce.png");
        DesktopWallpaper::Environment environment;
        environment.currentDesktop = desktop;
        environment.kdeConfigPath = write("d/appletsrc",
            QStringLiteral("[Containments][3]\nlastScreen=0\n"
                           "[Containments][3][Wallpaper][org.kde.image][General]\n"
                           "Image=file://%1\n")
                .arg(kde)
                .toUtf8());
        // These lambdas stand in for the GSettings query and the XFCE property source, so each
        // desktop has a picture to offer.
        environment.gnomePictureUri = [gnome] { return QUrl::fromLocalFile(gnome).toString(); };
        environment.xfceProperties = [xfce]() -> std::optional<QVariantMap> {
            return QVariantMap { { "/backdrop/screen0/monitorVirtual-1/workspace0/last-image", xfce } };
        };
        QCOMPARE(DesktopWallpaper::currentPicture(QSize(800, 600), environment), path("d/" + expected));
    }

    void aDesktopWithoutAPictureFallsThrough()
    {
        const QString xfce = touch("e/xfce.png");
        DesktopWallpaper::Environment environment;
        // The running desktop is KDE but its config is absent, and GNOME names a missing file, so
        // the answer falls through to XFCE.
        environment.currentDesktop = "KDE";
        environment.kdeConfigPath = path("e/absent-appletsrc");
        environment.gnomePictureUri = [] { return QStringLiteral("file:///nowhere/gone.png"); };
        environment.xfceProperties = [xfce]() -> std::optional<QVariantMap> {
            return QVariantMap { { "/backdrop/screen0/monitor0/workspace0/last-image", xfce } };
        };
        QCOMPARE(DesktopWallpaper::currentPicture(QSize(800, 600), environment), xfce);
        // Once XFCE also has nothing, no desktop offers a picture and the result must be empty.
        environment.xfceProperties = [] { return std::nullopt; };
        QVERIFY(!DesktopWallpaper::currentPicture(QSize(800, 600), environment));
    }
};

QTEST_GUILESS_MAIN(TestDesktopWallpaper)
#include "tst_desktopwallpaper.moc"
