/*
 * Tests the static time rules of ReminderScheduler without running a scheduler. parseMinutes reads
 * an "HH:mm" text into a minute of the day, and normalizeTimeText rewrites such a text to
 * zero-padded form. isInMutePeriod reads an instant on a given zone's wall clock and checks it
 * against a window whose start is included, whose end is excluded, and which may wrap past
 * midnight. shouldIdlePause and shouldShortenCurrentCycle are the countdown's threshold checks.
 * Each test is a data table fetched row by row, with a missing result written as an empty
 * optional.
 */
#include "engine/ReminderScheduler.h"

#include <QTest>

#include <cmath>
#include <limits>

using OptionalText = std::optional<QString>;
using OptionalMinute = std::optional<int>;
// Registering the optional types lets QTest use them as data columns and QFETCH targets. QCOMPARE
// on them compares both presence and value.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalMinute)

namespace {
// Builds an optional text from a UTF-8 literal so the fullwidth and ideographic characters in the
// rows decode as written. A missing text is written as OptionalText() instead.
OptionalText text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

/// The "HH:mm" rules shared by the quiet hours and the settings form, and the
/// two threshold rules of the countdown.
class TestTimeOfDay : public QObject {
    Q_OBJECT

private slots:
    void parseMinutes_data()
    {
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<OptionalMinute>("expected");
        const OptionalMinute none;

        // The result is hours × 60 + minutes: 22:00 gives 22 × 60 = 1320, and 7:5 gives 7 × 60 + 5
        // = 425. Single digits, leading zeros, blanks around each part and a fullwidth colon are
        // all accepted.
        QTest::newRow("22:00") << text("22:00") << OptionalMinute(1320);
        QTest::newRow("7:5") << text("7:5") << OptionalMinute(425);
        QTest::newRow("blanks around both parts") << text("07 : 05") << OptionalMinute(425);
        QTest::newRow("fullwidth colon") << text("22：30") << OptionalMinute(1350);
        // One leading sign is allowed as long as the value stays valid: +8 reads as 8 and -0 as 0,
        // while -1:00 and a second sign are refused below.
        QTest::newRow("plus sign") << text("+8:00") << OptionalMinute(480);
        QTest::newRow("minus zero") << text("-0:00") << OptionalMinute(0);
        QTest::newRow("first minute") << text("00:00") << OptionalMinute(0);
        QTest::newRow("last minute") << text("23:59") << OptionalMinute(1439);
        QTest::newRow("leading zeros") << text("0007:0005") << OptionalMinute(425);
        // Blanks, tabs and line breaks, including no-break and ideographic spaces, are trimmed at
        // the ends of each part. Inside a number they make the text invalid.
        QTest::newRow("line breaks at the ends") << text("\r\n 22:00\t\n") << OptionalMinute(1320);
        QTest::newRow("no-break and ideographic spaces")
            << text("\u00a07\u3000:\u30005 ") << OptionalMinute(425);

        // Hours run 0..23 and minutes 0..59. Exactly one colon with a non-empty part on each side
        // is required.
        QTest::newRow("24:00") << text("24:00") << none;
        QTest::newRow("12:60") << text("12:60") << none;
        QTest::newRow("no colon") << text("12") << none;
        QTest::newRow("empty minute") << text("12:") << none;
        QTest::newRow("empty hour") << text(":30") << none;
        QTest::newRow("seconds") << text("12:30:00") << none;
        QTest::newRow("letters") << text("ab:cd") << none;
        // Only ASCII digits count, so fullwidth digits are refused even though a fullwidth colon
        // is accepted.
        QTest::newRow("fullwidth digits") << text("２２:００") << none;
        QTest::newRow("empty") << text("") << none;
        QTest::newRow("only blanks") << text("  ") << none;
        // A missing text yields no minute, like an empty or blank one.
        QTest::newRow("missing") << OptionalText() << none;
        QTest::newRow("negative hour") << text("-1:00") << none;
        QTest::newRow("negative minute") << text("12:-5") << none;
        QTest::newRow("two signs") << text("+-8:00") << none;
        QTest::newRow("sign alone") << text("+:00") << none;
        QTest::newRow("blank inside a number") << text("1 2:00") << none;
        QTest::newRow("line break inside a piece") << text("12:\n30") << none;
        QTest::newRow("decimal point") << text("12.5:00") << none;
        // 2^64 + 8: an hour read with 64-bit wrap-around would pass as 08.
        QTest::newRow("hour that wraps to 8 in 64 bits") << text("18446744073709551624:00") << none;
    }
    void parseMinutes()
    {
        QFETCH(OptionalText, input);
        QFETCH(OptionalMinute, expected);
        QCOMPARE(ReminderScheduler::parseMinutes(input), expected);
    }

    void normalizeTimeText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<OptionalText>("expected");

        // Each accepted row comes out as two-digit hours and minutes around an ASCII colon, so 7:5
        // becomes 07:05. Texts that parseMinutes refuses give no text.
        QTest::newRow("7:5") << "7:5" << text("07:05");
        QTest::newRow("fullwidth colon") << "22：00" << text("22:00");
        QTest::newRow("blanks around") << " 9 : 30 " << text("09:30");
        QTest::newRow("already canonical") << "00:00" << text("00:00");
        QTest::newRow("plus sign") << "+8:0" << text("08:00");
        // A full stop is not a separator, so 9.30 is refused rather than read as 09:30.
        QTest::newRow("full stop") << "9.30" << OptionalText();
        QTest::newRow("no colon") << "930" << OptionalText();
        QTest::newRow("seconds") << "21:00:00" << OptionalText();
        QTest::newRow("empty") << "" << OptionalText();
    }
    void normalizeTimeText()
    {
        QFETCH(QString, input);
        QFETCH(OptionalText, expected);
        QCOMPARE(ReminderScheduler::normalizeTimeText(input), expected);
    }

    void isInMutePeriod_data()
    {
        QTest::addColumn<OptionalText>("start");
        QTest::addColumn<OptionalText>("end");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("inside");

        // night builds rows for the 22:00–07:00 window, which wraps past midnight. A time is
        // inside if it is at or after 22:00, or before 07:00.
        const auto night = [](const char* name, QTime now, bool inside) {
            QTest::newRow(name) << text("22:00") << text("07:00") << now << inside;
        };
        night("overnight 23:30", QTime(23, 30), true);
        // Seconds do not move a time across a boundary: 06:59:59 is still inside and 21:59:59
        // still outside.
        night("overnight 06:59", QTime(6, 59, 59), true);
        night("overnight 22:00 (start included)", QTime(22, 0), true);
        night("overnight 00:00", QTime(0, 0), true);
        night("overnight 07:00 (end excluded)", QTime(7, 0), false);
        night("overnight 21:59", QTime(21, 59, 59), false);
        night("overnight 12:00", QTime(12, 0), false);

        const auto morning = [](const char* name, QTime now, bool inside) {
            QTest::newRow(name) << text("09:00") << text("12:00") << now << inside;
        };
        // A window within one day is inside from 09:00 up to, but not including, 12:00.
        morning("morning 09:00", QTime(9, 0), true);
        morning("morning 11:59", QTime(11, 59, 59), true);
        morning("morning 12:00", QTime(12, 0), false);
        morning("morning 08:59", QTime(8, 59, 59), false);

        // Equal ends make an empty window, not a whole day. The ends are compared as parsed
        // minutes, so 8:00 and 08:00 count as equal.
        QTest::newRow("equal ends") << text("08:00") << text("08:00") << QTime(8, 0) << false;
        QTest::newRow("equal ends written differently")
            << text("8:00") << text("08:00") << QTime(8, 0) << false;
        // If either end is missing or fails to parse, no time is inside.
        QTest::newRow("empty start") << text("") << text("07:00") << QTime(3, 0) << false;
        QTest::newRow("start 25:00") << text("25:00") << text("07:00") << QTime(3, 0) << false;
        QTest::newRow("missing start") << OptionalText() << text("07:00") << QTime(3, 0) << false;
        QTest::newRow("missing end") << text("22:00") << OptionalText() << QTime(23, 0) << false;
        QTest::newRow("invalid end") << text("22:00") << text("7.00") << QTime(23, 0) << false;
        // Both ends are parsed with the parseMinutes rules, so unnormalised texts still form the
        // 22:00–07:00 window.
        QTest::newRow("unnormalised texts") << text(" 22：00") << text("7:0") << QTime(23, 0) << true;
        // 00:01–00:00 wraps and covers every minute except 00:00 itself.
        QTest::newRow("whole day but one minute") << text("00:01") << text("00:00") << QTime(12, 0) << true;
    }
    void isInMutePeriod()
    {
        QFETCH(OptionalText, start);
        QFETCH(OptionalText, end);
        QFETCH(QTime, now);
        QFETCH(bool, inside);
        // A UTC instant read in UTC makes the wall time equal to the row's time. The date is
        // arbitrary.
        const QDateTime moment(QDate(2026, 3, 14), now, QTimeZone::utc());
        QCOMPARE(ReminderScheduler::isInMutePeriod(moment, start, end, QTimeZone::utc()), inside);
    }

    void windowIsReadOnTheZonesWallClock_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<bool>("inside");

        // One instant lands on different wall times by zone. At +8 hours, 23:30 UTC is 07:30,
        // which the excluded end leaves outside, and at +13 hours it is 12:30.
        const QDateTime lateUtc(QDate(2026, 1, 5), QTime(23, 30), QTimeZone::utc());
        QTest::newRow("23:30 UTC in UTC") << lateUtc << QTimeZone::utc() << true;
        QTest::newRow("23:30 UTC is 07:30 at +08:00") << lateUtc << QTimeZone(8 * 3600) << false;
        QTest::newRow("23:30 UTC is 12:30 at +13:00") << lateUtc << QTimeZone(13 * 3600) << false;
        const QDateTime morningUtc(QDate(2026, 1, 5), QTime(7, 30), QTimeZone::utc());
        QTest::newRow("07:30 UTC in UTC") << morningUtc << QTimeZone::utc() << false;
        // At -1 hour, 07:30 UTC is 06:30, before the 07:00 end, so it is inside.
        QTest::newRow("07:30 UTC is 06:30 at -01:00") << morningUtc << QTimeZone(-3600) << true;
        // The instant's own zone does not matter, only the one asked for.
        const QDateTime shanghaiMorning(QDate(2026, 1, 6), QTime(7, 30), QTimeZone(8 * 3600));
        // 07:30 at +08:00 is 23:30 UTC on the previous day, which is inside the window.
        QTest::newRow("07:30 at +08:00 read in UTC") << shanghaiMorning << QTimeZone::utc() << true;
        // An invalid zone or an invalid instant is never inside.
        QTest::newRow("invalid zone") << lateUtc << QTimeZone() << false;
        QTest::newRow("invalid date") << QDateTime() << QTimeZone::utc() << false;
    }
    void windowIsReadOnTheZonesWallClock()
    {
        QFETCH(QDateTime, instant);
        QFETCH(QTimeZone, zone);
        QFETCH(bool, inside);
        QCOMPARE(ReminderScheduler::isInMutePeriod(instant, text("22:00"), text("07:00"), zone), inside);
    }

    void shouldIdlePause_data()
    {
        QTest::addColumn<double>("idleSeconds");
        QTest::addColumn<int>("thresholdMinutes");
        QTest::addColumn<bool>("pauses");

        // Pausing starts once the idle seconds reach threshold × 60. 300 seconds meets 5 minutes,
        // while 299.9 and 59.999 fall just short.
        QTest::newRow("just below five minutes") << 299.9 << 5 << false;
        QTest::newRow("exactly five minutes") << 300.0 << 5 << true;
        QTest::newRow("one minute") << 60.0 << 1 << true;
        QTest::newRow("just below one minute") << 59.999 << 1 << false;
        // A threshold of zero or below turns idle pausing off, however long the idle time.
        QTest::newRow("threshold 0") << 1e9 << 0 << false;
        QTest::newRow("negative threshold") << 1e9 << -3 << false;
        // NaN never pauses, while infinity passes any threshold.
        QTest::newRow("not a number") << std::nan("") << 5 << false;
        QTest::newRow("endless idle") << std::numeric_limits<double>::infinity() << 5 << true;
        // int max minutes times 60 is beyond int range. This row pauses only if the comparison
        // does not wrap that product.
        QTest::newRow("largest threshold")
            << std::numeric_limits<int>::max() * 60.0 << std::numeric_limits<int>::max() << true;
    }
    void shouldIdlePause()
    {
        QFETCH(double, idleSeconds);
        QFETCH(int, thresholdMinutes);
        QFETCH(bool, pauses);
        QCOMPARE(ReminderScheduler::shouldIdlePause(idleSeconds, thresholdMinutes), pauses);
    }

    void shouldShortenCurrentCycle_data()
    {
        QTest::addColumn<int>("newSeconds");
        QTest::addColumn<int>("runningSeconds");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("shorten");

        // The cycle is shortened only when the countdown is active and the new interval is
        // strictly below both the running interval and the seconds left. 1200 against 3600 and
        // 3000 shortens, but 1200 against 900 or 1200 seconds left does not.
        QTest::newRow("shorter than both") << 1200 << 3600 << 3000 << true << true;
        QTest::newRow("more than what is left") << 1200 << 3600 << 900 << true << false;
        QTest::newRow("equal to what is left") << 1200 << 3600 << 1200 << true << false;
        QTest::newRow("equal to the running interval") << 3600 << 3600 << 3600 << true << false;
        QTest::newRow("longer") << 5400 << 3600 << 3600 << true << false;
        // An inactive countdown is never shortened.
        QTest::newRow("not active") << 1200 << 3600 << 3000 << false << false;
    }
    void shouldShortenCurrentCycle()
    {
        QFETCH(int, newSeconds);
        QFETCH(int, runningSeconds);
        QFETCH(int, remaining);
        QFETCH(bool, active);
        QFETCH(bool, shorten);
        QCOMPARE(ReminderScheduler::shouldShortenCurrentCycle(newSeconds, runningSeconds, remaining, active),
            shorten);
    }
};

// Runs the slots under a QCoreApplication. The .moc include is needed for the Q_OBJECT class in
// this file.
QTEST_GUILESS_MAIN(TestTimeOfDay)
#include "tst_timeofday.moc"
