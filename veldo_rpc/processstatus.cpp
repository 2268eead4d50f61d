#include "veldo_rpc/processstatus.h"

namespace zel {
namespace veldo {
namespace rpc {

bool ProcessStatus::operator==(const ProcessStatus &o) const
{
    return id == o.id && state == o.state && exitCode == o.exitCode && exitStatus == o.exitStatus
        && error == o.error;
}

QDataStream &operator<<(QDataStream &stream, const ProcessStatus &s)
{
    return stream << s.id << s.state << s.exitCode << s.exitStatus << s.error;
}

QDataStream &operator>>(QDataStream &stream, ProcessStatus &s)
{
    return stream >> s.id >> s.state >> s.exitCode >> s.exitStatus >> s.error;
}

} // namespace rpc
} // namespace veldo
} // namespace zel
