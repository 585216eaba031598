#pragma once

/// The program's command-line client: `tarrio pause 30m`, `tarrio status
/// --follow`, `--help`, `--version`, run against the instance on the session
/// bus. It needs no desktop, never becomes the instance and never opens the
/// database.
class CommandLine {
public:
    /// Exit codes besides 0.
    enum ExitCode {
        NotRunning = 1, ///< a verb found no instance
        Usage = 2, ///< unknown verb, bad duration or option
        StatusStopped = 3, ///< `status` found no instance
        Refused = 4, ///< the instance refused the verb in its present state
    };

    /// Whether the arguments ask for the client rather than a plain start:
    /// a first argument that is not an option (a verb, or an unknown word
    /// that gets the usage), or the help and version options. The options Qt
    /// and session managers give a plain start (-session, -display, -platform
    /// …) begin with a dash and keep starting the program.
    static bool selectsClient(int argc, char* argv[]);

    /// Runs the client with its own QCoreApplication; returns the exit code.
    static int run(int argc, char* argv[]);
};
