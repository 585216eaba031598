/*
 * Runs a Python child that opens the file, begins a transaction of the given kind, prints "locked"
 * and waits on its input. A number sent there makes it sleep that many milliseconds, roll back and
 * print "released". Closing its input ends it, which drops any lock still held.
 */
#include "ProcessLock.h"

ProcessLock::ProcessLock(const QString& python, const QString& path, const QString& begin)
{
    // isolation_level=None stops the sqlite3 module from issuing its own BEGIN, so sys.argv[2]
    // alone picks the lock.
    m_process.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import sqlite3, sys, time\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.execute('BEGIN ' + sys.argv[2])\n"
                           "print('locked', flush=True)\n"
                           "line = sys.stdin.readline()\n"
                           "if line.strip():\n"
                           "    time.sleep(int(line) / 1000)\n"
                           "    c.execute('ROLLBACK')\n"
                           "    print('released', flush=True)\n"
                           "sys.stdin.read()\n"),
            path, begin });
}

ProcessLock::~ProcessLock()
{
    release();
}

bool ProcessLock::locked()
{
    return readLine() == "locked";
}

void ProcessLock::releaseAfter(int ms)
{
    // Written out now: the caller's next statement may block this thread
    // until the other side lets go.
    m_process.write(QByteArray::number(ms) + '\n');
    m_process.waitForBytesWritten(10000);
}

bool ProcessLock::released()
{
    return readLine() == "released";
}

void ProcessLock::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing the child's input ends its last read, so it exits.
    m_process.closeWriteChannel();
    m_process.waitForFinished(10000);
}

QByteArray ProcessLock::readLine()
{
    // After 10 s with no new data the loop stops, and the compare in locked() or released() then
    // fails.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) { }
    return m_process.readLine().trimmed();
}
