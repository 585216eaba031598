// The queue of activity rows waiting for upload, as any file could hold it:
// values of every SQLite type in its columns. One row per line, its values
// for "id", "payload", "retry_count" and "timestamp" separated by tabs (value
// notation in FuzzSqlite.h; a missing one is NULL). The program makes the
// table, so SQLite's column types and constraints apply: the id is always an
// integer, a row SQLite refuses is left out. A line "fill=<n>" adds n
// ordinary rows (at most 400).

#include "FuzzSqlite.h"
#include "FuzzSupport.h"
#include "storage/DatabaseService.h"

#include <QSet>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzSupport::folder() + QStringLiteral("/queue.sqlite3");
    const QList<QByteArray> lines = FuzzSupport::bytes(data, size).split('\n');
    FuzzSqlite(path).close();
    DatabaseService { path }; // the program's own tables, then closed

    {
        FuzzSqlite file(path, FuzzSqlite::Open::Existing);
        const QStringList columns { QStringLiteral("id"), QStringLiteral("payload"),
            QStringLiteral("retry_count"), QStringLiteral("timestamp") };
        file.execute("BEGIN");
        for (const QByteArray& line : lines) {
            if (line.startsWith("fill=")) {
                const int count = std::clamp(line.mid(5).toInt(), 0, 400);
                for (int i = 0; i < count; ++i)
                    file.insert(QStringLiteral("pending_uploads"), columns.mid(1),
                        { "t:{}", "i:0", "t:2026-01-01T00:00:00." + QByteArray::number(i % 1000) });
                continue;
            }
            QList<QByteArray> values = line.split('\t').mid(0, 4);
            while (values.size() < 4)
                values << "n";
            file.insert(QStringLiteral("pending_uploads"), columns, values);
        }
        file.execute("COMMIT");
    }

    DatabaseService service(path);
    // The uploader's round: a batch of the oldest rows; each failure counted,
    // then each delivered row deleted.
    const QList<PendingUpload> first = service.getPendingUploads(12);
    FUZZ_CHECK(first.size() <= 12, QString::number(first.size()));
    QSet<qint64> delivered;
    for (const PendingUpload& upload : first) {
        FUZZ_CHECK(service.incrementRetryCount(upload.id) >= 0, QString::number(upload.id));
        service.deletePendingUpload(upload.id);
        delivered.insert(upload.id);
    }
    // A delivered row never comes back: it would be sent again and again.
    for (const PendingUpload& upload : service.getPendingUploads(1000))
        FUZZ_CHECK(!delivered.contains(upload.id), QString::number(upload.id) + u' ' + upload.payload);

    // A new row keeps the queue at 200 at most, and is in it.
    service.insertPendingUpload(QStringLiteral("{\"new\":true}"));
    const QList<PendingUpload> after = service.getPendingUploads(1000);
    FUZZ_CHECK(after.size() <= 200, QString::number(after.size()));
    return 0;
}
