#pragma once

#include "api2/comobject.h"
#include "api2/jsonpair.h"

namespace zel {
namespace veldo {
namespace api2 {

class SmartCdlImpl;
using SmartCdlReader = JsonPairReader;

// The robot's corridor data (JSON channel 1).
class SmartCdl : public ComObject
{
public:
    explicit SmartCdl(const ComId &id);
    ~SmartCdl() override;

    void setComId(const ComId &id);

    virtual void smartCdlEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                           const unsigned int dataSize)
    {
    }

private:
    SmartCdlImpl *d;
};

class SmartCdlImpl : public detail::JsonPairImpl<SmartCdl, &SmartCdl::smartCdlEvent>
{
public:
    using JsonPairImpl::JsonPairImpl;
};

} // namespace api2
} // namespace veldo
} // namespace zel
