/*
 * Drives the fullscreen_window helper over a line protocol: each command goes to its standard
 * input, and success is the matching answer line on its standard output. m_output keeps everything
 * read so far, so setFullscreen notes where a new answer may begin and waitForAnswer searches only
 * from there.
 */
#include "OtherWindow.h"

#include <QTest>

OtherWindow::OtherWindow()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

OtherWindow::~OtherWindow()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // it ends at the end of its input
    if (!m_process.waitForFinished(10'000)) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
}

bool OtherWindow::start(bool fullscreen, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper reads X11 window state, so it is forced onto the xcb platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(env);
    QStringList arguments;
    if (fullscreen)
        arguments << QStringLiteral("--fullscreen");
    m_process.start(QStringLiteral(TARRIO_FULLSCREEN_WINDOW), arguments);
    // Offset 0: the first answer may be anywhere in the output.
    return m_process.waitForStarted(10'000) && waitForAnswer(fullscreen, 0, timeoutMs);
}

bool OtherWindow::setFullscreen(bool fullscreen, int timeoutMs)
{
    // Only an answer to this command counts, not one to an earlier one.
    m_output += m_process.readAllStandardOutput();
    const qsizetype from = m_output.size();
    // The helper acts on whole lines, so the newline is required.
    m_process.write(fullscreen ? "fullscreen\n" : "normal\n");
    return waitForAnswer(fullscreen, from, timeoutMs);
}

bool OtherWindow::waitForAnswer(bool fullscreen, qsizetype from, int timeoutMs)
{
    const QByteArray answer = fullscreen ? QByteArrayLiteral("fullscreen\n") : QByteArrayLiteral("normal\n");
    // Searching from `from` keeps an old answer from satisfying a new wait; e.g. after
    // "fullscreen\n" at bytes 0 to 10, from is 11.
    const auto answered = [&] { return m_output.indexOf(answer, from) >= 0; };
    (void)QTest::qWaitFor(
        [&] {
            m_output += m_process.readAllStandardOutput();
            // Stops early once the helper has exited; the result then rests on the output alone.
            return answered() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return answered();
}

QString OtherWindow::transcript()
{
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
    // Standard error is cut to its last 3000 bytes so a failure message stays readable.
    return QStringLiteral("output:\n%1\nstandard error:\n%2")
        .arg(QString::fromLocal8Bit(m_output), QString::fromLocal8Bit(m_errors.right(3000)));
}
