#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

namespace zel {
namespace bench {

// The control side of a benchmark child process: it reports on standard output one line at
// a time, takes "go" and "quit" from standard input, and ends the process on its own when
// the input closes or its deadline passes, so that no child outlives a broken run.
class ChildControl : public QObject
{
    Q_OBJECT

public:
    explicit ChildControl(int deadlineMs, QObject *parent = nullptr);

    static void say(const QString &line);
    // Ends the process with the code, saying why on standard error.
    static void fail(const QString &reason);

signals:
    void go();

private:
    void readInput();

    QSocketNotifier m_input;
    QTimer m_deadline;
    QByteArray m_pending;
};

} // namespace bench
} // namespace zel
