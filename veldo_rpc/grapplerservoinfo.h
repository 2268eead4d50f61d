#pragma once

#include <QDataStream>
#include <QMetaType>

namespace zel {
namespace veldo {
namespace rpc {

// One servo of a grappler. The system names none of the members and only
// carries them, so the names here are descriptive guesses.
struct GrapplerServoInfo
{
    // The stream form is 29 bytes; container readers check counts against it.
    static constexpr qint64 kMinWireSize = 29;

    bool enabled = true;
    qint32 id = 0;
    qint32 position = -1;
    float speed = 0.0f;
    float load = 0.0f;
    qint32 temperature = 0;
    float voltage = 0.0f;
    float current = 0.0f;

    bool operator==(const GrapplerServoInfo &other) const;
    bool operator!=(const GrapplerServoInfo &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &stream, const GrapplerServoInfo &info);
QDataStream &operator>>(QDataStream &stream, GrapplerServoInfo &info);

} // namespace rpc
} // namespace veldo
} // namespace zel

Q_DECLARE_METATYPE(zel::veldo::rpc::GrapplerServoInfo)
