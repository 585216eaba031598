#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

/// Loads the user interface's translation, if the desktop's language has one.
class Translations {
public:
    /// The languages with a translation built in (":/i18n/tarrio_<name>.qm").
    static QStringList available();

    /// Installs the translation for the desktop's language on `app` (and Qt's
    /// own for its standard texts, the file chooser's buttons among them)
    /// before any view exists. Returns the language loaded, or an empty
    /// string when the program keeps its Chinese texts; Qt's own texts then
    /// stay untranslated as well.
    static QString install(QCoreApplication& app);

    /// Installs Tarrio's translation for `language` on `app` (no Qt texts).
    /// False when it is not built in.
    static bool installTarrio(QCoreApplication& app, const QString& language);
};
