// Feeds arbitrary bytes as a path-network document to the path network and the navigation
// areas, then writes the document. What is read stays within the document's caps, what is
// written must read back into the same network and areas, and a second copy of the same bytes,
// and Cancel with nothing edited, must change nothing.

#include "srcs/base/documentlimits.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Paths as (id, type, node count) and areas as corner counts; widths lose digits on the way.
QList<double> shape(const PathNetwork &network, const NavAreaContainer &areas)
{
    QList<double> out;
    for (const Path *path : network.paths())
        out << path->id() << path->pathType() << path->count();
    out << -1;
    for (const NavArea *area : areas.areaList())
        out << area->count();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    PathNetwork network;
    NavAreaContainer areas;
    // The path network reads the areas too, into the process's area container (the last made).
    network.setNetwork(bytes);
    for (const Path *path : network.paths()) {
        if (path->id() < 0 || path->corridorWidth() <= Path::MinimumCorridorWidth)
            qFatal("path %d of width %f read", path->id(), path->corridorWidth());
    }
    int nodes = 0;
    for (const Path *path : network.paths())
        nodes += path->count();
    if (network.paths().size() > DocumentLimits::MaxNetworkPaths || nodes > DocumentLimits::MaxNetworkNodes
        || areas.areaList().size() > DocumentLimits::MaxNavAreas)
        qFatal("%d paths of %d nodes and %d areas read", network.paths().size(), nodes, areas.areaList().size());
    for (const NavArea *area : areas.areaList()) {
        if (area->count() < 3 || area->count() > DocumentLimits::MaxNavAreaCorners)
            qFatal("area of %d corners read", area->count());
    }

    QSignalSpy networkChanged(&network, &PathNetwork::networkChanged);
    QSignalSpy areasChanged(&areas, &NavAreaContainer::areasChanged);
    network.setNetwork(bytes);
    if (networkChanged.count() || areasChanged.count())
        qFatal("the same bytes changed the model");
    const QList<double> held = shape(network, areas);
    network.rejectChanges();
    areas.rejectChanges();
    if (networkChanged.count() || areasChanged.count() || shape(network, areas) != held)
        qFatal("Cancel with nothing edited changed the model");

    const QByteArray saved = network.save();
    PathNetwork reread;
    NavAreaContainer rereadAreas;
    reread.setNetwork(saved);
    // Ids are renumbered on the way: compare everything else.
    QList<double> before = shape(network, areas);
    QList<double> after = shape(reread, rereadAreas);
    for (int i = 0, p = 0; i < before.size() && before.at(i) >= 0; i += 3, ++p) {
        before[i] = p + 1;
    }
    if (before != after)
        qFatal("the written document reads back differently");
    return 0;
}
