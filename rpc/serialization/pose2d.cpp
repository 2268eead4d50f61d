#include "rpc/serialization/pose2d.h"

namespace zel {
namespace rpc {
namespace serialization {

Pose2D::Pose2D(const QPointF &position, float orientation)
    : position(position)
    , orientation(orientation)
{
}

void Pose2D::serialize(QDataStream &stream) const
{
    stream << position << orientation;
}

void Pose2D::deserialize(QDataStream &stream)
{
    stream >> position >> orientation;
}

} // namespace serialization
} // namespace rpc
} // namespace zel
