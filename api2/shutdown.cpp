#include "api2/shutdown.h"

#include "api2/veldoexception.h"
#include "api2/workerthread.h"

namespace zel {
namespace veldo {
namespace api2 {

Shutdown::Shutdown(const ComId &id)
{
    comId = id;
    if (!id.isNull()) {
        try {
            WorkerThread::instance(id);
        } catch (const VeldoException &) {
        }
    }
}

void Shutdown::shutdown()
{
    WorkerThread::instance(comId)->set_shutdown();
}

} // namespace api2
} // namespace veldo
} // namespace zel
