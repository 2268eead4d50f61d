// Feeds arbitrary bytes to the stations as stations documents once a catalogue is known: the
// whole input, its first half, the whole again, then a reject and an accept (without a fleet
// component, so nothing leaves), checking the container after each.

#include "fuzz/fleetobjects.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(const StationsContainer &container)
{
    checkFleetObjects<Station>(container, container.stations(), &StationsContainer::findStation, Held::AsChild);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    static MasterRestClient *client = [] {
        auto *c = new MasterRestClient;
        c->takeCatalogue(R"({"station-types": [{"type-name": "Lathe"}, {"type-name": "Conveyor"}]})");
        return c;
    }();
    Q_UNUSED(client);

    // Views of the input, as the fleet's component hands its documents over: the containers
    // copy what they keep.
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray half = QByteArray::fromRawData(whole.constData(), whole.size() / 2);
    StationsContainer container;
    for (const QByteArray &document : {whole, half, whole}) {
        container.load(document);
        check(container);
    }
    container.addNewStation(1, 2);
    container.rejectChanges();
    check(container);
    container.acceptChanges();
    return 0;
}
