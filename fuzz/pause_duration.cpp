// The pause length given on the command line ("tarrio pause 1h30m").

#include "FuzzSupport.h"
#include "control/PauseDuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const std::optional<std::chrono::seconds> duration = PauseDuration::parse(text);
    if (duration) {
        FUZZ_CHECK(*duration >= PauseDuration::shortest && *duration <= PauseDuration::longest, text);
        // Case and surrounding white space do not matter.
        FUZZ_CHECK(
            PauseDuration::parse(QStringLiteral(" ") + text.toUpper() + QStringLiteral("\t")) == duration,
            text);
    }
    return 0;
}
