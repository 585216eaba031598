#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

/// What every fuzz target shares: a private folder for the files it reads,
/// the input as bytes, and a check that ends the run as a finding.
namespace FuzzSupport {

/// A folder of this process's own, created on first use and removed at exit.
const QString& folder();

/// The fuzz input as a byte array (a deep copy: the input is read-only).
QByteArray bytes(const uint8_t* data, size_t size);

/// Replaces the file at `path` (folders made as needed) by `content`.
void writeFile(const QString& path, const QByteArray& content);

/// Reports `what` with the input's context and aborts: a broken promise of
/// the code under test, counted by libFuzzer as a crash.
[[noreturn]] void fail(const char* what, const QString& detail = QString());

} // namespace FuzzSupport

/// Aborts the run (a finding) when `condition` does not hold.
#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzSupport::fail(#condition, detail);                                                           \
    } while (false)
