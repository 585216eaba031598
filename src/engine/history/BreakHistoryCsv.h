#pragma once

#include "engine/BreakLogStore.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

/// The break log as comma-separated values, for the user's own spreadsheet:
/// a header line, then one line per break with `started_at` and `ended_at`
/// in local ISO 8601 with the offset from UTC, `outcome` ("completed",
/// "skipped" or "away"), `planned_seconds` and `actual_seconds` (from the
/// two times, to the nearest second).
class BreakHistoryCsv {
public:
    BreakHistoryCsv() = delete;

    /// The file's text, lines ending in CRLF as RFC 4180 has them; times in
    /// `zone`.
    static QByteArray text(const QList<BreakRecord>& breaks, const QTimeZone& zone);
    /// One time as written in the file: "2026-03-29T03:05:00+02:00".
    static QString localTime(const QDateTime& time, const QTimeZone& zone);
    /// Writes `text` to `path` whole or not at all (an existing file stays as
    /// it was when writing fails). The reason it failed, or nothing.
    static std::optional<QString> write(const QString& path, const QByteArray& text);
};
