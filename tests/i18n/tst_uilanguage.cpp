/*
 * Tests UiLanguage::choose, which takes the three messages locale variables (LC_ALL, LC_MESSAGES,
 * LANG), the ordered list of preferred UI languages and the translations on offer. It returns the
 * translation to load, or an empty string to keep the built-in Chinese texts. Each row of
 * choose_data pairs one environment with the language list it produces. The second test adds a
 * regional translation beside a general one and checks which of them a region gets.
 */
#include "ui/i18n/UiLanguage.h"

#include <QTest>

/// The language lists are what Qt 6.4's QLocale::system().uiLanguages()
/// gives for each environment.
class TestUiLanguage : public QObject {
    Q_OBJECT

private slots:
    void choose_data()
    {
        // The first three columns follow the order of choose's first argument; an empty string is
        // a variable that is not set.
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("expected");

        // english and americanEnglish hold the same three tags in different orders, and both
        // expect "en", so the choice does not depend on which form of the tag comes first.
        const QStringList english { "en", "en-Latn-US", "en-US" };
        const QStringList americanEnglish { "en-US", "en-Latn-US", "en" };
        const QStringList chinese { "zh-CN", "zh-Hans-CN", "zh" };
        const QStringList c { "C" };
        // LANG=en_US.UTF-8, with or without LANGUAGE=en.
        QTest::newRow("English desktop") << ""
                                         << ""
                                         << "en_US.UTF-8" << americanEnglish << "en";
        QTest::newRow("LANGUAGE=en") << ""
                                     << ""
                                     << "en_US.UTF-8" << english << "en";
        QTest::newRow("British English")
            << ""
            << ""
            << "en_GB.UTF-8" << QStringList { "en-GB", "en-Latn-GB", "en" } << "en";
        // The Chinese rows expect "" even though "zh" is listed, because the only translation on
        // offer is "en".
        QTest::newRow("Chinese desktop") << ""
                                         << ""
                                         << "zh_CN.UTF-8" << chinese << "";
        QTest::newRow("Taiwanese Chinese")
            << ""
            << ""
            << "zh_TW.UTF-8" << QStringList { "zh-TW", "zh-Hant-TW", "zh" } << "";
        // A C or POSIX messages locale keeps the Chinese texts, whatever
        // LANGUAGE (here en) made Qt list.
        QTest::newRow("LANG=C.UTF-8, LANGUAGE=en") << ""
                                                   << ""
                                                   << "C.UTF-8" << english << "";
        QTest::newRow("LANG=C") << ""
                                << ""
                                << "C" << c << "";
        QTest::newRow("LANG=POSIX, LANGUAGE=en") << ""
                                                 << ""
                                                 << "POSIX" << english << "";
        // With no variable set, the result is "" despite an English list, so an unset messages
        // locale is treated like C.
        QTest::newRow("nothing set, LANGUAGE=en") << ""
                                                  << ""
                                                  << "" << english << "";
        // An English LANG under a C value in LC_ALL or LC_MESSAGES still gives "", because the
        // first variable that is set decides.
        QTest::newRow("LC_ALL=C.UTF-8 over English") << "C.UTF-8"
                                                     << ""
                                                     << "en_US.UTF-8" << english << "";
        QTest::newRow("LC_MESSAGES=C over English") << ""
                                                    << "C"
                                                    << "en_US.UTF-8" << english << "";
        // LC_ALL, then LC_MESSAGES, then LANG decide; a set one hides the rest.
        QTest::newRow("LC_ALL=en_US over LANG=C") << "en_US.UTF-8"
                                                  << ""
                                                  << "C" << americanEnglish << "en";
        QTest::newRow("LC_MESSAGES=en_US over LANG=C") << ""
                                                       << "en_US.UTF-8"
                                                       << "C.UTF-8" << americanEnglish << "en";
        // Languages without a translation: the Chinese texts, unless a
        // translated one follows among the preferences (LANGUAGE=fr:en).
        QTest::newRow("French desktop") << ""
                                        << ""
                                        << "fr_FR.UTF-8" << QStringList { "fr-FR", "fr-Latn-FR", "fr" } << "";
        // LANG=de_DE does not block English: the French tags have no translation and are passed
        // over, and the first translated tag in the list wins.
        QTest::newRow("LANGUAGE=fr:en")
            << ""
            << ""
            << "de_DE.UTF-8" << QStringList { "fr", "fr-Latn-FR", "fr-FR", "en", "en-Latn-US", "en-US" }
            << "en";
        // Chinese preferred before English (LANGUAGE=zh_CN:en).
        QTest::newRow("LANGUAGE=zh_CN:en")
            << ""
            << ""
            << "en_US.UTF-8" << QStringList { "zh-CN", "zh-Hans-CN", "zh", "en", "en-US" } << "";
        // English listed first wins even under LANG=zh_CN. In the row above, Chinese comes first
        // and ends the search with "", although "en" follows.
        QTest::newRow("LANGUAGE=en:zh_CN")
            << ""
            << ""
            << "zh_CN.UTF-8" << QStringList { "en", "en-Latn-US", "en-US", "zh-CN", "zh" } << "en";
    }

    void choose()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, expected);
        // Only "en" is offered here, so every result is either "en" or "".
        QCOMPARE(
            UiLanguage::choose({ lcAll, lcMessages, lang }, uiLanguages, { QStringLiteral("en") }), expected);
    }

    // With a regional translation beside the general one, the region's wins
    // for its speakers and the general one serves the others.
    void chooseRegionalTranslation_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("expected");
        // "pt-BR" finds the "pt_BR" translation, which is written with an underscore. For
        // Portugal, "pt-PT" has no translation of its own, so the later "pt" is used.
        QTest::newRow("Brazil") << QStringList { "pt-BR", "pt-Latn-BR", "pt" } << "pt_BR";
        QTest::newRow("Portugal") << QStringList { "pt-PT", "pt-Latn-PT", "pt" } << "pt";
    }

    void chooseRegionalTranslation()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, expected);
        // LANG is pt_BR in both rows, so the region comes from the language list, not from LANG.
        QCOMPARE(UiLanguage::choose({ {}, {}, QStringLiteral("pt_BR.UTF-8") }, uiLanguages,
                     { QStringLiteral("en"), QStringLiteral("pt"), QStringLiteral("pt_BR") }),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestUiLanguage)
#include "tst_uilanguage.moc"
