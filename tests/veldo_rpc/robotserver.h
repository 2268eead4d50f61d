#pragma once

// A robot's side of the catalogue for the catalogue client's tests: the project's own bus
// server, in a thread of its own (so that the client's blocking remote calls can be answered
// while the test's thread waits), on a free port of the loopback address. It declares the
// catalogue's topics and, when asked, offers the eleven remote functions of the catalogue
// with a small parameter service and fixed process answers; every call it answers is kept.

#include "rpc/server.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVector>

namespace zel {
namespace veldo {
namespace rpc {
namespace test {

// A port that nobody on this machine listens on right now.
int freePort();

class RobotServer;

class RobotServerThread : public QThread
{
public:
    struct Options
    {
        QString greeting = QStringLiteral("Veldo RPC Server");
        bool functions = true;  // the eleven remote functions
        bool topics = true;     // every catalogue topic, enqueued, that clients may publish
        int port = 0;           // 0: a free one
    };

    struct Call
    {
        QString function;
        QByteArray param; // the parameter's stream form
    };

    explicit RobotServerThread(const Options &options);
    ~RobotServerThread() override;

    // Starts the thread and waits until the server listens; false when it could not.
    bool startListening();
    int port() const { return m_options.port; }

    QVector<Call> calls() const;
    void clearCalls();
    // The parameter service's store.
    QMap<QString, QVariant> parameters() const;
    void setParameters(const QMap<QString, QVariant> &parameters);
    // Whether the client on that port has a listener registered with the server under the
    // name: a value published after that reaches it.
    bool isRegistered(const QString &name, quint16 clientPort) const;

protected:
    void run() override;

private:
    friend class RobotServer;
    void record(const QString &function, const QByteArray &param);

    Options m_options;
    QSemaphore m_ready;
    bool m_listening = false;
    mutable QMutex m_lock;
    QVector<Call> m_calls;
    QSet<QPair<QString, quint16>> m_registered;
    QMap<QString, QVariant> m_parameters;
};

} // namespace test
} // namespace rpc
} // namespace veldo
} // namespace zel
