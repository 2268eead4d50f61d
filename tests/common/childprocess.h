#pragma once

#include <QProcess>
#include <QStringList>

namespace zel {
namespace test {

// A test program run as a second process, driven through its standard input and read line by
// line from its standard output. Waiting spins the event loop, so objects of the test's own
// thread (servers, listeners) keep working meanwhile. A program still running at the end is
// killed. The time limits are a quiet machine's: they are scaled by the suite's time scale.
class ChildProcess
{
public:
    explicit ChildProcess(const QString &program);
    ~ChildProcess();

    // Starts the program; with a ready prefix, also waits for its first such line.
    bool start(const QStringList &arguments, const QString &readyPrefix = QString());
    void send(const QByteArray &line);
    bool waitForLine(const QString &prefix, int count = 1, int timeoutMs = 60000);
    QStringList lines();
    QStringList linesStartingWith(const QString &prefix);
    // Sends "quit" and waits for the end; the exit code, or -1 when it crashed or hung.
    int quit(int timeoutMs = 60000);
    void kill();
    QProcess &process() { return m_process; }

private:
    void collect();

    QString m_program;
    QProcess m_process;
    QStringList m_lines;
};

} // namespace test
} // namespace zel
