// The settings row as any file could hold it: any column missing or added,
// the old column name, values of every SQLite type in every column. One line
// per column, "name=value" (value notation in FuzzSqlite.h). A line "typed"
// makes the table as the program does before the row goes in (then SQLite's
// column types and NOT NULL apply); otherwise the columns have no type. A
// line "-" leaves the table without a row.

#include "FuzzSqlite.h"
#include "FuzzSupport.h"
#include "storage/DatabaseService.h"

#include <QSet>

namespace {

QString describe(const Settings& s)
{
    return QStringLiteral("%1 %2 %3 %4 [%5] %6 %7 %8 %9 %10 %11 %12")
        .arg(s.reminderInterval)
        .arg(s.mainCountdown)
        .arg(s.muteStart.value_or(QStringLiteral("NULL")), s.muteEnd.value_or(QStringLiteral("NULL")),
            s.reminderText, s.backgroundImagePath.value_or(QStringLiteral("NULL")), s.backgroundMode,
            s.systemWallpaperName.value_or(QStringLiteral("NULL")), s.backgroundBlur)
        .arg(s.idlePauseEnabled)
        .arg(s.idlePauseMinutes)
        .arg(s.backgroundTransparency);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool typed = false;
    bool withRow = true;
    QStringList columns;
    QList<QByteArray> values;
    QSet<QString> seen { QStringLiteral("id") };
    for (const QByteArray& line : FuzzSupport::bytes(data, size).split('\n')) {
        if (line == "typed") {
            typed = true;
        } else if (line == "-") {
            withRow = false;
        } else if (const qsizetype equals = line.indexOf('='); equals > 0) {
            const QString name = QString::fromUtf8(line.left(equals));
            // SQLite's names ignore ASCII case; a repeated one only fails the table.
            if (seen.contains(name.toLower()))
                continue;
            seen.insert(name.toLower());
            columns << name;
            values << line.mid(equals + 1);
        }
    }

    const QString path = FuzzSupport::folder() + QStringLiteral("/settings.sqlite3");
    FuzzSqlite(path).close();
    if (typed)
        DatabaseService { path }; // the program's own tables, then closed
    {
        FuzzSqlite file(path, FuzzSqlite::Open::Existing);
        QByteArray create = "CREATE TABLE IF NOT EXISTS \"settings\" (\"id\" INTEGER PRIMARY KEY";
        for (const QString& column : columns)
            create += ", " + FuzzSqlite::quoted(column).toUtf8();
        if (!file.execute(create + ')'))
            return 0;
        if (typed) {
            // Columns the program does not know go next to its own.
            for (const QString& column : columns)
                file.execute("ALTER TABLE \"settings\" ADD COLUMN " + FuzzSqlite::quoted(column).toUtf8());
        }
        if (withRow)
            file.insert(QStringLiteral("settings"), columns, values);
    }

    DatabaseService service(path);
    const Settings read = service.getSettings();
    // What was read saves and reads back the same: the row decoder and the
    // writer agree on every field, whatever the row held before.
    service.saveSettings(read);
    const Settings again = service.getSettings();
    FUZZ_CHECK(again == read, describe(read) + QStringLiteral("\n  ") + describe(again));
    return 0;
}
