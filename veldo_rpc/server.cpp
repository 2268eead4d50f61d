// The hand-written part of the robot catalogue server: construction and topic declarations,
// the remote functions, the parameter service and the list of connected clients. The
// per-topic listeners, signals and publishers are generated (serverclass.cpp in the build
// tree).

#include "veldo_rpc/server.h"

#include "rpc/exception.h"
#include "rpc/rpcfunction.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/metatypes.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>

namespace zel {
namespace veldo {
namespace rpc {

namespace {

using zel::rpc::serialization::Primitive;

const QString kLocalPrefix = QStringLiteral("~/");

bool isLocalKey(const QString &key) { return key.startsWith(kLocalPrefix); }

// The stored form of a local key: every "~/" removed, not only the leading one.
QString localKey(QString key) { return key.remove(kLocalPrefix); }

QString readStatusText(QSettings::Status status, const QString &file)
{
    switch (status) {
    case QSettings::AccessError: return QStringLiteral("AccessError %1").arg(file);
    case QSettings::FormatError: return QStringLiteral("FormatError %1").arg(file);
    default: return QStringLiteral("Success reading %1").arg(file);
    }
}

// A value of the listing: lists (an INI value with commas) joined, so that they show.
QString listingText(const QVariant &value)
{
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// A remote function bound to one of the server's handlers.
template <typename P, typename R>
QSharedPointer<zel::rpc::RPCFunctionBase>
remoteFunction(Server *server, void (Server::*handler)(const P &, R &, const zel::rpc::ClientInfo &))
{
    return QSharedPointer<zel::rpc::detail::RPCFunction<Server, P, R>>::create(server, handler);
}

// Closes a topic group also when a declaration throws, so that later changes of the
// configuration still reach the clients.
template <typename End>
struct GroupGuard
{
    End end;
    ~GroupGuard() { end(); }
};
template <typename End>
GroupGuard<End> groupGuard(End end)
{
    return GroupGuard<End>{end};
}

} // namespace

Server::Server(QObject *parent)
    : zel::rpc::Server(parent)
{
    registerMetaTypes();
    setLocalIPCEnabled(false);
    applicationName = QCoreApplication::applicationName();

    struct Function
    {
        const char *name;
        FunctionPointer (Server::*factory)();
    };
    const Function functions[] = {
        {"zel_veldo_rpc_set_parameter", &Server::createzel_veldo_rpc_set_parameterWrapper},
        {"zel_veldo_rpc_set_parameters", &Server::createzel_veldo_rpc_set_parametersWrapper},
        {"zel_veldo_rpc_get_parameter", &Server::createzel_veldo_rpc_get_parameterWrapper},
        {"zel_veldo_rpc_get_parameters", &Server::createzel_veldo_rpc_get_parametersWrapper},
        {"zel_veldo_rpc_contains_parameter", &Server::createzel_veldo_rpc_contains_parameterWrapper},
        {"zel_veldo_rpc_disconnect_client", &Server::createzel_veldo_rpc_disconnect_clientWrapper},
        {"zel_veldo_rpc_process_launch", &Server::createzel_veldo_rpc_process_launchWrapper},
        {"zel_veldo_rpc_process_kill", &Server::createzel_veldo_rpc_process_killWrapper},
        {"zel_veldo_rpc_process_terminate", &Server::createzel_veldo_rpc_process_terminateWrapper},
        {"zel_veldo_rpc_process_getids", &Server::createzel_veldo_rpc_process_getidsWrapper},
        {"zel_veldo_rpc_process_getstatus", &Server::createzel_veldo_rpc_process_getstatusWrapper},
    };
    for (const Function &f : functions)
        registerFunction(QLatin1String(f.name), (this->*f.factory)());
    declareTopics(false);

    setGreeting(QStringLiteral("Veldo RPC Server"));

    connect(this, &zel::rpc::Server::listening, this, &Server::on_listening);
    connect(this, &zel::rpc::Server::closed, this, &Server::on_closed);
    connect(this, &zel::rpc::Server::serverError, this, &Server::on_serverError);
    connect(this, &zel::rpc::Server::clientConnected, this, &Server::on_clientConnected);
    connect(this, &zel::rpc::Server::clientDisconnected, this, &Server::on_clientDisconnected);
}

Server::~Server() = default;

void Server::init()
{
    declareTopics(true);
}

// The catalogue's topics in their registration order, as one group: the constructor's, or
// the shared-memory topics of init() with their sizes from the "~/SHM/..." parameters.
void Server::declareTopics(bool addedByInit)
{
    int count = 0;
    const catalogue::ServerTopic *topics = catalogue::serverTopics(&count);
    beginAddTopicGroup();
    const auto guard = groupGuard([this] { endAddTopicGroup(); });
    for (int i = 0; i < count; ++i) {
        const catalogue::ServerTopic &t = topics[i];
        if (t.addedByInit != addedByInit)
            continue;
        const QString name = catalogue::prefix() + QLatin1String(t.shortName);
        const int size = t.sizeParameter ? getParameter(QLatin1String(t.sizeParameter), t.defaultSize).toInt() : 0;
        switch (t.kind) {
        case catalogue::ServerKind::Plain: addTopic(name, size, t.serverOnly); break;
        case catalogue::ServerKind::Permanent: addPermanentTopic(name, size, t.serverOnly); break;
        case catalogue::ServerKind::Enqueued: addEnqueuedTopic(name, t.serverOnly); break;
        }
    }
}

// --- Virtual operations ------------------------------------------------------------------------

void Server::customHandler(const QByteArray &, QByteArray *, const QHostAddress &, quint16) {}

int Server::launchProcess(const QString &, const QStringList &, const QString &) { return -1; }

int Server::terminateProcess(int) { return -1; }

int Server::killProcess(int) { return -1; }

QVector<int> Server::getProcessIds() { return {}; }

ProcessStatus Server::getProcessStatus(int) { return ProcessStatus(); }

// --- Remote functions --------------------------------------------------------------------------

Server::FunctionPointer Server::createzel_veldo_rpc_set_parameterWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_set_parameter);
}

Server::FunctionPointer Server::createzel_veldo_rpc_set_parametersWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_set_parameters);
}

Server::FunctionPointer Server::createzel_veldo_rpc_get_parameterWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_get_parameter);
}

Server::FunctionPointer Server::createzel_veldo_rpc_get_parametersWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_get_parameters);
}

Server::FunctionPointer Server::createzel_veldo_rpc_contains_parameterWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_contains_parameter);
}

Server::FunctionPointer Server::createzel_veldo_rpc_disconnect_clientWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_disconnect_client);
}

Server::FunctionPointer Server::createzel_veldo_rpc_process_launchWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_process_launch);
}

Server::FunctionPointer Server::createzel_veldo_rpc_process_killWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_process_kill);
}

Server::FunctionPointer Server::createzel_veldo_rpc_process_terminateWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_process_terminate);
}

Server::FunctionPointer Server::createzel_veldo_rpc_process_getidsWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_process_getids);
}

Server::FunctionPointer Server::createzel_veldo_rpc_process_getstatusWrapper()
{
    return remoteFunction(this, &Server::zel_veldo_rpc_process_getstatus);
}

void Server::zel_veldo_rpc_set_parameter(const zel_veldo_rpc_set_parameter_t &parameter, Primitive<bool> &result,
                                         const ClientInfo &)
{
    setParameter(parameter.key->ref(), parameter.value->ref());
    result.ref() = true;
}

void Server::zel_veldo_rpc_set_parameters(const Primitive<QMap<QString, QVariant>> &parameter,
                                          Primitive<bool> &result, const ClientInfo &)
{
    setParameters(parameter.ref());
    result.ref() = true;
}

void Server::zel_veldo_rpc_get_parameter(const String &parameter, Primitive<QVariant> &result, const ClientInfo &)
{
    result.ref() = getParameter(parameter.ref(), QVariant());
}

void Server::zel_veldo_rpc_get_parameters(const Serializable &, Primitive<QMap<QString, QVariant>> &result,
                                          const ClientInfo &)
{
    result.ref() = publishedParameters;
}

// Unlike containsParameter: the default file's keys only, taken as they are ("~/" is not
// removed).
void Server::zel_veldo_rpc_contains_parameter(const String &parameter, Primitive<bool> &result, const ClientInfo &)
{
    result.ref() = defaultParameters.contains(parameter.ref());
}

// Answers true whether or not such a client exists: the engine closes the connection later,
// and clientDisconnected updates the client list.
void Server::zel_veldo_rpc_disconnect_client(const zel_veldo_rpc_disconnect_client_t &parameter,
                                             Primitive<bool> &result, const ClientInfo &)
{
    disconnectClient(parameter.address->ref(), parameter.port->ref());
    result.ref() = true;
}

void Server::zel_veldo_rpc_process_launch(const zel_veldo_rpc_process_launch_t &parameter, Primitive<int> &result,
                                          const ClientInfo &)
{
    result.ref() = launchProcess(parameter.firstArgument->ref(), parameter.secondArgument->ref(),
                                 parameter.thirdArgument->ref());
}

void Server::zel_veldo_rpc_process_kill(const Primitive<int> &parameter, Primitive<int> &result, const ClientInfo &)
{
    result.ref() = killProcess(parameter.ref());
}

void Server::zel_veldo_rpc_process_terminate(const Primitive<int> &parameter, Primitive<int> &result,
                                             const ClientInfo &)
{
    result.ref() = terminateProcess(parameter.ref());
}

void Server::zel_veldo_rpc_process_getids(const Serializable &, Primitive<QVector<int>> &result, const ClientInfo &)
{
    result.ref() = getProcessIds();
}

void Server::zel_veldo_rpc_process_getstatus(const Primitive<int> &parameter, Primitive<ProcessStatus> &result,
                                             const ClientInfo &)
{
    result.ref() = getProcessStatus(parameter.ref());
}

// --- Parameter service -------------------------------------------------------------------------

// Neither map is cleared: a second call adds and overwrites keys.
void Server::readParameters(const QString &file, const QString &userFile)
{
    parametersFile = file;
    userParametersFile = userFile;
    QSettings defaults(file, QSettings::IniFormat);
    emit log(readStatusText(defaults.status(), file), 1);
    QSettings user(userFile, QSettings::IniFormat);
    emit log(readStatusText(user.status(), userFile), 1);

    QString listing = QStringLiteral("\n");
    QSet<QString> keys;
    for (const QString &key : defaults.allKeys()) {
        defaultParameters[key] = defaults.value(key);
        keys.insert(key);
    }
    for (const QString &key : user.allKeys()) {
        userParameters[key] = user.value(key);
        keys.insert(key);
    }
    for (const QString &key : qAsConst(keys)) {
        QVariant value;
        if (userParameters.contains(key)) {
            value = userParameters.value(key);
            listing += QLatin1Char('*');
        } else {
            value = defaultParameters.value(key);
        }
        listing += key + QStringLiteral(" : ") + listingText(value) + QLatin1Char('\n');
        publishedParameters[applicationName + QLatin1Char('/') + key] = value;
    }
    publishParameters();
    emit log(listing, 1);
}

QVariant Server::getParameter(const QString &key, const QVariant &defaultValue) const
{
    if (isLocalKey(key)) {
        const QString k = localKey(key);
        if (userParameters.contains(k))
            return userParameters.value(k);
        return defaultParameters.value(k, defaultValue);
    }
    return publishedParameters.value(key, defaultValue);
}

QMap<QString, QVariant> Server::getParameters() const { return publishedParameters; }

void Server::setParameter(const QString &key, const QVariant &value)
{
    QString k = key;
    if (isLocalKey(key)) {
        k = localKey(key);
        userParameters[k] = value;
        saveUserParameters();
        k = applicationName + QLatin1Char('/') + k;
    }
    publishedParameters[k] = value;
    publishParameters();
}

bool Server::containsParameter(const QString &key)
{
    if (isLocalKey(key)) {
        const QString k = localKey(key);
        return defaultParameters.contains(k) || userParameters.contains(k);
    }
    return publishedParameters.contains(key);
}

// Keys are taken as sent: "~/" means nothing here and nothing is saved.
void Server::setParameters(const QMap<QString, QVariant> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        publishedParameters[it.key()] = it.value();
    publishParameters();
}

// Keys that the file holds and the map lacks stay in the file.
void Server::saveUserParameters()
{
    if (userParametersFile.isEmpty())
        return;
    QSettings user(userParametersFile, QSettings::IniFormat);
    for (auto it = userParameters.cbegin(); it != userParameters.cend(); ++it)
        user.setValue(it.key(), it.value());
    user.sync();
    // The value is in use and published all the same; only the file lacks it.
    if (user.status() != QSettings::NoError)
        emit log(QStringLiteral("Error saving %1").arg(userParametersFile), 1);
}

void Server::publishParameters()
{
    try {
        publishTopic(QStringLiteral("zel_veldo_rpc_parameters"),
                     zel::rpc::serialization::createPrimitive(publishedParameters));
    } catch (const zel::rpc::Exception &e) {
        emit log(QStringLiteral("Error publishParameters: ") + QString::fromLatin1(e.what()), 1);
    }
}

// --- Connected clients and the server's state ----------------------------------------------------

QString Server::clientName(const QHostAddress &address, quint16 port) const
{
    if (address.isNull() && port == 0)
        return QStringLiteral("server");
    for (const ClientInfo &client : connectedClients)
        if (client.address == address && client.port == port)
            return client.name;
    return QString();
}

// The topic is declared by the constructor and never removed, so this does not throw.
void Server::publishConnectedClients()
{
    publishTopic(QStringLiteral("zel_veldo_rpc_clients_connected"),
                 zel::rpc::serialization::createPrimitive(connectedClients));
}

void Server::on_clientConnected(const ClientInfo &info)
{
    connectedClients.append(info);
    publishConnectedClients();
}

void Server::on_clientDisconnected(const ClientInfo &info)
{
    emit log(QStringLiteral("Client disconnected %1 %2:%3")
                       .arg(info.name, info.address.toString(), QString::number(info.port)), 1);
    for (int i = 0; i < connectedClients.size(); ++i) {
        if (connectedClients.at(i).address == info.address && connectedClients.at(i).port == info.port) {
            connectedClients.remove(i);
            break;
        }
    }
    publishConnectedClients();
}

void Server::on_listening() { emit log(QStringLiteral("Listening on port %1").arg(serverPort()), 1); }

void Server::on_closed() { emit log(QStringLiteral("Server closed"), 1); }

void Server::on_serverError(QAbstractSocket::SocketError, const QString &errorString) { emit log(errorString, 1); }

} // namespace rpc
} // namespace veldo
} // namespace zel
