#pragma once

#include <QString>
#include <QtGlobal>

namespace zel {
namespace veldo {
namespace api2 {
namespace comevent {

// What happened to a connection, queued by its worker thread and handed to the Com callbacks
// by processEvents. The type codes are fixed; 3 and 4 are unused.
class Event
{
public:
    enum Type { Connected = 0, Disconnected = 1, Error = 2, Log = 5 };

    explicit Event(int type) : type(type) {}
    virtual ~Event() = default;

    const int type;
};

class ConnectedEvent : public Event
{
public:
    ConnectedEvent() : Event(Connected) {}
};

class DisconnectedEvent : public Event
{
public:
    DisconnectedEvent() : Event(Disconnected) {}
    // How many values the worker thread had stored when the end was queued: the topics whose
    // latest store is among them are handed over before the end.
    quint64 storesBefore = 0;
};

class ErrorEvent : public Event
{
public:
    explicit ErrorEvent(const QString &errorString) : Event(Error), errorString(errorString) {}
    const QString errorString;
};

class LogEvent : public Event
{
public:
    LogEvent(const QString &message, int level) : Event(Log), message(message), level(level) {}
    const QString message;
    const int level;
};

} // namespace comevent
} // namespace api2
} // namespace veldo
} // namespace zel
