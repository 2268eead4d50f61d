#include "veldo_rpc/metatypes.h"

#include "rpc/exception.h"
#include "veldo_rpc/valuetypes.h"

namespace zel {
namespace veldo {
namespace rpc {

void registerMetaTypes()
{
    // Clients are made in the robot API's worker threads, so the once-only guard must be
    // thread-safe: a function-local static is.
    static const bool registered = [] {
        qRegisterMetaType<QVector<float>>("QVector<float>");
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<resolutions_t>("resolutions_t");
        qRegisterMetaType<zel::rpc::Exception>("zel::rpc::Exception");
        qRegisterMetaType<GrapplerServoInfo>("zel::veldo::rpc::GrapplerServoInfo");
        qRegisterMetaType<ProcessStatus>("zel::veldo::rpc::ProcessStatus");
        qRegisterMetaType<ProcessOutput>("zel::veldo::rpc::ProcessOutput");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace rpc
} // namespace veldo
} // namespace zel
