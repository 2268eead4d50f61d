#include "api2/client.h"

#include <QDeadlineTimer>
#include <QThread>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
const uint ConnectTimeoutMs = 2000;
// Time for the attempt's report to travel from the bus's threads to the caller.
const uint ReportGraceMs = 250;
}

Client::Client()
    : zel::veldo::rpc::Client(nullptr)
{
    using Base = zel::rpc::Client;
    // The request stamp is connected before the base slots, so it runs just before each of
    // them in the worker thread.
    connect(this, &Client::disconnectFromServer_signal, this, &Client::on_request, Qt::QueuedConnection);
    connect(this, &Client::connectToServer_signal, this, &Client::on_request, Qt::QueuedConnection);
    connect(this, &Client::disconnectWhenWritten_signal, this, &Client::on_request, Qt::QueuedConnection);
    connect(this, &Client::disconnectFromServer_signal, this, &Base::disconnectFromServer, Qt::QueuedConnection);
    connect(this, &Client::disconnectWhenWritten_signal, this, &Base::disconnectWhenWritten, Qt::QueuedConnection);
    connect(this, &Client::connectToServer_signal, this,
            static_cast<void (Base::*)(uint)>(&Base::connectToServer), Qt::QueuedConnection);
    connect(this, &Client::setAutoReconnectEnabled_signal, this,
            static_cast<void (Base::*)(bool, uint)>(&Base::setAutoReconnectEnabled), Qt::QueuedConnection);
    connect(this, &Client::setName_signal, this, &Base::setName, Qt::QueuedConnection);
    connect(this, &Client::setMultiThreadedSerializationEnabled_signal, this,
            &Base::setMultiThreadedSerializationEnabled, Qt::QueuedConnection);
    connect(this, &Client::setLocalIPCEnabled_signal, this, &Base::setLocalIPCEnabled, Qt::QueuedConnection);

    connect(this, &zel::veldo::rpc::Client::is_connected, this, &Client::on_is_connected, Qt::QueuedConnection);
    connect(this, &zel::veldo::rpc::Client::is_disconnected, this, &Client::on_is_disconnected, Qt::QueuedConnection);
    connect(this, &Base::error, this, &Client::on_error, Qt::QueuedConnection);
}

Client::~Client()
{
    QMutexLocker locker(&mutex);
    // Nobody may wait on a client that goes away; release any waiter rather than hang it.
    requestsTaken = lastReportAfter = lastConnectedAfter = lastDisconnectedAfter = requestsIssued;
    reported.wakeAll();
}

void Client::issueAndWait(const std::function<void()> &request, bool wait)
{
    const quint64 ticket = ++requestsIssued;
    request();
    while (wait && lastReportAfter < ticket)
        reported.wait(&mutex);
}

bool Client::connectToServer(bool isBlocking)
{
    QMutexLocker locker(&mutex);
    if (isConnected())
        issueAndWait([this] { emit disconnectFromServer_signal(); }, isBlocking);
    const quint64 ticket = ++requestsIssued;
    emit connectToServer_signal(ConnectTimeoutMs);
    if (isBlocking) {
        // A failure report does not tell which attempt failed: an earlier attempt's error may
        // arrive while this one is still under way. So wait for this attempt's success, or
        // for the end of its time limit. The limit runs from when the worker thread takes
        // the request up: a worker busy with earlier work must not eat the attempt's time.
        while (requestsTaken < ticket)
            reported.wait(&mutex);
        const QDeadlineTimer deadline(ConnectTimeoutMs + ReportGraceMs);
        while (lastConnectedAfter < ticket && !deadline.hasExpired())
            reported.wait(&mutex, deadline);
    }
    return isConnected();
}

void Client::disconnectFromServer(uint writeLimitMs)
{
    QMutexLocker locker(&mutex);
    if (!isConnected())
        return;
    if (writeLimitMs == 0) {
        issueAndWait([this] { emit disconnectFromServer_signal(); }, true);
        return;
    }
    const quint64 ticket = ++requestsIssued;
    emit disconnectWhenWritten_signal(writeLimitMs);
    // Such a close reads until the peer ends, and the peer's end is reported as an error just
    // before the connection's end: any report would let the caller go while the connection is
    // still up. So wait for the end itself, which the close's own limit brings; the limit runs
    // from when the worker thread takes the request up, as an attempt's does.
    while (requestsTaken < ticket)
        reported.wait(&mutex);
    const QDeadlineTimer deadline(writeLimitMs + ReportGraceMs);
    while (lastDisconnectedAfter < ticket && !deadline.hasExpired())
        reported.wait(&mutex, deadline);
}

const char *Client::address()
{
    const QByteArray text = zel::veldo::rpc::Client::address().toLatin1();
    QMutexLocker locker(&addressMutex);
    QByteArray &buffer = addressBuffers[QThread::currentThreadId()];
    buffer = text;
    return buffer.constData();
}

void Client::on_request()
{
    QMutexLocker locker(&mutex);
    ++requestsTaken;
    reported.wakeAll();
}

void Client::report(Report kind)
{
    QMutexLocker locker(&mutex);
    lastReportAfter = requestsTaken;
    if (kind == Report::Connected)
        lastConnectedAfter = requestsTaken;
    else if (kind == Report::Disconnected)
        lastDisconnectedAfter = requestsTaken;
    reported.wakeAll();
}

void Client::on_is_connected()
{
    report(Report::Connected);
}

void Client::on_is_disconnected()
{
    report(Report::Disconnected);
}

void Client::on_error(QAbstractSocket::SocketError, const QString &)
{
    report(Report::Error);
}

} // namespace api2
} // namespace veldo
} // namespace zel
