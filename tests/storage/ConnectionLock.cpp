/*
 * Opens a second connection to path and holds an exclusive transaction on it until release() rolls
 * it back.
 */
#include "ConnectionLock.h"

ConnectionLock::ConnectionLock(const QString& path)
    : m_file(path)
{
    m_locked = m_file.exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

void ConnectionLock::release()
{
    m_file.exec(QStringLiteral("ROLLBACK"));
}
