#pragma once

#include "api2/comobject.h"
#include "api2/jsonpair.h"

namespace zel {
namespace veldo {
namespace api2 {

class SmartPersonTrackerImpl;
using SmartPersonTrackerReader = JsonPairReader;

// The robot's person tracker (JSON channel 2).
class SmartPersonTracker : public ComObject
{
public:
    explicit SmartPersonTracker(const ComId &id);
    ~SmartPersonTracker() override;

    void setComId(const ComId &id);

    virtual void smartPersonTrackerEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                           const unsigned int dataSize)
    {
    }

private:
    SmartPersonTrackerImpl *d;
};

class SmartPersonTrackerImpl : public detail::JsonPairImpl<SmartPersonTracker, &SmartPersonTracker::smartPersonTrackerEvent>
{
public:
    using JsonPairImpl::JsonPairImpl;
};

} // namespace api2
} // namespace veldo
} // namespace zel
