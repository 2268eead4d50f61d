#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>

namespace zel {
namespace veldo {
namespace rpc {

// Output of a process on the robot: two ints and the bytes, carried whole.
struct ProcessOutput
{
    static constexpr qint64 kMinWireSize = 12;

    qint32 id = -1;
    qint32 channel = 0;
    QByteArray data;

    bool operator==(const ProcessOutput &other) const;
    bool operator!=(const ProcessOutput &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &stream, const ProcessOutput &output);
QDataStream &operator>>(QDataStream &stream, ProcessOutput &output);

} // namespace rpc
} // namespace veldo
} // namespace zel

Q_DECLARE_METATYPE(zel::veldo::rpc::ProcessOutput)
