#include "tests/veldo_rpc/robotserver.h"

#include "rpc/rpcfunction.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/records.h"

#include <QMutexLocker>
#include <QTcpServer>

namespace zel {
namespace veldo {
namespace rpc {
namespace test {

using zel::rpc::ClientInfo;
using zel::rpc::serialization::Primitive;
using zel::rpc::serialization::Serializable;
using zel::rpc::serialization::String;
using zel::rpc::serialization::toByteArray;

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class RobotServer : public zel::rpc::Server
{
public:
    explicit RobotServer(RobotServerThread *owner) : m_owner(owner)
    {
        const auto &options = owner->m_options;
        setPort(options.port);
        setLocalIPCEnabled(false);
        setGreeting(options.greeting);
        if (options.topics) {
            int n = 0;
            const catalogue::Topic *topics = catalogue::topics(&n);
            beginAddTopicGroup();
            // Enqueued: every value reaches every listener in order, where a plain topic keeps
            // only the latest value not yet sent, so tests may publish twice in a row.
            for (int i = 0; i < n; ++i)
                addEnqueuedTopic(topics[i].wireName());
            endAddTopicGroup();
        }
        if (!options.functions)
            return;
        add<String, Primitive<QVariant>>("zel_veldo_rpc_get_parameter", &RobotServer::getParameter);
        add<Serializable, Primitive<QMap<QString, QVariant>>>("zel_veldo_rpc_get_parameters", &RobotServer::getParameters);
        add<zel_veldo_rpc_set_parameter_t, Primitive<bool>>("zel_veldo_rpc_set_parameter", &RobotServer::setParameter);
        add<Primitive<QMap<QString, QVariant>>, Primitive<bool>>("zel_veldo_rpc_set_parameters", &RobotServer::setParameters);
        add<String, Primitive<bool>>("zel_veldo_rpc_contains_parameter", &RobotServer::containsParameter);
        add<zel_veldo_rpc_disconnect_client_t, Primitive<bool>>("zel_veldo_rpc_disconnect_client", &RobotServer::disconnect);
        add<zel_veldo_rpc_process_launch_t, Primitive<int>>("zel_veldo_rpc_process_launch", &RobotServer::launch);
        add<Primitive<int>, Primitive<int>>("zel_veldo_rpc_process_kill", &RobotServer::kill);
        add<Primitive<int>, Primitive<int>>("zel_veldo_rpc_process_terminate", &RobotServer::terminate);
        add<Serializable, Primitive<QVector<int>>>("zel_veldo_rpc_process_getids", &RobotServer::ids);
        add<Primitive<int>, Primitive<ProcessStatus>>("zel_veldo_rpc_process_getstatus", &RobotServer::status);
    }

private:
    template <typename P, typename R>
    void add(const char *name, void (RobotServer::*method)(const P &, R &, const ClientInfo &))
    {
        registerFunction(QLatin1String(name),
                         QSharedPointer<zel::rpc::detail::RPCFunction<RobotServer, P, R>>::create(this, method));
    }

    void getParameter(const String &key, Primitive<QVariant> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_get_parameter"), toByteArray(key));
        QMutexLocker locker(&m_owner->m_lock);
        result.setValue(m_owner->m_parameters.value(key.value()));
    }
    void getParameters(const Serializable &param, Primitive<QMap<QString, QVariant>> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_get_parameters"), toByteArray(param));
        QMutexLocker locker(&m_owner->m_lock);
        result.setValue(m_owner->m_parameters);
    }
    void setParameter(const zel_veldo_rpc_set_parameter_t &param, Primitive<bool> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_set_parameter"), toByteArray(param));
        QMutexLocker locker(&m_owner->m_lock);
        m_owner->m_parameters.insert(param.key->value(), param.value->value());
        result.setValue(true);
    }
    void setParameters(const Primitive<QMap<QString, QVariant>> &param, Primitive<bool> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_set_parameters"), toByteArray(param));
        QMutexLocker locker(&m_owner->m_lock);
        for (auto it = param.ref().constBegin(); it != param.ref().constEnd(); ++it)
            m_owner->m_parameters.insert(it.key(), it.value());
        result.setValue(true);
    }
    void containsParameter(const String &key, Primitive<bool> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_contains_parameter"), toByteArray(key));
        QMutexLocker locker(&m_owner->m_lock);
        result.setValue(m_owner->m_parameters.contains(key.value()));
    }
    void disconnect(const zel_veldo_rpc_disconnect_client_t &param, Primitive<bool> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_disconnect_client"), toByteArray(param));
        result.setValue(true);
    }
    void launch(const zel_veldo_rpc_process_launch_t &param, Primitive<int> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_process_launch"), toByteArray(param));
        result.setValue(100 + param.secondArgument->ref().size());
    }
    void kill(const Primitive<int> &pid, Primitive<int> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_process_kill"), toByteArray(pid));
        result.setValue(2 * pid.value());
    }
    void terminate(const Primitive<int> &pid, Primitive<int> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_process_terminate"), toByteArray(pid));
        result.setValue(3 * pid.value());
    }
    void ids(const Serializable &param, Primitive<QVector<int>> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_process_getids"), toByteArray(param));
        result.setValue({3, 5, 8});
    }
    void status(const Primitive<int> &pid, Primitive<ProcessStatus> &result, const ClientInfo &)
    {
        m_owner->record(QStringLiteral("zel_veldo_rpc_process_getstatus"), toByteArray(pid));
        ProcessStatus s;
        s.id = pid.value();
        s.state = 2;
        s.exitCode = 0;
        s.exitStatus = 1;
        s.error = 5;
        result.setValue(s);
    }

    RobotServerThread *m_owner;
};

RobotServerThread::RobotServerThread(const Options &options) : m_options(options)
{
    if (m_options.port == 0)
        m_options.port = freePort();
}

RobotServerThread::~RobotServerThread()
{
    quit();
    wait();
}

bool RobotServerThread::startListening()
{
    start();
    m_ready.acquire();
    return m_listening;
}

void RobotServerThread::run()
{
    auto *server = new RobotServer(this);
    // Direct calls, in this thread, where the server emits them.
    QObject::connect(server, &zel::rpc::Server::registeredTopicListener,
                     [this](const QString &name, const ClientInfo &client) {
                         QMutexLocker locker(&m_lock);
                         m_registered.insert(qMakePair(name, quint16(client.port)));
                     });
    QObject::connect(server, &zel::rpc::Server::unregisteredTopicListener,
                     [this](const QString &name, const ClientInfo &client) {
                         QMutexLocker locker(&m_lock);
                         m_registered.remove(qMakePair(name, quint16(client.port)));
                     });
    m_listening = server->listen(true);
    m_ready.release();
    exec();
    server->close(true);
    delete server;
}

void RobotServerThread::record(const QString &function, const QByteArray &param)
{
    QMutexLocker locker(&m_lock);
    m_calls.append({function, param});
}

QVector<RobotServerThread::Call> RobotServerThread::calls() const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

void RobotServerThread::clearCalls()
{
    QMutexLocker locker(&m_lock);
    m_calls.clear();
}

QMap<QString, QVariant> RobotServerThread::parameters() const
{
    QMutexLocker locker(&m_lock);
    return m_parameters;
}

bool RobotServerThread::isRegistered(const QString &name, quint16 clientPort) const
{
    QMutexLocker locker(&m_lock);
    return m_registered.contains(qMakePair(name, clientPort));
}

void RobotServerThread::setParameters(const QMap<QString, QVariant> &parameters)
{
    QMutexLocker locker(&m_lock);
    m_parameters = parameters;
}

} // namespace test
} // namespace rpc
} // namespace veldo
} // namespace zel
