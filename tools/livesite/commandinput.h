#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <functional>

// Standard input of a measuring tool driven by a script, read a command a line at a time without
// holding up its event loop. Each line, trimmed and not empty, goes to `run`; a line that `run`
// does not take, or one of over 1024 bytes (a command is short), is told to `refused` as
// "refused <line>". The end of the input quits the application.
class CommandInput : public QObject
{
public:
    CommandInput(std::function<bool(const QString &)> run, std::function<void(const QString &)> refused,
                 QObject *parent = nullptr);

private:
    void read();

    QSocketNotifier m_notifier;
    QByteArray m_pending;
    const std::function<bool(const QString &)> m_run;
    const std::function<void(const QString &)> m_refused;
};
