#pragma once

#include "rpc/serialization/serializable.h"

#include <QPointF>

namespace zel {
namespace rpc {
namespace serialization {

// A planar pose: position (two doubles) and orientation (float).
class Pose2D : public Serializable
{
public:
    Pose2D() = default;
    Pose2D(const QPointF &position, float orientation);
    Pose2D(const Pose2D &other) = default;
    Pose2D(Pose2D &&other) = default;
    Pose2D &operator=(const Pose2D &other) = default;
    Pose2D &operator=(Pose2D &&other) = default;
    ~Pose2D() override = default;

    QPointF position;
    float orientation = 0.0f;

private:
    void serialize(QDataStream &stream) const override;
    void deserialize(QDataStream &stream) override;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
