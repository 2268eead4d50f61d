#pragma once

// Events of the server's listening layer and connection sockets. Small carriers only, kept
// together (rather than one file each) because each is a constructor and its fields.

#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"
#include "rpc/socket.h"

#include <QByteArray>
#include <QEvent>
#include <QHostAddress>
#include <QSharedPointer>
#include <QString>

namespace zel {
namespace rpc {
namespace server {

// Posted by the engine to the listening layer (Impl).
class ListenEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User); // 1000
    ListenEvent(int port, bool localIPCEnabled, int clientMsgWaitTime, int httpKeepAliveTimeout,
                int httpKeepAliveMaxRequests, int customTimeout)
        : QEvent(EventType)
        , port(port)
        , localIPCEnabled(localIPCEnabled)
        , clientMsgWaitTime(clientMsgWaitTime)
        , httpKeepAliveTimeout(httpKeepAliveTimeout)
        , httpKeepAliveMaxRequests(httpKeepAliveMaxRequests)
        , customTimeout(customTimeout)
    {
    }
    int port;
    bool localIPCEnabled;
    int clientMsgWaitTime;
    int httpKeepAliveTimeout;
    int httpKeepAliveMaxRequests;
    int customTimeout;
};

class CloseEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 1); // 1001
    CloseEvent() : QEvent(EventType) {}
};

class DisconnectAllClients : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 2); // 1002
    DisconnectAllClients() : QEvent(EventType) {}
};

class DisconnectClientEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 4); // 1004
    DisconnectClientEvent(const QHostAddress &peerAddress, quint16 peerPort)
        : QEvent(EventType)
        , peerAddress(peerAddress)
        , peerPort(peerPort)
    {
    }
    QHostAddress peerAddress;
    quint16 peerPort;
};

// Posted by a connection thread to its Socket, each with a copy of the bytes to write.
class SendGreetingEvent : public SendMessageEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 201); // 1201
    explicit SendGreetingEvent(const QByteArray &bytes) : SendMessageEvent(bytes, EventType) {}
};

class SendConfigurationEvent : public SendMessageEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 202); // 1202
    explicit SendConfigurationEvent(const QByteArray &bytes) : SendMessageEvent(bytes, EventType) {}
};

class SendHTTPResponseEvent : public QEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 204); // 1204
    SendHTTPResponseEvent(const QString &header, const QByteArray &body)
        : QEvent(EventType)
        , header(header)
        , body(body)
    {
    }
    QString header;
    QByteArray body;
};

class SendCustomRequestResponseEvent : public SendMessageEvent
{
public:
    static const QEvent::Type EventType = QEvent::Type(QEvent::User + 205); // 1205
    explicit SendCustomRequestResponseEvent(const QByteArray &bytes) : SendMessageEvent(bytes, EventType) {}
};

} // namespace server
} // namespace rpc
} // namespace zel
