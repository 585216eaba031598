#include "platform/Autostart.h"

#include "engine/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QByteArray kMainGroup = QByteArrayLiteral("[Desktop Entry]");
const QByteArray kHidden = QByteArrayLiteral("Hidden");
const QByteArray kGnomeEnabled = QByteArrayLiteral("X-GNOME-Autostart-enabled");

QString configHomeFromEnvironment()
{
    // The base directory rules: an unset, empty or relative XDG_CONFIG_HOME
    // counts as not set.
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.config");
}

bool isGroupHeader(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

/// The key and value of a "Key=Value" line; spaces around "=" do not count.
std::optional<std::pair<QByteArray, QByteArray>> keyValue(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    if (trimmed.isEmpty() || trimmed.startsWith('#') || equals <= 0)
        return std::nullopt;
    return std::make_pair(trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed());
}

// Booleans as GLib reads them, which is what the sessions use.
bool isTrue(const QByteArray& value)
{
    return value == "true" || value == "1";
}

bool isFalse(const QByteArray& value)
{
    return value == "false" || value == "0";
}

/// Calls `visit(key, value)` for each key of the [Desktop Entry] group, with
/// the line's index in `lines`.
template <typename Visit> void forEachMainKey(const QList<QByteArray>& lines, Visit visit)
{
    bool inMain = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isGroupHeader(lines[i])) {
            inMain = lines[i].trimmed() == kMainGroup;
            continue;
        }
        if (!inMain)
            continue;
        if (const auto kv = keyValue(lines[i]))
            visit(i, kv->first, kv->second);
    }
}

/// Whether the entry names a program at all: an empty file, or one without
/// an Exec line, starts nothing whatever else it says.
bool startsAProgram(const QByteArray& content)
{
    bool exec = false;
    forEachMainKey(content.split('\n'), [&](qsizetype, const QByteArray& key, const QByteArray& value) {
        if (key == "Exec" && !value.isEmpty())
            exec = true;
    });
    return exec;
}

bool entryIsEffective(const QByteArray& content)
{
    bool effective = true;
    forEachMainKey(content.split('\n'), [&](qsizetype, const QByteArray& key, const QByteArray& value) {
        if ((key == kHidden && isTrue(value)) || (key == kGnomeEnabled && isFalse(value)))
            effective = false;
    });
    return effective;
}

/// `content` without what keeps the session from starting it.
QByteArray madeEffective(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    QList<qsizetype> dropped;
    forEachMainKey(lines, [&](qsizetype i, const QByteArray& key, const QByteArray& value) {
        if (key == kHidden && isTrue(value))
            dropped.append(i);
        else if (key == kGnomeEnabled && isFalse(value))
            lines[i] = kGnomeEnabled + "=true";
    });
    for (auto it = dropped.crbegin(); it != dropped.crend(); ++it)
        lines.removeAt(*it);
    return lines.join('\n');
}

/// `content` with Hidden=true in its [Desktop Entry] group: the way the
/// autostart rules switch off an entry without removing it.
QByteArray hidden(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    bool replaced = false;
    forEachMainKey(lines, [&](qsizetype i, const QByteArray& key, const QByteArray&) {
        if (key == kHidden) {
            lines[i] = kHidden + "=true";
            replaced = true;
        }
    });
    // Only an entry that starts a program is hidden, so it has the group.
    if (!replaced) {
        const auto header = std::find_if(lines.cbegin(), lines.cend(),
            [](const QByteArray& line) { return line.trimmed() == kMainGroup; });
        lines.insert(header == lines.cend() ? 0 : header - lines.cbegin() + 1, kHidden + "=true");
    }
    return lines.join('\n');
}

/// The character a backslash and `c` stand for in a desktop entry string.
QChar unescaped(QChar c)
{
    switch (c.unicode()) {
    case 'n':
        return u'\n';
    case 't':
        return u'\t';
    case 'r':
        return u'\r';
    case 's':
        return u' ';
    default:
        return c;
    }
}

} // namespace

Autostart::Autostart(const QString& applicationId, const QString& executable, const QString& configHome,
    const QStringList& loginPath)
    : m_applicationId(applicationId)
    , m_executable(executable)
    , m_filePath((configHome.isEmpty() ? configHomeFromEnvironment() : configHome)
          + QStringLiteral("/autostart/") + applicationId + QStringLiteral(".desktop"))
    , m_loginPath(loginPath)
{ }

QStringList Autostart::defaultLoginPath()
{
    return { QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin") };
}

bool Autostart::isEnabled() const
{
    // Through a link too: the session reads what it names.
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    return startsAProgram(content) && entryIsEffective(content);
}

void Autostart::setEnabled(bool enabled)
{
    if (QFileInfo(m_filePath).isSymLink()) {
        setLinkEnabled(enabled);
        return;
    }
    QFile file(m_filePath);
    if (!file.exists()) {
        if (enabled)
            writeOwnEntry();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Console::line(QStringLiteral("[Autostart] 读取自启动文件失败: ") + file.errorString());
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    if (!ownProgram(content).isEmpty()) {
        if (!enabled) {
            if (!file.remove())
                Console::line(QStringLiteral("[Autostart] 删除自启动文件失败: ") + file.errorString());
        } else if (content != entryText()) {
            // Ours, for a binary that has moved since.
            writeOwnEntry();
        }
        return;
    }
    if (!startsAProgram(content)) {
        // Off already, whatever it says: on makes it an entry that works.
        if (enabled)
            writeOwnEntry();
        return;
    }
    if (enabled) {
        Console::line(QStringLiteral("[Autostart] 保留手动编辑过的自启动文件: ") + m_filePath);
        if (!entryIsEffective(content))
            write(madeEffective(content));
    } else if (entryIsEffective(content)) {
        write(hidden(content));
    }
}

void Autostart::setLinkEnabled(bool enabled)
{
    // What a link names may be the installed menu entry (the system's, when
    // running as root) or a place outside this folder: it is never written.
    if (!enabled) {
        removeLink();
        return;
    }
    if (isEnabled()) {
        Console::line(QStringLiteral("[Autostart] 保留手动编辑过的自启动文件: ") + m_filePath);
        return;
    }
    // Dangling, or naming an entry that starts nothing or is switched off:
    // our own file takes its place.
    writeOwnEntry();
}

void Autostart::refreshOwnEntry()
{
    if (QFileInfo(m_filePath).isSymLink())
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    const QString program = ownProgram(content);
    if (!program.isEmpty() && programIsGone(program) && !m_executable.isEmpty() && content != entryText())
        writeOwnEntry();
}

QByteArray Autostart::entryText() const
{
    // Found first on the login PATH under its own name: the name alone, which
    // still finds the binary a package upgrade puts in its place.
    const QString name = QFileInfo(m_executable).fileName();
    const QString found = name.isEmpty() ? QString() : QStandardPaths::findExecutable(name, m_loginPath);
    if (!found.isEmpty()
        && QFileInfo(found).canonicalFilePath() == QFileInfo(m_executable).canonicalFilePath())
        return entryTextFor(execValue(name).toUtf8());
    return entryTextFor(execValue(m_executable).toUtf8());
}

QByteArray Autostart::entryTextFor(const QByteArray& execValue) const
{
    const QByteArray id = m_applicationId.toUtf8();
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Tarrio\n"
                             "Exec=")
        + execValue
        + QByteArrayLiteral("\n"
                            "Icon=")
        + id
        + QByteArrayLiteral("\n"
                            "Terminal=false\n"
                            "StartupNotify=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
}

QString Autostart::ownProgram(const QByteArray& content) const
{
    // Our fixed text naming any one absolute binary, or our binary's name on
    // the login PATH: an entry we wrote for a binary that has moved since is
    // still ours. Any other difference, an added line or an argument after
    // the binary included, makes it the user's.
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Exec="))
            continue;
        const QByteArray exec = line.mid(5);
        const QString program = programOf(QString::fromUtf8(exec));
        const bool named = program.startsWith(u'/')
            || (!program.isEmpty() && program == QFileInfo(m_executable).fileName());
        if (named && execValue(program).toUtf8() == exec && content == entryTextFor(exec))
            return program;
        return QString();
    }
    return QString();
}

bool Autostart::programIsGone(const QString& program) const
{
    if (program.startsWith(u'/'))
        return !QFileInfo(program).isExecutable();
    return QStandardPaths::findExecutable(program, m_loginPath).isEmpty();
}

QString Autostart::programOf(const QString& execValue)
{
    // execValue() backwards: the string escapes, the doubled "%", the quotes.
    // Whatever this makes of a value we did not write, execValue() of it
    // differs from that value.
    QString argument;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        if (c != u'\\' || i + 1 == execValue.size()) {
            argument += c;
            continue;
        }
        argument += unescaped(execValue.at(++i));
    }
    argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (argument.size() < 2 || !argument.startsWith(u'"') || !argument.endsWith(u'"'))
        return argument;
    QString program;
    for (qsizetype i = 1; i + 1 < argument.size(); ++i) {
        if (argument.at(i) == u'\\' && i + 2 < argument.size())
            ++i;
        program += argument.at(i);
    }
    return program;
}

QString Autostart::execValue(const QString& program)
{
    // The Exec rules: an argument holding a reserved character is quoted, and
    // inside the quotes '"', '`', '$' and '\' take a backslash. '%' starts a
    // field code, so a literal one is doubled.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument = program;
    if (std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); })) {
        QString quoted;
        for (QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        argument = u'"' + quoted + u'"';
    }
    argument.replace(u'%', QStringLiteral("%%"));
    // Then the escapes of every string value of a desktop entry.
    QString value;
    for (QChar c : std::as_const(argument)) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

void Autostart::writeOwnEntry() const
{
    if (m_executable.isEmpty()) {
        Console::line(QStringLiteral("[Autostart] 写入自启动文件失败: 找不到程序文件"));
        return;
    }
    write(entryText());
}

void Autostart::write(const QByteArray& content) const
{
    // Written whole or not at all: the session never reads half an entry.
    const QString folder = QFileInfo(m_filePath).path();
    if (!QDir().mkpath(folder)) {
        Console::line(QStringLiteral("[Autostart] 写入自启动文件失败: 无法创建 ") + folder);
        return;
    }
    // QSaveFile writes to what a link names: the link goes first. Only a
    // link that starts nothing is replaced, so losing it changes nothing the
    // session sees even when the write then fails.
    if (QFileInfo(m_filePath).isSymLink() && !removeLink())
        return;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        Console::line(QStringLiteral("[Autostart] 写入自启动文件失败: ") + file.errorString());
}

bool Autostart::removeLink() const
{
    // QFile::remove() unlinks the link itself, never what it names.
    QFile link(m_filePath);
    if (link.remove())
        return true;
    Console::line(QStringLiteral("[Autostart] 删除自启动文件失败: ") + link.errorString());
    return false;
}
