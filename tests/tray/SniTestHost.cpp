/*
 * Runs the StatusNotifier host script as a child process and talks to it in lines: commands go to
 * its standard input, and every JSON line it prints is sorted by readLines() into item signals,
 * registered services or pending answers. start() and request() poll the answers while qWait()
 * spins the event loop, because readLines() only runs when the event loop delivers
 * readyReadStandardOutput. The destructor asks the script to quit and kills it if it does not.
 */
#include "SniTestHost.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#ifndef TARRIO_SNI_TEST_HOST
#error "TARRIO_SNI_TEST_HOST must name sni_test_host.py"
#endif

SniTestHost::SniTestHost()
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({ QStringLiteral(TARRIO_SNI_TEST_HOST) });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

SniTestHost::~SniTestHost()
{
    // Asks politely first, and only kills the script after it has had 2 s to quit.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool SniTestHost::start()
{
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    // The script has 10 s to print its "ready" line, which is removed so that no later request can
    // take it.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        for (qsizetype i = 0; i < m_answers.size(); ++i) {
            if (m_answers[i].value(QStringLiteral("event")).toString() == QLatin1String("ready")) {
                m_answers.removeAt(i);
                return true;
            }
        }
        QTest::qWait(10);
    }
    return false;
}

void SniTestHost::readLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // A trailing partial line stays in the buffer until its newline arrives; a line that is not a
    // JSON object parses as an empty object and goes to the answers.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString event = object.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("signal"))
            m_signals.append(object);
        else if (event == QLatin1String("item-registered"))
            m_announced.append(object.value(QStringLiteral("service")).toString());
        else
            m_answers.append(object);
    }
}

QJsonObject SniTestHost::request(const QString& command, const QString& answerEvent, int timeoutMs)
{
    m_process.write(command.toUtf8() + '\n');
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (qsizetype i = 0; i < m_answers.size(); ++i) {
            const QString event = m_answers[i].value(QStringLiteral("event")).toString();
            // An "error" line is taken whichever command it answers, so a late error from an
            // earlier request can end this one.
            if (event == answerEvent || event == QLatin1String("error"))
                return m_answers.takeAt(i);
        }
        QTest::qWait(5);
    }
    // An answer that arrives after the time-out stays queued, and a later request waiting for the
    // same event takes it.
    return {};
}

bool SniTestHost::sync(const QString& service)
{
    // Only a "synced" answer counts: an error line or a time-out both give false.
    return request(QStringLiteral("sync ") + service, QStringLiteral("synced"))
               .value(QStringLiteral("event"))
               .toString()
        == QLatin1String("synced");
}

QList<QJsonObject> SniTestHost::itemSignals(const QString& member) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& object : m_signals) {
        if (object.value(QStringLiteral("member")).toString() == member)
            found.append(object);
    }
    return found;
}
