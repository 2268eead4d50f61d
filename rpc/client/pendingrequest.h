#pragma once

#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>

namespace zel {
namespace rpc {
namespace client {

// One remote call in flight. Whoever takes it out of the engine's pending table (its
// response, its time limit, or the end of the connection) finishes it, exactly once; a
// blocked caller waits on it until then. Shared, so no party can be left with a deleted one.
class PendingRequest
{
public:
    PendingRequest(const QString &name, quint32 sequenceNumber, bool blocking,
                   QSharedPointer<serialization::Serializable> result)
        : name(name)
        , sequenceNumber(sequenceNumber)
        , blocking(blocking)
        , result(std::move(result))
    {
    }

    const QString name;
    const quint32 sequenceNumber;
    const bool blocking;
    QSharedPointer<serialization::Serializable> result;

    // Guard the outcome and the hand-over to a waiting caller.
    QMutex lock;
    QWaitCondition finishedCondition;
    ErrorCode errorCode = NoError;
    // Written under the lock; a waiting caller may also look without it.
    std::atomic<bool> finished{false};
};

} // namespace client
} // namespace rpc
} // namespace zel
