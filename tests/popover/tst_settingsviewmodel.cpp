// The settings view model against a real database file: what it shows after
// loading, what a save stores and records, and how edited reals become the
// whole numbers the file keeps.

#include "SqlFile.h"

#include "engine/ActivityRecorder.h"
#include "engine/Console.h"
#include "storage/DatabaseService.h"
#include "ui/settings/SettingsViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Non-finite inputs for the conversion rows: an infinity saturates like any huge value, and a NaN
// leaves the field as the loaded record had it.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// The stored values expected when an edited real lies past the int range, e.g. 1e20 becomes IntMax
// and -1e20 becomes IntMin.
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr int IntMin = std::numeric_limits<int>::min();

/// A settings record unlike the defaults in every field.
Settings customised()
{
    // The conversion test relies on these values: its NaN row expects reminderInterval 25,
    // mainCountdown 40 and backgroundTransparency 35 to survive a save untouched.
    Settings s;
    s.reminderInterval = 25;
    s.mainCountdown = 40;
    s.muteStart = QStringLiteral("23:30");
    s.muteEnd = QStringLiteral("06:15");
    // Leading and trailing blanks plus a line feed: the loading test compares this exactly, so the
    // text must come back unaltered.
    s.reminderText = QStringLiteral(" 站起来 \n喝水");
    s.backgroundImagePath = QStringLiteral("background-1700000000.png");
    s.backgroundMode = QStringLiteral("customImage");
    s.systemWallpaperName = QStringLiteral("Lines.svg");
    s.backgroundBlur = QStringLiteral("soft");
    s.idlePauseEnabled = false;
    s.idlePauseMinutes = 15;
    s.backgroundTransparency = 35;
    return s;
}

} // namespace

// Each test gets a new temporary directory from init, so no test sees a database file another test
// left behind.
class TestSettingsViewModel : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before every test function; assigning a new unique_ptr deletes the previous
    // temporary directory and everything in it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Only a path is computed here, and nothing has opened it yet, so the first
        // DatabaseService in a test meets a fresh file.
        m_path = m_dir->filePath(QStringLiteral("pomelle.sqlite3"));
    }

    // The seeding service lives in its own scope so it is closed before the model's service opens
    // the same file.
    void newModelShowsTheStoredRecord()
    {
        {
            DatabaseService seed(m_path);
            seed.saveSettings(customised());
        }
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        // The record compares field by field with what was seeded, while the numeric getters hand
        // back the whole numbers as doubles (25 becomes 25.0).
        QCOMPARE(model.settings(), customised());
        QCOMPARE(model.reminderInterval(), 25.0);
        QCOMPARE(model.mainCountdown(), 40.0);
        QCOMPARE(model.muteStart(), QStringLiteral("23:30"));
        QCOMPARE(model.muteEnd(), QStringLiteral("06:15"));
        QCOMPARE(model.reminderText(), QStringLiteral(" 站起来 \n喝水"));
        QCOMPARE(
            model.backgroundImagePath(), std::optional<QString>(QStringLiteral("background-1700000000.png")));
        QCOMPARE(model.backgroundMode(), QStringLiteral("customImage"));
        QCOMPARE(model.systemWallpaperName(), std::optional<QString>(QStringLiteral("Lines.svg")));
        QCOMPARE(model.backgroundBlur(), QStringLiteral("soft"));
        QCOMPARE(model.idlePauseEnabled(), false);
        QCOMPARE(model.idlePauseMinutes(), 15);
        QCOMPARE(model.backgroundTransparency(), 35.0);
        // Loading records no activity; only saveSettings adds an UpdateSetting event, as
        // everySaveIsStoredAndRecorded shows.
        QVERIFY(activities.events().isEmpty());
    }

    // Without seeding, the model's own service creates the file, and the record it loads equals
    // Settings::defaults().
    void freshFileShowsTheDefaults()
    {
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        QCOMPARE(model.settings(), Settings::defaults());
        QCOMPARE(model.reminderInterval(), 60.0);
        QCOMPARE(model.muteStart(), QStringLiteral("22:00"));
        QCOMPARE(model.muteEnd(), QStringLiteral("07:00"));
        QCOMPARE(model.reminderText(), defaultReminderText());
        // The default record has no background image, so the getter yields an empty optional
        // rather than an empty string.
        QCOMPARE(model.backgroundImagePath(), std::nullopt);
    }

    void loadingAssignsEachFieldOnceInOrder()
    {
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        QStringList order;
        // note builds one slot per signal; the inner lambda keeps the name pointer by value and
        // appends to order by reference, so order must outlive the connections.
        const auto note
            = [&](const char* name) { return [&order, name] { order << QString::fromLatin1(name); }; };
        // The connections are made after construction, so the load the constructor performs is not
        // recorded; only the explicit loadSettings below is.
        connect(&model, &SettingsViewModel::settingsChanged, this, note("settings"));
        connect(&model, &SettingsViewModel::reminderIntervalChanged, this, note("reminderInterval"));
        connect(&model, &SettingsViewModel::mainCountdownChanged, this, note("mainCountdown"));
        connect(&model, &SettingsViewModel::muteStartChanged, this, note("muteStart"));
        connect(&model, &SettingsViewModel::muteEndChanged, this, note("muteEnd"));
        connect(&model, &SettingsViewModel::reminderTextChanged, this, note("reminderText"));
        connect(&model, &SettingsViewModel::backgroundImagePathChanged, this, note("backgroundImagePath"));
        connect(&model, &SettingsViewModel::backgroundModeChanged, this, note("backgroundMode"));
        connect(&model, &SettingsViewModel::systemWallpaperNameChanged, this, note("systemWallpaperName"));
        connect(&model, &SettingsViewModel::backgroundBlurChanged, this, note("backgroundBlur"));
        connect(&model, &SettingsViewModel::idlePauseEnabledChanged, this, note("idlePauseEnabled"));
        connect(&model, &SettingsViewModel::idlePauseMinutesChanged, this, note("idlePauseMinutes"));
        connect(
            &model, &SettingsViewModel::backgroundTransparencyChanged, this, note("backgroundTransparency"));

        // Nothing changed in the file: every field is assigned (and notifies) all the same.
        model.loadSettings();
        QCOMPARE(order,
            QStringList({ "settings", "reminderInterval", "mainCountdown", "muteStart", "muteEnd",
                "reminderText", "backgroundImagePath", "backgroundMode", "systemWallpaperName",
                "backgroundBlur", "idlePauseEnabled", "idlePauseMinutes", "backgroundTransparency" }));

        // A save assigns the record six times and leaves the edited fields alone.
        order.clear();
        // A setter notifies only its own field; the record is not touched until a save.
        model.setBackgroundTransparency(42.5);
        QCOMPARE(order, QStringList({ "backgroundTransparency" }));
        order.clear();
        model.saveSettings();
        QCOMPARE(order, QStringList(6, QStringLiteral("settings")));
        // The view keeps the edited real, while the saved record holds 43: transparency rounds
        // half away from zero, 42.5 becoming 43.
        QCOMPARE(model.backgroundTransparency(), 42.5);
        QCOMPARE(model.settings().backgroundTransparency, 43);
    }

    // Each of the six settingsChanged emissions carries the record with one more edit applied, in
    // the order interval, countdown, quiet start, quiet end, blur, transparency.
    void savePublishesTheRecordStepByStep()
    {
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        model.setReminderInterval(25.9);
        model.setMainCountdown(70);
        model.setMuteStart(QStringLiteral("21:00"));
        // An empty string, not an absent value: step 3 shows the record holding an engaged
        // optional with an empty QString.
        model.setMuteEnd(QString());
        model.setBackgroundBlur(QStringLiteral("strong"));
        // Transparency is capped at 90, so step 5 stores 90 for 97.
        model.setBackgroundTransparency(97);
        QSignalSpy spy(&model, &SettingsViewModel::settingsChanged);
        model.saveSettings();
        QCOMPARE(spy.count(), 6);
        const auto step = [&](int i) { return spy.at(i).at(0).value<Settings>(); };
        // The interval truncates toward zero: 25.9 becomes 25, while the countdown still holds its
        // default of 60 until step 1.
        QCOMPARE(step(0).reminderInterval, 25);
        QCOMPARE(step(0).mainCountdown, 60);
        QCOMPARE(step(1).mainCountdown, 70);
        QCOMPARE(step(1).muteStart, std::optional<QString>(QStringLiteral("22:00")));
        QCOMPARE(step(2).muteStart, std::optional<QString>(QStringLiteral("21:00")));
        QCOMPARE(step(2).muteEnd, std::optional<QString>(QStringLiteral("07:00")));
        QCOMPARE(step(3).muteEnd, std::optional<QString>(QString()));
        QCOMPARE(step(3).backgroundBlur, QStringLiteral("standard"));
        QCOMPARE(step(4).backgroundBlur, QStringLiteral("strong"));
        // Until step 5 the record keeps the default transparency of 0.
        QCOMPARE(step(4).backgroundTransparency, 0);
        QCOMPARE(step(5).backgroundTransparency, 90);
    }

    // The edited reals handed to the three setters, and the whole numbers the saved record must
    // hold for them.
    void conversions_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("countdown");
        QTest::addColumn<double>("transparency");
        QTest::addColumn<int>("storedInterval");
        QTest::addColumn<int>("storedCountdown");
        QTest::addColumn<int>("storedTransparency");

        // The loaded record holds 25, 40 and 35: NaN keeps those.
        QTest::newRow("whole values") << 25.0 << 30.0 << 45.0 << 25 << 30 << 45;
        // Interval and countdown drop their fraction (89.99 to 89), but transparency rounds to
        // nearest (42.5 to 43).
        QTest::newRow("fractions drop toward zero") << 25.9 << 89.99 << 42.5 << 25 << 89 << 43;
        QTest::newRow("below one") << 0.7 << 0.2 << 0.4 << 0 << 0 << 0;
        // -1.9 truncates to -1 and -0.5 to 0; transparency -1.0 gives 0 because transparency never
        // goes below 0.
        QTest::newRow("negative fractions toward zero") << -1.9 << -0.5 << -1.0 << -1 << 0 << 0;
        QTest::newRow("half rounds away from zero") << 1.0 << 30.0 << 89.5 << 1 << 30 << 90;
        QTest::newRow("negative half") << 1.0 << 30.0 << -0.5 << 1 << 30 << 0;
        // Only transparency is capped: interval 180 and countdown 90 are stored unchanged, while
        // 97 becomes 90.
        QTest::newRow("transparency above 90") << 180.0 << 90.0 << 97.0 << 180 << 90 << 90;
        QTest::newRow("transparency 100") << 180.0 << 90.0 << 100.0 << 180 << 90 << 90;
        QTest::newRow("beyond the integer range") << 1e20 << -1e20 << 1e20 << IntMax << IntMin << 90;
        // 2147483648.5 is just above IntMax (2147483647) and -2147483649.0 just below IntMin
        // (-2147483648); both saturate, and a huge negative transparency gives 0.
        QTest::newRow("just beyond int max")
            << 2147483648.5 << -2147483649.0 << -1e20 << IntMax << IntMin << 0;
        QTest::newRow("infinities") << Inf << -Inf << Inf << IntMax << IntMin << 90;
        QTest::newRow("negative infinity transparency") << 60.0 << 60.0 << -Inf << 60 << 60 << 0;
        QTest::newRow("not a number keeps the record") << Nan << Nan << Nan << 25 << 40 << 35;
    }
    // The file is seeded with the customised record first, so the NaN row has non-default values
    // it can be seen keeping.
    void conversions()
    {
        QFETCH(double, interval);
        QFETCH(double, countdown);
        QFETCH(double, transparency);
        QFETCH(int, storedInterval);
        QFETCH(int, storedCountdown);
        QFETCH(int, storedTransparency);
        {
            DatabaseService seed(m_path);
            seed.saveSettings(customised());
        }

        // The capture spans the save and the reopening; the final check that it stayed empty means
        // no conversion may log a warning.
        Console::Capture console;
        {
            // The model and its service close at the end of this block, before SqlFile inspects
            // the file directly.
            DatabaseService db(m_path);
            MemoryActivityRecorder activities;
            SettingsViewModel model(db, activities);
            model.setReminderInterval(interval);
            model.setMainCountdown(countdown);
            model.setBackgroundTransparency(transparency);
            model.saveSettings();
            QCOMPARE(model.settings().reminderInterval, storedInterval);
            QCOMPARE(model.settings().mainCountdown, storedCountdown);
            QCOMPARE(model.settings().backgroundTransparency, storedTransparency);
        }

        // What was stored is what the next start reads, without complaint.
        SqlFile file(m_path);
        QCOMPARE(file.value(QStringLiteral("SELECT count(*) FROM settings")).toInt(), 1);
        // typeof tells whether SQLite holds each value as an integer or a real; all three columns
        // must hold integers, not reals.
        QCOMPARE(file.value(QStringLiteral("SELECT typeof(reminder_interval) || typeof(main_countdown) || "
                                           "typeof(background_transparency) FROM settings"))
                     .toString(),
            QStringLiteral("integerintegerinteger"));
        DatabaseService reopened(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel next(reopened, activities);
        // A fresh model on a reopened file shows exactly what was stored, as doubles.
        QCOMPARE(next.reminderInterval(), double(storedInterval));
        QCOMPARE(next.mainCountdown(), double(storedCountdown));
        QCOMPARE(next.backgroundTransparency(), double(storedTransparency));
        QCOMPARE(console.lines(), QStringList());
    }

    void roundTripKeepsEveryField()
    {
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        const Settings wanted = customised();
        // The whole-number fields of the wanted record pass through the real-valued setters, so
        // integral values must survive the conversion unchanged.
        model.setReminderInterval(wanted.reminderInterval);
        model.setMainCountdown(wanted.mainCountdown);
        // Both quiet-hour fields are set in customised, so dereferencing the optionals is valid
        // here.
        model.setMuteStart(*wanted.muteStart);
        model.setMuteEnd(*wanted.muteEnd);
        model.setReminderText(wanted.reminderText);
        model.setBackgroundImagePath(wanted.backgroundImagePath);
        model.setBackgroundMode(wanted.backgroundMode);
        model.setSystemWallpaperName(wanted.systemWallpaperName);
        model.setBackgroundBlur(wanted.backgroundBlur);
        model.setIdlePauseEnabled(wanted.idlePauseEnabled);
        model.setIdlePauseMinutes(wanted.idlePauseMinutes);
        model.setBackgroundTransparency(wanted.backgroundTransparency);
        model.saveSettings();
        QCOMPARE(model.settings(), wanted);

        // A second service on the same file, opened while the first is still alive, reads the
        // saved record.
        DatabaseService reopened(m_path);
        QCOMPARE(reopened.getSettings(), wanted);
        // Unsaved edits are replaced by the stored record on the next load.
        model.setReminderInterval(5);
        model.setMuteStart(QStringLiteral("08:00"));
        model.loadSettings();
        QCOMPARE(model.reminderInterval(), 25.0);
        QCOMPARE(model.muteStart(), QStringLiteral("23:30"));
    }

    void absentQuietHoursShowAndSaveAsDefaults()
    {
        {
            DatabaseService seed(m_path);
            // Opening and reading once in its own scope gives the file its settings table before
            // SqlFile edits the row directly.
            seed.getSettings();
        }
        SqlFile file(m_path);
        // Two forms of absence: a NULL start and an empty-string end.
        QVERIFY(file.exec(QStringLiteral("UPDATE settings SET mute_start = NULL, mute_end = ''")));
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        // A NULL start is shown as the default 22:00 while the record keeps it absent; an empty
        // end is shown as empty.
        QCOMPARE(model.muteStart(), QStringLiteral("22:00"));
        QCOMPARE(model.muteEnd(), QString());
        QCOMPARE(model.settings().muteStart, std::nullopt);
        // The save writes the shown 22:00 for the start, and the end stays an empty string rather
        // than becoming NULL.
        model.saveSettings();
        const QList<QVariantList> rows
            = file.rows(QStringLiteral("SELECT mute_start, mute_end FROM settings"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toString(), QStringLiteral("22:00"));
        QVERIFY(!rows.at(0).at(1).isNull());
        QCOMPARE(rows.at(0).at(1).toString(), QString());
    }

    void everySaveIsStoredAndRecorded()
    {
        DatabaseService db(m_path);
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        // A save with no edits is still stored and recorded; two saves leave one row and two
        // events.
        model.saveSettings();
        model.setIdlePauseMinutes(30);
        model.saveSettings();
        SqlFile file(m_path);
        QCOMPARE(file.value(QStringLiteral("SELECT count(*) FROM settings")).toInt(), 1);
        QCOMPARE(file.value(QStringLiteral("SELECT idle_pause_minutes FROM settings")).toInt(), 30);
        QCOMPARE(activities.events(),
            QList<ActivityType>({ ActivityType::UpdateSetting, ActivityType::UpdateSetting }));
    }

    // A service that cannot open its file still gives the model the defaults, and a save still
    // records the activity but stores nothing.
    void unopenableDatabaseShowsDefaultsAndStoresNothing()
    {
        // The database's folder is a plain file: nothing can be opened under it.
        QFile blocker(m_dir->filePath(QStringLiteral("Documents")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The capture starts before the service is built so its connection failure message is
        // caught.
        Console::Capture console;
        DatabaseService db(m_dir->filePath(QStringLiteral("Documents/pomelle.sqlite3")));
        QVERIFY(!db.isOpen());
        MemoryActivityRecorder activities;
        SettingsViewModel model(db, activities);
        QCOMPARE(model.settings(), Settings::defaults());
        model.setReminderInterval(10);
        model.saveSettings();
        // The save left nothing behind: the unopened service still reports the defaults, and
        // exactly one console line, the connection failure, was written.
        QCOMPARE(db.getSettings(), Settings::defaults());
        QCOMPARE(activities.events(), QList<ActivityType>({ ActivityType::UpdateSetting }));
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().at(0).startsWith(QStringLiteral("Database connection failed: ")));
    }

private:
    // Held by pointer so init can replace the temporary directory before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestSettingsViewModel)
#include "tst_settingsviewmodel.moc"
