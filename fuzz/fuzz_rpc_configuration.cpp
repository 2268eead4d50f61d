// Loads arbitrary documents into a registry that already holds an item. A refused document
// must leave it untouched; an accepted one must survive save and load unchanged.
#include "rpc/configuration/configuration.h"

#include <cstddef>
#include <cstdint>

using zel::rpc::configuration::Configuration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), int(size));
    Configuration registry;
    registry.addItem(1, "held");
    const QByteArray before = registry.save();
    if (!registry.load(document)) {
        if (registry.save() != before)
            __builtin_trap();
        return 0;
    }
    const QByteArray saved = registry.save();
    Configuration again;
    if (!again.load(saved) || again.save() != saved)
        __builtin_trap();
    return 0;
}
