// The hand-written core of the robot catalogue client: construction and the topic tables,
// the parameter store and the connection slots, the remote functions and the members
// that read the tables. The
// per-topic members are generated (clientclass.cpp in the build tree).

#include "veldo_rpc/client.h"

#include "rpc/exception.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "veldo_rpc/catalogue.h"

#include <QSet>
#include <QSettings>

namespace zel {
namespace veldo {
namespace rpc {

namespace {

using zel::rpc::serialization::Primitive;
using zel::rpc::serialization::Serializable;
using zel::rpc::serialization::String;

const QString kLocalPrefix = QStringLiteral("~/");
const QString kDefaultPortSuffix = QStringLiteral(":12080");

bool isLocalKey(const QString &key) { return key.startsWith(kLocalPrefix); }

// The store key of a local key: every "~/" removed.
QString storeKey(QString key) { return key.remove(kLocalPrefix); }

QString statusText(QSettings::Status status, const QString &file)
{
    switch (status) {
    case QSettings::AccessError: return QStringLiteral("AccessError %1").arg(file);
    case QSettings::FormatError: return QStringLiteral("FormatError %1").arg(file);
    default: return QStringLiteral("Success reading %1").arg(file);
    }
}

} // namespace

Client::Client(QObject *parent)
    : zel::rpc::Client(parent)
{
    registerMetaTypes();
    setLocalIPCEnabled(false);
    setExpectedGreeting(QStringLiteral("Veldo RPC Server"));
    connect(this, &zel::rpc::Client::connected, this, &Client::on_connected);
    connect(this, &zel::rpc::Client::disconnected, this, &Client::on_disconnected);
    connect(this, &zel::rpc::Client::stateChanged, this, &Client::on_stateChanged);
    connect(this, &zel::rpc::Client::error, this, &Client::on_error);

    QMap<int, QString> aliases;
    int count = 0;
    const catalogue::Alias *alias = catalogue::aliases(&count);
    for (int i = 0; i < count; ++i)
        aliases.insert(alias[i].channel, QLatin1String(alias[i].alias));

    // The generated table lists, per listenable topic in catalogue order, the data setter
    // and then the info setter; a JSON channel's entries carry its number.
    for (const GeneratedEnableSetter &entry : generatedEnableSetters()) {
        enableSetterByName.insert(QLatin1String(entry.key), entry.setter);
        if (entry.channel < 0)
            continue;
        if (!entry.info)
            enableSetterByChannel.insert(entry.channel, entry.setter);
        const QString name = aliases.value(entry.channel);
        if (name.isEmpty())
            continue;
        enableSetterByName.insert(entry.info ? name + QLatin1String("_info") : name, entry.setter);
        aliasByChannel.insert(entry.channel, name);
        channelByAlias.insert(name, entry.channel);
    }
}

Client::~Client() = default;

// --- Address ------------------------------------------------------------------

QString Client::address() const
{
    QString text = zel::rpc::Client::address();
    return text.remove(kDefaultPortSuffix);
}

void Client::setAddress(const QString &address)
{
    zel::rpc::Client::setAddress(address.contains(QLatin1Char(':')) ? address : address + kDefaultPortSuffix);
}

// --- Topic tables -----------------------------------------------

bool Client::setTopicEnabled(const QString &topicName, bool enable)
{
    TopicEnableSetter setter = enableSetterByName.value(catalogue::prefix() + topicName, nullptr);
    if (!setter) {
        const auto channel = channelByAlias.constFind(topicName);
        if (channel != channelByAlias.constEnd())
            setter = enableSetterByName.value(
                QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1").arg(channel.value()), nullptr);
    }
    if (!setter) {
        emit log(QStringLiteral("Unknown topic %1").arg(topicName), 1);
        return false;
    }
    try {
        (this->*setter)(enable);
    } catch (const zel::rpc::Exception &e) {
        emit log(QStringLiteral("Client error: ") + e.getMessage(), 1);
        return false;
    }
    return true;
}

bool Client::mayPublishTopic(const QString &topicName) const
{
    return mayPublish(catalogue::prefix() + topicName);
}

bool Client::set_json_message_with_data_topic_Enabled(int topic, bool enable)
{
    try {
        const auto setter = enableSetterByChannel.constFind(topic);
        if (setter == enableSetterByChannel.constEnd()) {
            emit log(QStringLiteral("Unknown json_message_with_data_topic %1").arg(topic), 1);
            return false;
        }
        (this->*setter.value())(enable);
    } catch (const zel::rpc::Exception &e) {
        emit log(QStringLiteral("Client error: ") + e.getMessage(), 1);
        return false;
    }
    return true;
}

QStringList Client::allTopics() const { return enableSetterByName.keys(); }

QString Client::json_message_with_data_topics_alias(int topic) const { return aliasByChannel.value(topic); }

// --- Parameter store ------------------------------------------------------------

void Client::readParameters(const QString &parametersFile, const QString &userParametersFile)
{
    this->parametersFile = parametersFile;
    this->userParametersFile = userParametersFile;
    QSettings defaults(parametersFile, QSettings::IniFormat);
    emit log(statusText(defaults.status(), parametersFile), 1);
    QSettings user(userParametersFile, QSettings::IniFormat);
    emit log(statusText(user.status(), userParametersFile), 1);

    QString summary = QStringLiteral("\n");
    QSet<QString> keys;
    for (const QString &key : defaults.allKeys()) {
        defaultParameters.insert(key, defaults.value(key));
        keys.insert(key);
    }
    for (const QString &key : user.allKeys()) {
        userParameters.insert(key, user.value(key));
        keys.insert(key);
    }
    for (const QString &key : qAsConst(keys)) {
        if (userParameters.contains(key))
            summary += QLatin1Char('*') + key + QLatin1String(" : ") + userParameters.value(key).toString() + QLatin1Char('\n');
        else
            summary += key + QLatin1String(" : ") + defaultParameters.value(key).toString() + QLatin1Char('\n');
    }
    emit log(summary, 1);
}

void Client::saveUserParameters()
{
    QSettings user(userParametersFile, QSettings::IniFormat);
    for (auto it = userParameters.constBegin(); it != userParameters.constEnd(); ++it)
        user.setValue(it.key(), it.value());
    user.sync();
}

QVariant Client::getLocalParameter(const QString &key, const QVariant &defaultValue)
{
    const QString stored = isLocalKey(key) ? storeKey(key) : key;
    const auto user = userParameters.constFind(stored);
    if (user != userParameters.constEnd())
        return user.value();
    const auto fallback = defaultParameters.constFind(stored);
    if (fallback != defaultParameters.constEnd())
        return fallback.value();
    return defaultValue;
}

QMap<QString, QVariant> Client::getLocalParameters() const
{
    QMap<QString, QVariant> all = defaultParameters;
    for (auto it = userParameters.constBegin(); it != userParameters.constEnd(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

QVariant Client::getParameter(const QString &key, const QVariant &defaultValue)
{
    if (isLocalKey(key))
        return getLocalParameter(key, defaultValue);
    try {
        auto result = QSharedPointer<Primitive<QVariant>>::create();
        invoke(QStringLiteral("zel_veldo_rpc_get_parameter"), QSharedPointer<String>::create(key), result, true);
        return result->ref().isNull() ? defaultValue : result->value();
    } catch (const zel::rpc::Exception &e) {
        emit log(QStringLiteral("Error getParameter %1: %2").arg(key, QString::fromLatin1(e.what())), 1);
        return defaultValue;
    }
}

QMap<QString, QVariant> Client::getParameters()
{
    return call<QMap<QString, QVariant>>(QStringLiteral("zel_veldo_rpc_get_parameters"), Serializable::empty, {}, {},
                                         QString());
}

bool Client::setParameter(const QString &key, const QVariant &value)
{
    QString robotKey = key;
    if (isLocalKey(key)) {
        const QString stored = storeKey(key);
        userParameters.insert(stored, value);
        saveUserParameters();
        robotKey = name() + QLatin1Char('/') + stored;
    }
    auto param = QSharedPointer<zel_veldo_rpc_set_parameter_t>::create();
    param->key->setValue(robotKey);
    param->value->setValue(value);
    return call<bool>(QStringLiteral("zel_veldo_rpc_set_parameter"), param, false, false, QString());
}

bool Client::setParameters(const QMap<QString, QVariant> &parameters)
{
    return call<bool>(QStringLiteral("zel_veldo_rpc_set_parameters"),
                      QSharedPointer<Primitive<QMap<QString, QVariant>>>::create(parameters), false, false, QString());
}

bool Client::containsParameter(const QString &key)
{
    if (isLocalKey(key)) {
        const QString stored = storeKey(key);
        return userParameters.contains(stored) || defaultParameters.contains(stored);
    }
    return call<bool>(QStringLiteral("zel_veldo_rpc_contains_parameter"), QSharedPointer<String>::create(key), false,
                      false, QString());
}

// --- Connection slots -----------------------------------------------------------

void Client::on_connected()
{
    emit log(QStringLiteral("Connected"), 1);
    emit is_connected();
    QMap<QString, QVariant> pushed;
    const QString prefix = name() + QLatin1Char('/');
    for (auto it = defaultParameters.constBegin(); it != defaultParameters.constEnd(); ++it)
        pushed.insert(prefix + it.key(), it.value());
    for (auto it = userParameters.constBegin(); it != userParameters.constEnd(); ++it)
        pushed.insert(prefix + it.key(), it.value());
    setParameters(pushed);
}

void Client::on_disconnected(zel::rpc::ErrorCode)
{
    emit log(QStringLiteral("Disconnected"), 1);
    emit is_disconnected();
}

void Client::on_stateChanged(QAbstractSocket::SocketState state)
{
    emit log(QStringLiteral("State changed to %1").arg(int(state)), 1);
}

void Client::on_error(QAbstractSocket::SocketError, const QString &errorString)
{
    emit log(errorString, 1);
}

// --- Remote functions ------------------------------------------------------------

template <typename T>
T Client::call(const QString &function, QSharedPointer<const zel::rpc::serialization::Serializable> param,
               const T &initial, const T &failure, const QString &errorPrefix)
{
    try {
        auto result = QSharedPointer<Primitive<T>>::create(initial);
        invoke(function, std::move(param), result, true);
        return result->value();
    } catch (const zel::rpc::Exception &e) {
        emit log(errorPrefix + QString::fromLatin1(e.what()), 1);
        return failure;
    }
}

bool Client::disconnectClient(const QHostAddress &address, unsigned short port)
{
    auto param = QSharedPointer<zel_veldo_rpc_disconnect_client_t>::create();
    param->address->setValue(address);
    param->port->setValue(port);
    return call<bool>(QStringLiteral("zel_veldo_rpc_disconnect_client"), param, false, false,
                      QStringLiteral("Error disconnectClient: "));
}

int Client::launchProcess(const QString &firstArgument, const QStringList &secondArgument, const QString &thirdArgument)
{
    auto param = QSharedPointer<zel_veldo_rpc_process_launch_t>::create();
    param->firstArgument->setValue(firstArgument);
    param->secondArgument->setValue(secondArgument);
    param->thirdArgument->setValue(thirdArgument);
    return call<int>(QStringLiteral("zel_veldo_rpc_process_launch"), param, 0, -1, QStringLiteral("Error launchProcess: "));
}

int Client::killProcess(int pid)
{
    return call<int>(QStringLiteral("zel_veldo_rpc_process_kill"), QSharedPointer<Primitive<int>>::create(pid), 0, -1,
                     QStringLiteral("Error killProcess: "));
}

int Client::terminateProcess(int pid)
{
    return call<int>(QStringLiteral("zel_veldo_rpc_process_terminate"), QSharedPointer<Primitive<int>>::create(pid), 0,
                     -1, QStringLiteral("Error terminateProcess: "));
}

QVector<int> Client::getProcessIds()
{
    return call<QVector<int>>(QStringLiteral("zel_veldo_rpc_process_getids"), Serializable::empty, {}, {},
                              QStringLiteral("Error getProcessIds: "));
}

ProcessStatus Client::getProcessStatus(int pid)
{
    return call<ProcessStatus>(QStringLiteral("zel_veldo_rpc_process_getstatus"),
                               QSharedPointer<Primitive<int>>::create(pid), ProcessStatus(), ProcessStatus(),
                               QStringLiteral("Error getProcessStatus: "));
}

} // namespace rpc
} // namespace veldo
} // namespace zel
