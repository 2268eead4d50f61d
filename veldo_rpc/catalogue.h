#pragma once

// The topic catalogue as data, generated from veldo_rpc/catalogue.table into
// catalogue_data.cpp: every topic with its payload type and how the client and the server
// use it, the JSON channel aliases, and a registry of every payload type.

#include "rpc/serialization/serializable.h"

#include <QSharedPointer>
#include <QString>

namespace zel {
namespace veldo {
namespace rpc {
namespace catalogue {

// The prefix of every wire name.
inline QString prefix() { return QStringLiteral("zel_veldo_rpc_"); }

enum class PayloadKind { Record, Primitive, String, Empty };

// How the client uses a topic.
enum class ClientAccess {
    ListenAndPublish,
    ListenOnly,
    PublishOnly,
    SignalOnly, // current_controller: two signals, nothing else
    JsonChannel
};

enum class ServerKind { Plain, Permanent, Enqueued };

struct PayloadType
{
    const char *name;         // the C++ type
    PayloadKind kind;
    const char *recordName;   // "<type>_<version>" for a record, else null
    bool remoteFunctionOnly;  // one of the three records that are parameters of remote functions
};

struct Topic
{
    const char *shortName;
    int payloadType;          // index into payloadTypes()
    ClientAccess access;
    int jsonChannel;          // -1 for other topics
    const char *publisher;    // the client's publisher slot, or null

    bool listenable() const
    {
        return access == ClientAccess::ListenAndPublish || access == ClientAccess::ListenOnly
            || access == ClientAccess::JsonChannel;
    }
    QString wireName() const { return prefix() + QLatin1String(shortName); }
    // The listener name of the topic's set of registered listeners (two underscores).
    QString infoWireName() const { return wireName() + QLatin1String("__info"); }
};

struct Alias
{
    int channel;
    const char *alias;
};

// A topic as the catalogue server declares it, in registration order.
struct ServerTopic
{
    const char *shortName;
    bool addedByInit;
    ServerKind kind;
    bool serverOnly;
    const char *sizeParameter; // shared-memory size parameter of an init() topic, else null
    int defaultSize;
};

// Topics in catalogue order (the client's signal order); the publish-only and signal-only
// topics are among them.
const Topic *topics(int *count);
const PayloadType *payloadTypes(int *count);
const Alias *aliases(int *count);
const ServerTopic *serverTopics(int *count);

// A new empty payload of the type, as a listener would make it (the shared empty value for
// the type without payload); null for an index out of range.
QSharedPointer<zel::rpc::serialization::Serializable> createPayload(int payloadType);

} // namespace catalogue
} // namespace rpc
} // namespace veldo
} // namespace zel
