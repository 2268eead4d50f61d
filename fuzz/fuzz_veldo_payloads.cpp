// Reads arbitrary bytes into the robot catalogue's payload types:
// the first byte picks one of catalogue::payloadTypes() (records, Primitive values, the
// text and the empty payload), the rest is read into it. Reading must end in a value or in
// error 7, never in a crash, a hang or memory out of proportion to the bytes.

#include "rpc/exception.h"
#include "veldo_rpc/catalogue.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace zel::rpc;
using namespace zel::veldo::rpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int count = 0;
    catalogue::payloadTypes(&count);
    const int type = data[0] % count;
    const auto created = catalogue::createPayload(type);
    // The shared empty value reads nothing, but give it a private copy all the same.
    const auto value = created == serialization::Serializable::empty
                           ? QSharedPointer<serialization::Serializable>::create()
                           : created;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));
    try {
        serialization::fromByteArray(bytes, *value);
        // What was read must write again.
        (void)serialization::toByteArray(*value);
    } catch (const Exception &e) {
        if (e.errorCode() != WrongDataFormat)
            __builtin_trap();
    }
    return 0;
}
