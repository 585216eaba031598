/*
 * Turns break records into CSV text and saves it. text() builds each line from localTime() for
 * both ends and outcome() for the label, and write() passes the finished bytes to QSaveFile.
 */
#include "engine/history/BreakHistoryCsv.h"

#include <QSaveFile>

#include <cstdlib>

namespace {

// Away is checked first, so an away record is never labelled completed or skipped.
QString outcome(const BreakRecord& record)
{
    if (record.away)
        return QStringLiteral("away");
    return record.completed ? QStringLiteral("completed") : QStringLiteral("skipped");
}

} // namespace

QString BreakHistoryCsv::localTime(const QDateTime& time, const QTimeZone& zone)
{
    const QDateTime local = time.toTimeZone(zone);
    // Qt's ISO form writes "Z" for UTC; an offset is always given here, so
    // every line reads the same way.
    const int offset = local.offsetFromUtc();
    // Leftover seconds of the offset are dropped: −16200 s gives 270 minutes, written −04:30.
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(QChar(offset < 0 ? u'-' : u'+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray BreakHistoryCsv::text(const QList<BreakRecord>& breaks, const QTimeZone& zone)
{
    QString out = QStringLiteral("started_at,ended_at,outcome,planned_seconds,actual_seconds\r\n");
    // This reserves about 72 characters per line ahead of the appends.
    out.reserve(out.size() + breaks.size() * 72);
    for (const BreakRecord& record : breaks) {
        const qint64 ms = record.start.msecsTo(record.end);
        // Rounds half away from zero: 1499 ms gives 1, 1500 gives 2, and −1500 gives −2.
        const qint64 seconds = (ms >= 0 ? ms + 500 : ms - 500) / 1000;
        out += localTime(record.start, zone) + u',' + localTime(record.end, zone) + u',' + outcome(record)
            + u',' + QString::number(record.plannedSeconds) + u',' + QString::number(seconds)
            + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

std::optional<QString> BreakHistoryCsv::write(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // On a short write the reason is read first, then cancelWriting() makes sure commit never
    // replaces the target.
    if (file.write(text) != text.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
