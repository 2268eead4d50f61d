#pragma once

#include <QDataStream>
#include <QMetaType>

namespace zel {
namespace veldo {
namespace rpc {

// The state of a process on the robot: five ints, carried whole.
struct ProcessStatus
{
    static constexpr qint64 kMinWireSize = 20;

    qint32 id = -1;
    qint32 state = 0;
    qint32 exitCode = -1;
    qint32 exitStatus = -1;
    qint32 error = -1;

    bool operator==(const ProcessStatus &other) const;
    bool operator!=(const ProcessStatus &other) const { return !(*this == other); }
};

// Reading checks nothing itself: after a short read the stream's status tells.
QDataStream &operator<<(QDataStream &stream, const ProcessStatus &status);
QDataStream &operator>>(QDataStream &stream, ProcessStatus &status);

} // namespace rpc
} // namespace veldo
} // namespace zel

Q_DECLARE_METATYPE(zel::veldo::rpc::ProcessStatus)
