#include "api2/ambrix4.h"

namespace zel {
namespace veldo {
namespace api2 {

Ambrix4::Ambrix4()
    : d(new Ambrix4Impl(this))
{
    detail::bindQuietly([&] { setComId(ComId(1)); });
}

Ambrix4::~Ambrix4()
{
    detail::unbind(comId, d->mutex, [this](WorkerThread *w) { w->removeAmbrix4Reader(d); });
    delete d;
    d = nullptr;
}

void Ambrix4::setComId(const ComId &id)
{
    detail::rebind(
        comId, d->mutex, id, [this](WorkerThread *w) { w->removeAmbrix4Reader(d); },
        [this](WorkerThread *w) { w->addAmbrix4Reader(d); });
}

bool Ambrix4::canSend() const
{
    try {
        return WorkerThread::instance(detail::boundId(comId, d->mutex))->canPublish();
    } catch (const VeldoException &) {
        return false; // bound to no running connection
    }
}

bool Ambrix4::canSend(Send send) const
{
    const char *topic = nullptr;
    switch (send) {
    case FleetcomRequest: topic = "fleetcom_request"; break;
    case MapDirRequest: topic = "mapDir_request"; break;
    case PathnetworkEdited: topic = "pathnetwork_edited"; break;
    case MapPlannerEdited: topic = "mapPlannerEdited"; break;
    }
    if (!topic)
        return false;
    try {
        return WorkerThread::instance(detail::boundId(comId, d->mutex))->canPublish(QLatin1String(topic));
    } catch (const VeldoException &) {
        return false; // bound to no running connection
    }
}

template <typename Publish>
void Ambrix4::send(Publish sendOne)
{
    // The mutex is recursive, so a callback of this component may send.
    QMutexLocker locker(&d->mutex);
    try {
        sendOne(WorkerThread::instance(comId));
    } catch (const VeldoException &) {
    }
}

void Ambrix4::sendFleetcomRequest(const char *message)
{
    const QString text = QString::fromUtf8(message ? message : "");
    send([&](WorkerThread *w) { w->set_fleetcom_request(text); });
}

void Ambrix4::sendMapDirRequest(const char *infoData, unsigned int infoSize, const char *data, unsigned int dataSize)
{
    const QByteArray info(infoData, infoData ? int(infoSize) : 0);
    const QByteArray payload = data && dataSize ? QByteArray(data, int(dataSize)) : QByteArray();
    send([&](WorkerThread *w) { w->set_mapDir_request(info, payload); });
}

void Ambrix4::sendMapDirRequest(const char *infoData, unsigned int infoSize)
{
    sendMapDirRequest(infoData, infoSize, nullptr, 0);
}

void Ambrix4::sendPathnetworkEdited(const char *data, unsigned int size)
{
    const QByteArray bytes(data, data ? int(size) : 0);
    send([&](WorkerThread *w) { w->set_pathnetwork_edited(bytes); });
}

void Ambrix4::sendMapPlannerEdited(const char *data, unsigned int size)
{
    const QByteArray bytes(data, data ? int(size) : 0);
    send([&](WorkerThread *w) { w->set_mapPlannerEdited(bytes); });
}

void Ambrix4Impl::applyDocument(const QByteArray &document, void (Ambrix4::*callback)(const char *, const unsigned int))
{
    QMutexLocker locker(&mutex);
    (owner->*callback)(document.constData(), unsigned(document.size()));
}

void Ambrix4Impl::applyQueue(QList<QByteArray> &queue, void (Ambrix4::*callback)(const char *, const unsigned int))
{
    QMutexLocker locker(&mutex);
    const QList<QByteArray> taken = queue;
    for (const QByteArray &entry : taken)
        (owner->*callback)(entry.constData(), unsigned(entry.size()));
    queue.clear();
}

void Ambrix4Impl::applyPair(const QByteArray &json, const QByteArray &data,
                            void (Ambrix4::*callback)(const char *, const unsigned int, const char *, const unsigned int))
{
    QMutexLocker locker(&mutex);
    (owner->*callback)(json.constData(), unsigned(json.size()), data.constData(), unsigned(data.size()));
}

void Ambrix4Impl::store(QByteArray &document, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    document = data;
}

void Ambrix4Impl::enqueue(QList<QByteArray> &queue, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    queue.append(data);
    if (queue.size() > MaxQueued)
        queue.removeFirst();
}

void Ambrix4Impl::storeMap(QByteArray &image, Ambrix4MapInfo &info, const QByteArray &data, int width, int height,
                           float resolution, float offsetx, float offsety)
{
    QMutexLocker locker(&mutex);
    image = data;
    ++info.counter;
    info.width = width;
    info.height = height;
    info.resolution = resolution;
    info.offsetx = offsetx;
    info.offsety = offsety;
}

void Ambrix4Impl::apply_mclayout()
{
    applyDocument(mclayout, &Ambrix4::mclayoutEvent);
}

void Ambrix4Impl::apply_mcstatus()
{
    applyDocument(mcstatus, &Ambrix4::mcstatusEvent);
}

void Ambrix4Impl::apply_pathnetwork()
{
    applyDocument(pathnetwork, &Ambrix4::pathnetworkEvent);
}

void Ambrix4Impl::apply_localizationMode()
{
    applyDocument(localizationMode, &Ambrix4::localizationModeEvent);
}

void Ambrix4Impl::apply_smartlog()
{
    applyQueue(smartlog, &Ambrix4::smartlogEvent);
}

void Ambrix4Impl::apply_smartnavigationplan()
{
    applyDocument(smartnavigationplan, &Ambrix4::smartnavigationplanEvent);
}

void Ambrix4Impl::apply_smartlocations()
{
    applyDocument(smartlocations, &Ambrix4::smartlocationsEvent);
}

void Ambrix4Impl::apply_smartstations()
{
    applyDocument(smartstations, &Ambrix4::smartstationsEvent);
}

void Ambrix4Impl::apply_smartrobotinfo()
{
    applyDocument(smartrobotinfo, &Ambrix4::smartrobotinfoEvent);
}

void Ambrix4Impl::apply_smartmyrobotid()
{
    applyDocument(smartmyrobotid, &Ambrix4::smartmyrobotidEvent);
}

void Ambrix4Impl::apply_smartjoblist()
{
    applyDocument(smartjoblist, &Ambrix4::smartjoblistEvent);
}

void Ambrix4Impl::apply_mapDir()
{
    applyDocument(mapDir, &Ambrix4::mapDirEvent);
}

void Ambrix4Impl::apply_mapDirWithData()
{
    applyPair(mapDirWithDataJson, mapDirWithDataData, &Ambrix4::mapDirWithDataEvent);
}

void Ambrix4Impl::apply_fleetcom_response()
{
    applyQueue(fleetcom_response, &Ambrix4::fleetcom_responseEvent);
}

void Ambrix4Impl::apply_mapDir_response()
{
    applyPair(mapDir_responseJson, mapDir_responseData, &Ambrix4::mapDir_responseEvent);
}

void Ambrix4Impl::apply_map()
{
    QMutexLocker locker(&mutex);
    owner->mapEvent(mapImage.constData(), unsigned(mapImage.size()), mapInfo);
}

void Ambrix4Impl::apply_mapPlanner()
{
    QMutexLocker locker(&mutex);
    owner->mapPlannerEvent(mapPlannerImage.constData(), unsigned(mapPlannerImage.size()), mapPlannerInfo);
}

void Ambrix4Impl::store_mclayout(const QByteArray &data)
{
    store(mclayout, data);
}

void Ambrix4Impl::store_mcstatus(const QByteArray &data)
{
    store(mcstatus, data);
}

void Ambrix4Impl::store_pathnetwork(const QByteArray &data)
{
    store(pathnetwork, data);
}

void Ambrix4Impl::store_localizationMode(const QByteArray &data)
{
    store(localizationMode, data);
}

void Ambrix4Impl::store_smartlog(const QByteArray &data)
{
    enqueue(smartlog, data);
}

void Ambrix4Impl::store_smartnavigationplan(const QByteArray &data)
{
    store(smartnavigationplan, data);
}

void Ambrix4Impl::store_smartlocations(const QByteArray &data)
{
    store(smartlocations, data);
}

void Ambrix4Impl::store_smartstations(const QByteArray &data)
{
    store(smartstations, data);
}

void Ambrix4Impl::store_smartrobotinfo(const QByteArray &data)
{
    store(smartrobotinfo, data);
}

void Ambrix4Impl::store_smartmyrobotid(const QByteArray &data)
{
    store(smartmyrobotid, data);
}

void Ambrix4Impl::store_smartjoblist(const QByteArray &data)
{
    store(smartjoblist, data);
}

void Ambrix4Impl::store_mapDir(const QByteArray &data)
{
    store(mapDir, data);
}

void Ambrix4Impl::store_mapDirWithData(const QByteArray &jsonData, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    mapDirWithDataJson = jsonData;
    mapDirWithDataData = data;
}

void Ambrix4Impl::store_fleetcom_response(const QByteArray &data)
{
    enqueue(fleetcom_response, data);
}

void Ambrix4Impl::store_mapDir_response(const QByteArray &jsonData, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    mapDir_responseJson = jsonData;
    mapDir_responseData = data;
}

void Ambrix4Impl::store_map(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety)
{
    storeMap(mapImage, mapInfo, data, width, height, resolution, offsetx, offsety);
}

void Ambrix4Impl::store_mapPlanner(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety)
{
    storeMap(mapPlannerImage, mapPlannerInfo, data, width, height, resolution, offsetx, offsety);
}

} // namespace api2
} // namespace veldo
} // namespace zel
