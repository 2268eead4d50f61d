#pragma once

#include "rpc/clientinfo.h"

#include <QByteArray>
#include <QString>

namespace zel {
namespace rpc {
namespace configuration {

// One topic of the configuration: its id, name, flags, segment key, and, kept locally,
// its last value, publisher and registered clients.
class Item
{
public:
    Item();
    Item(unsigned int id, const QString &name, bool serverOnly, bool permanent, bool enqueued);

    // Permanent items keep the value; every item records its publisher.
    void setData(const QByteArray &data, const ClientInfo &source);
    // As setData(), with the bytes copied into the item's buffer; source null: unchanged.
    void storeReceived(const char *data, int size, const ClientInfo *source);
    QByteArray data(ClientInfo *source) const;
    bool isInitialized() const { return initialized; }

    ClientInfoSet registeredClients;
    quint32 id = 0;
    QString name;
    bool serverOnly = false;
    bool permanent = false;
    QString sharedMemKey;
    bool enqueued = false;
    QByteArray dataBytes;
    ClientInfo dataSource;
    bool initialized = false;
};

} // namespace configuration
} // namespace rpc
} // namespace zel
