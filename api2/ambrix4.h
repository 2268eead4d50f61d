#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

#include <QByteArray>
#include <QList>

namespace zel {
namespace veldo {
namespace api2 {

class Ambrix4Impl;

// Size and placement of a site map as the topic gives them, and how many maps of this kind
// the component has stored so far.
class Ambrix4MapInfo
{
public:
    int width = 0;
    int height = 0;
    float resolution = 0;
    float offsetx = 0;
    float offsety = 0;
    int counter = 0;
};

// The fleet master's documents, log lines, command responses and maps, and the commands and
// edits sent to it. Bound to the first connection of the process.
class Ambrix4 : public ComObject
{
public:
    Ambrix4();
    ~Ambrix4() override;

    void setComId(const ComId &id);

    // The kinds of send, each on a topic of its own.
    enum Send { FleetcomRequest, MapDirRequest, PathnetworkEdited, MapPlannerEdited };

    // Whether a send would go out now: the bound connection is up and has taken the server's
    // configuration. Any thread; a connection that ends just after still loses the send.
    bool canSend() const;
    // The same for one kind of send, whose topic the server's configuration must also leave
    // open to clients. Advisory: the server may send another configuration at any time.
    bool canSend(Send send) const;

    // Senders: nothing is sent, and nothing reported, when the bound connection is gone.
    void sendFleetcomRequest(const char *message);
    void sendMapDirRequest(const char *infoData, unsigned int infoSize, const char *data, unsigned int dataSize);
    void sendMapDirRequest(const char *infoData, unsigned int infoSize);
    void sendPathnetworkEdited(const char *data, unsigned int size);
    void sendMapPlannerEdited(const char *data, unsigned int size);
    virtual void mclayoutEvent(const char *data, const unsigned int dataSize) {}
    virtual void mcstatusEvent(const char *data, const unsigned int dataSize) {}
    virtual void pathnetworkEvent(const char *data, const unsigned int dataSize) {}
    virtual void localizationModeEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartlogEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartnavigationplanEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartlocationsEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartstationsEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartrobotinfoEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartmyrobotidEvent(const char *data, const unsigned int dataSize) {}
    virtual void smartjoblistEvent(const char *data, const unsigned int dataSize) {}
    virtual void mapDirEvent(const char *data, const unsigned int dataSize) {}
    virtual void mapDirWithDataEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                     const unsigned int dataSize)
    {
    }
    virtual void fleetcom_responseEvent(const char *data, const unsigned int dataSize) {}
    virtual void mapDir_responseEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                     const unsigned int dataSize)
    {
    }
    virtual void mapEvent(const char *data, unsigned int dataSize, const Ambrix4MapInfo &info) {}
    virtual void mapPlannerEvent(const char *data, unsigned int dataSize, const Ambrix4MapInfo &info) {}

private:
    template <typename Publish>
    void send(Publish sendOne);

    Ambrix4Impl *d;
};

class Ambrix4Reader
{
public:
    virtual ~Ambrix4Reader() = default;
    virtual void apply_mclayout() = 0;
    virtual void apply_mcstatus() = 0;
    virtual void apply_pathnetwork() = 0;
    virtual void apply_localizationMode() = 0;
    virtual void apply_smartlog() = 0;
    virtual void apply_smartnavigationplan() = 0;
    virtual void apply_smartlocations() = 0;
    virtual void apply_smartstations() = 0;
    virtual void apply_smartrobotinfo() = 0;
    virtual void apply_smartmyrobotid() = 0;
    virtual void apply_smartjoblist() = 0;
    virtual void apply_mapDir() = 0;
    virtual void apply_mapDirWithData() = 0;
    virtual void apply_fleetcom_response() = 0;
    virtual void apply_mapDir_response() = 0;
    virtual void apply_map() = 0;
    virtual void apply_mapPlanner() = 0;
    virtual void store_mclayout(const QByteArray &data) = 0;
    virtual void store_mcstatus(const QByteArray &data) = 0;
    virtual void store_pathnetwork(const QByteArray &data) = 0;
    virtual void store_localizationMode(const QByteArray &data) = 0;
    virtual void store_smartlog(const QByteArray &data) = 0;
    virtual void store_smartnavigationplan(const QByteArray &data) = 0;
    virtual void store_smartlocations(const QByteArray &data) = 0;
    virtual void store_smartstations(const QByteArray &data) = 0;
    virtual void store_smartrobotinfo(const QByteArray &data) = 0;
    virtual void store_smartmyrobotid(const QByteArray &data) = 0;
    virtual void store_smartjoblist(const QByteArray &data) = 0;
    virtual void store_mapDir(const QByteArray &data) = 0;
    virtual void store_mapDirWithData(const QByteArray &jsonData, const QByteArray &data) = 0;
    virtual void store_fleetcom_response(const QByteArray &data) = 0;
    virtual void store_mapDir_response(const QByteArray &jsonData, const QByteArray &data) = 0;
    virtual void store_map(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety) = 0;
    virtual void store_mapPlanner(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety) = 0;
};

class Ambrix4Impl : public detail::ComponentImpl<Ambrix4, Ambrix4Reader>
{
public:
    using ComponentImpl::ComponentImpl;

    void apply_mclayout() override;
    void apply_mcstatus() override;
    void apply_pathnetwork() override;
    void apply_localizationMode() override;
    void apply_smartlog() override;
    void apply_smartnavigationplan() override;
    void apply_smartlocations() override;
    void apply_smartstations() override;
    void apply_smartrobotinfo() override;
    void apply_smartmyrobotid() override;
    void apply_smartjoblist() override;
    void apply_mapDir() override;
    void apply_mapDirWithData() override;
    void apply_fleetcom_response() override;
    void apply_mapDir_response() override;
    void apply_map() override;
    void apply_mapPlanner() override;
    void store_mclayout(const QByteArray &data) override;
    void store_mcstatus(const QByteArray &data) override;
    void store_pathnetwork(const QByteArray &data) override;
    void store_localizationMode(const QByteArray &data) override;
    void store_smartlog(const QByteArray &data) override;
    void store_smartnavigationplan(const QByteArray &data) override;
    void store_smartlocations(const QByteArray &data) override;
    void store_smartstations(const QByteArray &data) override;
    void store_smartrobotinfo(const QByteArray &data) override;
    void store_smartmyrobotid(const QByteArray &data) override;
    void store_smartjoblist(const QByteArray &data) override;
    void store_mapDir(const QByteArray &data) override;
    void store_mapDirWithData(const QByteArray &jsonData, const QByteArray &data) override;
    void store_fleetcom_response(const QByteArray &data) override;
    void store_mapDir_response(const QByteArray &jsonData, const QByteArray &data) override;
    void store_map(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety) override;
    void store_mapPlanner(const QByteArray &data, int width, int height, float resolution, float offsetx, float offsety) override;

private:
    // Queued documents: at most this many wait for the next delivery; older ones give way.
    static const int MaxQueued = 20;

    void applyDocument(const QByteArray &document, void (Ambrix4::*callback)(const char *, const unsigned int));
    void applyQueue(QList<QByteArray> &queue, void (Ambrix4::*callback)(const char *, const unsigned int));
    void applyPair(const QByteArray &json, const QByteArray &data,
                   void (Ambrix4::*callback)(const char *, const unsigned int, const char *, const unsigned int));
    void store(QByteArray &document, const QByteArray &data);
    void enqueue(QList<QByteArray> &queue, const QByteArray &data);
    void storeMap(QByteArray &image, Ambrix4MapInfo &info, const QByteArray &data, int width, int height,
                  float resolution, float offsetx, float offsety);

    QByteArray mclayout;
    QByteArray mcstatus;
    QByteArray pathnetwork;
    QByteArray localizationMode;
    QList<QByteArray> smartlog;
    QByteArray smartnavigationplan;
    QByteArray smartlocations;
    QByteArray smartstations;
    QByteArray smartrobotinfo;
    QByteArray smartmyrobotid;
    QByteArray smartjoblist;
    QByteArray mapDir;
    QByteArray mapDirWithDataJson, mapDirWithDataData;
    QList<QByteArray> fleetcom_response;
    QByteArray mapDir_responseJson, mapDir_responseData;
    QByteArray mapImage;
    Ambrix4MapInfo mapInfo;
    QByteArray mapPlannerImage;
    Ambrix4MapInfo mapPlannerInfo;
};

} // namespace api2
} // namespace veldo
} // namespace zel
