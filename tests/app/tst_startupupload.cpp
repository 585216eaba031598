/*
 * Queues two activity rows in the database and writes a backend.conf that points at
 * LocalHttpServer, which answers every request with one fixed status. The built program is then
 * started. The test follows the program's log through the batch-start line, one outcome line per
 * row in order, and the finish line. It then checks each recorded request's method, path, headers
 * and body. Finally it reads the pending_uploads table: with 201 the queue is empty, and with 500
 * both rows remain, each with retry_count 1.
 */
#include "LocalHttpServer.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Sent both as the apikey header and as the Bearer token.
const QString key = QStringLiteral("test-anon-key.e2e.0123456789");

// Each payload must reach the server unchanged, as a request body, in this order.
const QStringList payloads {
    QStringLiteral(
        R"({"user_id":"E2E-DEVICE","activity_type":"pause","created_at":"2026-01-05T09:00:00.000Z"})"),
    QStringLiteral(
        R"({"user_id":"E2E-DEVICE","activity_type":"resume","created_at":"2026-01-05T09:10:00.000Z"})"),
};

} // namespace

// Activity rows queued by an earlier run reach the backend when the built
// program starts: one POST a row, oldest first, to a local HTTP server named
// in the user's backend.conf. A row the server took leaves the queue; a row it
// refused stays with one failure counted.
class TestStartupUpload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program"); }

    void queuedRowsAreSentAtStartUp_data()
    {
        // status is what the server answers to every request, outcomes are the log lines expected
        // in order, and rowsLeft is how many rows stay queued.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("stored") << 201
                                << QStringList { QStringLiteral("[SupabaseService] 上传成功 (id: 1)"),
                                       QStringLiteral("[SupabaseService] 上传成功 (id: 2)") }
                                << 0;
        QTest::newRow("refused") << 500
                                 << QStringList { QStringLiteral("[SupabaseService] 上传失败, HTTP 500"),
                                        QStringLiteral("[SupabaseService] 上传失败, HTTP 500") }
                                 << 2;
    }
    void queuedRowsAreSentAtStartUp()
    {
        QFETCH(int, status);
        QFETCH(QStringList, outcomes);
        QFETCH(int, rowsLeft);

        LocalHttpServer server;
        QVERIFY(server.port() != 0);
        server.setStatus(status);
        TarrioRun run;
        QVERIFY(QDir().mkpath(run.configPath() + QStringLiteral("/tarrio")));
        QFile config(run.configPath() + QStringLiteral("/tarrio/backend.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // An INI-style group named backend with the server's URL and the key.
        config.write(QStringLiteral("[backend]\nurl=%1\nkey=%2\n").arg(server.url(), key).toUtf8());
        config.close();
        {
            TestDatabase database(run.databasePath());
            QVERIFY2(database.setSettings({ { "reminder_interval", 60 } })
                    && database.queueUpload(payloads[0], QStringLiteral("2026-01-05T09:00:00.000"))
                    && database.queueUpload(payloads[1], QStringLiteral("2026-01-05T09:10:00.000")),
                qPrintable(database.error()));
        }

        QVERIFY(run.start());
        const qsizetype began
            = run.waitForLine(QStringLiteral("[SupabaseService] 开始批量上传，共 2 条待上报"), 60'000);
        QVERIFY2(began >= 0, qPrintable(run.transcript()));
        qsizetype at = began;
        for (const QString& outcome : outcomes) {
            // Each search starts just after the previous match, so the outcomes must appear in
            // this order.
            at = run.waitForLine(outcome, 30'000, at + 1);
            QVERIFY2(at >= 0, qPrintable(run.transcript()));
        }
        QVERIFY2(run.waitForLine(QStringLiteral("[SupabaseService] 批量上传完成"), 30'000, at + 1) > at,
            qPrintable(run.transcript()));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));

        const QList<RecordedRequest> requests = server.requests();
        // Exactly two requests, so in the refused case the program does not retry a row during the
        // same run.
        QCOMPARE(requests.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const RecordedRequest& request = requests.at(i);
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/rest/v1/pomelle_user_activity_log"));
            QCOMPARE(request.headerValues("apikey"), QList<QByteArray> { key.toUtf8() });
            QCOMPARE(request.headerValues("Authorization"), QList<QByteArray> { "Bearer " + key.toUtf8() });
            QCOMPARE(request.headerValues("Content-Type"), QList<QByteArray> { "application/json" });
            QCOMPARE(request.headerValues("Prefer"), QList<QByteArray> { "return=minimal" });
            // Comparing against payloads.at(i) shows that request i carried row i, the oldest
            // first.
            QCOMPARE(QString::fromUtf8(request.body), payloads.at(i));
        }

        TestDatabase database(run.databasePath());
        const QList<QVariantMap> left
            = database.rows(QStringLiteral("SELECT payload, retry_count FROM pending_uploads ORDER BY id"));
        QCOMPARE(left.size(), rowsLeft);
        for (int i = 0; i < rowsLeft; ++i) {
            QCOMPARE(left.at(i).value(QStringLiteral("payload")).toString(), payloads.at(i));
            // Refused once, so each remaining row's retry_count is 1.
            QCOMPARE(left.at(i).value(QStringLiteral("retry_count")), QVariant(1LL));
        }
    }
};

QTEST_GUILESS_MAIN(TestStartupUpload)
#include "tst_startupupload.moc"
