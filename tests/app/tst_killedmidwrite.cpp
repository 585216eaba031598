// The built program killed with SIGKILL at random moments while it writes:
// settings saved again and again through the settings tab (over AT-SPI, as a
// screen reader user saves them), activity rows queued by pausing and
// resuming over the control interface, breaks started and skipped so that
// the break log grows. Every run starts where the last kill left the file and
// is killed in turn, some while still starting up. After each kill the file
// must be sound, the settings row exactly the last stored one or the one
// being stored (never a mix of both), every queued row and break whole, none
// that the console reported lost, and the next start must print no failure.
//
// The runs and their kill moments come from a seed, printed first; set
// TARRIO_KILL_SEED to repeat a run and TARRIO_KILL_RUNS for more (or fewer)
// runs than the 100 of the default.

#include "BreakScreens.h"
#include "DesktopStandIns.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

const QString queuedPrefix = QStringLiteral("[SupabaseService] 已写入本地队列 (");
const QString breakShown = QStringLiteral("[StatusBarManager] 提醒弹窗");
const QString breakClosed = QStringLiteral("[StatusBarManager] 全屏提醒关闭");
const QString countdownPrefix = QStringLiteral("[ReminderScheduler] 启动定时器: ");

/// The pair a settings save stores (tests/app/settings_saver.py).
struct SavedPair {
    int interval = 0;
    int countdown = 0;
    bool operator==(const SavedPair&) const = default;
};

SavedPair pairOfSave(qint64 k)
{
    return { static_cast<int>(61 + k % 100), static_cast<int>(30 + 10 * (k % 7)) };
}

/// A console line that reports a failure: the stores' English lines and
/// the program's own Chinese ones.
bool isFailureLine(const QString& line)
{
    return line.contains(QStringLiteral(" failed: ")) || line.contains(QStringLiteral("失败"));
}

/// What a run does while it waits for its kill.
enum class Work { StartUp, Settings, Breaks };

/// The file as one run left it.
struct Snapshot {
    QList<QVariantMap> settings;
    QList<QVariantMap> uploads; ///< by id
    QList<QVariantMap> breaks; ///< by id
};

const QRegularExpression storedTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"));

} // namespace

class TestKilledMidWrite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.error()));

        connect(&m_saver, &QProcess::readyReadStandardOutput, this, [this] {
            m_saverOutput += m_saver.readAllStandardOutput();
            for (qsizetype end = m_saverOutput.indexOf('\n'); end >= 0; end = m_saverOutput.indexOf('\n')) {
                m_saverAnswers << QJsonDocument::fromJson(m_saverOutput.left(end)).object();
                m_saverOutput.remove(0, end + 1);
            }
        });
        QVERIFY(startSaver());
    }

    void cleanupTestCase()
    {
        m_saver.closeWriteChannel();
        if (!m_saver.waitForFinished(5000))
            m_saver.kill();
    }

    void killedAtRandomMoments()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TARRIO_KILL_SEED")
            ? qEnvironmentVariable("TARRIO_KILL_SEED").toUInt()
            : QRandomGenerator::system()->generate();
        bool runsGiven = false;
        const int runs = qEnvironmentVariableIntValue("TARRIO_KILL_RUNS", &runsGiven);
        const int runCount = runsGiven && runs > 0 ? runs : 100;
        qInfo("seed %u (TARRIO_KILL_SEED=%u repeats these %d runs)", seed, seed, runCount);
        QRandomGenerator random(seed);

        TarrioRun run;
        {
            // No quiet hours and no idle pause, whatever the time of day and
            // however long the X server has gone without input.
            TestDatabase seedFile(run.databasePath());
            QVERIFY2(seedFile.setSettings({ { "mute_start", QStringLiteral("") },
                         { "mute_end", QStringLiteral("") }, { "idle_pause_enabled", 0 } }),
                qPrintable(seedFile.error()));
        }
        run.setEnvironmentValue(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

        Snapshot before = snapshot(run.databasePath());
        QVERIFY(!QTest::currentTestFailed());
        qint64 startUpMs = 1500; // until the countdown runs; measured on each full start
        qint64 lastSave = 0; // the save whose pair the row holds; 0 before the first
        int kills[3] = { 0, 0, 0 };
        int savesSeen = 0;
        int activitiesSeen = 0;
        int breaksSeen = 0;
        QElapsedTimer total;
        total.start();

        for (int i = 0; i <= runCount; ++i) {
            const bool last = i == runCount; // a last start, to check the last kill
            const quint32 draw = random.bounded(10u);
            const Work work = last ? Work::StartUp
                : draw < 2         ? Work::StartUp
                : draw < 5         ? Work::Settings
                                   : Work::Breaks;
            const QString context = QStringLiteral("run %1 of seed %2").arg(i).arg(seed);

            QElapsedTimer started;
            started.start();
            QVERIFY2(run.start(), qPrintable(context));
            const qint64 pid = run.processId();
            qint64 firstSave = lastSave + 1;
            bool saving = false;
            if (work == Work::StartUp && !last) {
                QTest::qWait(static_cast<int>(random.bounded(startUpMs + 1)));
            } else {
                QVERIFY2(run.waitForLineStartingWith(countdownPrefix, 60'000) >= 0,
                    qPrintable(context + u'\n' + run.transcript()));
                startUpMs = started.elapsed();
                if (work == Work::Settings) {
                    const QString item = m_desktop.itemService(pid);
                    QVERIFY2(!item.isEmpty(), qPrintable(context + u'\n' + run.transcript()));
                    QVERIFY(m_desktop.openPopover(item));
                    QVERIFY(startSaver());
                    m_saverAnswers.clear();
                    m_saver.write(QStringLiteral("save %1 %2\n").arg(pid).arg(firstSave).toUtf8());
                    QVERIFY2(QTest::qWaitFor([&] { return !m_saverAnswers.isEmpty(); }, 40'000),
                        qPrintable(context));
                    const QJsonObject ready = m_saverAnswers.takeFirst();
                    QVERIFY2(ready.value(QStringLiteral("ready")).toBool(),
                        qPrintable(context + u'\n' + QString::fromUtf8(QJsonDocument(ready).toJson()) + u'\n'
                            + run.transcript()));
                    saving = true;
                }
                if (!last)
                    drive(run, work, saving,
                        static_cast<int>(random.bounded(work == Work::Breaks ? 2000u : 1200u)));
            }

            if (last) {
                QVERIFY2(run.stop(), qPrintable(context + u'\n' + run.transcript()));
            } else {
                ::kill(pid_t(pid), SIGKILL);
                (void)run.waitForExit(10'000);
                QVERIFY2(!run.isRunning(), qPrintable(context));
                // The bus lets the dead instance's name go once it has seen
                // the connection close; a start before that would take
                // itself for a second copy and leave at once.
                QVERIFY2(
                    QTest::qWaitFor(
                        [] { return !DesktopStandIns::onBus(QStringLiteral("io.github.tarrio.Tarrio")); },
                        10'000),
                    qPrintable(context));
                ++kills[static_cast<int>(work)];
            }
            if (saving) {
                m_saver.write("stop\n");
                QVERIFY2(
                    QTest::qWaitFor(
                        [&] { return !m_saverAnswers.isEmpty() || m_saver.state() != QProcess::Running; },
                        20'000),
                    qPrintable(context));
                m_saverAnswers.clear();
            }

            // The start after the previous kill (and this run up to its own)
            // said nothing of a failure.
            for (const TarrioRun::Line& line : run.lines())
                QVERIFY2(!isFailureLine(line.text), qPrintable(context + u'\n' + run.transcript()));

            const Snapshot after = snapshot(run.databasePath());
            QVERIFY2(!QTest::currentTestFailed(), qPrintable(context));
            checkSettings(before, after, run, saving, firstSave, lastSave, context);
            if (QTest::currentTestFailed())
                return;
            checkUploads(before, after, run, context);
            if (QTest::currentTestFailed())
                return;
            checkBreaks(before, after, run, context);
            if (QTest::currentTestFailed())
                return;
            for (const TarrioRun::Line& line : run.lines()) {
                savesSeen += line.text == queuedPrefix + QStringLiteral("update_setting)") ? 1 : 0;
                activitiesSeen += line.text.startsWith(queuedPrefix) ? 1 : 0;
                breaksSeen += line.text == breakClosed ? 1 : 0;
            }
            before = after;
        }
        qInfo("%d kills (%d while starting, %d while saving settings, %d while pausing and taking "
              "breaks) in %lld s, %d of them mid-write (a journal left to roll back); %d settings saves, "
              "%d activity rows and %d breaks reported stored, none lost",
            kills[0] + kills[1] + kills[2], kills[0], kills[1], kills[2], total.elapsed() / 1000,
            m_hotJournals, savesSeen, activitiesSeen, breaksSeen);
    }

private:
    /// (Re)starts settings_saver.py. libdbus, under the accessibility
    /// library, may take a peer that vanished mid-call for a bug of its
    /// caller and abort the script: it is not the program under test, so it
    /// is started again.
    bool startSaver()
    {
        if (m_saver.state() == QProcess::Running)
            return true;
        m_saverOutput.clear();
        m_saverAnswers.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_FATAL_WARNINGS"), QStringLiteral("0"));
        m_saver.setProcessEnvironment(env);
        m_saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_saver.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral(TARRIO_SETTINGS_SAVER) });
        return m_saver.waitForStarted(5000);
    }

    /// Drives the running instance over its control interface for `ms`:
    /// pauses and resumes; with breaks, also starts each break and skips it
    /// once it is on screen. Each call goes out when the last one answered.
    /// While `saving`, the saver's next save goes out once the console shows
    /// the last one landed.
    void drive(const TarrioRun& run, Work work, bool saving, int ms)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        int step = 0;
        bool waiting = false;
        qsizetype scanned = 0;
        while (elapsed.elapsed() < ms) {
            for (; saving && scanned < run.lines().size(); ++scanned) {
                if (run.lines().at(scanned).text == queuedPrefix + QStringLiteral("update_setting)"))
                    m_saver.write("next\n");
            }
            if (!waiting) {
                QString method;
                QVariantList arguments;
                switch (work == Work::Breaks ? step % 4 : 2 + step % 2) {
                case 0:
                    method = QStringLiteral("StartBreak");
                    break;
                case 1:
                    method = QStringLiteral("SkipBreak");
                    break;
                case 2:
                    method = QStringLiteral("Pause");
                    arguments << QVariant::fromValue(uint(30));
                    break;
                default:
                    method = QStringLiteral("Resume");
                    break;
                }
                QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("io.github.tarrio.Tarrio"),
                    QStringLiteral("/io/github/tarrio/Tarrio"), QStringLiteral("io.github.tarrio.Tarrio1"),
                    method);
                call.setArguments(arguments);
                auto* watcher
                    = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
                waiting = true;
                connect(watcher, &QDBusPendingCallWatcher::finished, this, [&waiting, &step](auto* self) {
                    // A skip refused while the overlay is still being made
                    // is tried again; everything else goes on.
                    if (!self->isError())
                        ++step;
                    else if (self->error().name()
                        != QStringLiteral("io.github.tarrio.Tarrio1.Error.NotAllowed"))
                        ++step;
                    waiting = false;
                    self->deleteLater();
                });
            }
            QTest::qWait(5);
        }
        // Answers still out go to watchers whose flags are gone: cut them off.
        for (auto* watcher : findChildren<QDBusPendingCallWatcher*>())
            watcher->disconnect(this);
    }

    /// Reads a copy of the file (and of the journal a kill left beside it),
    /// so that the program's next start finds the file exactly as the kill
    /// left it and rolls back an unfinished write itself.
    Snapshot snapshot(const QString& path)
    {
        const QString copy = m_scratch.filePath(QStringLiteral("copy.sqlite3"));
        for (const QString& suffix : { QString(), QStringLiteral("-journal") }) {
            QFile::remove(copy + suffix);
            if (QFile::exists(path + suffix))
                [&] { QVERIFY(QFile::copy(path + suffix, copy + suffix)); }();
        }
        m_hotJournals += QFileInfo(path + QStringLiteral("-journal")).size() > 0 ? 1 : 0;
        TestDatabase file(copy);
        Snapshot snap;
        const QList<QVariantMap> integrity = file.rows(QStringLiteral("PRAGMA integrity_check"));
        [&] {
            QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
            QCOMPARE(integrity.size(), 1);
            QCOMPARE(integrity.first().first().toString(), QStringLiteral("ok"));
        }();
        const QStringList tables = file.tables();
        if (tables.contains(QStringLiteral("settings")))
            snap.settings = file.rows(QStringLiteral("SELECT * FROM settings"));
        if (tables.contains(QStringLiteral("pending_uploads")))
            snap.uploads = file.rows(QStringLiteral("SELECT * FROM pending_uploads ORDER BY id"));
        if (tables.contains(QStringLiteral("break_log")))
            snap.breaks = file.rows(QStringLiteral("SELECT * FROM break_log ORDER BY id"));
        [&] { QVERIFY2(file.error().isEmpty(), qPrintable(file.error())); }();
        return snap;
    }

    /// At most one row; after a run that saved, the pair of the last save the
    /// console confirmed or of the one after it, never a mix of two saves;
    /// otherwise the row as it was (or, when there was none, the defaults).
    void checkSettings(const Snapshot& before, const Snapshot& after, const TarrioRun& run, bool saving,
        qint64 firstSave, qint64& lastSave, const QString& context)
    {
        QVERIFY2(after.settings.size() <= 1, qPrintable(context));
        if (after.settings.isEmpty()) {
            // Only a file that never held a row can be without one.
            QVERIFY2(before.settings.isEmpty(), qPrintable(context));
            return;
        }
        const QVariantMap& row = after.settings.first();
        const SavedPair stored { row.value(QStringLiteral("reminder_interval")).toInt(),
            row.value(QStringLiteral("main_countdown")).toInt() };
        qint64 confirmed = 0;
        for (const TarrioRun::Line& line : run.lines())
            confirmed += line.text == queuedPrefix + QStringLiteral("update_setting)") ? 1 : 0;
        const auto withoutPair = [](QVariantMap map) {
            map.remove(QStringLiteral("id"));
            map.remove(QStringLiteral("reminder_interval"));
            map.remove(QStringLiteral("main_countdown"));
            return map;
        };
        if (before.settings.isEmpty())
            return; // the defaults, stored at the first start
        const QVariantMap& old = before.settings.first();
        if (!saving) {
            QVERIFY2(row == old, qPrintable(context + QStringLiteral(": the row changed without a save")));
            return;
        }
        const SavedPair oldPair { old.value(QStringLiteral("reminder_interval")).toInt(),
            old.value(QStringLiteral("main_countdown")).toInt() };
        const SavedPair lastConfirmed = confirmed == 0 ? oldPair : pairOfSave(firstSave + confirmed - 1);
        const SavedPair inFlight = pairOfSave(firstSave + confirmed);
        if (stored == lastConfirmed) {
            if (confirmed > 0)
                lastSave = firstSave + confirmed - 1;
        } else {
            QVERIFY2(stored == inFlight,
                qPrintable(QStringLiteral("%1: the row holds %2/%3, neither the last save %4/%5 nor the next "
                                          "%6/%7\n")
                               .arg(context)
                               .arg(stored.interval)
                               .arg(stored.countdown)
                               .arg(lastConfirmed.interval)
                               .arg(lastConfirmed.countdown)
                               .arg(inFlight.interval)
                               .arg(inFlight.countdown)
                    + run.transcript()));
            lastSave = firstSave + confirmed;
        }
        // The form stores every field: once one save is in, the others stay.
        if (firstSave > 1)
            QCOMPARE(withoutPair(row), withoutPair(old));
    }

    /// Rows of earlier runs stay as they were, but for the oldest ones the
    /// cap of 200 drops; this run's rows are those the console reported, in
    /// order, with at most one more (queued just before the kill, its line
    /// not yet printed); every row is whole.
    void checkUploads(
        const Snapshot& before, const Snapshot& after, const TarrioRun& run, const QString& context)
    {
        QStringList reported;
        for (const TarrioRun::Line& line : run.lines()) {
            if (line.text.startsWith(queuedPrefix) && line.text.endsWith(u')'))
                reported << line.text.mid(queuedPrefix.size()).chopped(1);
        }
        const qint64 oldLast
            = before.uploads.isEmpty() ? 0 : before.uploads.last().value(QStringLiteral("id")).toLongLong();
        QList<QVariantMap> kept;
        QStringList added;
        for (const QVariantMap& row : after.uploads) {
            const QJsonObject payload
                = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object();
            QVERIFY2(payload.keys()
                    == QStringList({ QStringLiteral("activity_type"), QStringLiteral("created_at"),
                        QStringLiteral("user_id") }),
                qPrintable(context + u'\n' + row.value(QStringLiteral("payload")).toString()));
            QVERIFY2(storedTime.match(row.value(QStringLiteral("timestamp")).toString()).hasMatch(),
                qPrintable(context));
            if (row.value(QStringLiteral("id")).toLongLong() <= oldLast) {
                kept << row;
            } else {
                QCOMPARE(row.value(QStringLiteral("retry_count")).toInt(), 0);
                added << payload.value(QStringLiteral("activity_type")).toString();
            }
        }
        QVERIFY2(after.uploads.size() <= 200, qPrintable(context));
        QVERIFY2(kept == before.uploads.mid(before.uploads.size() - kept.size()),
            qPrintable(context + QStringLiteral(": rows of earlier runs changed")));
        QVERIFY2(added.mid(0, reported.size()) == reported
                && (added.size() == reported.size() || added.size() == reported.size() + 1),
            qPrintable(QStringLiteral("%1: queued %2, reported %3\n")
                           .arg(context, added.join(u','), reported.join(u','))
                + run.transcript()));
        QVERIFY2(kept.size() == qMin<qsizetype>(before.uploads.size(), 200 - added.size()),
            qPrintable(context + QStringLiteral(": rows of earlier runs lost")));
    }

    /// Earlier breaks stay as they were; this run's are whole, one for each
    /// break closed on screen but perhaps the last (killed between closing
    /// and logging).
    void checkBreaks(
        const Snapshot& before, const Snapshot& after, const TarrioRun& run, const QString& context)
    {
        qsizetype closed = 0;
        for (const TarrioRun::Line& line : run.lines())
            closed += line.text == breakClosed ? 1 : 0;
        QVERIFY2(after.breaks.mid(0, before.breaks.size()) == before.breaks,
            qPrintable(context + QStringLiteral(": breaks of earlier runs changed")));
        const QList<QVariantMap> added = after.breaks.mid(before.breaks.size());
        QVERIFY2(added.size() == closed || added.size() == closed - 1,
            qPrintable(
                QStringLiteral("%1: %2 breaks logged, %3 closed\n").arg(context).arg(added.size()).arg(closed)
                + run.transcript()));
        for (const QVariantMap& row : added) {
            QVERIFY(storedTime.match(row.value(QStringLiteral("started_at")).toString()).hasMatch());
            QVERIFY(storedTime.match(row.value(QStringLiteral("ended_at")).toString()).hasMatch());
            QCOMPARE(row.value(QStringLiteral("outcome")).toString(), QStringLiteral("skipped"));
            QVERIFY(row.value(QStringLiteral("planned_seconds")).toInt() > 0);
        }
    }

    QTemporaryDir m_scratch;
    int m_hotJournals = 0; ///< kills that left a journal to roll back
    DesktopStandIns m_desktop;
    QProcess m_saver;
    QByteArray m_saverOutput;
    QList<QJsonObject> m_saverAnswers;
};

QTEST_MAIN(TestKilledMidWrite)
#include "tst_killedmidwrite.moc"
