#pragma once

#include "api2/comobject.h"
#include "api2/jsonpair.h"

namespace zel {
namespace veldo {
namespace api2 {

class SmartLogImpl;
using SmartLogReader = JsonPairReader;

// The robot's log files: answers on JSON channel 4, requests sent on channel 3.
class SmartLog : public ComObject
{
public:
    explicit SmartLog(const ComId &id);
    ~SmartLog() override;

    void setComId(const ComId &id);

    // Sends jsonDataSize bytes as a request on channel 3, with an empty data part. Throws
    // VeldoException "Invalid comID" when the bound connection is gone; nothing is sent then.
    void sendRequest(const char *jsonData, unsigned int jsonDataSize);

    virtual void smartLogEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                           const unsigned int dataSize)
    {
    }

private:
    SmartLogImpl *d;
};

class SmartLogImpl : public detail::JsonPairImpl<SmartLog, &SmartLog::smartLogEvent>
{
public:
    using JsonPairImpl::JsonPairImpl;
};

} // namespace api2
} // namespace veldo
} // namespace zel
