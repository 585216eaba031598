#include "engine/Console.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Console {
namespace {
QMutex& mutex()
{
    static QMutex m;
    return m;
}
std::vector<Capture*>& captures()
{
    static std::vector<Capture*> list;
    return list;
}
} // namespace

void line(const QString& text)
{
    // The line break is appended in place: the converted text usually has
    // room for it, so the line costs one buffer rather than two.
    QByteArray bytes = text.toUtf8();
    bytes += '\n';
    QMutexLocker lock(&mutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    for (Capture* capture : captures())
        capture->append(text);
}

Capture::Capture()
{
    QMutexLocker lock(&mutex());
    captures().push_back(this);
}

Capture::~Capture()
{
    QMutexLocker lock(&mutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&mutex());
    return m_lines;
}

void Capture::clear()
{
    QMutexLocker lock(&mutex());
    m_lines.clear();
}

void Capture::append(const QString& text)
{
    m_lines.append(text);
}

} // namespace Console
