// The command line: the arguments a user or a panel passes to `tarrio`, one
// per input line. The client runs with a session bus address that leads
// nowhere, so every verb ends in "not running" rather than reaching an
// instance.

#include "FuzzSupport.h"
#include "control/cli/CommandLine.h"

#include <QByteArrayList>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS",
        QStringLiteral("unix:path=%1/no-bus").arg(FuzzSupport::folder()).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArrayList words = FuzzSupport::bytes(data, size).split('\n');
    if (words.size() > 16)
        return 0;
    words.prepend("tarrio");
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = int(words.size());
    if (!CommandLine::selectsClient(argc, argv.data()))
        return 0;
    // --follow runs until the instance ends; without a bus it answers at once.
    const int code = CommandLine::run(argc, argv.data());
    FUZZ_CHECK(code >= 0 && code <= CommandLine::Refused, QString::number(code));
    return 0;
}
