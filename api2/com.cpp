#include "api2/com.h"

#include "api2/workerthread.h"
#include "veldo_rpc/grapplerservoinfo.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QMetaType>
#include <QMutex>
#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

void initialize()
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (!QCoreApplication::instance()) {
        // Never deleted: the application object must outlive every connection.
        static int argc = 1;
        static char name[] = "zel::veldo::api2";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    qRegisterMetaType<QAbstractSocket::SocketState>();
    qRegisterMetaType<QVector<zel::veldo::rpc::GrapplerServoInfo>>();
    qRegisterMetaType<QVector<double>>();
    qRegisterMetaType<QVector<bool>>();
}

void shutdown()
{
    WorkerThread::stopAll();
}

Com::Com(const char *name, bool multiThreadedSerializationEnabled, bool localIPCEnabled)
{
    initialize();
    thread = new WorkerThread(this);
    thread->setName(QString::fromUtf8(name ? name : ""));
    thread->setMultiThreadedSerializationEnabled(multiThreadedSerializationEnabled);
    thread->setLocalIPCEnabled(localIPCEnabled);
}

Com::~Com()
{
    delete thread;
}

ComId Com::id() const
{
    return thread->id();
}

const char *Com::address() const
{
    return thread->address();
}

void Com::setAddress(const char *address)
{
    thread->setAddress(QString::fromUtf8(address ? address : ""));
}

void Com::connectToServer(bool isBlocking)
{
    thread->connectToServer(isBlocking);
}

void Com::disconnectFromServer()
{
    thread->disconnectFromServer();
}

void Com::disconnectWhenWritten(unsigned int msLimit)
{
    thread->disconnectFromServer(msLimit);
}

bool Com::isConnected() const
{
    return thread->isConnected();
}

void Com::processEvents()
{
    thread->processEvents();
}

} // namespace api2
} // namespace veldo
} // namespace zel
