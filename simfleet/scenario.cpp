#include "simfleet/scenario.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cmath>

static void initScenarioResources()
{
    Q_INIT_RESOURCE(scenarios);
}

namespace zel {
namespace simfleet {

namespace {

QPointF pointOf(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return QPointF(pair.at(0).toDouble(), pair.at(1).toDouble());
}

QVector<QPointF> pointsOf(const QJsonValue &value)
{
    QVector<QPointF> points;
    for (const QJsonValue &p : value.toArray())
        points << pointOf(p);
    return points;
}

SiteMap mapOf(const QJsonObject &o)
{
    SiteMap m;
    m.name = o.value(QLatin1String("name")).toString();
    m.widthMetres = o.value(QLatin1String("width")).toDouble(m.widthMetres);
    m.heightMetres = o.value(QLatin1String("height")).toDouble(m.heightMetres);
    m.resolution = o.value(QLatin1String("resolution")).toDouble(m.resolution);
    const QPointF offset = pointOf(o.value(QLatin1String("offset")));
    m.offsetx = offset.x();
    m.offsety = offset.y();
    m.markers = pointsOf(o.value(QLatin1String("markers")));
    return m;
}

ScenarioRobot robotOf(const QJsonObject &o)
{
    ScenarioRobot r;
    r.id = o.value(QLatin1String("id")).toInt();
    r.loop = pointsOf(o.value(QLatin1String("loop")));
    r.start = o.value(QLatin1String("start")).toDouble();
    r.speed = o.value(QLatin1String("speed")).toDouble(r.speed);
    r.state = o.value(QLatin1String("state")).toString(r.state);
    r.subState = o.value(QLatin1String("sub-state")).toString(r.subState);
    r.onMaster = o.value(QLatin1String("onMaster")).toBool();
    return r;
}

} // namespace

double loopLength(const QVector<QPointF> &loop)
{
    double length = 0;
    for (int i = 0; i < loop.size(); ++i) {
        const QPointF d = loop.at((i + 1) % loop.size()) - loop.at(i);
        length += std::hypot(d.x(), d.y());
    }
    return length;
}

int SiteMap::widthPixels() const
{
    return qBound(1, int(std::lround(widthMetres / resolution)), SiteMap::MaxSide);
}

int SiteMap::heightPixels() const
{
    return qBound(1, int(std::lround(heightMetres / resolution)), SiteMap::MaxSide);
}

QByteArray SiteMap::png(int maxSide) const
{
    const int w = widthPixels();
    const int h = heightPixels();
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(254);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(1, 1, w - 2, h - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Row 0 of the image is the map's top edge.
    const int side = qMax(3, int(0.2 / resolution));
    for (const QPointF &m : markers) {
        const int px = int(std::lround((m.x() - offsetx) / resolution));
        const int py = h - 1 - int(std::lround((m.y() - offsety) / resolution));
        painter.drawRect(px - side / 2, py - side / 2, side, side);
    }
    painter.end();
    if (maxSide > 0 && qMax(w, h) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Scenario Scenario::fromJson(const QByteArray &json, QString *error)
{
    Scenario s;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                             : QStringLiteral("not a JSON object");
        return s;
    }
    if (error)
        error->clear();
    const QJsonObject root = document.object();
    for (const QJsonValue &v : root.value(QLatin1String("maps")).toArray()) {
        const SiteMap m = mapOf(v.toObject());
        if (!(m.resolution > 0 && m.widthMetres > 0 && m.heightMetres > 0)) {
            if (error)
                *error = QStringLiteral("map \"%1\": resolution, width and height must be positive").arg(m.name);
            return Scenario();
        }
        s.maps << m;
    }
    if (s.maps.isEmpty())
        s.maps << SiteMap{QStringLiteral("site"), 20, 15, 0.05, 0, 0, {}};
    s.defaultMap = root.value(QLatin1String("defaultMap")).toString(s.maps.first().name);
    for (const QJsonValue &v : root.value(QLatin1String("robots")).toArray())
        s.robots << robotOf(v.toObject());
    for (const QJsonValue &v : root.value(QLatin1String("locations")).toArray()) {
        const QJsonObject o = v.toObject();
        s.locations << Location{o.value(QLatin1String("id")).toInt(), o.value(QLatin1String("x")).toDouble(),
                                o.value(QLatin1String("y")).toDouble(), o.value(QLatin1String("phi")).toDouble(),
                                o.value(QLatin1String("type")).toString(QStringLiteral("pose"))};
    }
    for (const QJsonValue &v : root.value(QLatin1String("stations")).toArray()) {
        const QJsonObject o = v.toObject();
        s.stations << Station{o.value(QLatin1String("id")).toInt(), o.value(QLatin1String("x")).toDouble(),
                              o.value(QLatin1String("y")).toDouble(), o.value(QLatin1String("phi")).toDouble(),
                              o.value(QLatin1String("stationType")).toString(),
                              o.value(QLatin1String("approachLocation")).toInt(-1)};
    }
    s.stationTypes = root.value(QLatin1String("stationTypes")).toArray();
    for (const QJsonValue &v : root.value(QLatin1String("paths")).toArray()) {
        const QJsonObject o = v.toObject();
        s.paths << PathSpec{o.value(QLatin1String("direction")).toInt(1), o.value(QLatin1String("width")).toDouble(1.0),
                            pointsOf(o.value(QLatin1String("nodes")))};
    }
    for (const QJsonValue &v : root.value(QLatin1String("areas")).toArray())
        s.areas << pointsOf(v);
    for (const QJsonValue &v : root.value(QLatin1String("jobs")).toArray()) {
        const QJsonObject o = v.toObject();
        s.jobs << Job{o.value(QLatin1String("id")).toInt(), o.value(QLatin1String("robotid")).toInt(),
                      o.value(QLatin1String("type")).toString(), o.value(QLatin1String("state")).toString()};
    }
    s.myRobotId = root.value(QLatin1String("myRobotId")).toInt();
    return s;
}

Scenario Scenario::fromFile(const QString &fileName, QString *error)
{
    QFile file(fileName);
    // A scenario is a small document; a huge file is a mistake, not a site.
    const qint64 kMaxScenarioBytes = 16 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxScenarioBytes) {
        if (error)
            *error = file.isOpen() ? QStringLiteral("%1: larger than 16 MiB").arg(fileName)
                                   : QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return Scenario();
    }
    return fromJson(file.readAll(), error);
}

Scenario Scenario::builtIn()
{
    initScenarioResources();
    QString error;
    Scenario s = fromFile(QStringLiteral(":/simfleet/scenarios/default.json"), &error);
    Q_ASSERT(error.isEmpty());
    return s;
}

void Scenario::spreadRobots(int count)
{
    ScenarioRobot base = robots.isEmpty() ? ScenarioRobot() : robots.first();
    if (base.loop.isEmpty())
        base.loop = {QPointF(1, 1), QPointF(maps.first().widthMetres - 1, 1)};
    const double length = loopLength(base.loop);
    robots.clear();
    for (int i = 0; i < count; ++i) {
        ScenarioRobot r = base;
        r.id = base.id + i;
        r.start = base.start + length * i / count;
        r.onMaster = base.onMaster && i == 0;
        robots << r;
    }
}

const SiteMap *Scenario::map(const QString &name) const
{
    for (const SiteMap &m : maps) {
        if (m.name == name)
            return &m;
    }
    return nullptr;
}

} // namespace simfleet
} // namespace zel
