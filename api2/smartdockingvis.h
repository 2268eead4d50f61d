#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

#include <QByteArray>

namespace zel {
namespace veldo {
namespace api2 {

class SmartDockingVisImpl;

// The robot's docking view (topic "smartdockingvis"), a JSON document handed on unparsed.
class SmartDockingVis : public ComObject
{
public:
    explicit SmartDockingVis(const ComId &id);
    ~SmartDockingVis() override;

    void setComId(const ComId &id);

    virtual void smartdockingvisEvent(const char *jsonData, const unsigned int jsonDataSize) {}

private:
    SmartDockingVisImpl *d;
};

class SmartDockingVisReader
{
public:
    virtual ~SmartDockingVisReader() = default;
    virtual void apply() = 0;
    virtual void store(const QByteArray &jsonData) = 0;
};

class SmartDockingVisImpl : public detail::ComponentImpl<SmartDockingVis, SmartDockingVisReader>
{
public:
    using ComponentImpl::ComponentImpl;
    void apply() override;
    void store(const QByteArray &jsonData) override;

private:
    QByteArray json;
};

} // namespace api2
} // namespace veldo
} // namespace zel
