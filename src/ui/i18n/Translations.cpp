/*
 * Loads the interface translation from the built-in resources. available() turns the .qm files
 * found there into language names; install() passes them with the environment and the system's
 * preferred languages to UiLanguage::choose, installs Tarrio's translation for the choice, and
 * only after that succeeds tries Qt's own translation for the same language. Both translators are
 * parented to the application, so they live as long as it does.
 */
#include "ui/i18n/Translations.h"

#include "ui/i18n/UiLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
const QString resourceFolder = QStringLiteral(":/i18n");
const QString prefix = QStringLiteral("tarrio_");
} // namespace

QStringList Translations::available()
{
    QStringList languages;
    const QStringList files
        = QDir(resourceFolder).entryList({ prefix + QStringLiteral("*.qm") }, QDir::Files);
    for (const QString& file : files)
        languages.append(file.mid(prefix.size()).chopped(3));
    return languages;
}

bool Translations::installTarrio(QCoreApplication& app, const QString& language)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(prefix + language, resourceFolder)) {
        // A translator that did not load is never installed, so it is deleted here rather than
        // left to the application.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString Translations::install(QCoreApplication& app)
{
    const QString language = UiLanguage::choose(
        UiLanguage::LocaleVariables::fromEnvironment(), QLocale::system().uiLanguages(), available());
    // With no language chosen, or when Tarrio's file fails to load, Qt's own texts are not
    // installed either.
    if (language.isEmpty() || !installTarrio(app, language))
        return QString();
    // Qt's own texts follow ours. Qt ships none for English, its own
    // language; for others Debian's qt6-translations-l10n has them.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(
            QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    return language;
}
