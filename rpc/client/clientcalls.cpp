#include "rpc/client/client.h"

#include "rpc/client/socket.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/versioninfo.h"
#include "rpc/spinninglocker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace zel {
namespace rpc {
namespace client {

namespace {

// A blocking caller whose last call was answered within this time first waits for its answer
// awake, for up to twice that time: on a fast link, going to sleep and being woken again
// costs more than the answer itself (the idle processor of a virtual machine can take tens
// of microseconds to wake). A caller on a slower link goes to sleep at once.
constexpr qint64 kLongestAwakeWaitNs = 200000;

void waitAwake(const std::atomic<bool> &finished, qint64 lastRoundTripNs)
{
    if (lastRoundTripNs < 0 || lastRoundTripNs > kLongestAwakeWaitNs)
        return;
    const qint64 budget = qMin(2 * lastRoundTripNs, kLongestAwakeWaitNs);
    QElapsedTimer awake;
    awake.start();
    while (!finished.load(std::memory_order_acquire) && awake.nsecsElapsed() < budget)
        pauseInWaitLoop();
}

} // namespace

const QString Client::ServerVersionFunction = QStringLiteral("__getServerVersion__");

Client::NotifyEvent::NotifyEvent(QSharedPointer<NotifierBase> notifier,
                                 QSharedPointer<serialization::Serializable> result, ErrorCode error)
    : QEvent(QEvent::Type(NotifyEventType))
    , notifier(std::move(notifier))
    , result(std::move(result))
    , error(error)
{
}

// ---------------------------------------------------------------------------------------------
// Remote calls

void Client::invoke(const QString &name, QSharedPointer<const serialization::Serializable> param,
                    QSharedPointer<serialization::Serializable> result, bool blocking)
{
    if (!param)
        throw Exception(WrongDataFormat, QStringLiteral("null parameter for %1").arg(name));
    if (!result)
        throw Exception(WrongDataFormat, QStringLiteral("null result for %1").arg(name));
    if (!isConnected())
        throw Exception(NoConnection);

    // Serialized by the caller, and written by it when the connection has nothing else on its
    // way: the connection's thread is not woken to send a call.
    const QByteArray serParam = serialization::toByteArray(*param);
    quint32 sequenceNumber;
    {
        QMutexLocker locker(&m_sequenceLock);
        sequenceNumber = m_nextSequenceNumber++;
    }
    const QByteArray frame = messages::RPCRequest::encode(name, sequenceNumber, serParam);
    auto request = QSharedPointer<PendingRequest>::create(name, sequenceNumber, blocking, result);
    {
        QMutexLocker locker(&m_pendingLock);
        m_pending.insert(sequenceNumber, request);
    }
    const int ms = int(msTimeout());
    QElapsedTimer roundTrip;
    roundTrip.start();
    {
        QMutexLocker locker(&m_socketLock);
        if (!m_transportUp || !m_socket) {
            // The connection ended after the check above; the drop may have missed this call.
            locker.unlock();
            QMutexLocker pendingLocker(&m_pendingLock);
            m_pending.remove(sequenceNumber);
            throw Exception(NoConnection);
        }
        m_socket->sendUrgent(frame);
        if (!blocking) {
            QCoreApplication::postEvent(
                m_socket, new RequestTimerEvent(ms, [this, sequenceNumber] { onRequestTimeout(sequenceNumber); }));
        }
    }
    if (!blocking)
        return;

    waitAwake(request->finished, m_lastRoundTripNs.load(std::memory_order_relaxed));
    QMutexLocker requestLocker(&request->lock);
    QDeadlineTimer deadline(ms);
    while (!request->finished) {
        if (request->finishedCondition.wait(&request->lock, deadline))
            continue;
        requestLocker.unlock();
        bool mine;
        {
            QMutexLocker pendingLocker(&m_pendingLock);
            mine = m_pending.remove(sequenceNumber) > 0;
        }
        requestLocker.relock();
        if (mine) {
            request->errorCode = ExecutionTimeout;
            request->finished = true;
            break;
        }
        // Its response or the end of the connection took it first and finishes it now.
        deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    m_lastRoundTripNs.store(roundTrip.nsecsElapsed(), std::memory_order_relaxed);
    const ErrorCode code = request->errorCode;
    requestLocker.unlock();
    if (code != NoError)
        throw Exception(code);
}

void Client::finishRequest(const QSharedPointer<PendingRequest> &request, ErrorCode code,
                           const QByteArray *resultBytes)
{
    ErrorCode outcome = code;
    {
        QMutexLocker locker(&request->lock);
        if (resultBytes && request->result) {
            try {
                serialization::fromByteArray(*resultBytes, *request->result);
            } catch (const Exception &e) {
                if (outcome == NoError)
                    outcome = e.errorCode();
            }
        }
        request->errorCode = outcome;
        request->finished = true;
    }
    // Woken after the lock is let go, the caller does not go back to sleep on it at once.
    request->finishedCondition.wakeAll();
    if (request->blocking)
        return;
    QSharedPointer<NotifierBase> notifier;
    {
        QMutexLocker locker(&m_notifierLock);
        notifier = m_notifiers.value(request->name);
    }
    if (notifier)
        postToSelf(new NotifyEvent(notifier, request->result, outcome));
}

void Client::dropPendingRequests(ErrorCode code)
{
    QMap<quint32, QSharedPointer<PendingRequest>> dropped;
    {
        QMutexLocker locker(&m_pendingLock);
        dropped.swap(m_pending);
    }
    for (const QSharedPointer<PendingRequest> &request : qAsConst(dropped))
        finishRequest(request, code, nullptr);
}

void Client::onRequestTimeout(quint32 sequenceNumber)
{
    QSharedPointer<PendingRequest> request;
    {
        QMutexLocker locker(&m_pendingLock);
        request = m_pending.take(sequenceNumber);
    }
    if (request)
        finishRequest(request, ExecutionTimeout, nullptr);
}

void Client::on_rpcResponseReceived(const QString &name, quint32 seqNum, quint16 errorCode,
                                    const QByteArray &serResult)
{
    Q_UNUSED(name)
    // Matched by sequence number alone: the request's own name decides its notifier.
    QSharedPointer<PendingRequest> request;
    {
        QMutexLocker locker(&m_pendingLock);
        request = m_pending.take(seqNum);
    }
    if (request)
        finishRequest(request, ErrorCode(errorCode), &serResult);
}

void Client::registerNotifier(const QString &name, QSharedPointer<NotifierBase> notifier)
{
    QMutexLocker locker(&m_notifierLock);
    m_notifiers.insert(name, notifier);
}

void Client::unregisterNotifier(const QString &name)
{
    QMutexLocker locker(&m_notifierLock);
    m_notifiers.remove(name);
}

bool Client::isNotifierRegistered(const QString &name) const
{
    QMutexLocker locker(&m_notifierLock);
    return m_notifiers.contains(name);
}

void Client::getServerVersion(int *major, int *minor, int *patch, int *build, QString *suffix)
{
    auto version = QSharedPointer<serialization::VersionInfo>::create();
    invoke(ServerVersionFunction, serialization::Serializable::empty, version, true);
    if (major)
        *major = version->major;
    if (minor)
        *minor = version->minor;
    if (patch)
        *patch = version->patch;
    if (build)
        *build = version->build;
    if (suffix)
        *suffix = version->suffix;
}

} // namespace client
} // namespace rpc
} // namespace zel
