// Feeds arbitrary bytes to the station-type catalogue as reply bodies: the names must come out
// in strictly ascending order, each with its object, and a body that does not parse must leave
// the catalogue held before.

#include "fuzz/fleetobjects.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/robots/masterrestclient.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    static MasterRestClient client;

    // A view of the input: the catalogue copies what it keeps.
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray known = R"({"station-types": [{"type-name": "Lathe", "number-of-belts": 1}]})";
    client.takeCatalogue(known);
    client.takeCatalogue(body);
    const bool refused = !JsonReader::parseObject(body, DocumentLimits::StationTypes).isValid();
    const QStringList names = client.stationTypes().toStringList();
    if (refused && names != QStringList{QStringLiteral("Lathe")})
        qFatal("a body that does not parse changed the catalogue");
    for (int i = 0; i < names.size(); ++i) {
        if (i > 0 && names.at(i - 1) >= names.at(i))
            qFatal("names out of order at %d", i);
        // Only a text names a type; any other "type-name" reads as the empty name.
        if (!names.at(i).isEmpty() && client.stationValue(names.at(i), QStringLiteral("type-name")).toString() != names.at(i))
            qFatal("type %d is not kept under its name", i);
    }
    return 0;
}
