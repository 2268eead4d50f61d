#include "tests/common/childprocess.h"

#include "tests/common/testtiming.h"

#include <QTest>

namespace zel {
namespace test {

ChildProcess::ChildProcess(const QString &program)
    : m_program(program)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QStringList &arguments, const QString &readyPrefix)
{
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(patience(20000)))
        return false;
    return readyPrefix.isEmpty() || waitForLine(readyPrefix);
}

void ChildProcess::send(const QByteArray &line)
{
    m_process.write(line + '\n');
}

bool ChildProcess::waitForLine(const QString &prefix, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return linesStartingWith(prefix).size() >= count; }, patience(timeoutMs));
}

QStringList ChildProcess::lines()
{
    collect();
    return m_lines;
}

QStringList ChildProcess::linesStartingWith(const QString &prefix)
{
    QStringList out;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

int ChildProcess::quit(int timeoutMs)
{
    send("quit");
    m_process.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, patience(timeoutMs)))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ChildProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(patience(10000));
}

void ChildProcess::collect()
{
    while (m_process.canReadLine())
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

} // namespace test
} // namespace zel
