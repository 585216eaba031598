#pragma once

#include <QString>
#include <QStringList>

/// The program's diagnostic lines. Every line goes to standard output on its
/// own, flushed at once, so that logs and pipes read it live. Safe to call from
/// any thread.
namespace Console {

void line(const QString& text);

/// While alive, also collects every printed line, in order, so tests can check
/// exactly what the program said. Captures nest; each sees the lines printed
/// during its own life.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    void clear();

private:
    friend void line(const QString& text);
    void append(const QString& text);
    QStringList m_lines;
};

} // namespace Console
