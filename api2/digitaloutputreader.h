#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

class DigitalOutputReaderImpl;

// The values last requested for the robot's eight digital outputs.
class DigitalOutputReader : public ComObject
{
public:
    explicit DigitalOutputReader(const ComId &id);
    ~DigitalOutputReader() override;

    void setComId(const ComId &id);

    // Runs under the component's non-recursive mutex: an override must not call setComId or
    // destroy this component.
    virtual void valuesChangedEvent(const bool *values, unsigned int size) {}

private:
    DigitalOutputReaderImpl *d;
};

class DigitalOutputReaderReader
{
public:
    virtual ~DigitalOutputReaderReader() = default;
    virtual void apply() = 0;
    virtual void storeValue(unsigned int index, bool value) = 0;
    virtual void storeValues(const QVector<bool> &values) = 0;
};

class DigitalOutputReaderImpl : public detail::ComponentImpl<DigitalOutputReader, DigitalOutputReaderReader>
{
public:
    static const int Count = 8;

    explicit DigitalOutputReaderImpl(DigitalOutputReader *owner);
    void apply() override;
    void storeValue(unsigned int index, bool value) override;
    void storeValues(const QVector<bool> &values) override;

private:
    QVector<bool> values;
};

} // namespace api2
} // namespace veldo
} // namespace zel
