/*
 * Runs the command-line side: selectsClient decides from the first argument whether this run is a
 * client command, and run parses it, turns each verb into a method call on the running instance
 * through ControlClient, and maps the reply to an exit status. Status reads one snapshot and
 * prints it in the chosen format, or with --follow hands the formatter and printLine to a
 * StatusFollower and stays in the event loop. Status options given with another verb are refused
 * before the client is made.
 */
#include "control/cli/CommandLine.h"

#include "TarrioVersion.h"
#include "control/PauseDuration.h"
#include "control/cli/ControlClient.h"
#include "control/cli/StatusFollower.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>

#include <cstdio>
#include <cstring>

namespace {

enum class Format { Text, Json, Waybar };

/// One line on standard output, flushed at once: panels read it live.
void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Errors and usage text go to standard error, flushed the same way, so they never mix into the
// status lines on standard output.
void printError(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Text is also the fallback for any other value.
QString formatState(Format format, const ControlState& state, qint64 nowMs)
{
    switch (format) {
    case Format::Json:
        return state.jsonLine(nowMs);
    case Format::Waybar:
        return state.waybarLine(nowMs);
    case Format::Text:
        break;
    }
    return state.humanLine(nowMs);
}

const char* const description
    = "Tarrio, a break reminder. Without a command it starts (once per session).\n"
      "\n"
      "Commands, for the running instance:\n"
      "  pause [DURATION]  pause; with a duration (90s, 30m, 1h, 1h30m; 1s to 24h)\n"
      "                    the countdown goes on by itself afterwards\n"
      "  resume            end a pause\n"
      "  break             start the break now\n"
      "  skip              end the break on screen\n"
      "  quit              end Tarrio\n"
      "  status            print the state (--json, --follow, --format)\n"
      "\n"
      "Exit status: 0 done, 1 Tarrio is not running, 2 usage error,\n"
      "3 status found Tarrio not running, 4 refused in the present state.";

} // namespace

bool CommandLine::selectsClient(int argc, char* argv[])
{
    // No argument, or an empty first one, is the start of the instance itself.
    if (argc < 2 || !argv[1] || !argv[1][0])
        return false;
    const char* first = argv[1];
    // A first word not starting with '-' is taken as a command, even an unknown one, so run can
    // answer it with a usage error.
    if (first[0] != '-')
        return true;
    // Of the options only help and version go to the client; any other leading option returns
    // false.
    for (const char* option : { "-h", "--help", "-?", "--help-all", "-v", "--version" }) {
        if (std::strcmp(first, option) == 0)
            return true;
    }
    return false;
}

int CommandLine::run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarrio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARRIO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("status: one JSON object"));
    const QCommandLineOption follow(
        QStringLiteral("follow"), QStringLiteral("status: a line on every change and every second"));
    const QCommandLineOption format(QStringLiteral("format"),
        QStringLiteral("status: text, json or waybar (a waybar custom module's JSON)"),
        QStringLiteral("format"));
    parser.addOptions({ json, follow, format });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("one of the commands above"),
        QStringLiteral("<command> [duration]"));

    const auto usage = [&parser](const QString& problem) {
        printError(QStringLiteral("tarrio: ") + problem);
        printError(parser.helpText().trimmed());
        return int(Usage);
    };
    // parse() is used rather than process(), so errors, help and version are printed here, with
    // this program's own exit statuses, instead of by the parser.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        printLine(parser.helpText().trimmed());
        return 0;
    }
    if (parser.isSet(version)) {
        printLine(QStringLiteral("tarrio ") + QCoreApplication::applicationVersion());
        return 0;
    }

    const QStringList words = parser.positionalArguments();
    const QString verb = words.value(0);
    const bool statusOptions = parser.isSet(json) || parser.isSet(follow) || parser.isSet(format);
    if (verb != QStringLiteral("status") && statusOptions)
        return usage(QStringLiteral("--json, --follow and --format go with status only"));

    ControlClient client(QDBusConnection::sessionBus());
    // Done maps to 0; Refused prints the instance's message and gives the Refused status;
    // NotRunning, and any value outside the switch, print the not-running line.
    const auto callVerb = [&client](const QString& method, const QVariantList& arguments = {}) {
        const ControlClient::Reply reply = client.call(method, arguments);
        switch (reply.result) {
        case ControlClient::Reply::Result::Done:
            return 0;
        case ControlClient::Reply::Result::Refused:
            printError(QStringLiteral("tarrio: ") + reply.message);
            return int(Refused);
        case ControlClient::Reply::Result::NotRunning:
            break;
        }
        printError(QStringLiteral("Tarrio 没有在运行"));
        return int(NotRunning);
    };

    if (verb == QStringLiteral("pause")) {
        if (words.size() > 2)
            return usage(QStringLiteral("pause takes one duration at most"));
        // Without a duration 0 is sent, which the instance takes as a pause by hand.
        uint seconds = 0;
        if (words.size() == 2) {
            const auto duration = PauseDuration::parse(words.at(1));
            if (!duration)
                return usage(QStringLiteral("not a duration from 1s to 24h: ") + words.at(1));
            seconds = uint(duration->count());
        }
        // QVariant::fromValue keeps the value a uint, matching the Pause(uint) slot on the bus.
        return callVerb(QStringLiteral("Pause"), { QVariant::fromValue(seconds) });
    }
    // The verbs without arguments, each paired with its bus method.
    static const QList<std::pair<QString, QString>> plainVerbs {
        { QStringLiteral("resume"), QStringLiteral("Resume") },
        { QStringLiteral("break"), QStringLiteral("StartBreak") },
        { QStringLiteral("skip"), QStringLiteral("SkipBreak") },
        { QStringLiteral("quit"), QStringLiteral("Quit") },
    };
    for (const auto& [word, method] : plainVerbs) {
        if (verb == word) {
            if (words.size() > 1)
                return usage(verb + QStringLiteral(" takes no arguments"));
            return callVerb(method);
        }
    }
    // Anything left that is not status is a usage error, naming the unknown word or the missing
    // command.
    if (verb != QStringLiteral("status"))
        return usage(
            verb.isEmpty() ? QStringLiteral("no command given") : QStringLiteral("unknown command: ") + verb);
    if (words.size() > 1)
        return usage(QStringLiteral("status takes no arguments"));

    // --format wins over --json: "status --json --format waybar" prints the waybar line.
    Format shape = parser.isSet(json) ? Format::Json : Format::Text;
    if (parser.isSet(format)) {
        const QString name = parser.value(format);
        if (name == QStringLiteral("waybar"))
            shape = Format::Waybar;
        else if (name == QStringLiteral("json"))
            shape = Format::Json;
        else if (name == QStringLiteral("text"))
            shape = Format::Text;
        else
            return usage(QStringLiteral("unknown format: ") + name);
    }
    // Plain --follow is for programs: the JSON object per line.
    if (parser.isSet(follow) && !parser.isSet(format) && !parser.isSet(json))
        shape = Format::Json;

    // A single read: when the instance does not answer, a default Stopped snapshot is printed so
    // the not-running line still appears, and only the exit status tells the cases apart.
    if (!parser.isSet(follow)) {
        const std::optional<ControlState> state = client.readState();
        printLine(formatState(shape, state.value_or(ControlState()), QDateTime::currentMSecsSinceEpoch()));
        return state ? 0 : int(StatusStopped);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Nothing to follow without a session bus.
        printLine(formatState(shape, ControlState(), QDateTime::currentMSecsSinceEpoch()));
        return StatusStopped;
    }
    // The follower prints through the chosen formatter and printLine; exec keeps the process
    // running until the event loop is told to end.
    StatusFollower follower(
        bus, [shape](const ControlState& state, qint64 nowMs) { return formatState(shape, state, nowMs); },
        printLine);
    follower.start();
    return QCoreApplication::exec();
}
