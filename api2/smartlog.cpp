#include "api2/smartlog.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(SmartLog, SmartLogImpl, addSmartLogReader, removeSmartLogReader)

void SmartLog::sendRequest(const char *jsonData, unsigned int jsonDataSize)
{
    QMutexLocker locker(&d->mutex);
    WorkerThread *thread = WorkerThread::instance(comId);
    thread->set_json_message_with_data(3, QByteArray(jsonData, jsonData ? int(jsonDataSize) : 0), QByteArray());
}

} // namespace api2
} // namespace veldo
} // namespace zel
