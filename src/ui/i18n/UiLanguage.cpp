#include "ui/i18n/UiLanguage.h"

#include <QtGlobal>

namespace {

/// The C library's untranslated locale: "C", "POSIX" and their variants
/// ("C.UTF-8", "POSIX@euro"); an unset locale is the same.
bool isUntranslatedLocale(const QString& name)
{
    const QString base = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX");
}

QString firstSet(const UiLanguage::LocaleVariables& locale)
{
    for (const QString* value : { &locale.lcAll, &locale.lcMessages, &locale.lang }) {
        if (!value->isEmpty())
            return *value;
    }
    return QString();
}

/// "en_US.UTF-8", "en-US" and "EN-us" alike become "en-us".
QString normalised(const QString& name)
{
    QString tag = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).toLower();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

} // namespace

namespace UiLanguage {

LocaleVariables LocaleVariables::fromEnvironment()
{
    return { qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
        qEnvironmentVariable("LANG") };
}

QString choose(const LocaleVariables& locale, const QStringList& uiLanguages, const QStringList& translated)
{
    if (isUntranslatedLocale(firstSet(locale)))
        return QString();
    for (const QString& preferred : uiLanguages) {
        const QString tag = normalised(preferred);
        const QString language = tag.section(QLatin1Char('-'), 0, 0);
        if (language == QLatin1String("zh"))
            return QString();
        // The most specific translation first: "pt_BR" before "pt".
        for (const QString& candidate : translated) {
            if (normalised(candidate) == tag)
                return candidate;
        }
        for (const QString& candidate : translated) {
            if (normalised(candidate) == language)
                return candidate;
        }
    }
    return QString();
}

} // namespace UiLanguage
