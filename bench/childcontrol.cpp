#include "bench/childcontrol.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zel {
namespace bench {

ChildControl::ChildControl(int deadlineMs, QObject *parent)
    : QObject(parent)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_input, &QSocketNotifier::activated, this, &ChildControl::readInput);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [deadlineMs] {
        fail(QStringLiteral("deadline of %1 ms passed").arg(deadlineMs));
    });
    m_deadline.start(deadlineMs);
}

void ChildControl::say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void ChildControl::fail(const QString &reason)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(3);
}

void ChildControl::readInput()
{
    char buffer[256];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        m_input.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_pending.append(buffer, int(count));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (line == "go")
            emit go();
        else if (line == "quit")
            QCoreApplication::quit();
    }
}

} // namespace bench
} // namespace zel
