#pragma once

#include "veldo_rpc/client.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>

#include <functional>

namespace zel {
namespace veldo {
namespace api2 {

// The catalogue client of one connection. It lives in the connection's worker thread; the
// application's thread starts and ends the connection through queued requests and may block
// until the client reports the outcome.
class Client : public zel::veldo::rpc::Client
{
    Q_OBJECT

public:
    Client();
    ~Client() override;

    // Called from the application's thread. The result is whether the client is connected
    // when the call returns.
    bool connectToServer(bool isBlocking);
    // With writeLimitMs, what was published before goes out first, for that long at most.
    void disconnectFromServer(uint writeLimitMs = 0);
    // Latin-1 copy of the address, kept per calling thread until that thread asks again.
    const char *address();

signals:
    void disconnectFromServer_signal();
    void disconnectWhenWritten_signal(uint msLimit);
    void connectToServer_signal(uint msTimeout);
    void setAutoReconnectEnabled_signal(bool enable, uint ms);
    void setName_signal(const QString &name);
    void setMultiThreadedSerializationEnabled_signal(bool enabled);
    void setLocalIPCEnabled_signal(bool enabled);

private slots:
    void on_request();
    void on_is_connected();
    void on_is_disconnected();
    void on_error(QAbstractSocket::SocketError socketError, const QString &errorString);

private:
    void issueAndWait(const std::function<void()> &request, bool wait);
    enum class Report { Connected, Disconnected, Error };
    void report(Report kind);

    QWaitCondition reported;
    QMutex mutex;
    // A blocking caller waits for a report made after the worker thread took up its request,
    // so an older report still in the worker's queue cannot end its wait early.
    quint64 requestsIssued = 0;
    quint64 requestsTaken = 0;
    quint64 lastReportAfter = 0;
    quint64 lastConnectedAfter = 0;
    quint64 lastDisconnectedAfter = 0;

    QMutex addressMutex;
    QHash<Qt::HANDLE, QByteArray> addressBuffers;
};

} // namespace api2
} // namespace veldo
} // namespace zel
