/*
 * Runs an external validator on a file and reduces the run to an empty string on a pass, or else
 * to a message naming the tool, its exit code and its merged output.
 */
#include "DesktopValidators.h"

#include <QProcess>

namespace {

/// Runs `program`; a pass is exit code 0 and, when `silentWhenClean`,
/// nothing printed.
QString problems(const QString& program, const QStringList& arguments, bool silentWhenClean)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Covers both a tool that cannot be started and one still running after 60 s.
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not run: ") + process.errorString();
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    // A crash fails even when the exit code reads 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || (silentWhenClean && !output.isEmpty()))
        return QStringLiteral("%1 (exit %2): %3").arg(program).arg(process.exitCode()).arg(output);
    return QString();
}

} // namespace

QString DesktopValidators::desktopFileProblems(const QString& path)
{
    return problems(QStringLiteral("desktop-file-validate"), { path }, true);
}

QString DesktopValidators::metainfoProblems(const QString& path)
{
    return problems(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), path }, false);
}
