#pragma once

// Small helpers that the generated per-topic members call (tools/gen_catalogue.py), so that
// each generated member stays a line or two. Self is the class that holds the members: the
// catalogue client, the catalogue server, or a stand-in of them in the tests.

#include "rpc/exception.h"
#include "veldo_rpc/records.h"
#include "veldo_rpc/topiclistener.h"

#include <QCoreApplication>
#include <QString>

#include <initializer_list>
#include <type_traits>

namespace zel {
namespace veldo {
namespace rpc {
namespace gen {

// The conversions that the catalogue documents between a field and a signal or slot
// parameter: float narrowing and widening (map geometry), int and uint bit for bit
// (grappler line), QStringList and QList<QString> (camera controls).
template <typename To, typename From>
To convert(const From &value)
{
    if constexpr (std::is_arithmetic<To>::value)
        return static_cast<To>(value);
    else
        return To(value);
}

template <typename R>
void assign(R &)
{
}

template <typename R, typename Holder, typename V, typename... Rest>
void assign(R &record, const QSharedPointer<Holder> R::*field, const V &value, const Rest &... rest)
{
    auto &target = (record.*field)->ref();
    target = convert<std::decay_t<decltype(target)>>(value);
    assign(record, rest...);
}

// A new record from createMessage with the given fields set: record<R>(&R::a, a, &R::b, b).
template <typename R, typename... Args>
QSharedPointer<R> record(const Args &... args)
{
    auto message = zel::rpc::serialization::createMessage<R>();
    assign(*message, args...);
    return message;
}

// A new listener bound to a handler of the receiver, owned as its concrete type. The
// generated handlers copy the fields' values out and keep nothing of the record, so the
// connection may read the next value into it.
template <typename T, typename Receiver>
QSharedPointer<zel::rpc::TopicListenerBase>
listener(Receiver *receiver, void (Receiver::*handler)(const T &, const zel::rpc::ClientInfo &, zel::rpc::ErrorCode))
{
    return QSharedPointer<zel::rpc::detail::TopicListener<Receiver, T>>::create(receiver, handler, true);
}

// A publisher's body: runs the publication, and on a bus exception logs the prefix and the
// exception's text at level 1 (through the class's log signal) and returns false. The
// publication itself is a lambda of the generated member, which may reach the base's
// protected publishTopic.
template <typename Self, typename Publish>
bool publish(Self *self, const QString &errorPrefix, Publish &&publication)
{
    try {
        publication();
    } catch (const zel::rpc::Exception &e) {
        emit self->log(errorPrefix + QString::fromLatin1(e.what()), 1);
        return false;
    }
    return true;
}

// set_log: a failed publication leaves no trace.
template <typename Publish>
bool publishSilently(Publish &&publication)
{
    try {
        publication();
    } catch (const zel::rpc::Exception &) {
        return false;
    }
    return true;
}

// The JSON channels: the name is formed without a range check.
inline QString jsonChannelName(int channel)
{
    return QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1").arg(channel);
}

inline QString jsonErrorPrefix(int channel)
{
    return QStringLiteral("Error set_%1 for topic %2: ").arg(QLatin1String("json_message_with_data")).arg(channel);
}

inline QSharedPointer<zel_veldo_rpc_json_message_with_data_t> jsonMessage(const QByteArray &jsonData, const QByteArray &data)
{
    using R = zel_veldo_rpc_json_message_with_data_t;
    return record<R>(&R::jsonData, jsonData, &R::data, data);
}

// An index dispatcher: calls the numbered publisher, or logs the text (when there is one)
// and returns false for an index out of range.
template <typename Self, typename Slot, typename... Args>
bool dispatch(Self *self, uint index, const QString &outOfRange, std::initializer_list<Slot> publishers, const Args &... args)
{
    if (index >= publishers.size()) {
        if (!outOfRange.isEmpty())
            emit self->log(outOfRange, 1);
        return false;
    }
    return (self->*(publishers.begin()[index]))(args...);
}

// The publisher field of set_log.
inline QString applicationName() { return QCoreApplication::applicationName(); }

// The set_log_level handler: a level addressed to this application also goes out as
// logLevelChanged.
template <typename Self>
void logLevel(Self *self, const zel_veldo_rpc_set_log_level_t &data)
{
    if (data.publisher->ref() == QCoreApplication::applicationName())
        emit self->logLevelChanged(data.level->ref());
}

// The data handlers of the server and of the client: a delivery that carries an error code (a
// value that failed to decode, or one not of the listener's type) is logged and dropped.
// Announced, its default fields would be carried out as a command (a relay switched at index
// 0, a set-point of 0) or shown as data.
template <typename Self>
bool dropFailed(Self *self, const char *topic, zel::rpc::ErrorCode error)
{
    if (error == zel::rpc::NoError)
        return false;
    emit self->log(QStringLiteral("Dropped a value of %1: %2")
                       .arg(QLatin1String(topic), zel::rpc::Exception::messageFromErrorCode(error)),
                   1);
    return true;
}

} // namespace gen
} // namespace rpc
} // namespace veldo
} // namespace zel
