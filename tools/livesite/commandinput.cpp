#include "tools/livesite/commandinput.h"

#include <QCoreApplication>
#include <QString>

#include <unistd.h>

CommandInput::CommandInput(std::function<bool(const QString &)> run, std::function<void(const QString &)> refused,
                           QObject *parent)
    : QObject(parent), m_notifier(STDIN_FILENO, QSocketNotifier::Read), m_run(std::move(run)),
      m_refused(std::move(refused))
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &CommandInput::read);
}

void CommandInput::read()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        m_notifier.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    m_pending.append(buffer, int(n));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty() && !m_run(line))
            m_refused(QStringLiteral("refused %1").arg(line));
    }
    if (m_pending.size() > 1024) {
        m_refused(QStringLiteral("refused a line of over 1024 bytes"));
        m_pending.clear();
    }
}
