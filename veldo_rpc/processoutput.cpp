#include "veldo_rpc/processoutput.h"

namespace zel {
namespace veldo {
namespace rpc {

bool ProcessOutput::operator==(const ProcessOutput &o) const
{
    return id == o.id && channel == o.channel && data == o.data && data.isNull() == o.data.isNull();
}

QDataStream &operator<<(QDataStream &stream, const ProcessOutput &o)
{
    return stream << o.id << o.channel << o.data;
}

QDataStream &operator>>(QDataStream &stream, ProcessOutput &o)
{
    return stream >> o.id >> o.channel >> o.data;
}

} // namespace rpc
} // namespace veldo
} // namespace zel
