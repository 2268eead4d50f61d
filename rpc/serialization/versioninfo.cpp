#include "rpc/serialization/versioninfo.h"

namespace zel {
namespace rpc {
namespace serialization {

VersionInfo::VersionInfo(int major, int minor, int patch, int build, const QString &suffix)
    : major(major)
    , minor(minor)
    , patch(patch)
    , build(build)
    , suffix(suffix)
{
}

void VersionInfo::serialize(QDataStream &stream) const
{
    stream << major << minor << patch << build << suffix;
}

void VersionInfo::deserialize(QDataStream &stream)
{
    for (qint32 *field : {&major, &minor, &patch, &build}) {
        stream >> *field;
        if (stream.status() != QDataStream::Ok)
            return;
    }
    stream >> suffix;
}

} // namespace serialization
} // namespace rpc
} // namespace zel
