#pragma once

#include <QString>

#include <chrono>
#include <optional>

/// The length of a pause asked for on the command line: "90s", "30m", "1h",
/// "1h30m", "2h15m10s"; each unit at most once, hours before minutes before
/// seconds; a bare number is minutes.
class PauseDuration {
public:
    static constexpr std::chrono::seconds shortest { 1 };
    static constexpr std::chrono::seconds longest { 24 * 60 * 60 };

    /// The duration `text` names, when it is well formed and from `shortest`
    /// to `longest`; none otherwise.
    static std::optional<std::chrono::seconds> parse(const QString& text);
};
