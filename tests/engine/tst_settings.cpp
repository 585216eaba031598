/*
 * Checks the settings record end to end: the values Settings::defaults() fills in, the blur
 * levels' radii, the option lists' values and labels, and the JSON form written by toJson and read
 * back by fromJson. The JSON error cases start from the defaults' JSON, change or drop one key,
 * and check whether fromJson accepts it and, when it refuses, that its error text names the key.
 * Each *_data slot supplies the rows that its same-named test fetches.
 */
#include "engine/Settings.h"

#include <QJsonDocument>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void defaultRecord()
    {
        // Every field of the default record is checked, so changing any default means changing
        // this test with it.
        const Settings s = Settings::defaults();
        QCOMPARE(s.reminderInterval, 60);
        QCOMPARE(s.mainCountdown, 60);
        QCOMPARE(s.muteStart, std::optional<QString>(QStringLiteral("22:00")));
        QCOMPARE(s.muteEnd, std::optional<QString>(QStringLiteral("07:00")));
        QCOMPARE(s.reminderText, QStringLiteral("喝口水\n活动一下肩颈\n看看远处放松眼睛"));
        // The byte count fixes the text's UTF-8 form: 17 CJK characters at 3 bytes each plus 2
        // line breaks give 51 + 2 = 53. A source read in another encoding fails here even though
        // both sides of the comparison above would be decoded the same way.
        QCOMPARE(s.reminderText.toUtf8().size(), 53);
        // backgroundImagePath and systemWallpaperName are optionals that start empty, tested
        // through their boolean conversion.
        QVERIFY(!s.backgroundImagePath);
        QCOMPARE(s.backgroundMode, QStringLiteral("systemDefault"));
        QVERIFY(!s.systemWallpaperName);
        QCOMPARE(s.backgroundBlur, QStringLiteral("standard"));
        QCOMPARE(s.idlePauseEnabled, true);
        QCOMPARE(s.idlePauseMinutes, 5);
        QCOMPARE(s.backgroundTransparency, 0);
    }

    void blurRadius_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("radius");
        QTest::newRow("off") << "off" << 0;
        QTest::newRow("soft") << "soft" << 20;
        QTest::newRow("standard") << "standard" << 40;
        QTest::newRow("strong") << "strong" << 60;
        // Any level outside the four known values gets the standard radius of 40, including the
        // empty text and a differently cased name.
        QTest::newRow("unknown") << "fuzzy" << 40;
        QTest::newRow("empty") << "" << 40;
        QTest::newRow("case matters") << "Strong" << 40;
    }
    void blurRadius()
    {
        QFETCH(QString, level);
        QFETCH(int, radius);
        QCOMPARE(BlurLevel::radius(level), radius);
    }

    void labels()
    {
        QStringList modes, blurs;
        // Each option is flattened to value=label, so one list comparison checks the order, the
        // stored values and the shown labels together.
        for (const auto& o : BackgroundMode::options())
            modes << o.value + u'=' + o.label;
        for (const auto& o : BlurLevel::options())
            blurs << o.value + u'=' + o.label;
        QCOMPARE(modes, QStringList({"systemDefault=默认壁纸", "systemRandom=随机系统壁纸",
                                     "systemFixed=固定系统壁纸", "customImage=自定义图片"}));
        QCOMPARE(blurs, QStringList({"off=关闭", "soft=柔和", "standard=标准", "strong=强烈"}));
        // effective keeps a known mode and maps any other text, customColor included, to
        // systemDefault.
        QCOMPARE(BackgroundMode::effective("systemFixed"), QStringLiteral("systemFixed"));
        QCOMPARE(BackgroundMode::effective("customColor"), QStringLiteral("systemDefault"));
        QCOMPARE(BackgroundMode::effective("nonsense"), QStringLiteral("systemDefault"));
    }

    void jsonRoundTrip()
    {
        // The initialisation is positional, so the values follow the field order: no muteStart, an
        // empty muteEnd, and a reminder text with outer blanks and an empty line that must survive
        // the round trip as is.
        Settings s{25, 30, std::nullopt, QStringLiteral(""), QStringLiteral(" a\n\nb "),
                   QStringLiteral("background-1.png"), QStringLiteral("customImage"),
                   std::nullopt, QStringLiteral("off"), false, 15, 45};
        const QJsonObject json = s.toJson();
        // The record has twelve fields. The two nullopt optionals are left out, which leaves ten
        // keys, while the empty muteEnd string is still written.
        QCOMPARE(json.keys().size(), 10);
        QVERIFY(!json.contains("muteStart"));
        QVERIFY(!json.contains("systemWallpaperName"));
        QCOMPARE(Settings::fromJson(json), std::optional<Settings>(s));
        QCOMPARE(Settings::fromJson(Settings::defaults().toJson()), std::optional<Settings>(Settings::defaults()));
    }

    void jsonKeysAreTheFieldNames()
    {
        Settings s;
        // Setting both optionals makes toJson write all twelve keys. Sorting them makes the
        // comparison independent of key order.
        s.backgroundImagePath = QStringLiteral("x");
        s.systemWallpaperName = QStringLiteral("y");
        QStringList keys = s.toJson().keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"backgroundBlur", "backgroundImagePath", "backgroundMode",
                                    "backgroundTransparency", "idlePauseEnabled", "idlePauseMinutes",
                                    "mainCountdown", "muteEnd", "muteStart", "reminderInterval",
                                    "reminderText", "systemWallpaperName"}));
    }

    void jsonErrors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined = remove the key
        QTest::addColumn<bool>("accepted");
        // Required keys must be present and of the right JSON type. Text for a number, a fraction,
        // a value beyond int range, a number for a bool and null for a required string are all
        // refused.
        QTest::newRow("missing interval") << "reminderInterval" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("interval as text") << "reminderInterval" << QJsonValue("60") << false;
        QTest::newRow("fractional interval") << "reminderInterval" << QJsonValue(1.5) << false;
        QTest::newRow("huge interval") << "reminderInterval" << QJsonValue(1e12) << false;
        QTest::newRow("missing text") << "reminderText" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("flag as number") << "idlePauseEnabled" << QJsonValue(1) << false;
        QTest::newRow("null required") << "backgroundMode" << QJsonValue(QJsonValue::Null) << false;
        // Optional strings may be missing or null, but a value of the wrong type is still refused.
        QTest::newRow("optional as number") << "muteStart" << QJsonValue(2200) << false;
        QTest::newRow("optional missing") << "muteStart" << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("optional null") << "muteEnd" << QJsonValue(QJsonValue::Null) << true;
        // fromJson checks types and whether a value fits an int, not ranges, so -7 decodes.
        QTest::newRow("any value is carried") << "reminderInterval" << QJsonValue(-7) << true;
    }
    void jsonErrors()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        // Each row starts from the defaults' JSON, which decodes, so only the one changed key can
        // cause a refusal.
        QJsonObject json = Settings::defaults().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QString error;
        const auto decoded = Settings::fromJson(json, &error);
        QCOMPARE(decoded.has_value(), accepted);
        // A refusal must name the offending key in its error text. The message is printed if it
        // does not.
        if (!accepted)
            QVERIFY2(error.contains(key), qPrintable(error));
    }

    void jsonFromText()
    {
        // The raw text has muteStart but no muteEnd, backgroundImagePath or systemWallpaperName.
        const QByteArray text = R"({"reminderInterval":45,"mainCountdown":90,"reminderText":"喝口水",
            "backgroundMode":"systemRandom","backgroundBlur":"strong","idlePauseEnabled":true,
            "idlePauseMinutes":10,"backgroundTransparency":20,"muteStart":"23:00"})";
        const auto s = Settings::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(s);
        QCOMPARE(s->reminderInterval, 45);
        QCOMPARE(s->muteStart, std::optional<QString>(QStringLiteral("23:00")));
        // A missing muteEnd reads as absent, not as the default 07:00.
        QVERIFY(!s->muteEnd);
        QCOMPARE(s->reminderText, QStringLiteral("喝口水"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication with no GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
