#include "veldo_rpc/grapplerservoinfo.h"

namespace zel {
namespace veldo {
namespace rpc {

bool GrapplerServoInfo::operator==(const GrapplerServoInfo &o) const
{
    return enabled == o.enabled && id == o.id && position == o.position && speed == o.speed
        && load == o.load && temperature == o.temperature && voltage == o.voltage && current == o.current;
}

QDataStream &operator<<(QDataStream &stream, const GrapplerServoInfo &info)
{
    return stream << info.enabled << info.id << info.position << info.speed << info.load
                  << info.temperature << info.voltage << info.current;
}

QDataStream &operator>>(QDataStream &stream, GrapplerServoInfo &info)
{
    return stream >> info.enabled >> info.id >> info.position >> info.speed >> info.load
                  >> info.temperature >> info.voltage >> info.current;
}

} // namespace rpc
} // namespace veldo
} // namespace zel
