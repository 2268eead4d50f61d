#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace zel {
namespace simfleet {

// One value a client published to a simulated peer, as it arrived. `wire` is the whole
// payload in its bus encoding; the other fields are its parts: `text` for the fleet-command
// record and "true" or "false" for a flag, `json` for the JSON records (the image of a map
// record, and {"vx", "vy", "omega"} for a drive velocity), `data` for the byte part of the
// JSON-with-data records. `publisher` is the sending client as the bus names it
// ("address:port"), so that a live trial can tell which of two consoles a value came from.
struct ClientFrame
{
    QString topic; // short name, without the catalogue prefix
    QByteArray wire;
    QString text;
    QByteArray json;
    QByteArray data;
    QString publisher;
};

} // namespace simfleet
} // namespace zel

Q_DECLARE_METATYPE(zel::simfleet::ClientFrame)
