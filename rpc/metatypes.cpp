#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/errorcode.h"
#include "rpc/exception.h"

namespace zel {
namespace rpc {

void registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ErrorCode>("zel::rpc::ErrorCode");
        qRegisterMetaType<Exception>("zel::rpc::Exception");
        qRegisterMetaType<ClientInfo>("zel::rpc::ClientInfo");
        qRegisterMetaType<ClientInfoSet>("zel::rpc::ClientInfoSet");
        qRegisterMetaType<ClientInfoMap>("zel::rpc::ClientInfoMap");
        qRegisterMetaType<configuration::Configuration>("zel::rpc::configuration::Configuration");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace rpc
} // namespace zel
