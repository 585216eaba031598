// The activity uploader against a real HTTP server on 127.0.0.1: what each
// request carries, which rows a flush takes, what each answer does to its row,
// and that waiting for the backend happens off the calling thread.
#include "LocalHttpServer.h"
#include "MemoryUploadQueue.h"

#include "engine/Console.h"
#include "platform/MachineId.h"
#include "reporting/SupabaseService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

Q_DECLARE_METATYPE(HttpAnswer::Drip)

using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("eyJ0ZXN0.anon-key-7f3c9.c2lnbmF0dXJl");
const QString kDevice = QStringLiteral("5B0E1A6C-2F0D-4C31-9E8B-7A6D5C4B3A29");
constexpr std::chrono::milliseconds kShortWait = 300ms;

const QString kStartOne = QStringLiteral("[SupabaseService] 开始批量上传，共 1 条待上报");
const QString kDone = QStringLiteral("[SupabaseService] 批量上传完成");

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
};

/// A figure of /proc/self/status in KiB ("VmRSS:" now, "VmHWM:" the peak
/// since start or since resetPeakRss()), or -1.
qint64 rssKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

/// Lowers the peak resident set size to what is resident now (Linux 4.0 on).
bool resetPeakRss()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QString payloadFor(int n)
{
    return QStringLiteral(
        R"({"activity_type":"pause","created_at":"2025-03-01T14:05:09.123+08:00","user_id":"row-%1"})")
        .arg(n);
}

} // namespace

class TestSupabaseService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deliversOneRowAsStored();
    void takesTheFiftyOldestInOrder();
    void answerDecidesTheRow_data();
    void answerDecidesTheRow();
    void dropsRowAtThirdFailure();
    void keepsRowWhenCountCannotBeStored();
    void refusedConnectionCountsTransportFailures();
    void silentServerDoesNotStopTheFlush();
    void rowStillOutIsNotSentTwice();
    void flushAskedDuringFlushFollowsIt();
    void redirectIsAnAnswerAndIsNotFollowed_data();
    void redirectIsAnAnswerAndIsNotFollowed();
    void hugeAnswerBodyIsNotKept_data();
    void hugeAnswerBodyIsNotKept();
    void drippingServerEndsAtTheDeadline_data();
    void drippingServerEndsAtTheDeadline();
    void emptyQueueSendsAndPrintsNothing_data();
    void emptyQueueSendsAndPrintsNothing();
    void unusableBackendSendsNothing_data();
    void unusableBackendSendsNothing();
    void flushDoesNotHoldTheCaller();

    void logActivityQueuesOneRow_data();
    void logActivityQueuesOneRow();
    void createdAtCarriesTheOffset_data();
    void createdAtCarriesTheOffset();

    void sharedInstanceUsesConfiguredQueue();

private:
    std::unique_ptr<SupabaseService> makeService(const QString& url,
        std::chrono::milliseconds wait = kShortWait,
        std::chrono::milliseconds deadline = SupabaseService::requestTimeout);
    bool flush(SupabaseService& service, int timeoutMs = 15000);
    void fill(int rows);

    std::unique_ptr<MemoryUploadQueue> m_queue;
    FixedClock m_clock;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<Console::Capture> m_console;
};

void TestSupabaseService::init()
{
    m_queue = std::make_unique<MemoryUploadQueue>();
    m_clock.set(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123), QTimeZone(8 * 3600)));
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->port() != 0);
    m_console = std::make_unique<Console::Capture>();
}

void TestSupabaseService::cleanup()
{
    // Whatever happened, the key never reaches the console.
    const QStringList lines = m_console->lines();
    for (const QString& line : lines)
        QVERIFY2(!line.contains(kKey), qPrintable(line));
    m_console.reset();
    m_server.reset();
    m_queue.reset();
}

std::unique_ptr<SupabaseService> TestSupabaseService::makeService(
    const QString& url, std::chrono::milliseconds wait, std::chrono::milliseconds deadline)
{
    return std::make_unique<SupabaseService>(
        *m_queue, m_clock, BackendConfig(url, kKey), wait, deadline, kDevice);
}

bool TestSupabaseService::flush(SupabaseService& service, int timeoutMs)
{
    QSignalSpy finished(&service, &SupabaseService::flushFinished);
    service.flushPendingUploads();
    return finished.wait(timeoutMs);
}

void TestSupabaseService::fill(int rows)
{
    for (int n = 1; n <= rows; ++n)
        m_queue->insertPendingUpload(payloadFor(n));
}

void TestSupabaseService::deliversOneRowAsStored()
{
    // Not ASCII on purpose: the body must be the stored text's UTF-8 bytes.
    const QString payload = QStringLiteral(
        R"({"user_id":"设备-é","activity_type":"resume","created_at":"2025-03-01T06:05:09.123Z"})");
    m_queue->insertPendingUpload(payload);
    auto service = makeService(m_server->url());

    QVERIFY(flush(*service));

    QCOMPARE(m_queue->size(), 0);
    QCOMPARE(m_console->lines(),
        QStringList({ kStartOne, QStringLiteral("[SupabaseService] 上传成功 (id: 1)"), kDone }));
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest& request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/rest/v1/pomelle_user_activity_log"));
    QCOMPARE(request.headerValues("Authorization"), QList<QByteArray>({ "Bearer " + kKey.toUtf8() }));
    QCOMPARE(request.headerValues("apikey"), QList<QByteArray>({ kKey.toUtf8() }));
    QCOMPARE(request.headerValues("Content-Type"), QList<QByteArray>({ "application/json" }));
    QCOMPARE(request.headerValues("Prefer"), QList<QByteArray>({ "return=minimal" }));
    QCOMPARE(request.body, payload.toUtf8());
}

void TestSupabaseService::takesTheFiftyOldestInOrder()
{
    fill(120);
    auto service = makeService(m_server->url());

    QVERIFY(flush(*service));

    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(requests.at(i).body, payloadFor(i + 1).toUtf8());
    QCOMPARE(m_queue->size(), 70);
    QCOMPARE(m_queue->ids().first(), 51);
    QCOMPARE(m_queue->ids().last(), 120);
    const QStringList lines = m_console->lines();
    QCOMPARE(lines.size(), 52);
    QCOMPARE(lines.first(), QStringLiteral("[SupabaseService] 开始批量上传，共 50 条待上报"));
    QCOMPARE(lines.at(50), QStringLiteral("[SupabaseService] 上传成功 (id: 50)"));
    QCOMPARE(lines.last(), kDone);
}

void TestSupabaseService::answerDecidesTheRow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("delivered");

    // Qt reports statuses of 400 and above as reply errors of its own; all of
    // them are answers of the server, never transport failures.
    QTest::newRow("200") << 200 << true;
    QTest::newRow("201") << 201 << true;
    QTest::newRow("204") << 204 << true;
    QTest::newRow("299") << 299 << true;
    for (int status : { 400, 401, 403, 404, 405, 409, 410, 418, 422, 429, 500, 501, 502, 503, 504 })
        QTest::newRow(qPrintable(QString::number(status))) << status << false;
}

void TestSupabaseService::answerDecidesTheRow()
{
    QFETCH(int, status);
    QFETCH(bool, delivered);
    fill(1);
    m_server->setStatus(status);
    auto service = makeService(m_server->url());

    QVERIFY(flush(*service));

    const QString outcome = delivered ? QStringLiteral("[SupabaseService] 上传成功 (id: 1)")
                                      : QStringLiteral("[SupabaseService] 上传失败, HTTP %1").arg(status);
    QCOMPARE(m_console->lines(), QStringList({ kStartOne, outcome, kDone }));
    QCOMPARE(m_queue->retryCount(1), delivered ? -1 : 1);
}

void TestSupabaseService::dropsRowAtThirdFailure()
{
    fill(1);
    m_server->setStatus(500);
    auto service = makeService(m_server->url());

    QVERIFY(flush(*service));
    QCOMPARE(m_queue->retryCount(1), 1);
    QVERIFY(flush(*service));
    QCOMPARE(m_queue->retryCount(1), 2);
    m_console->clear();
    QVERIFY(flush(*service));

    QVERIFY(!m_queue->contains(1));
    QCOMPARE(m_console->lines(),
        QStringList({ kStartOne, QStringLiteral("[SupabaseService] 上传失败, HTTP 500"),
            QStringLiteral("[SupabaseService] 重试超限，丢弃记录 (id: 1)"), kDone }));
    QCOMPARE(m_server->requestCount(), 3);
}

void TestSupabaseService::keepsRowWhenCountCannotBeStored()
{
    fill(1);
    m_queue->setIncrementFails(true);
    m_server->setStatus(500);
    auto service = makeService(m_server->url());

    for (int attempt = 0; attempt < 4; ++attempt)
        QVERIFY(flush(*service));

    QVERIFY(m_queue->contains(1));
    QCOMPARE(m_server->requestCount(), 4);
    QVERIFY(!m_console->lines().join(u'\n').contains(QStringLiteral("重试超限")));
}

void TestSupabaseService::refusedConnectionCountsTransportFailures()
{
    fill(3);
    auto service = makeService(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort()));

    QVERIFY(flush(*service));

    const QStringList lines = m_console->lines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("[SupabaseService] 开始批量上传，共 3 条待上报"));
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(lines.at(i), QStringLiteral("[SupabaseService] 上传失败: Connection refused"));
        QCOMPARE(m_queue->retryCount(i), 1);
    }
    QCOMPARE(lines.last(), kDone);
}

void TestSupabaseService::silentServerDoesNotStopTheFlush()
{
    fill(2);
    m_server->setStatus(LocalHttpServer::hold);
    auto service = makeService(m_server->url());

    QVERIFY(flush(*service));

    // Both rows went out, the second only after the first one's wait.
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).body, payloadFor(2).toUtf8());
    const qint64 gap = requests.at(1).receivedAtMs - requests.at(0).receivedAtMs;
    // Qt's coarse timers may fire up to 5% early.
    QVERIFY2(gap >= kShortWait.count() * 9 / 10, qPrintable(QString::number(gap)));
    QCOMPARE(m_console->lines(),
        QStringList({ QStringLiteral("[SupabaseService] 开始批量上传，共 2 条待上报"), kDone }));
    QCOMPARE(m_queue->size(), 2);

    // The answers come after the flush has given up on them: still applied.
    m_server->answerHeld(201);
    QTRY_COMPARE(m_queue->size(), 0);
    QTRY_COMPARE(m_console->lines().mid(2),
        QStringList({ QStringLiteral("[SupabaseService] 上传成功 (id: 1)"),
            QStringLiteral("[SupabaseService] 上传成功 (id: 2)") }));
}

void TestSupabaseService::rowStillOutIsNotSentTwice()
{
    fill(1);
    m_server->setStatus(LocalHttpServer::hold);
    auto service = makeService(m_server->url());
    QVERIFY(flush(*service));
    m_console->clear();

    // The first request is still out: a second flush leaves its row alone.
    QVERIFY(flush(*service));
    QCOMPARE(m_console->lines(), QStringList());
    QCOMPARE(m_server->requestCount(), 1);

    m_server->answerHeld(500);
    QTRY_COMPARE(m_queue->retryCount(1), 1);
    m_server->setStatus(201);
    QVERIFY(flush(*service));
    QCOMPARE(m_server->requestCount(), 2);
    QVERIFY(!m_queue->contains(1));
}

void TestSupabaseService::flushAskedDuringFlushFollowsIt()
{
    fill(1);
    m_server->setStatus(LocalHttpServer::hold);
    // A long wait: the first flush runs until the server answers.
    auto service = makeService(m_server->url(), 20s);
    QSignalSpy finished(service.get(), &SupabaseService::flushFinished);

    service->flushPendingUploads();
    QTRY_COMPARE(m_server->heldCount(), 1);
    m_queue->insertPendingUpload(payloadFor(2));
    service->flushPendingUploads();
    service->flushPendingUploads();

    m_server->setStatus(201);
    m_server->answerHeld(201);
    QTRY_COMPARE(m_queue->calls(), QStringList({ "take", "delete 1", "take", "delete 2" }));
    QTRY_COMPARE(finished.size(), 2);
    // One more flush asked for now runs after anything the two late requests
    // could have started. Once it has delivered its row, the queue's record
    // is complete: each flush took its rows only after the one before had
    // ended, and the two late requests shared one flush.
    m_queue->insertPendingUpload(payloadFor(3));
    service->flushPendingUploads();
    QTRY_VERIFY(m_queue->calls().contains(QStringLiteral("delete 3")));
    QCOMPARE(m_queue->calls(), QStringList({ "take", "delete 1", "take", "delete 2", "take", "delete 3" }));
    QTRY_COMPARE(finished.size(), 3);
    QCOMPARE(m_queue->size(), 0);
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1).body, payloadFor(2).toUtf8());
    QCOMPARE(m_console->lines(),
        QStringList({ kStartOne, QStringLiteral("[SupabaseService] 上传成功 (id: 1)"), kDone, kStartOne,
            QStringLiteral("[SupabaseService] 上传成功 (id: 2)"), kDone, kStartOne,
            QStringLiteral("[SupabaseService] 上传成功 (id: 3)"), kDone }));
}

void TestSupabaseService::redirectIsAnAnswerAndIsNotFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("elsewhere");

    // Another origin: another loopback host, or another port of this one.
    QTest::newRow("307 to another host") << 307 << QStringLiteral("127.0.0.2");
    QTest::newRow("307 to another port") << 307 << QStringLiteral("127.0.0.1");
    QTest::newRow("301 to another host") << 301 << QStringLiteral("127.0.0.2");
    QTest::newRow("308 to another port") << 308 << QStringLiteral("127.0.0.1");
}

// The key headers go with every request, so a redirect is never followed: it
// is a failed answer like any other non-2xx one, and the third drops the row.
void TestSupabaseService::redirectIsAnAnswerAndIsNotFollowed()
{
    QFETCH(int, status);
    QFETCH(QString, elsewhere);
    LocalHttpServer other { QHostAddress(elsewhere) };
    QVERIFY2(other.port() != 0, "cannot listen on the other loopback address");
    HttpAnswer redirect;
    redirect.status = status;
    redirect.headers
        = { { "Location", (other.url() + QStringLiteral("/rest/v1/pomelle_user_activity_log")).toUtf8() } };
    m_server->setAnswer(redirect);
    fill(1);
    auto service = makeService(m_server->url());

    const QString failed = QStringLiteral("[SupabaseService] 上传失败, HTTP %1").arg(status);
    QVERIFY(flush(*service));
    QCOMPARE(m_console->lines(), QStringList({ kStartOne, failed, kDone }));
    QCOMPARE(m_queue->retryCount(1), 1);
    QVERIFY(flush(*service));
    QCOMPARE(m_queue->retryCount(1), 2);
    m_console->clear();
    QVERIFY(flush(*service));
    QCOMPARE(m_console->lines(),
        QStringList(
            { kStartOne, failed, QStringLiteral("[SupabaseService] 重试超限，丢弃记录 (id: 1)"), kDone }));
    QVERIFY(!m_queue->contains(1));

    QCOMPARE(m_server->requestCount(), 3);
    QCOMPARE(other.requestCount(), 0);
}

void TestSupabaseService::hugeAnswerBodyIsNotKept_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("retries");

    QTest::newRow("201") << 201 << QStringLiteral("[SupabaseService] 上传成功 (id: 1)") << -1;
    QTest::newRow("500") << 500 << QStringLiteral("[SupabaseService] 上传失败, HTTP 500") << 1;
}

// The status decides the row as soon as the headers are in; an answer that
// announces a 1 GiB body is ended there, before the row is stored. Ending it
// is not a failure of the request.
void TestSupabaseService::hugeAnswerBodyIsNotKept()
{
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(int, retries);
    constexpr qint64 gib = qint64(1) << 30;
    HttpAnswer huge;
    huge.status = status;
    huge.bodyLength = gib;
    m_server->setAnswer(huge);
    fill(1);
    auto service = makeService(m_server->url());
    // The peak is the process's: bring it down to what is resident now, so
    // that earlier tests' peaks cannot hide this one's.
    QVERIFY(resetPeakRss());
    const qint64 before = rssKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();

    QVERIFY(flush(*service));
    // Qt's network thread sometimes goes on reading a flood from loopback
    // for a few seconds before it handles the abort; the body's end (1 GiB,
    // asserted below) still never comes.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->closedConnections(), 1, 30'000);

    const qint64 rise = rssKiB("VmHWM:") - before;
    qInfo(
        "1 GiB body, HTTP %d: ended after %lld ms, %lld bytes sent by the server, peak RSS rose by %lld KiB",
        status, clock.elapsed(), m_server->bytesSent(), rise);
    QVERIFY(before > 0);
    QVERIFY2(rise < 64 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(rise)));
    QCOMPARE(m_console->lines(), QStringList({ kStartOne, outcome, kDone }));
    QCOMPARE(m_queue->retryCount(1), retries);
    // The client hung up before the body's end instead of reading it all.
    // How much the server got out before that depends on how fast loopback
    // and the two threads run, so it is printed above, not asserted.
    QVERIFY2(m_server->bytesSent() < gib, qPrintable(QString::number(m_server->bytesSent())));
}

void TestSupabaseService::drippingServerEndsAtTheDeadline_data()
{
    QTest::addColumn<HttpAnswer::Drip>("drip");
    QTest::addColumn<QStringList>("outcome");
    QTest::addColumn<int>("retries");

    // No status by the deadline: a transport failure.
    QTest::newRow("head dripped") << HttpAnswer::Drip::Everything
                                  << QStringList { QStringLiteral(
                                         "[SupabaseService] 上传失败: Operation timed out") }
                                  << 1;
    // The status came at once and decided the row; the deadline only ends
    // the body.
    QTest::newRow("body dripped") << HttpAnswer::Drip::Body
                                  << QStringList { QStringLiteral("[SupabaseService] 上传成功 (id: 1)") }
                                  << -1;
}

// A server that keeps sending a byte now and then would reset a transfer
// timeout for ever; the request's deadline ends it all the same.
void TestSupabaseService::drippingServerEndsAtTheDeadline()
{
    QFETCH(HttpAnswer::Drip, drip);
    QFETCH(QStringList, outcome);
    QFETCH(int, retries);
    constexpr auto deadline = 2s;
    HttpAnswer slow;
    slow.status = 201;
    slow.bodyLength = 1000;
    slow.drip = drip;
    slow.dripInterval = 250ms;
    m_server->setAnswer(slow);
    fill(1);
    // The row's wait is far longer than the deadline: only the deadline can
    // end the attempt in time.
    auto service = makeService(m_server->url(), 20s, deadline);

    QVERIFY(flush(*service, 15000));
    QTRY_COMPARE(m_server->closedConnections(), 1);

    const qint64 heldFor = m_server->lastCloseAtMs() - m_server->requests().value(0).receivedAtMs;
    qInfo("dripping server (%s): the client hung up after %lld ms, %lld bytes received",
        QTest::currentDataTag(), heldFor, m_server->bytesSent());
    QCOMPARE(m_console->lines(), QStringList { kStartOne } + outcome + QStringList { kDone });
    QCOMPARE(m_queue->retryCount(1), retries);
    // Qt's coarse timers may fire up to 5% early.
    QVERIFY2(heldFor >= std::chrono::milliseconds(deadline).count() * 9 / 10,
        qPrintable(QString::number(heldFor)));
}

void TestSupabaseService::emptyQueueSendsAndPrintsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");

    QTest::newRow("ready") << QStringLiteral("local") << kKey;
    QTest::newRow("not configured") << QString() << QString();
    QTest::newRow("refused as insecure") << QStringLiteral("http://backend.example") << kKey;
}

// Nothing to send is nothing to say, whatever the backend.
void TestSupabaseService::emptyQueueSendsAndPrintsNothing()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    const QString target = url == QLatin1String("local") ? m_server->url() : url;
    SupabaseService service(*m_queue, m_clock, BackendConfig(target, key), kShortWait, kDevice);

    QVERIFY(flush(service));

    QCOMPARE(m_console->lines(), QStringList());
    QCOMPARE(m_server->requestCount(), 0);
}

void TestSupabaseService::unusableBackendSendsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");

    const QString notConfigured = QStringLiteral("[SupabaseService] 未配置上传后端，跳过上传");
    const QString insecure = QStringLiteral("[SupabaseService] 上传地址不是 HTTPS，拒绝发送密钥，跳过上传");
    QTest::newRow("nothing") << QString() << QString() << notConfigured;
    QTest::newRow("no key") << QStringLiteral("https://backend.example") << QString() << notConfigured;
    QTest::newRow("no url") << QString() << kKey << notConfigured;
    QTest::newRow("http to a remote host") << QStringLiteral("http://backend.example") << kKey << insecure;
    QTest::newRow("http to a private address")
        << QStringLiteral("http://192.168.1.20:8000") << kKey << insecure;
}

void TestSupabaseService::unusableBackendSendsNothing()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(QString, line);
    fill(2);
    SupabaseService service(*m_queue, m_clock, BackendConfig(url, key), kShortWait, kDevice);

    QVERIFY(flush(service));

    QCOMPARE(m_console->lines(), QStringList({ line }));
    QCOMPARE(m_queue->size(), 2);
    QCOMPARE(m_queue->retryCount(1), 0);
    QCOMPARE(m_queue->retryCount(2), 0);
}

void TestSupabaseService::flushDoesNotHoldTheCaller()
{
    fill(3);
    m_server->setStatus(LocalHttpServer::hold);
    auto service = makeService(m_server->url(), 10s);

    QElapsedTimer clock;
    clock.start();
    service->flushPendingUploads();
    const qint64 returnedAfter = clock.elapsed();
    // Far below the wait for even one row: the caller was never blocked.
    QVERIFY2(returnedAfter < 5000, qPrintable(QString::number(returnedAfter)));
    QTRY_COMPARE(m_server->heldCount(), 1);
    // Destroying the service with a request out stops cleanly and counts
    // nothing against the row.
    service.reset();
    QCOMPARE(m_queue->size(), 3);
    QCOMPARE(m_queue->retryCount(1), 0);
}

void TestSupabaseService::logActivityQueuesOneRow_data()
{
    QTest::addColumn<ActivityType>("type");
    QTest::addColumn<QString>("wire");

    QTest::newRow("update_setting") << ActivityType::UpdateSetting << QStringLiteral("update_setting");
    QTest::newRow("pause") << ActivityType::Pause << QStringLiteral("pause");
    QTest::newRow("resume") << ActivityType::Resume << QStringLiteral("resume");
    QTest::newRow("idle_pause") << ActivityType::IdlePause << QStringLiteral("idle_pause");
    QTest::newRow("idle_resume") << ActivityType::IdleResume << QStringLiteral("idle_resume");
}

void TestSupabaseService::logActivityQueuesOneRow()
{
    QFETCH(ActivityType, type);
    QFETCH(QString, wire);
    // Recording never touches the network, so the backend does not matter.
    SupabaseService service(*m_queue, m_clock, BackendConfig(), kShortWait, kDevice);

    service.logActivity(type);

    QCOMPARE(m_console->lines(),
        QStringList({ QStringLiteral("[SupabaseService] 已写入本地队列 (%1)").arg(wire) }));
    QCOMPARE(m_queue->size(), 1);
    const QString payload = m_queue->payload(m_queue->ids().first());
    QVERIFY2(!payload.contains(u' ') && !payload.contains(u'\n'), qPrintable(payload));
    const QJsonObject row = QJsonDocument::fromJson(payload.toUtf8()).object();
    QCOMPARE(row.keys(), QStringList({ "activity_type", "created_at", "user_id" }));
    QCOMPARE(row.value(u"user_id"), QJsonValue(kDevice));
    QCOMPARE(row.value(u"activity_type"), QJsonValue(wire));
    QCOMPARE(row.value(u"created_at"), QJsonValue(QStringLiteral("2025-03-01T14:05:09.123+08:00")));
}

void TestSupabaseService::createdAtCarriesTheOffset_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");

    const QDate date(2025, 3, 1);
    const QTime time(14, 5, 9, 123);
    QTest::newRow("+08:00") << QDateTime(date, time, QTimeZone(8 * 3600)) << "2025-03-01T14:05:09.123+08:00";
    QTest::newRow("utc") << QDateTime(date, time, QTimeZone::utc()) << "2025-03-01T14:05:09.123Z";
    QTest::newRow("zero offset zone") << QDateTime(date, time, QTimeZone(0)) << "2025-03-01T14:05:09.123Z";
    QTest::newRow("-03:30") << QDateTime(date, time, QTimeZone(-(3 * 3600 + 30 * 60)))
                            << "2025-03-01T14:05:09.123-03:30";
    QTest::newRow("+05:45") << QDateTime(date, QTime(0, 0), QTimeZone(5 * 3600 + 45 * 60))
                            << "2025-03-01T00:00:00.000+05:45";
    // The process's own zone (the test runs with TZ=Asia/Shanghai), as the
    // system clock reports it.
    QTest::newRow("local time") << QDateTime(date, time) << "2025-03-01T14:05:09.123+08:00";
    if (QTimeZone::isTimeZoneIdAvailable("Europe/London")) {
        const QTimeZone london("Europe/London");
        QTest::newRow("London winter") << QDateTime(date, time, london) << "2025-03-01T14:05:09.123Z";
        QTest::newRow("London summer")
            << QDateTime(QDate(2025, 7, 1), time, london) << "2025-07-01T14:05:09.123+01:00";
    }
}

void TestSupabaseService::createdAtCarriesTheOffset()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, text);
    m_clock.set(at);
    SupabaseService service(*m_queue, m_clock, BackendConfig(), kShortWait, kDevice);

    service.logActivity(ActivityType::Pause);

    const QJsonObject row = QJsonDocument::fromJson(m_queue->payload(1).toUtf8()).object();
    QCOMPARE(row.value(u"created_at").toString(), text);
}

void TestSupabaseService::sharedInstanceUsesConfiguredQueue()
{
    // The shared instance reads the deployment's backend file: make sure it
    // finds none. It lives until the application object goes, so its queue
    // must too.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path() + QStringLiteral("/user")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path() + QStringLiteral("/system")));
    static MemoryUploadQueue sharedQueue;
    SupabaseService::configureShared(sharedQueue);

    SupabaseService& service = SupabaseService::shared();
    service.logActivity(ActivityType::IdlePause);

    QCOMPARE(sharedQueue.size(), 1);
    const QJsonObject row = QJsonDocument::fromJson(sharedQueue.payload(1).toUtf8()).object();
    QCOMPARE(row.value(u"user_id").toString(), service.deviceId());
    if (MachineId::readMachineId(MachineId::defaultPaths()))
        QCOMPARE(service.deviceId(), MachineId::deviceId());

    QVERIFY(flush(service));
    QCOMPARE(m_console->lines().last(), QStringLiteral("[SupabaseService] 未配置上传后端，跳过上传"));
    QCOMPARE(sharedQueue.size(), 1);
}

QTEST_GUILESS_MAIN(TestSupabaseService)
#include "tst_supabaseservice.moc"
