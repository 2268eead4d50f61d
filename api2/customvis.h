#pragma once

#include "api2/comobject.h"
#include "api2/jsonpair.h"

namespace zel {
namespace veldo {
namespace api2 {

class CustomVisImpl;
using CustomVisReader = JsonPairReader;

// The robot's custom debug drawings (JSON channel 34).
class CustomVis : public ComObject
{
public:
    explicit CustomVis(const ComId &id);
    ~CustomVis() override;

    void setComId(const ComId &id);

    virtual void customVisEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                           const unsigned int dataSize)
    {
    }

private:
    CustomVisImpl *d;
};

class CustomVisImpl : public detail::JsonPairImpl<CustomVis, &CustomVis::customVisEvent>
{
public:
    using JsonPairImpl::JsonPairImpl;
};

} // namespace api2
} // namespace veldo
} // namespace zel
