#pragma once

#include "rpc/serialization/serializable.h"

#include <QString>

namespace zel {
namespace rpc {
namespace serialization {

class VersionInfo : public Serializable
{
public:
    VersionInfo() = default;
    VersionInfo(int major, int minor, int patch, int build, const QString &suffix);
    ~VersionInfo() override = default;

    qint32 major = 0;
    qint32 minor = 0;
    qint32 patch = 0;
    qint32 build = 0;
    QString suffix;

private:
    void serialize(QDataStream &stream) const override;
    void deserialize(QDataStream &stream) override;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
