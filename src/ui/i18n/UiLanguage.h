#pragma once

#include <QString>
#include <QStringList>

/// Which language the user interface speaks. The texts in the code are the
/// Chinese originals; any other language comes from a translation.
namespace UiLanguage {

/// The locale variables that decide the language of messages, as the C
/// library reads them.
struct LocaleVariables {
    QString lcAll; ///< LC_ALL
    QString lcMessages; ///< LC_MESSAGES
    QString lang; ///< LANG

    /// The variables of this process.
    static LocaleVariables fromEnvironment();
};

/// The translation to load for a user who prefers `uiLanguages` (best
/// first, as QLocale::uiLanguages() gives them: "en-GB", "en_US", "zh-Hans-CN"),
/// among the `translated` languages ("en"), or an empty string for the
/// Chinese originals. The originals win when the messages locale (LC_ALL,
/// else LC_MESSAGES, else LANG) is unset, C or POSIX, whatever LANGUAGE
/// asks for (the C library ignores LANGUAGE there too); when Chinese comes
/// before any translated language; and when none of the preferred languages
/// has a translation.
QString choose(const LocaleVariables& locale, const QStringList& uiLanguages, const QStringList& translated);

} // namespace UiLanguage
