#include "api2/digitaloutputreader.h"

#include <algorithm>

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(DigitalOutputReader, DigitalOutputReaderImpl, addDigitalOutputReader,
                               removeDigitalOutputReader)

DigitalOutputReaderImpl::DigitalOutputReaderImpl(DigitalOutputReader *owner)
    : ComponentImpl(owner, QMutex::NonRecursive), values(Count, false)
{
}

void DigitalOutputReaderImpl::apply()
{
    QMutexLocker locker(&mutex);
    owner->valuesChangedEvent(values.constData(), Count);
}

void DigitalOutputReaderImpl::storeValue(unsigned int index, bool value)
{
    QMutexLocker locker(&mutex);
    if (index < unsigned(Count))
        values[int(index)] = value;
}

void DigitalOutputReaderImpl::storeValues(const QVector<bool> &received)
{
    QMutexLocker locker(&mutex);
    const int n = std::min(received.size(), int(Count));
    for (int i = 0; i < n; ++i)
        values[i] = received.at(i);
}

} // namespace api2
} // namespace veldo
} // namespace zel
