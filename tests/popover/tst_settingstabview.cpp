// The settings form on a real database file and a scheduler on virtual time:
// what each control writes, what a commit and a save store and hand to the
// scheduler, which rows show, how pictures are chosen and refused, and what
// assistive technology reads.

#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/ActivityType.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "storage/DatabaseService.h"
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/backgrounds/PictureDecoder.h"
#include "ui/backgrounds/SystemWallpaper.h"
#include "ui/settings/NumberField.h"
#include "ui/settings/PictureCheck.h"
#include "ui/settings/PicturePicker.h"
#include "ui/settings/PopupPicker.h"
#include "ui/settings/QuitButton.h"
#include "ui/settings/SettingsTabView.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/settings/SliderRow.h"
#include "ui/settings/SwitchToggle.h"
#include "ui/settings/TagAddField.h"
#include "ui/settings/TagChip.h"
#include "ui/settings/TagEditorView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

/// The start of a PNG file whose header announces `width` × `height` pixels
/// of 8 bits a channel, in colour (RGBA) or grey (no pixel data follows).
QByteArray pngHeader(quint32 width, quint32 height, bool grey = false)
{
    // The bitwise CRC-32 that PNG puts after each chunk, over the chunk's type and data. The term
    // `0u - (crc & 1u)` is a mask: all ones when the low bit is 1 and zero otherwise, so the
    // polynomial is XORed in only for odd values, without a branch.
    auto crc32 = [](const QByteArray& data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : data) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        // The register starts at all ones and is inverted at the end, as the PNG chunk checksum
        // requires; a reader that checks CRCs would otherwise refuse the header before looking at
        // the size.
        return ~crc;
    };
    // PNG stores chunk lengths, CRCs and the width and height big-endian, so every 32-bit field
    // goes through this helper.
    auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToBigEndian(v, out.data());
        return out;
    };
    // The chunk type is kept in the same array as its data because the CRC covers both. The 4 type
    // bytes are not counted in the length of 13 written below: 4 for the width, 4 for the height
    // and the 5 bytes that follow.
    QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height);
    // 8 bits, RGBA or grey, deflate, no filter, no interlace
    ihdr += QByteArray(grey ? "\x08\x00\x00\x00\x00" : "\x08\x06\x00\x00\x00", 5);
    // An empty IDAT ends the header as a reader sees it; no pixels follow.
    const QByteArray idat("IDAT");
    // Signature, IHDR length, IHDR with its CRC, then an IDAT of length 0 whose CRC covers only
    // its type. The file stops there. For 30000 × 30000 the header announces 900 million pixels in
    // a file of a few dozen bytes, so only a check that reads the header can tell it is too large.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(0) + idat
        + be32(crc32(idat));
}

// If the open fails, QVERIFY records the failure and returns from this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Unlike pngHeader, this writes a picture that decodes in full. QImage::save picks the format from
// the file's suffix, so the same helper writes PNG or any other suffix the image plugins know.
void writePicture(const QString& path, QSize size = QSize(16, 9))
{
    // Filled so the saved file has defined pixels rather than whatever the new buffer held.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path));
}

} // namespace

// Each test slot runs against a fresh fixture built in init(): a temporary folder, a database file
// in it, an in-memory activity recorder, a manual clock, a scheduler already running a 60-minute
// cycle, and a model and form over them. cleanup() takes them down in reverse order of use.
class TestSettingsTabView : public QObject {
    Q_OBJECT

private:
    // Replaced in each init(), which destroys the previous folder together with every file the
    // last test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened on a file inside m_dir, so each test starts from the database's own default settings.
    std::unique_ptr<DatabaseService> m_db;
    // saves() counts its UpdateSetting events; the tests read that count as the number of saves
    // that reached the recorder.
    std::unique_ptr<MemoryActivityRecorder> m_activities;
    // Time stands still until a test calls advanceSeconds, so remaining minutes in a cycle can be
    // set exactly.
    std::unique_ptr<ManualTime> m_time;
    // Held by value and declared before m_scheduler, which is given a reference to it, so it is
    // destroyed after the scheduler.
    NullIdleTimeSource m_idle;
    std::unique_ptr<ReminderScheduler> m_scheduler;
    // Declared before m_tab, which is built over it, so by member order the form goes first;
    // cleanup() also resets them in that order.
    std::unique_ptr<SettingsViewModel> m_model;
    std::unique_ptr<SettingsTabView> m_tab;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Read back from the database on every call, so comparisons see what was written, not what the
    // model holds in memory.
    Settings stored() const { return m_db->getSettings(); }
    // A commit or a save that writes settings adds one UpdateSetting event; a refused commit and
    // the quit button add none.
    int saves() const { return int(m_activities->events().count(ActivityType::UpdateSetting)); }

    /// A fresh form over the stored settings, shown at the popover's width.
    void buildTab()
    {
        // The old form is destroyed before the model it was built over is replaced, so no form is
        // left holding the previous model.
        m_tab.reset();
        // The model is built from the database as it is now, which is how tests that call
        // saveSettings and then buildTab see their stored values.
        m_model = std::make_unique<SettingsViewModel>(*m_db, *m_activities);
        m_tab = std::make_unique<SettingsTabView>(*m_model, *m_scheduler);
        // 360 × 504 is the popover's size; renderedFormAt360Wide depends on the 360 width, and the
        // wheel test needs the content to be taller than 504 so there is room to scroll.
        m_tab->resize(360, 504);
        // appear() loads the form's own copies of the quiet-hours texts and the message list from
        // the model; appearFillsTheFormsOwnState checks those copies right after.
        m_tab->appear();
    }

    /// The form on screen, as in an open popover: choices count only then.
    void showTab()
    {
        // The picture tests call this because a chosen picture is taken only while the form is on
        // screen; waiting for exposure makes the shown state real before the chooser runs.
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    // BackgroundAssets writes its copies here through the override set in init(), so this lists
    // exactly the copies a test has produced.
    QStringList copies() const { return QDir(path(QStringLiteral("backgrounds"))).entryList(QDir::Files); }

    // Return in the field commits it as a user's Enter would; setting the text alone commits
    // nothing.
    static void submit(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

private slots:
    // Runs before every test slot, so no test sees another's files, settings or scheduler state.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Two layouts for system wallpapers: loose picture files, and a folder Theme holding
        // contents/images/<size>.png, which is listed under the folder's name.
        QDir(m_dir->path()).mkpath(QStringLiteral("backgrounds"));
        QDir(m_dir->path()).mkpath(QStringLiteral("wallpapers/Theme/contents/images"));
        // wallpaperPickerShowsWithoutWriting expects these to be listed as B.png, Theme, a.png,
        // with mixed-case names deliberately included.
        writePicture(path(QStringLiteral("wallpapers/B.png")));
        writePicture(path(QStringLiteral("wallpapers/a.png")));
        writePicture(path(QStringLiteral("wallpapers/Theme/contents/images/1920x1080.png")));
        // Limits wallpaper discovery to the temporary wallpapers folder, so the names the tests
        // expect do not depend on the machine's own wallpapers.
        SystemWallpaper::setSources(
            { { path(QStringLiteral("wallpapers")), { QString(), QStringLiteral("*") } } });
        // Chosen pictures are copied under the temporary folder, not into the user's real data
        // folder; cleanup() clears the override.
        BackgroundAssets::setDirectoryOverride(path(QStringLiteral("backgrounds")));

        m_db = std::make_unique<DatabaseService>(path(QStringLiteral("pomelle.sqlite3")));
        m_activities = std::make_unique<MemoryActivityRecorder>();
        m_time = std::make_unique<ManualTime>();
        // The same ManualTime object fills two constructor parameters, so everything the scheduler
        // reads about time comes from the manual clock.
        m_scheduler = std::make_unique<ReminderScheduler>(*m_time, *m_time, m_idle, *m_activities);
        // A 60-minute cycle is running from the start. That is why the interval note appears as
        // soon as the model's interval differs from 60, and why several tests compare
        // currentIntervalMinutes with 60.
        m_scheduler->startReminder(60);
        // Built last because the form takes both the model and the scheduler.
        buildTab();
    }

    // Form, model, scheduler, then database: each goes before anything it was given. The recorder
    // and the clock are left to the next init(), which replaces them.
    void cleanup()
    {
        m_tab.reset();
        m_model.reset();
        m_scheduler.reset();
        m_db.reset();
        BackgroundAssets::setDirectoryOverride(QString());
    }

    // ---- Conversions ------------------------------------------------------

    void textToList_data()
    {
        // tagsFromText splits on line feeds and drops empty pieces only. Whitespace is neither
        // trimmed nor a reason to drop a piece, so " A \n  \nB" keeps "  " as an entry of its own.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("three lines") << "A\nB\nC" << QStringList { "A", "B", "C" };
        QTest::newRow("double line feed gives no empty entry") << "A\n\nB" << QStringList { "A", "B" };
        QTest::newRow("blanks kept, not trimmed") << " A \n  \nB" << QStringList { " A ", "  ", "B" };
        QTest::newRow("leading and trailing feeds") << "\nA\n" << QStringList { "A" };
        QTest::newRow("empty") << "" << QStringList {};
    }

    void textToList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, list);
        QCOMPARE(SettingsTabView::tagsFromText(text), list);
    }

    // The reverse direction drops entries that are blank after trimming but writes kept entries
    // untouched. An entry containing a line feed is written as is, so reading the text back gives
    // two entries; pastedLineFeedBecomesTwoMessages relies on this.
    void listToText_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank entry dropped") << QStringList { "A", "   ", "B" } << "A\nB";
        QTest::newRow("kept entries untrimmed") << QStringList { " A ", "B" } << " A \nB";
        QTest::newRow("line-feed-only entry dropped") << QStringList { "A", "\n", "B" } << "A\nB";
        QTest::newRow("entry with a line feed stays whole") << QStringList { "喝水\n伸展" } << "喝水\n伸展";
        QTest::newRow("empty list") << QStringList {} << "";
    }

    void listToText()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QCOMPARE(SettingsTabView::textFromTags(list), text);
    }

    // Three outcomes: an empty QString for empty or blank input (no quiet hours), nullopt for
    // anything not a valid time (refused), and otherwise a zero-padded HH:mm. For example, "
    // 22:00\n" trims to 22:00, "7:5" pads to 07:05, and "25:00" is refused because the hour is out
    // of range.
    void normalizedOrEmpty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("result");
        QTest::newRow("empty") << "" << std::optional<QString>(QString());
        QTest::newRow("blanks") << " \t " << std::optional<QString>(QString());
        QTest::newRow("short form") << "7:5" << std::optional<QString>("07:05");
        QTest::newRow("blanks around") << " 22:00\n" << std::optional<QString>("22:00");
        QTest::newRow("hour out of range") << "25:00" << std::optional<QString>();
        QTest::newRow("letters") << "ab:cd" << std::optional<QString>();
    }

    void normalizedOrEmpty()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, result);
        QCOMPARE(SettingsTabView::normalizedOrEmpty(typed), result);
    }

    // ---- Quiet hours ------------------------------------------------------

    void appearFillsTheFormsOwnState()
    {
        // Written straight to the database, bypassing the model, then buildTab reloads it, so what
        // is checked is what appear() read.
        Settings s = stored();
        s.muteStart = QStringLiteral("23:00");
        // An empty string, not nullopt: a stored blank end must show as an empty field.
        s.muteEnd = QString();
        // Stored text with a double line feed comes back as two messages, because the empty piece
        // between the feeds is dropped.
        s.reminderText = QStringLiteral("A\n\nB");
        m_db->saveSettings(s);
        buildTab();
        QCOMPARE(m_tab->localMuteStart(), QStringLiteral("23:00"));
        QCOMPARE(m_tab->localMuteEnd(), QString());
        QCOMPARE(m_tab->localTags(), (QStringList { "A", "B" }));
        QCOMPARE(m_tab->muteInputError(), std::nullopt);

        // A form still on screen at the next opening: its error goes, its
        // texts come back from the model.
        m_tab->muteEndField()->setText(QStringLiteral("25:00"));
        // commitMuteTimes reports the refusal by returning false and sets the error that the next
        // appear() must clear.
        QVERIFY(!m_tab->commitMuteTimes());
        QVERIFY(m_tab->muteInputError());
        // appear() again on the same form, without rebuilding: the refused 25:00 is replaced by
        // the model's empty end, and the hint goes back from the error text to its usual text.
        m_tab->appear();
        QCOMPARE(m_tab->muteInputError(), std::nullopt);
        QVERIFY(m_tab->muteHintLabel()->text().startsWith(QStringLiteral("留空表示不启用免打扰")));
        QCOMPARE(m_tab->localMuteEnd(), QString());
    }

    // For accepted rows the shown texts are the normalized ones. For refused rows both fields keep
    // exactly what was typed, so the user can correct it. In the last row an empty start is valid
    // on its own, but one invalid field refuses the whole pair.
    void commitMatrix_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<QString>("shownEnd");
        QTest::newRow("both empty: no quiet hours") << ""
                                                    << "" << true << ""
                                                    << "";
        QTest::newRow("7:5 becomes 07:05") << "7:5"
                                           << "07:00" << true << "07:05"
                                           << "07:00";
        QTest::newRow("blanks around are trimmed") << " 21:30 "
                                                   << "6:00" << true << "21:30"
                                                   << "06:00";
        QTest::newRow("25:00 keeps the typed texts") << "22:00"
                                                     << "25:00" << false << "22:00"
                                                     << "25:00";
        QTest::newRow("one empty one invalid") << ""
                                               << "x" << false << ""
                                               << "x";
    }

    // The model's interval is changed and a message is added before committing. This shows that a
    // commit writes the model's whole record, interval included, but neither the form's message
    // list nor the new interval reaches the running scheduler cycle.
    void commitMatrix()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, accepted);
        QFETCH(QString, shownStart);
        QFETCH(QString, shownEnd);
        const Settings before = stored();
        m_model->setReminderInterval(30); // unsaved: a commit stores it, never hands it on
        // The new message exists only in the form's editor until a save, which is why stored
        // reminderText must stay as it was after a commit.
        m_tab->tagEditor()->addField()->setText(QStringLiteral("新"));
        m_tab->tagEditor()->addTag();

        m_tab->muteStartField()->setText(start);
        // Return in the end field commits both times together; the start was set without pressing
        // Return.
        submit(m_tab->muteEndField(), end);

        QCOMPARE(m_tab->localMuteStart(), shownStart);
        QCOMPARE(m_tab->localMuteEnd(), shownEnd);
        // On acceptance the same normalized pair appears in four places: the form, the model, the
        // database and the scheduler. Exactly one save event is recorded.
        if (accepted) {
            QCOMPARE(m_tab->muteInputError(), std::nullopt);
            QCOMPARE(m_model->muteStart(), shownStart);
            QCOMPARE(stored().muteStart, std::optional<QString>(shownStart));
            QCOMPARE(stored().muteEnd, std::optional<QString>(shownEnd));
            // 30 is stored although only the quiet hours were committed, because the commit saves
            // the model's record as it stands.
            QCOMPARE(stored().reminderInterval, 30);
            QCOMPARE(stored().reminderText, before.reminderText); // the list is not committed
            QCOMPARE(m_scheduler->muteStart(), std::optional<QString>(shownStart));
            QCOMPARE(m_scheduler->muteEnd(), std::optional<QString>(shownEnd));
            QCOMPARE(saves(), 1);
            QVERIFY(m_tab->muteHintLabel()->text().startsWith(QStringLiteral("留空表示不启用免打扰")));
        } else {
            QCOMPARE(m_tab->muteInputError(), std::optional<QString>(SettingsTabView::muteFormatError()));
            QCOMPARE(m_tab->muteHintLabel()->text(), QStringLiteral("时间格式需为 HH:mm，例如 22:00"));
            QCOMPARE(stored(), before);
            QCOMPARE(saves(), 0);
        }
        // Never the interval: the running cycle keeps its length.
        QCOMPARE(m_scheduler->currentIntervalMinutes(), 60);
    }

    // save() does not stop at an invalid end time. The valid start and the new countdown are still
    // stored in that same single save; the end falls back to 07:00, and the error shows until a
    // later save succeeds.
    void saveWithAnInvalidTimeFallsBackAndSavesTheRest()
    {
        m_tab->muteStartField()->setText(QStringLiteral("22:00"));
        m_tab->muteEndField()->setText(QStringLiteral("25:00"));
        m_model->setMainCountdown(40);
        m_tab->save();
        QCOMPARE(m_tab->muteInputError(), std::optional<QString>(SettingsTabView::muteFormatError()));
        QCOMPARE(m_tab->localMuteStart(), QStringLiteral("22:00"));
        QCOMPARE(m_tab->localMuteEnd(), QStringLiteral("07:00"));
        QCOMPARE(stored().mainCountdown, 40);
        QCOMPARE(stored().muteEnd, std::optional<QString>(QStringLiteral("07:00")));
        QCOMPARE(saves(), 1);
        QCOMPARE(m_scheduler->muteEnd(), std::optional<QString>(QStringLiteral("07:00")));

        // The error stays until a later save succeeds.
        m_tab->muteEndField()->setText(QStringLiteral("6:30"));
        // 6:30 is normalized to 06:30 in the database and in the field, and this successful save
        // clears the earlier error.
        m_tab->save();
        QCOMPARE(m_tab->muteInputError(), std::nullopt);
        QCOMPARE(stored().muteEnd, std::optional<QString>(QStringLiteral("06:30")));
        QCOMPARE(m_tab->localMuteEnd(), QStringLiteral("06:30"));
    }

    // Tags, idle settings and blank quiet hours all go out in one save. The blank entry in the
    // list is dropped by textFromTags, and blank times are stored as empty strings rather than
    // nullopt.
    void saveStoresEverythingAndHandsItOn()
    {
        m_tab->tagEditor()->setTags({ "A", "   ", "B" });
        m_model->setIdlePauseEnabled(false);
        m_model->setIdlePauseMinutes(15);
        m_tab->muteStartField()->setText(QString());
        m_tab->muteEndField()->setText(QString());
        m_tab->save();
        QCOMPARE(stored().reminderText, QStringLiteral("A\nB"));
        QCOMPARE(stored().muteStart, std::optional<QString>(QString()));
        QCOMPARE(m_scheduler->muteStart(), std::optional<QString>(QString()));
        QCOMPARE(m_scheduler->idlePauseEnabled(), false);
        QCOMPARE(m_scheduler->idlePauseMinutes(), 15);
        QCOMPARE(saves(), 1);
        // The hint stays on screen after quiet hours are switched off, so the user still reads how
        // to leave them empty.
        QVERIFY(m_tab->muteHintLabel()->isVisibleTo(m_tab.get()));
        // Next appearance: two entries.
        buildTab();
        QCOMPARE(m_tab->localTags(), (QStringList { "A", "B" }));
    }

    void saveHandsOverQuietHoursThenIntervalThenIdle()
    {
        // Each hand-over leaves its own console line here: quiet hours that
        // hold now (10:00) freeze the countdown, a shorter interval restarts
        // it, and switching the idle pause off ends the one in progress.
        m_scheduler->setIsIdlePaused(true);
        m_tab->muteStartField()->setText(QStringLiteral("09:00"));
        m_tab->muteEndField()->setText(QStringLiteral("11:00"));
        m_model->setReminderInterval(30);
        m_model->setIdlePauseEnabled(false);
        // Created just before save() so only the lines that save produces are captured.
        Console::Capture console;
        m_tab->save();
        const QStringList lines = console.lines();
        // Index of the first captured line starting with the given prefix, or -1 when none does.
        const auto at = [&](const QString& start) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(start))
                    return i;
            }
            return qsizetype(-1);
        };
        const qsizetype mute = at(QStringLiteral("[ReminderScheduler] 进入免打扰"));
        const qsizetype interval = at(QStringLiteral("[ReminderScheduler] 提醒间隔调小 60 → 30 分钟"));
        const qsizetype idle = at(QStringLiteral("[ReminderScheduler] 闲置暂停功能已关闭"));
        // mute >= 0 is checked on its own because with mute at -1 the test interval > mute would
        // also pass for an interval at index 0. The failure message prints every captured line.
        QVERIFY2(mute >= 0 && interval > mute && idle > interval, qPrintable(lines.join(u'\n')));
        QCOMPARE(saves(), 1);
    }

    void pastedLineFeedBecomesTwoMessages()
    {
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        // Starts from an empty list so the expected result is exactly the two pasted parts.
        m_tab->tagEditor()->setTags({});
        QApplication::clipboard()->setText(QStringLiteral("喝水\n伸展"));
        TagAddField* field = m_tab->tagEditor()->addField();
        field->setFocus();
        // A real Ctrl+V, so the line feed arrives through the clipboard as a paste would bring it,
        // not through setText.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Return);
        // Save, then rebuild: the single entry with a line feed is written whole and read back
        // split into two entries.
        m_tab->save();
        buildTab();
        QCOMPARE(m_tab->localTags(), (QStringList { "喝水", "伸展" }));
    }

    // At 20 characters the chip is wider than the editor, but its remove button still lies inside
    // the viewport. At 60 the button is pushed out of view, so removal must go through clicking
    // the text and pressing Delete.
    void longMessageCanBeRemovedWithTheMouse_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("buttonInView");
        QTest::newRow("a little wider than the editor: its button in view") << 20 << true;
        QTest::newRow("far wider than the form: a click and Delete") << 60 << false;
    }

    void longMessageCanBeRemovedWithTheMouse()
    {
        QFETCH(int, length);
        QFETCH(bool, buttonInView);
        const QString message(length, QChar(u'长'));
        m_tab->tagEditor()->setTags({ QStringLiteral("短"), message });
        m_tab->show();
        // Keyboard focus and key clicks need an active window, not just an exposed one.
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        TagEditorView* editor = m_tab->tagEditor();
        // Scrolls the editor into view, then lets layout and scrolling settle before anything is
        // measured.
        m_tab->scrollArea()->ensureWidgetVisible(editor);
        QApplication::processEvents();
        TagChip* chip = editor->chips().at(1);
        QAbstractButton* button = chip->removeButton();
        QWidget* viewport = m_tab->scrollArea()->viewport();
        // Maps a widget point into viewport coordinates: both points are mapped to the form, and
        // the viewport's origin is subtracted. For example, a chip edge at form x = 300 with the
        // viewport at form x = 0 gives 300.
        const auto inViewport = [&](QWidget* widget, QPoint point) {
            return widget->mapTo(m_tab.get(), point) - viewport->mapTo(m_tab.get(), QPoint());
        };
        // Verbatim at its full width, sticking out of the editor's well.
        QCOMPARE(chip->label()->text(), message);
        // The chip's right edge lies past the editor's right edge: the long message is laid out at
        // full width, not elided or wrapped.
        const int chipRight = inViewport(chip, QPoint(chip->width(), 0)).x();
        QVERIFY(chipRight > inViewport(editor, QPoint(editor->width(), 0)).x());
        QVERIFY(chip->isVisible());

        if (buttonInView) {
            // Inside the viewport, and the button's visible region equals its whole rect, so a
            // click at its centre reaches it.
            QVERIFY(chipRight <= viewport->width());
            // Nothing but the scroll area clips it: the whole button shows.
            QCOMPARE(button->visibleRegion(), QRegion(button->rect()));
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            // The button is entirely clipped away. A point 10 pixels into the chip at mid-height
            // is still visible, so clicking there gives the chip focus, and Delete removes it.
            QVERIFY(button->visibleRegion().isEmpty());
            const QPoint onText(10, chip->height() / 2);
            QVERIFY(chip->visibleRegion().contains(onText));
            QTest::mouseClick(chip, Qt::LeftButton, {}, onText);
            // QTRY because focus can arrive only after the click's events are processed.
            QTRY_VERIFY(chip->hasFocus());
            QTest::keyClick(chip, Qt::Key_Delete);
        }
        // Only the short message is left, and a save stores it alone, with no line feed.
        QCOMPARE(editor->tags(), QStringList { QStringLiteral("短") });
        m_tab->save();
        QCOMPARE(stored().reminderText, QStringLiteral("短"));
    }

    // ---- Sliders and number fields ----------------------------------------

    void dragGivesOnlySteps_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("step");
        QTest::newRow("interval by 1") << "interval" << 1 << 180 << 1;
        QTest::newRow("countdown by 10") << "countdown" << 30 << 90 << 10;
        QTest::newRow("transparency by 5") << "transparency" << 0 << 90 << 5;
    }

    void dragGivesOnlySteps()
    {
        QFETCH(QString, row);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, step);
        // The same three rows are picked by name in several tests: countdown, interval, or
        // transparency otherwise.
        SliderRow* sliderRow = row == "countdown" ? m_tab->countdownRow()
            : row == "interval"                   ? m_tab->intervalRow()
                                                  : m_tab->transparencyRow();
        // Read fresh on each call, because the value changes with every slider move.
        const auto value = [&] {
            return row == "countdown" ? m_model->mainCountdown()
                : row == "interval"   ? m_model->reminderInterval()
                                      : m_model->backgroundTransparency();
        };
        QSlider* slider = sliderRow->slider();
        QCOMPARE(slider->minimum(), lower);
        QCOMPARE(slider->maximum(), upper);
        QSet<double> seen;
        // Every integer position is visited as a drag would pass through it. The model must only
        // ever receive values on the step grid; for the countdown, positions 31 to 34 give 30 and
        // 35 to 44 give 40.
        for (int position = lower; position <= upper; ++position) {
            slider->setSliderPosition(position); // as a drag moves it
            seen.insert(value());
        }
        // The expected set is the grid itself, from the lower bound up by the step.
        QSet<double> steps;
        for (int v = lower; v <= upper; v += step)
            steps.insert(v);
        QCOMPARE(seen, steps);
        // An arrow key moves by one step as well.
        slider->setSliderPosition(lower);
        // From the lower bound, one Right arrow must give exactly one step: for the countdown, 30
        // becomes 40.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(value(), double(lower + step));
        // steppedValue(value, step, lower, upper) rounds to a step and then clamps: 45 is 4.5
        // steps of 10 and rounds away from zero to 5, giving 50; -3 clamps up to 0; 93 ends at the
        // upper bound 90.
        QCOMPARE(SliderRow::steppedValue(45, 10, 30, 90), 50.0); // half away from zero
        QCOMPARE(SliderRow::steppedValue(-3, 5, 0, 90), 0.0);
        QCOMPARE(SliderRow::steppedValue(93, 5, 0, 90), 90.0);
    }

    // Typed numbers are clamped to the row's range and rounded to whole numbers, but not snapped
    // to the slider's step: 45 stays 45 in a row stepped by 10. Text that does not parse leaves
    // the value at 60. "1e9" parses as a number and clamps to 180.
    void numberField_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byFocus");
        QTest::addColumn<double>("expected");
        QTest::newRow("45 stays 45 in a row stepped by 10") << "countdown"
                                                            << "45" << false << 45.0;
        QTest::newRow("200 gives 90") << "countdown"
                                      << "200" << false << 90.0;
        QTest::newRow("45.5 rounds away from zero") << "countdown"
                                                    << "45.5" << false << 46.0;
        QTest::newRow("0 gives 1") << "interval"
                                   << "0" << false << 1.0;
        QTest::newRow("-5 gives 1") << "interval"
                                    << "-5" << false << 1.0;
        QTest::newRow("1e9 gives 180") << "interval"
                                       << "1e9" << false << 180.0;
        QTest::newRow("letters change nothing") << "interval"
                                                << "abc" << false << 60.0;
        QTest::newRow("empty changes nothing") << "interval"
                                               << "" << false << 60.0;
        QTest::newRow("focus leaving rounds too") << "interval"
                                                  << "0" << true << 1.0;
        QTest::newRow("focus leaving with letters") << "interval"
                                                    << "x1" << true << 60.0;
        QTest::newRow("transparency 97 gives 90") << "transparency"
                                                  << "97" << false << 90.0;
        QTest::newRow("transparency 42.5 gives 43") << "transparency"
                                                    << "42.5" << false << 43.0;
    }

    void numberField()
    {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(bool, byFocus);
        QFETCH(double, expected);
        SliderRow* slider = row == "countdown" ? m_tab->countdownRow()
            : row == "interval"                ? m_tab->intervalRow()
                                               : m_tab->transparencyRow();
        // Transparency is set to 0 first, so each row starts from a known value.
        m_model->setBackgroundTransparency(0);
        NumberField* field = slider->field();
        m_tab->show();
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Everything is selected, so typing replaces the old number rather than appending to it.
        field->selectAll();
        // With nothing to type, Delete clears the selection, which tests the empty-field case.
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, typed);
        // Two ways to finish an edit: Return in the field, or focus moving to another field.
        if (byFocus)
            m_tab->muteStartField()->setFocus();
        else
            QTest::keyClick(field, Qt::Key_Return);
        // Waits for the focus to leave only in the byFocus case; after Return the value is already
        // in place.
        QTRY_VERIFY(!byFocus || !field->hasFocus());

        const double value = row == "countdown" ? m_model->mainCountdown()
            : row == "interval"                 ? m_model->reminderInterval()
                                                : m_model->backgroundTransparency();
        QCOMPARE(value, expected);
        // The field is rewritten in NumberField's format and the slider moved to the same value,
        // so all three agree.
        QCOMPARE(field->text(), NumberField::format(expected));
        QCOMPARE(slider->slider()->value(), int(expected));
    }

    // One set of 45 gives exactly one change signal. The slider, stepped by 10, shows 45 without
    // snapping it to a step and without writing a stepped value back. A save then stores 45.
    void showingAValueNeverWritesItBack()
    {
        QSignalSpy writes(m_model.get(), &SettingsViewModel::mainCountdownChanged);
        m_model->setMainCountdown(45);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(m_model->mainCountdown(), 45.0);
        QCOMPARE(m_tab->countdownRow()->slider()->value(), 45);
        QCOMPARE(m_tab->countdownRow()->field()->text(), QStringLiteral("45"));
        m_tab->save();
        QCOMPARE(stored().mainCountdown, 45);
    }

    // Every control is tried without focus, where the wheel must scroll the form; two are tried
    // with focus, where the wheel edits the control.
    void wheelScrollsTheFormUnlessTheControlHasFocus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        for (const char* control : { "intervalSlider", "countdownSlider", "transparencySlider",
                 "intervalField", "idlePicker", "modePicker", "blurPicker", "wallpaperPicker" })
            QTest::newRow(control) << control << false;
        QTest::newRow("intervalSlider with focus") << "intervalSlider" << true;
        QTest::newRow("blurPicker with focus") << "blurPicker" << true;
    }

    void wheelScrollsTheFormUnlessTheControlHasFocus()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        // Every control the wheel could change starts from a value that can move, so an edit would
        // be visible in the comparison below.
        m_model->setBackgroundMode(QStringLiteral("systemFixed")); // shows the wallpaper picker
        m_model->setBackgroundBlur(QStringLiteral("soft")); // room to move either way
        m_model->setBackgroundTransparency(45);
        // Maps the row names to the widgets, so one test body serves every row.
        const QHash<QString, QWidget*> controls {
            { "intervalSlider", m_tab->intervalRow()->slider() },
            { "countdownSlider", m_tab->countdownRow()->slider() },
            { "transparencySlider", m_tab->transparencyRow()->slider() },
            { "intervalField", m_tab->intervalRow()->field() },
            { "idlePicker", m_tab->idleThresholdPicker() },
            { "modePicker", m_tab->backgroundModePicker() },
            { "blurPicker", m_tab->backgroundBlurPicker() },
            { "wallpaperPicker", m_tab->wallpaperPicker() },
        };
        QWidget* widget = controls.value(control);
        QVERIFY(widget);
        m_tab->show();
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        // Without focus on the control, focus is put on the quiet-start field instead, so no
        // control under the wheel holds it.
        if (focused) {
            widget->setFocus();
            QTRY_VERIFY(widget->hasFocus());
        } else {
            m_tab->muteStartField()->setFocus();
            QTRY_VERIFY(m_tab->muteStartField()->hasFocus());
        }
        QScrollBar* bar = m_tab->scrollArea()->verticalScrollBar();
        // The form must be taller than its viewport, otherwise a scroll could not show in the
        // bar's value.
        QVERIFY(bar->maximum() > 0);
        // What the controls edit; the model's record changes only on a save.
        const auto edits = [this] {
            return QVariantList { m_model->reminderInterval(), m_model->mainCountdown(),
                m_model->backgroundTransparency(), m_model->idlePauseMinutes(), m_model->backgroundMode(),
                m_model->backgroundBlur(), m_model->systemWallpaperName().value_or(QString()) };
        };
        const QVariantList before = edits();

        // Three notches down, as a mouse wheel over the control sends them:
        // spontaneous, so they travel up the parents when ignored.
        for (int notch = 0; notch < 3; ++notch) {
            const QPointF at = QRectF(widget->rect()).center();
            // An angle delta of -120 on y is one standard notch downwards in Qt's units of eighths
            // of a degree.
            QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            // As QTest delivers input: sendEvent() would drop the flag.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify() rather than sendEvent(), so the flag set above reaches the widget and an
            // ignored wheel travels on to the scroll area.
            qApp->notify(widget, &wheel);
        }

        // Either the control changed and the form stayed at the top, or no control changed, the
        // form scrolled down, and the control under the wheel did not take focus.
        if (focused) {
            QVERIFY(edits() != before);
            QCOMPARE(bar->value(), 0);
        } else {
            QCOMPARE(edits(), before);
            QVERIFY(bar->value() > 0);
            QVERIFY(!widget->hasFocus()); // the wheel gives no focus either
        }
    }

    // ---- Interval note ----------------------------------------------------

    void intervalNoteText_data()
    {
        // The model's value is truncated before comparing, so 60.9 against a running 60 gives no
        // note. Longer and shorter intervals give the same note, naming the running cycle's
        // minutes.
        QTest::addColumn<double>("model");
        QTest::addColumn<int>("running");
        QTest::addColumn<QString>("note");
        QTest::newRow("same") << 60.0 << 60 << "";
        QTest::newRow("fraction truncated") << 60.9 << 60 << "";
        QTest::newRow("longer") << 90.0 << 60 << "当前倒计时仍按 60 分钟运行，下一轮起按新间隔";
        QTest::newRow("shorter") << 30.0 << 60 << "当前倒计时仍按 60 分钟运行，下一轮起按新间隔";
    }

    void intervalNoteText()
    {
        QFETCH(double, model);
        QFETCH(int, running);
        QFETCH(QString, note);
        // nullopt means no note; value_or turns it into the empty string the rows expect.
        QCOMPARE(SettingsTabView::intervalNote(model, running).value_or(QString()), note);
    }

    void intervalNoteFollowsTheRunningCycle()
    {
        QLabel* note = m_tab->intervalNoteLabel();
        // Hidden at first: the model and the running cycle are both 60.
        QVERIFY(!note->isVisibleTo(m_tab.get()));

        // Longer: shown, and a save keeps the running 60 minutes.
        m_model->setReminderInterval(90);
        QVERIFY(note->isVisibleTo(m_tab.get()));
        QCOMPARE(note->text(), QStringLiteral("当前倒计时仍按 60 分钟运行，下一轮起按新间隔"));
        m_tab->save();
        QCOMPARE(m_scheduler->currentIntervalMinutes(), 60);
        QVERIFY(note->isVisibleTo(m_tab.get()));

        // Shorter with less than 30 minutes left: the cycle keeps its length.
        m_time->advanceSeconds(40 * 60);
        m_model->setReminderInterval(30);
        m_tab->save();
        QCOMPARE(m_scheduler->currentIntervalMinutes(), 60);
        QVERIFY(note->isVisibleTo(m_tab.get()));

        // Shorter with more than 30 minutes left: restarts at 30.
        m_scheduler->startReminder(60);
        Console::Capture console;
        m_tab->save();
        QCOMPARE(m_scheduler->currentIntervalMinutes(), 30);
        QVERIFY(console.lines().contains(
            QStringLiteral("[ReminderScheduler] 提醒间隔调小 60 → 30 分钟，立即压缩本轮剩余")));
        QVERIFY(!note->isVisibleTo(m_tab.get()));
    }

    // ---- Keys ---------------------------------------------------------------

    void editingKeysWorkInEveryField_data()
    {
        // Three kinds of line edit in the form: a quiet-hours time, a number field and the add
        // field of the message list.
        QTest::addColumn<QString>("field");
        QTest::newRow("quiet start") << "muteStart";
        QTest::newRow("interval") << "interval";
        QTest::newRow("add field") << "add";
    }

    void editingKeysWorkInEveryField()
    {
        QFETCH(QString, field);
        // NumberField converts to QLineEdit with static_cast, so the same shortcut checks run on
        // it.
        QLineEdit* edit = field == "muteStart" ? m_tab->muteStartField()
            : field == "interval"              ? static_cast<QLineEdit*>(m_tab->intervalRow()->field())
                                               : m_tab->tagEditor()->addField();
        m_tab->show();
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        edit->setFocus();
        edit->setText(QStringLiteral("12"));
        // Ctrl+A, C, X, V, Z and Shift+Z in turn. Pasting twice gives "1212", one undo removes the
        // second paste, and redo brings it back.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("1212"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), QStringLiteral("1212"));
    }

    void escapeReachesThePopover()
    {
        // The popover closes on Escape; the fields must not swallow it.
        QWidget popover;
        // Counts the Escape presses that reach the parent: a key event a field does not accept is
        // passed to its parent, where the event filter sees it.
        int escapes = 0;
        struct EscapeCounter : QObject {
            int* count;
            explicit EscapeCounter(int* c)
                : count(c)
            { }
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::KeyPress
                    && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                    ++*count;
                // Returns false so the event carries on to the popover as usual after being
                // counted.
                return false;
            }
        } counter(&escapes);
        // giveBack is declared after the popover, so it runs first at scope exit and takes the
        // form away before the popover's destructor could delete a child that m_tab owns.
        m_tab->setParent(&popover);
        // The form belongs to the fixture, not to this stand-in popover.
        const auto giveBack = qScopeGuard([this] { m_tab->setParent(nullptr); });
        popover.installEventFilter(&counter);
        popover.resize(360, 504);
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        for (QLineEdit* edit :
            { m_tab->muteStartField(), static_cast<QLineEdit*>(m_tab->intervalRow()->field()),
                static_cast<QLineEdit*>(m_tab->tagEditor()->addField()) })
            QTest::keyClick(edit, Qt::Key_Escape);
        // One Escape per field: none of the three fields kept it for itself.
        QCOMPARE(escapes, 3);
    }

    // ---- Switch and pickers -----------------------------------------------

    void idleSwitchTogglesWithSpaceAndHidesTheThreshold()
    {
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        SwitchToggle* toggle = m_tab->idleSwitch();
        // Defaults from the database: the idle pause is on, with a threshold of 5 minutes, and the
        // threshold row is shown.
        QVERIFY(toggle->isChecked());
        QVERIFY(m_tab->idleThresholdRow()->isVisibleTo(m_tab.get()));
        QCOMPARE(m_tab->idleThresholdPicker()->currentText(), QStringLiteral("5 分钟"));
        toggle->setFocus();
        // Space toggles the focused switch as a click would; turning it off hides the threshold
        // row.
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(m_model->idlePauseEnabled(), false);
        QVERIFY(!m_tab->idleThresholdRow()->isVisibleTo(m_tab.get()));
        m_model->setIdlePauseEnabled(true); // the model redraws the form
        QVERIFY(toggle->isChecked());
        QVERIFY(m_tab->idleThresholdRow()->isVisibleTo(m_tab.get()));

        PopupPicker* picker = m_tab->idleThresholdPicker();
        QStringList labels;
        // The picker's labels in order; index 3 is the fifth-from-last option, 15 minutes.
        for (int i = 0; i < picker->count(); ++i)
            labels << picker->itemText(i);
        QCOMPARE(labels, (QStringList { "3 分钟", "5 分钟", "10 分钟", "15 分钟", "30 分钟" }));
        // The test emits activated, the signal a user's pick sends, after moving the index itself.
        picker->setCurrentIndex(3);
        emit picker->activated(3);
        QCOMPARE(m_model->idlePauseMinutes(), 15);
    }

    // Each mode shows at most one extra row: the wallpaper picker for a fixed system wallpaper,
    // and the image row for a custom picture.
    void backgroundRows_data()
    {
        QTest::addColumn<int>("modeIndex");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("wallpaperRow");
        QTest::addColumn<bool>("imageRow");
        QTest::newRow("默认壁纸") << 0 << "systemDefault" << false << false;
        QTest::newRow("随机系统壁纸") << 1 << "systemRandom" << false << false;
        QTest::newRow("固定系统壁纸") << 2 << "systemFixed" << true << false;
        QTest::newRow("自定义图片") << 3 << "customImage" << false << true;
    }

    void backgroundRows()
    {
        QFETCH(int, modeIndex);
        QFETCH(QString, mode);
        QFETCH(bool, wallpaperRow);
        QFETCH(bool, imageRow);
        PopupPicker* picker = m_tab->backgroundModePicker();
        picker->setCurrentIndex(modeIndex);
        emit picker->activated(modeIndex);
        QCOMPARE(m_model->backgroundMode(), mode);
        QCOMPARE(m_tab->wallpaperRow()->isVisibleTo(m_tab.get()), wallpaperRow);
        QCOMPARE(m_tab->customImageRow()->isVisibleTo(m_tab.get()), imageRow);
        // With no picture chosen, only the choose button shows; clearing has nothing to act on.
        if (imageRow) {
            QVERIFY(m_tab->chooseImageButton()->isVisibleTo(m_tab.get()));
            QVERIFY(!m_tab->clearImageButton()->isVisibleTo(m_tab.get()));
        }
    }

    // Item data holds the stored key and the text holds the label. Standard is the database
    // default. A change made in the model moves the picker, and a pick writes back to the model.
    void blurPicker()
    {
        PopupPicker* picker = m_tab->backgroundBlurPicker();
        QCOMPARE(picker->currentText(), QStringLiteral("标准"));
        QStringList options;
        for (int i = 0; i < picker->count(); ++i)
            options << picker->itemData(i).toString() + u'=' + picker->itemText(i);
        QCOMPARE(options, (QStringList { "off=关闭", "soft=柔和", "standard=标准", "strong=强烈" }));
        picker->setCurrentIndex(0);
        emit picker->activated(0);
        QCOMPARE(m_model->backgroundBlur(), QStringLiteral("off"));
        m_model->setBackgroundBlur(QStringLiteral("strong"));
        QCOMPARE(picker->currentText(), QStringLiteral("强烈"));
    }

    // No stored name shows the first listed entry. A listed name shows itself. A name of the form
    // package/variant shows its package. An unknown name shows nothing.
    void shownWallpaper_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        const auto none = std::optional<QString>();
        QTest::newRow("nothing stored: the first") << none << "B.png";
        QTest::newRow("a listed name") << std::optional<QString>("a.png") << "a.png";
        QTest::newRow("an old variant name: its package")
            << std::optional<QString>("Theme/1920x1080.png") << "Theme";
        QTest::newRow("unknown") << std::optional<QString>("gone.png") << "";
    }

    void shownWallpaper()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        QCOMPARE(SettingsTabView::shownWallpaper(SystemWallpaper::availableNames(), stored), shown);
    }

    // The picker's labels drop the file extension, while item data keeps the full name. Showing
    // the package Theme for the stored variant name leaves the model's value untouched.
    void wallpaperPickerShowsWithoutWriting()
    {
        QCOMPARE(SystemWallpaper::availableNames(), (QStringList { "B.png", "Theme", "a.png" }));
        Settings s = stored();
        s.backgroundMode = QStringLiteral("systemFixed");
        s.systemWallpaperName = QStringLiteral("Theme/1920x1080.png");
        m_db->saveSettings(s);
        buildTab();
        PopupPicker* picker = m_tab->wallpaperPicker();
        QStringList labels;
        for (int i = 0; i < picker->count(); ++i)
            labels << picker->itemText(i);
        QCOMPARE(labels, (QStringList { "B", "Theme", "a" }));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("Theme"));
        QCOMPARE(m_model->systemWallpaperName(), std::optional<QString>("Theme/1920x1080.png"));

        // With no name in the model, the picker shows the first entry, B.png, yet the model stays
        // at nullopt. Only the pick below writes.
        m_model->setSystemWallpaperName(std::nullopt);
        QCOMPARE(picker->currentData().toString(), QStringLiteral("B.png"));
        QCOMPARE(m_model->systemWallpaperName(), std::nullopt);

        picker->setCurrentIndex(2);
        emit picker->activated(2);
        QCOMPARE(m_model->systemWallpaperName(), std::optional<QString>("a.png"));
    }

    // ---- Pictures ---------------------------------------------------------

    void refusedPictures_data()
    {
        // Each reason is matched as a prefix of the logged line. The grey row's message goes on
        // with the limit, which is left out. The unreadable row checks only the common prefix.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text named .png") << "text" << QStringLiteral("不是可识别的图片");
        QTest::newRow("header over 100 megapixels") << "huge" << QStringLiteral("图片过大，休息时无法显示");
        QTest::newRow("grey 9000 x 9000: decoded whole, over the allocation limit")
            << "grey" << QStringLiteral("图片过大，休息时无法显示 (9000 × 9000 像素，解码需要 309 MB，上限 ");
        QTest::newRow("vanished") << "vanished" << QStringLiteral("文件不存在");
        QTest::newRow("a folder") << "folder" << QStringLiteral("不是文件");
        QTest::newRow("unreadable") << "unreadable" << QString();
    }

    void refusedPictures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QString picked = path(QStringLiteral("picked.png"));
        if (kind == "text") {
            writeFile(picked, "this is not a picture\n");
        } else if (kind == "huge") {
            // 30000 × 30000 is 900 million pixels, over the 100-megapixel bound, read from the
            // header alone.
            writeFile(picked, pngHeader(30000, 30000));
        } else if (kind == "grey") {
            // 9000 × 9000 is 81 million pixels, under that bound, so this one is refused only by
            // the allocation check the message names.
            writeFile(picked, pngHeader(9000, 9000, true));
        } else if (kind == "folder") {
            // A directory whose name ends in .png, to test that a folder is refused even when its
            // suffix looks like a picture.
            picked = path(QStringLiteral("folder.png"));
            QVERIFY(QDir().mkpath(picked));
        } else if (kind == "unreadable") {
            writePicture(picked);
            QVERIFY(QFile::setPermissions(picked, QFileDevice::WriteOwner));
            // Root reads every file; ctest runs this test as an ordinary user.
            QVERIFY2(!QFile(picked).open(QIODevice::ReadOnly),
                "this user reads an unreadable file (root?): run the test as an ordinary user, "
                "e.g. through tests/support/unprivileged.sh as ctest does");
        }
        // The form must be shown for a choice to be taken at all.
        showTab();
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        // A picture is already set, so a refused choice can be seen to leave it in place.
        m_model->setBackgroundImagePath(QStringLiteral("background-1.png"));
        // The chooser answers immediately with the prepared path, so no file dialog opens.
        m_tab->setPictureChooser(
            [picked](QWidget*, std::function<void(const QString&)> done) { done(picked); });
        Console::Capture console;
        m_tab->chooseImageButton()->click();
        // The check and the copy can finish after click() returns; exactly one console line is
        // expected.
        QTRY_COMPARE(console.lines().size(), 1);
        const QString prefix = QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ");
        QVERIFY2(console.lines().constFirst().startsWith(prefix + reason),
            qPrintable(console.lines().constFirst()));
        // The user reads why, under the buttons.
        QLabel* note = m_tab->pictureNoteLabel();
        QVERIFY(note->isVisible());
        // The note under the buttons is the console line without its prefix.
        QCOMPARE(prefix + note->text(), console.lines().constFirst());
        // A refused picture leaves the earlier path in place and no copy in the backgrounds
        // folder.
        QCOMPARE(m_model->backgroundImagePath(), std::optional<QString>("background-1.png"));
        QCOMPARE(copies(), QStringList {});

        // A good choice next takes the note away.
        const QString good = path(QStringLiteral("good.png"));
        writePicture(good);
        m_tab->setPictureChooser([good](QWidget*, std::function<void(const QString&)> done) { done(good); });
        m_tab->chooseImageButton()->click();
        // QTRY because the accepted copy arrives later; once it does, the note is gone.
        QTRY_VERIFY(m_model->backgroundImagePath() != std::optional<QString>("background-1.png"));
        QVERIFY(!note->isVisible());
    }

    // What the break's decoder takes is what the check takes: the same
    // reader with the same allocation limit, read from the header. The limit
    // is lowered to 1 MiB so that real pictures of a few hundred pixels
    // stand on either side of it; Qt's own reader, asked for the size a break
    // asks for, is the judge.
    void pictureCheckAgreesWithTheBreaksDecoder_data()
    {
        // In the rows, 512 × 512 and 256 × 512 sit exactly at the limit for their formats, and 513
        // lines is one line over. A small screen lets a colour PNG or a JPEG be decoded smaller.
        // For 1200 × 1200, an eighth is 150 × 150, while four eighths is 600 × 600, which is
        // 360,000 pixels against 262,144 at 512 × 512.
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("accepted");
        const int grey = QImage::Format_Grayscale8;
        const int colour = QImage::Format_RGB32;
        const int deep = QImage::Format_RGBA64;
        const int palette = QImage::Format_Indexed8;
        const QSize small(100, 100);
        QTest::newRow("grey PNG at the limit") << "png" << grey << QSize(512, 512) << small << true;
        QTest::newRow("grey PNG a line over: decoded whole")
            << "png" << grey << QSize(512, 513) << small << false;
        QTest::newRow("palette PNG a line over") << "png" << palette << QSize(512, 513) << small << false;
        QTest::newRow("16-bit PNG at the limit") << "png" << deep << QSize(256, 512) << small << true;
        QTest::newRow("16-bit PNG a line over") << "png" << deep << QSize(256, 513) << small << false;
        QTest::newRow("colour PNG over: scaled while read")
            << "png" << colour << QSize(1024, 1024) << small << true;
        QTest::newRow("colour PNG over, for a screen as large")
            << "png" << colour << QSize(512, 513) << QSize(512, 513) << false;
        QTest::newRow("BMP at the limit") << "bmp" << colour << QSize(512, 512) << small << true;
        QTest::newRow("BMP a line over: decoded whole")
            << "bmp" << colour << QSize(512, 513) << small << false;
        QTest::newRow("JPEG over, decoded at an eighth")
            << "jpg" << colour << QSize(1200, 1200) << small << true;
        QTest::newRow("JPEG decoded at four eighths, 600 x 600")
            << "jpg" << colour << QSize(1200, 1200) << QSize(600, 600) << false;
        QTest::newRow("JPEG decoded at four eighths, 512 x 512")
            << "jpg" << colour << QSize(1024, 1024) << QSize(500, 500) << true;
    }

    void pictureCheckAgreesWithTheBreaksDecoder()
    {
        QFETCH(QString, format);
        QFETCH(int, pixelFormat);
        QFETCH(QSize, size);
        QFETCH(QSize, screen);
        QFETCH(bool, accepted);
        // The limit is process-wide, so it is saved, and the scope guard puts it back on every
        // exit from this function, including a failed QCOMPARE.
        const int limit = QImageReader::allocationLimit();
        // QImageReader's allocation limit is counted in megabytes, so 1 is the 1 MiB the comment
        // above describes.
        QImageReader::setAllocationLimit(1);
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });

        QImage picture(size, QImage::Format(pixelFormat));
        // A palette picture needs a colour table. With two entries, fill(1) paints every pixel
        // with the second colour; for the other formats, fill(1) writes the raw pixel value 1.
        if (picture.format() == QImage::Format_Indexed8) {
            picture.setColorCount(2);
            picture.setColor(0, qRgb(0, 0, 0));
            picture.setColor(1, qRgb(200, 0, 0));
        }
        picture.fill(1);
        const QString file = path(QStringLiteral("picture.") + format);
        // The format is chosen by the file's suffix.
        QVERIFY(picture.save(file));

        // No problem means accepted; the check must agree with the two decodes below on every row.
        const std::optional<PictureCheck::Problem> problem = PictureCheck::problem(file, screen);
        QCOMPARE(!problem.has_value(), accepted);
        // The judge: Qt's reader, asked for what a break asks for.
        QImageReader reader(file);
        // Asks PictureDecoder for the size a break would request for this screen, and scales the
        // reader only when that size differs from the file's own.
        const QSize wanted = PictureDecoder::decodedSize(reader.size(), false, screen);
        if (wanted != reader.size())
            reader.setScaledSize(wanted);
        // Qt's reader, under the same limit, succeeds exactly when the check accepts.
        QCOMPARE(!reader.read().isNull(), accepted);
        // And the break's decoder itself.
        QCOMPARE(!PictureDecoder::decode(file, screen).image.isNull(), accepted);
    }

    // The chosen file is copied under a background- name. The model's path points at that copy,
    // and the clear button appears. The database keeps nullopt until the next save. Clearing
    // removes both the path and the copy.
    void chosenPictureIsCopiedAndCanBeCleared()
    {
        showTab();
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        QVERIFY(!m_tab->clearImageButton()->isVisibleTo(m_tab.get()));
        const QString picked = path(QStringLiteral("holiday.png"));
        writePicture(picked);
        QWidget* chooserParent = nullptr;
        m_tab->setPictureChooser([&](QWidget* parent, std::function<void(const QString&)> done) {
            chooserParent = parent;
            done(picked);
        });
        Console::Capture console;
        m_tab->chooseImageButton()->click();
        // Checked straight after click(): the chooser is called during the click, with the form as
        // its parent.
        QCOMPARE(chooserParent, m_tab.get());
        QTRY_VERIFY(m_model->backgroundImagePath());
        QVERIFY(console.lines().isEmpty());
        const QString name = *m_model->backgroundImagePath();
        QVERIFY(name.startsWith(QStringLiteral("background-")));
        QCOMPARE(copies(), QStringList { name });
        QVERIFY(m_tab->clearImageButton()->isVisibleTo(m_tab.get()));
        QCOMPARE(stored().backgroundImagePath, std::nullopt); // stored with the next save

        m_tab->clearImageButton()->click();
        QCOMPARE(m_model->backgroundImagePath(), std::nullopt);
        // Clearing deletes the copied file too, so no copy stays behind without a setting pointing
        // to it.
        QCOMPARE(copies(), QStringList {});
        QVERIFY(!m_tab->clearImageButton()->isVisibleTo(m_tab.get()));
    }

    // The chooser is an ordinary window beside the popover: it blocks
    // nothing, and what is picked in it is taken.
    void chooserIsNotModal()
    {
        showTab();
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        const QString picked = path(QStringLiteral("beach.png"));
        writePicture(picked);
        m_tab->chooseImageButton()->click();
        QFileDialog* dialog = nullptr;
        // No chooser was set, so the form opens a real QFileDialog; the test takes the visible one
        // among the top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                dialog = found;
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), m_tab.get());
        // Non-modal and with no active modal widget, so the popover and the rest of the
        // application stay usable while it is open.
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Selects the file and accepts, as the user would with the Open button; the copy then
        // arrives as with any chooser.
        dialog->selectFile(picked);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept(), as the Open button
        QTRY_VERIFY(m_model->backgroundImagePath());
        QCOMPARE(copies(), QStringList { *m_model->backgroundImagePath() });
    }

    void cancelledChooserChangesNothing()
    {
        showTab();
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        // An empty path is how a chooser answers a cancel.
        m_tab->setPictureChooser([](QWidget*, std::function<void(const QString&)> done) { done(QString()); });
        QSignalSpy changes(m_model.get(), &SettingsViewModel::backgroundImagePathChanged);
        Console::Capture console;
        m_tab->chooseImageButton()->click();
        // A cancel logs nothing and sends no change signal.
        QVERIFY(console.lines().isEmpty());
        QCOMPARE(changes.size(), 0);
    }

    // A break closes the popover under the chooser, and the next opening
    // reloads the settings: a choice the form can no longer show is dropped,
    // and no copy of it stays behind. A form shown again in time takes it.
    void choiceWhileThePopoverIsClosed_data()
    {
        // Closing before the answer, and closing during the copy, both drop the choice. Only a
        // form shown again before the copy settles takes it.
        QTest::addColumn<bool>("closeBeforeChoosing");
        QTest::addColumn<bool>("openAgain");
        QTest::addColumn<bool>("taken");
        QTest::newRow("chosen after it closed") << true << false << false;
        QTest::newRow("closed while copying") << false << false << false;
        QTest::newRow("closed and opened again while copying") << false << true << true;
    }

    void choiceWhileThePopoverIsClosed()
    {
        QFETCH(bool, closeBeforeChoosing);
        QFETCH(bool, openAgain);
        QFETCH(bool, taken);
        showTab();
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        const QString picked = path(QStringLiteral("late.png"));
        writePicture(picked);
        // Keeps the chooser's callback, so the test decides when the answer comes relative to
        // hiding and showing.
        std::function<void(const QString&)> answer;
        m_tab->setPictureChooser([&](QWidget*, std::function<void(const QString&)> done) { answer = done; });
        m_tab->chooseImageButton()->click();
        QVERIFY(answer);
        // settled is sent once per choice whether it was taken or dropped, so the test can wait
        // for it in every row.
        auto* picker = m_tab->findChild<PicturePicker*>();
        QVERIFY(picker);
        QSignalSpy settled(picker, &PicturePicker::settled);
        QSignalSpy changes(m_model.get(), &SettingsViewModel::backgroundImagePathChanged);

        if (closeBeforeChoosing)
            m_tab->hide();
        answer(picked);
        // Hidden right after answering, so the copy's result comes back to a closed form.
        if (!closeBeforeChoosing)
            m_tab->hide(); // before the copy's answer can come back
        if (openAgain)
            m_tab->show();
        // Waits until the choice is settled, then checks that a dropped choice leaves neither a
        // change signal nor a copied file.
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(changes.size(), taken ? 1 : 0);
        QCOMPARE(copies().size(), taken ? 1 : 0);
    }

    // The form is destroyed while the chooser still holds its callback. Calling it later must not
    // change the model or leave a copy.
    void chooserAnsweringAfterTheFormIsGoneDoesNothing()
    {
        std::function<void(const QString&)> later;
        m_tab->setPictureChooser([&](QWidget*, std::function<void(const QString&)> done) { later = done; });
        m_tab->chooseImageButton()->click();
        m_tab.reset();
        writePicture(path(QStringLiteral("late.png")));
        later(path(QStringLiteral("late.png")));
        QCOMPARE(m_model->backgroundImagePath(), std::nullopt);
        QCOMPARE(copies(), QStringList {});
    }

    // ---- Quit ---------------------------------------------------------------

    void quitRunsTheShutdownWithoutSaving()
    {
        // The quit action is replaced by a counter, so the click runs it without ending the test
        // process.
        int quits = 0;
        m_tab->setQuitAction([&] { ++quits; });
        // An unsaved change: quitting must neither save it nor count a save.
        m_model->setReminderInterval(5);
        m_tab->quitButton()->click();
        QCOMPARE(quits, 1);
        QCOMPARE(saves(), 0);
        QCOMPARE(stored().reminderInterval, 60);
    }

    void quitButtonHoverLook()
    {
        QuitButton* quit = m_tab->quitButton();
        QVERIFY(!quit->isHovered());
        // Enter and leave events are sent directly, so the hover state follows them without moving
        // a real mouse.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(quit, &enter);
        QVERIFY(quit->isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(quit, &leave);
        QVERIFY(!quit->isHovered());
    }

    // ---- Look -------------------------------------------------------------

    void renderedFormAt360Wide()
    {
        // Sets up what the picture must show: a chosen picture, so the clear button appears; an
        // interval of 90, so the note appears; and a refused end time, so the error hint appears.
        m_model->setBackgroundMode(QStringLiteral("customImage"));
        m_model->setBackgroundImagePath(QStringLiteral("background-1.png"));
        m_model->setReminderInterval(90); // shows the interval note
        m_tab->muteEndField()->setText(QStringLiteral("25:00"));
        m_tab->commitMuteTimes(); // shows the error
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QWidget* content = m_tab->scrollArea()->widget();
        QApplication::processEvents();

        // Nothing sticks out sideways: the content is the viewport's width.
        QCOMPARE(m_tab->width(), 360);
        // The content is exactly the viewport's width, so nothing needs a horizontal scroll. At
        // least 340 of the 360 pixels go to content.
        QCOMPARE(content->width(), m_tab->scrollArea()->viewport()->width());
        QVERIFY(content->width() >= 340);

        // The form paints nothing of its own between the cards: the
        // popover's glass shows through.
        QImage bare(m_tab->size(), QImage::Format_ARGB32_Premultiplied);
        bare.fill(Qt::transparent);
        m_tab->render(&bare, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(bare.pixel(4, 4)), 0);

        // The whole content, over a light backdrop like the popover's glass.
        const QColor backdrop(0xEE, 0xEF, 0xF4);
        QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // When this environment variable names a path, the rendered content is saved there so the
        // look can be inspected by eye.
        const QString out = qEnvironmentVariable("TARRIO_RENDER_PNG");
        if (!out.isEmpty())
            QVERIFY(image.save(out));

        // Colour of the rendered content at a point given in a widget's own coordinates.
        auto at
            = [&](QWidget* widget, QPoint local) { return image.pixelColor(widget->mapTo(content, local)); };
        // Compares red, green and blue within a tolerance; alpha is ignored because the image is
        // opaque over the backdrop.
        auto near = [](const QColor& a, const QColor& b, int tolerance) {
            return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
                && std::abs(a.blue() - b.blue()) <= tolerance;
        };
        // The save pill is brandPrimary left of its label.
        QAbstractButton* save = m_tab->saveButton();
        QVERIFY(near(at(save, QPoint(8, 18)), QColor(0x00, 0x58, 0xBC), 2));
        // Cards are white at 50 % over the backdrop.
        QWidget* card = m_tab->intervalRow()->parentWidget();
        // White at half opacity over the backdrop: (0xEE + 0xFF) / 2 = 246.5, which is 0xF6; 0xEF
        // gives 247 (0xF7); and 0xF4 gives 249.5, about 0xF9. A tolerance of 3 allows for
        // rounding.
        QVERIFY(near(at(card, QPoint(card->width() / 2, 4)), QColor(0xF6, 0xF7, 0xF9), 3));
        // The quit button's title and symbol are glassError; no fill until hovered.
        QuitButton* quit = m_tab->quitButton();
        // At the button's left edge, mid-height, the pixel matches the backdrop within 1, so the
        // unhovered button has no fill.
        QVERIFY2(near(at(quit, QPoint(4, quit->height() / 2)), backdrop, 1),
            qPrintable(at(quit, QPoint(4, quit->height() / 2)).name()));
        // The error colour is searched over every pixel with a tolerance of 12, because the title
        // and symbol are antialiased and only some of their pixels carry the full colour.
        bool errorInk = false;
        for (int x = 0; x < quit->width() && !errorInk; ++x)
            for (int y = 0; y < quit->height() && !errorInk; ++y)
                errorInk = near(at(quit, QPoint(x, y)), QColor(0xBA, 0x1A, 0x1A), 12);
        QVERIFY(errorInk);

        // Texts and their colours.
        auto color = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
        QCOMPARE(m_tab->muteHintLabel()->text(), QStringLiteral("时间格式需为 HH:mm，例如 22:00"));
        QCOMPARE(color(m_tab->muteHintLabel()), QColor(0xFF, 0x3B, 0x30));
        QCOMPARE(m_tab->intervalNoteLabel()->text(),
            QStringLiteral("当前倒计时仍按 60 分钟运行，下一轮起按新间隔"));
        // Black at alpha 128, half transparent.
        QCOMPARE(color(m_tab->intervalNoteLabel()), QColor(0, 0, 0, 128));
        QCOMPARE(color(m_tab->intervalRow()->titleLabel()), QColor(0x18, 0x1C, 0x23));
        QCOMPARE(m_tab->intervalRow()->titleLabel()->font().weight(), QFont::Medium);
        QVERIFY(m_tab->clearImageButton()->isVisible());
        QCOMPARE(m_tab->clearImageButton()->text(), QStringLiteral("清除图片"));

        // Top to bottom: the three cards, the save row, then quit.
        QVERIFY(m_tab->intervalRow()->mapTo(content, QPoint()).y()
            < m_tab->muteStartField()->mapTo(content, QPoint()).y());
        QVERIFY(m_tab->muteStartField()->mapTo(content, QPoint()).y()
            < m_tab->backgroundModePicker()->mapTo(content, QPoint()).y());
        QVERIFY(
            m_tab->backgroundModePicker()->mapTo(content, QPoint()).y() < save->mapTo(content, QPoint()).y());
        QVERIFY(save->mapTo(content, QPoint()).y() < quit->mapTo(content, QPoint()).y());
        QCOMPARE(quit->height(), 32);
        // The save pill sits at the right edge of the 16-point padding.
        QCOMPARE(save->mapTo(content, QPoint(save->width(), 0)).x(), content->width() - 16);
    }

    // ---- Assistive technology ---------------------------------------------

    void accessibleNames_data()
    {
        // Each row names a control, the name assistive technology should read for it, and its
        // accessible role.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("interval field") << "intervalField"
                                        << "提醒间隔" << int(QAccessible::EditableText);
        QTest::newRow("interval slider") << "intervalSlider"
                                         << "提醒间隔" << int(QAccessible::Slider);
        QTest::newRow("countdown field") << "countdownField"
                                         << "主提醒倒计时" << int(QAccessible::EditableText);
        QTest::newRow("countdown slider") << "countdownSlider"
                                          << "主提醒倒计时" << int(QAccessible::Slider);
        QTest::newRow("transparency field") << "transparencyField"
                                            << "背景透明度" << int(QAccessible::EditableText);
        QTest::newRow("transparency slider") << "transparencySlider"
                                             << "背景透明度" << int(QAccessible::Slider);
        QTest::newRow("quiet start") << "muteStart"
                                     << "免打扰开始" << int(QAccessible::EditableText);
        QTest::newRow("quiet end") << "muteEnd"
                                   << "免打扰结束" << int(QAccessible::EditableText);
        QTest::newRow("idle switch") << "idleSwitch"
                                     << "电脑闲置时暂停" << int(QAccessible::CheckBox);
        QTest::newRow("idle threshold") << "idlePicker"
                                        << "闲置判定" << int(QAccessible::ComboBox);
        QTest::newRow("background source") << "modePicker"
                                           << "背景" << int(QAccessible::ComboBox);
        QTest::newRow("blur") << "blurPicker"
                              << "背景模糊" << int(QAccessible::ComboBox);
        QTest::newRow("wallpaper") << "wallpaperPicker"
                                   << "选择壁纸" << int(QAccessible::ComboBox);
        QTest::newRow("add field") << "addField"
                                   << "添加…" << int(QAccessible::EditableText);
        QTest::newRow("save") << "save"
                              << "保存设置" << int(QAccessible::Button);
        QTest::newRow("quit") << "quit"
                              << "退出应用" << int(QAccessible::Button);
        QTest::newRow("choose picture") << "choose"
                                        << "选择图片" << int(QAccessible::Button);
    }

    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        const QHash<QString, QWidget*> controls {
            { "intervalField", m_tab->intervalRow()->field() },
            { "intervalSlider", m_tab->intervalRow()->slider() },
            { "countdownField", m_tab->countdownRow()->field() },
            { "countdownSlider", m_tab->countdownRow()->slider() },
            { "transparencyField", m_tab->transparencyRow()->field() },
            { "transparencySlider", m_tab->transparencyRow()->slider() },
            { "muteStart", m_tab->muteStartField() },
            { "muteEnd", m_tab->muteEndField() },
            { "idleSwitch", m_tab->idleSwitch() },
            { "idlePicker", m_tab->idleThresholdPicker() },
            { "modePicker", m_tab->backgroundModePicker() },
            { "blurPicker", m_tab->backgroundBlurPicker() },
            { "wallpaperPicker", m_tab->wallpaperPicker() },
            { "addField", m_tab->tagEditor()->addField() },
            { "save", m_tab->saveButton() },
            { "quit", m_tab->quitButton() },
            { "choose", m_tab->chooseImageButton() },
        };
        QWidget* widget = controls.value(control);
        // The interface Qt's accessibility layer builds for the widget; the role shows what a
        // screen reader announces it as.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        // Combo boxes are checked differently because Qt names them after the current option.
        if (auto* picker = qobject_cast<QComboBox*>(widget)) {
            // On Linux Qt names a combo box after its current option and
            // tells its label through the label relation (AT-SPI "labelled by").
            QCOMPARE(iface->text(QAccessible::Name), picker->currentText());
            QStringList labels;
            // Collects the names of every widget linked through the label relation; the expected
            // name must be among them.
            for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                labels << other->text(QAccessible::Name);
            QVERIFY2(labels.contains(name), qPrintable(labels.join(u',')));
        } else {
            QCOMPARE(iface->text(QAccessible::Name), name);
        }
    }

    void everyTextIsALabel()
    {
        // Texts of the form are QLabels, so assistive technology reads them.
        QStringList texts;
        // Every QLabel under the form, hidden or shown, since findChildren walks the whole tree.
        for (QLabel* label : m_tab->findChildren<QLabel*>())
            texts << label->text();
        // Each expected text must match a label's whole text exactly, including the unit labels
        // and the slider bounds such as 1 and 180. The literals are UTF-8, hence
        // QString::fromUtf8.
        for (const char* expected : { "提醒间隔", "分钟", "主提醒倒计时", "秒", "免打扰", "至",
                 "电脑闲置时暂停", "离开电脑一段时间后倒计时自动暂停，重新操作时自动继续", "闲置判定",
                 "文案提示", "每行一条，弹框时按行分条展示", "背景", "背景模糊", "背景透明度", "%",
                 "选择壁纸", "自定义图片", "1", "180", "30", "90", "0",
                 "0% = "
                 "完全不透明（默认）；数值越大，弹框背景（壁纸+"
                 "遮罩）越通透，可看到桌面内容（文字与卡片始终不透明）",
                 "留空表示不启用免打扰；免打扰期间倒计时冻结，时段结束后继续" })
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    }
};

QTEST_MAIN(TestSettingsTabView)
#include "tst_settingstabview.moc"
