#include "tools/livesite/sitedocuments.h"

#include "simfleet/document.h"
#include "simfleet/fleetmaster.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace livesite {

namespace {

// A reproducible number in [0, range), to the centimetre.
double spread(int i, int salt, double range)
{
    // A mix of the bits, so that neighbouring entries land far apart over the whole site.
    quint32 h = quint32(i) * 2654435761u + quint32(salt) * 0x9e3779b9u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return std::round((h % 100000) / 100000.0 * range * 100) / 100;
}

// The other site lies half a metre off the first, so that no entry of it is where one of the
// first was.
QPointF siteOffset(int site)
{
    return site == 0 ? QPointF(0, 0) : QPointF(0.5, -0.5);
}

QByteArray dataDocument(const char *key, const QJsonArray &entries)
{
    return zel::simfleet::compactJson(QJsonObject{{QLatin1String(key), entries}});
}

} // namespace

int firstPoseId(int site, bool replaced)
{
    return 1 + site * 20000 + (replaced ? MaxGoalPoses : 0);
}

int firstStationId(int site, bool replaced)
{
    return 1 + site * 5000 + (replaced ? MaxStations : 0);
}

QByteArray locations(int site, int count, int firstId)
{
    QJsonArray entries;
    const QPointF offset = siteOffset(site);
    for (int i = firstId; i < firstId + count; ++i) {
        const char *type = i % 7 == 0 ? "charging" : i % 3 == 0 ? "parking" : "pose";
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), offset.x() + spread(i, 1, 300)},
                               {QStringLiteral("y"), offset.y() - spread(i, 2, 200)},
                               {QStringLiteral("phi"), double((i * 37) % 360 - 180)},
                               {QStringLiteral("type"), QLatin1String(type)}};
    }
    return dataDocument("DATA", entries);
}

QByteArray stations(int site, int count, int firstId, int firstPoseId, int poses)
{
    QJsonArray entries;
    const QPointF offset = siteOffset(site);
    for (int i = firstId; i < firstId + count; ++i) {
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), offset.x() + spread(i, 3, 300)},
                               {QStringLiteral("y"), offset.y() - spread(i, 4, 200)},
                               {QStringLiteral("phi"), double((i * 90) % 360)},
                               {QStringLiteral("stationType"), i % 2 ? QStringLiteral("Conveyor") : QStringLiteral("Lathe")},
                               {QStringLiteral("approachLocation"), poses > 0 ? firstPoseId + (i * 13) % poses : -1}};
    }
    return dataDocument("DATA", entries);
}

QByteArray layout(int site, int count, bool replaceOne)
{
    QJsonArray entries;
    const QPointF offset = siteOffset(site);
    const int first = 1 + site * 30000;
    for (int i = 0; i < count; ++i) {
        const int path = i / 20;
        entries << QJsonObject{{QStringLiteral("id"), first + i + (replaceOne && i == count - 1 ? count : 0)},
                               {QStringLiteral("x"), offset.x() + spread(path, 5, 280) + i % 20},
                               {QStringLiteral("y"), offset.y() - spread(path, 6, 200)},
                               {QStringLiteral("path"), path + 1},
                               {QStringLiteral("pose"), (i + 1) % 10 == 0 ? (i + 1) / 10 : 0}};
    }
    return dataDocument("DATA", entries);
}

QByteArray statuses(int site, int count)
{
    QJsonArray entries;
    const int first = 1 + site * 30000;
    for (int i = 0; i < count; ++i) {
        const int path = i / 20;
        const int status = path % 4;
        entries << QJsonObject{{QStringLiteral("id"), first + i},
                               {QStringLiteral("sts"), status},
                               {QStringLiteral("rId"), status ? 1 + path % 40 : 0}};
    }
    return dataDocument("STATUS", entries);
}

QPointF nodePosition(int site, int i, int k)
{
    return siteOffset(site) + QPointF(1 + (i % 64) * 5.0 + k * 1.2, -1 - (i / 64) * 2.0);
}

QVector<QPointF> areaCorners(int site, int i, int corners, AreaShape shape, double turn)
{
    // Below the grid of paths, which ends 129 m down.
    const double pitch = shape == AreaShape::Squares ? 22.0 : 7.0;
    const QPointF centre = siteOffset(site) + QPointF(1 + pitch / 2 + (i % 16) * pitch, -132 - pitch / 2 - (i / 16) * pitch);
    QVector<QPointF> polygon;
    for (int k = 0; k < corners; ++k) {
        if (shape == AreaShape::Discs) {
            const double a = 2 * M_PI * k / corners;
            polygon << centre + 3.0 * QPointF(std::cos(a), std::sin(a));
        } else if (shape == AreaShape::Stars) {
            // Every 31st corner of the disc's: for 64 corners the step shares no divisor with
            // the count, so the outline is one closed walk through all of them.
            const int step = corners / 2 - 1;
            const double a = turn + 2 * M_PI * double((k * step) % corners) / corners;
            polygon << centre + 3.0 * QPointF(std::cos(a), std::sin(a));
        } else {
            // The square's outline walked with its corners spread along the sides.
            const double t = 4.0 * k / corners;
            const int side = int(t);
            const double f = t - side;
            const QPointF from[] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
            const QPointF to = from[(side + 1) % 4];
            polygon << centre + from[side] + f * (to - from[side]);
        }
    }
    return polygon;
}

QByteArray pathNetwork(int site, int paths, int areas, int corners, AreaShape shape, double turn)
{
    QVector<zel::simfleet::PathSpec> specs;
    for (int i = 0; i < paths; ++i) {
        zel::simfleet::PathSpec path;
        path.direction = 1 + i % 3;
        for (int k = 0; k < NodesPerPath; ++k)
            path.nodes << nodePosition(site, i, k);
        specs << path;
    }
    QVector<QVector<QPointF>> polygons;
    for (int i = 0; i < areas; ++i)
        polygons << areaCorners(site, i, corners, shape, turn);
    return zel::simfleet::pathNetworkXml(specs, polygons);
}

} // namespace livesite
