#pragma once

#include <QMetaType>

namespace zel {
namespace rpc {

// Carried on the wire as an unsigned 16-bit value.
// A fixed underlying type: any 16-bit code a peer sends is a valid value.
enum ErrorCode : int {
    NoError = 0,
    NoConnection = 1,
    NotAnRPCServer = 2,
    IncompatibleServer = 3,
    UnsupportedFunction = 4,
    ExecutionCancelled = 5,
    ExecutionTimeout = 6,
    WrongDataFormat = 7,
    NoSuchTopic = 8,
    ImproperTopicName = 9,
    TopicAlreadyExists = 10,
    AccessDenied = 11,
    ImproperFunctionName = 12,
    NullLocalSharedMemData = 13,
    // Thrown by HTTP GET handlers and turned into status codes by the server.
    HttpNotFound = 100,
    HttpRedirect = 102,
    UnknownError = 103
};

// Registers ErrorCode (and the library's other cross-thread types) with the meta-type
// system; cheap to call more than once.
void registerMetaTypes();

} // namespace rpc
} // namespace zel

Q_DECLARE_METATYPE(zel::rpc::ErrorCode)
