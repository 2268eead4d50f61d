#include "simfleet/fleetmaster.h"

#include "simfleet/framelog.h"
#include "simfleet/logging.h"
#include "simfleet/simserver.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonObject>
#include <QLineF>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace zel {
namespace simfleet {

namespace {

const QString kMapDirectory = SimServer::channelTopic(35);
const QString kDrawings = SimServer::channelTopic(34);
// What clients can make the master keep: more jobs or maps are refused.
const int kMaxJobs = 10000;
const int kMaxMaps = 100;
// A preview's longest side, in pixels.
const int kPreviewSide = 64;

// The words of a command; a text in double quotes is one word without its quotes.
QStringList commandWords(const QString &text)
{
    QStringList words;
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        words << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    return words;
}

bool toInt(const QString &word, int *value)
{
    bool ok = false;
    *value = word.toInt(&ok);
    return ok;
}

bool toReal(const QString &word, double *value)
{
    bool ok = false;
    *value = word.toDouble(&ok);
    return ok && std::isfinite(*value);
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QByteArray pathNetworkXml(const QVector<PathSpec> &paths, const QVector<QVector<QPointF>> &areas)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(QStringLiteral("root"));
    w.writeStartElement(QStringLiteral("paths"));
    int nodeId = 0;
    for (int i = 0; i < paths.size(); ++i) {
        w.writeStartElement(QStringLiteral("path"));
        w.writeAttribute(QStringLiteral("id"), QString::number(i + 1));
        w.writeAttribute(QStringLiteral("direction"), QString::number(paths[i].direction));
        w.writeAttribute(QStringLiteral("width"), number(paths[i].width));
        w.writeStartElement(QStringLiteral("nodes"));
        for (const QPointF &p : paths[i].nodes) {
            w.writeStartElement(QStringLiteral("node"));
            w.writeAttribute(QStringLiteral("id"), QString::number(++nodeId));
            w.writeTextElement(QStringLiteral("x"), number(p.x()));
            w.writeTextElement(QStringLiteral("y"), number(p.y()));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("areas"));
    for (int i = 0; i < areas.size(); ++i) {
        w.writeStartElement(QStringLiteral("area"));
        w.writeAttribute(QStringLiteral("id"), QString::number(i));
        for (const QPointF &p : areas[i]) {
            w.writeEmptyElement(QStringLiteral("point"));
            w.writeAttribute(QStringLiteral("x"), number(p.x()));
            w.writeAttribute(QStringLiteral("y"), number(p.y()));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    // The writer starts with a line break; the document starts with its root.
    return xml.trimmed() + '\n';
}

bool readPathNetwork(const QByteArray &xml, QVector<PathSpec> *paths, QString *error)
{
    QVector<PathSpec> read;
    QXmlStreamReader r(xml);
    QString coordinate;
    QPointF node;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isDTD()) {
            *error = QStringLiteral("a document type declaration is not accepted");
            return false;
        }
        if (r.isStartElement()) {
            const auto name = r.name();
            if (name == QLatin1String("path")) {
                PathSpec p;
                p.direction = r.attributes().value(QLatin1String("direction")).toInt();
                p.width = r.attributes().value(QLatin1String("width")).toDouble();
                read << p;
            } else if (name == QLatin1String("node")) {
                node = QPointF();
            } else if (name == QLatin1String("x") || name == QLatin1String("y")) {
                coordinate = name.toString();
            }
        } else if (r.isCharacters() && !coordinate.isEmpty()) {
            const double v = r.text().toDouble();
            coordinate == QLatin1String("x") ? node.setX(v) : node.setY(v);
        } else if (r.isEndElement()) {
            coordinate.clear();
            if (r.name() == QLatin1String("node") && !read.isEmpty())
                read.last().nodes << node;
        }
    }
    if (r.hasError()) {
        *error = r.errorString();
        return false;
    }
    *paths = read;
    return true;
}

FleetMaster::FleetMaster(SimServer *server, const Scenario &scenario, FrameLog *log, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_log(log)
    , m_documents(server)
    , m_maps(scenario.maps)
    , m_defaultMap(scenario.defaultMap)
    , m_locations(scenario.locations)
    , m_stations(scenario.stations)
    , m_paths(scenario.paths)
    , m_areas(scenario.areas)
    , m_jobs(scenario.jobs)
    , m_stationTypes(compactJson(QJsonObject{{QStringLiteral("station-types"), scenario.stationTypes}}))
    , m_myRobotId(scenario.myRobotId)
{
    for (const char *topic : {"fleetcom_request", "mapDir_request", "pathnetwork_edited", "mapPlannerEdited"})
        server->listenTo(QLatin1String(topic), [this](const ClientFrame &f) { handle(f); });
}

void FleetMaster::handle(const ClientFrame &f)
{
    m_log->append(f);
    if (f.topic == QLatin1String("fleetcom_request"))
        onCommand(f.text);
    else if (f.topic == QLatin1String("mapDir_request"))
        onMapDirRequest(f.json);
    else if (f.topic == QLatin1String("pathnetwork_edited"))
        onPathNetworkEdited(f.json);
    else if (f.topic == QLatin1String("mapPlannerEdited"))
        onPlannerEdited(f.json);
}

void FleetMaster::setRobots(const QVector<RobotEntry> &robots)
{
    m_robots = robots;
}

void FleetMaster::setRobotPosition(int id, const QPointF &position)
{
    for (RobotEntry &r : m_robots) {
        if (r.id == id)
            r.position = position;
    }
}

void FleetMaster::publishAll()
{
    for (const char *topic : {"smartmyrobotid", "localizationMode", "smartrobotinfo", "smartlocations", "smartstations",
                              "smartjoblist", "pathnetwork", "mclayout", "mcstatus"})
        update(QLatin1String(topic));
    update(kMapDirectory);
    update(kDrawings);
    update(QStringLiteral("map"));
    update(QStringLiteral("mapPlanner"));
}

QByteArray FleetMaster::stationTypes() const
{
    return m_stationTypes;
}

void FleetMaster::setStationTypes(const QByteArray &body)
{
    m_stationTypes = body;
}

void FleetMaster::publishStatus()
{
    update(QStringLiteral("mcstatus"));
}

void FleetMaster::update(const QString &topic)
{
    Document d;
    if (topic == kMapDirectory) {
        d = mapDirectory();
    } else if (topic == QLatin1String("map") || topic == QLatin1String("mapPlanner")) {
        // The planner's map may have been edited; the site map is always the default map.
        if (topic == QLatin1String("mapPlanner") && m_documents.contains(topic))
            d = m_documents.document(topic);
        const SiteMap *m = nullptr;
        for (const SiteMap &candidate : qAsConst(m_maps)) {
            if (candidate.name == m_defaultMap)
                m = &candidate;
        }
        if (!m && !m_maps.isEmpty())
            m = &m_maps.first();
        if (d.json.isEmpty() && m) {
            d.json = m->png();
            d.geometry = MapGeometry{m->widthPixels(), m->heightPixels(), m->resolution, m->offsetx, m->offsety};
        }
        d.topic = topic;
    } else {
        d.topic = topic;
        d.json = build(topic);
    }
    m_documents.publish(d);
}

QByteArray FleetMaster::build(const QString &topic) const
{
    if (topic == QLatin1String("smartrobotinfo"))
        return robotTable();
    if (topic == QLatin1String("smartmyrobotid"))
        return compactJson({{QStringLiteral("myrobotid"), QString::number(m_myRobotId)}});
    if (topic == QLatin1String("localizationMode"))
        return compactJson({{QStringLiteral("localization"), m_localization}, {QStringLiteral("veldoID"), m_slamRobot}});
    if (topic == QLatin1String("smartlocations")) {
        QJsonArray a;
        for (const Location &l : m_locations)
            a << QJsonObject{{QStringLiteral("id"), l.id}, {QStringLiteral("x"), l.x}, {QStringLiteral("y"), l.y},
                             {QStringLiteral("phi"), l.phi}, {QStringLiteral("type"), l.type}};
        return compactJson(dataObject(a));
    }
    if (topic == QLatin1String("smartstations")) {
        QJsonArray a;
        for (const Station &s : m_stations)
            a << QJsonObject{{QStringLiteral("id"), s.id},
                             {QStringLiteral("x"), s.x},
                             {QStringLiteral("y"), s.y},
                             {QStringLiteral("phi"), s.phi},
                             {QStringLiteral("stationType"), s.type},
                             {QStringLiteral("approachLocation"), s.approachLocation}};
        return compactJson(dataObject(a));
    }
    if (topic == QLatin1String("smartjoblist")) {
        QJsonArray a;
        for (const Job &j : m_jobs)
            a << QJsonObject{{QStringLiteral("id"), j.id},
                             {QStringLiteral("robotid"), j.robotId},
                             {QStringLiteral("type"), j.type},
                             {QStringLiteral("state"), j.state},
                             {QStringLiteral("error-state"), QString()}};
        return compactJson(dataObject(a));
    }
    if (topic == QLatin1String("pathnetwork"))
        return pathNetworkXml(m_paths, m_areas);
    if (topic == QLatin1String("mclayout"))
        return layout();
    if (topic == QLatin1String("mcstatus")) {
        // A node is taken (status 1) by a robot within a metre of it.
        QJsonArray a;
        int id = 0;
        for (const PathSpec &p : m_paths) {
            for (const QPointF &n : p.nodes) {
                int robot = 0;
                for (const RobotEntry &r : m_robots) {
                    if (QLineF(n, r.position).length() < 1.0)
                        robot = r.id;
                }
                a << QJsonObject{{QStringLiteral("id"), ++id}, {QStringLiteral("sts"), robot ? 1 : 0},
                                 {QStringLiteral("rId"), robot}};
            }
        }
        return compactJson({{QStringLiteral("STATUS"), a}});
    }
    if (topic == kDrawings)
        return drawings();
    return QByteArray();
}

QByteArray FleetMaster::robotTable() const
{
    QJsonArray a;
    for (const RobotEntry &r : m_robots)
        a << QJsonObject{{QStringLiteral("id"), r.id},
                         {QStringLiteral("state"), r.state},
                         {QStringLiteral("sub-state"), r.subState},
                         {QStringLiteral("fleet-type"), r.fleetType},
                         {QStringLiteral("timeliness"), r.timeliness},
                         {QStringLiteral("ipaddress"), r.address}};
    return compactJson(dataObject(a));
}

QByteArray FleetMaster::layout() const
{
    QJsonArray a;
    int id = 0;
    for (int i = 0; i < m_paths.size(); ++i) {
        for (const QPointF &n : m_paths[i].nodes) {
            int pose = 0;
            for (const Location &l : m_locations) {
                if (QLineF(n, QPointF(l.x, l.y)).length() < 0.5)
                    pose = l.id;
            }
            a << QJsonObject{{QStringLiteral("id"), ++id}, {QStringLiteral("x"), n.x()}, {QStringLiteral("y"), n.y()},
                             {QStringLiteral("path"), i + 1}, {QStringLiteral("pose"), pose}};
        }
    }
    return compactJson(dataObject(a));
}

// The fleet's own drawing: a frame round the default map and its name.
QByteArray FleetMaster::drawings() const
{
    QJsonArray lines;
    QJsonArray texts;
    for (const SiteMap &m : m_maps) {
        if (m.name != m_defaultMap)
            continue;
        const QPointF corners[] = {{m.offsetx, m.offsety},
                                   {m.offsetx + m.widthMetres, m.offsety},
                                   {m.offsetx + m.widthMetres, m.offsety + m.heightMetres},
                                   {m.offsetx, m.offsety + m.heightMetres}};
        for (int i = 0; i < 4; ++i) {
            const QPointF a = corners[i], b = corners[(i + 1) % 4];
            lines << QJsonObject{{QStringLiteral("key"), QStringLiteral("site-edge-%1").arg(i)},
                                 {QStringLiteral("x0"), a.x()}, {QStringLiteral("y0"), a.y()},
                                 {QStringLiteral("x1"), b.x()}, {QStringLiteral("y1"), b.y()},
                                 {QStringLiteral("width"), 0.05}, {QStringLiteral("color"), QStringLiteral("blue")},
                                 {QStringLiteral("cs"), QStringLiteral("map")}};
        }
        texts << QJsonObject{{QStringLiteral("key"), QStringLiteral("site-name")},
                             {QStringLiteral("text"), m.name},
                             {QStringLiteral("x"), m.offsetx + 0.5},
                             {QStringLiteral("y"), m.offsety + m.heightMetres - 0.5}};
    }
    return compactJson({{QStringLiteral("lines"), lines}, {QStringLiteral("texts"), texts}});
}

Document FleetMaster::mapDirectory() const
{
    Document d;
    d.topic = kMapDirectory;
    QJsonArray entries;
    for (const SiteMap &m : m_maps) {
        const QByteArray preview = m.png(kPreviewSide);
        entries << QJsonObject{{QStringLiteral("name"), m.name},
                               {QStringLiteral("isdefault"), m.name == m_defaultMap ? 1 : 0},
                               {QStringLiteral("previewOffset"), d.data.size()},
                               {QStringLiteral("previewSize"), preview.size()}};
        d.data += preview;
    }
    d.json = compactJson(dataObject(entries));
    return d;
}

void FleetMaster::respond(int robotId, const QString &state)
{
    m_documents.publish(Document{QStringLiteral("fleetcom_response"),
                     compactJson({{QStringLiteral("TYPE"), QStringLiteral("fleetcom-response")},
                              {QStringLiteral("veldoid"), QString::number(robotId)},
                              {QStringLiteral("COMMAND"), QStringLiteral("CommandInfo")},
                              {QStringLiteral("state"), state}}),
                     {},
                     {}});
}

void FleetMaster::setLocalization(const QString &mode, int robotId)
{
    m_localization = mode;
    m_slamRobot = robotId;
    update(QStringLiteral("localizationMode"));
}

void FleetMaster::setRobotState(int id, const QString &state, const QString &subState)
{
    for (RobotEntry &r : m_robots) {
        if (r.id == id) {
            r.state = state;
            r.subState = subState;
        }
    }
    update(QStringLiteral("smartrobotinfo"));
    emit robotStateSet(id, state);
}

void FleetMaster::removeJob(int jobId)
{
    for (int i = m_jobs.size() - 1; i >= 0; --i) {
        if (m_jobs[i].id == jobId)
            m_jobs.remove(i);
    }
    update(QStringLiteral("smartjoblist"));
}

bool FleetMaster::replacePositions(const QStringList &words)
{
    QVector<Location> read;
    for (int i = 1; i < words.size(); i += 6) {
        Location l;
        if (i + 5 >= words.size() || words[i] != QLatin1String("Position") || !toInt(words[i + 1], &l.id)
            || !toReal(words[i + 2], &l.x) || !toReal(words[i + 3], &l.y) || !toReal(words[i + 4], &l.phi))
            return false;
        l.type = words[i + 5];
        read << l;
    }
    m_locations = read;
    update(QStringLiteral("smartlocations"));
    if (m_layoutFromPaths)
        update(QStringLiteral("mclayout"));
    return true;
}

bool FleetMaster::replaceStations(const QStringList &words)
{
    QVector<Station> read;
    for (int i = 1; i < words.size(); i += 7) {
        Station s;
        if (i + 6 >= words.size() || words[i] != QLatin1String("Station") || !toInt(words[i + 1], &s.id)
            || !toReal(words[i + 2], &s.x) || !toReal(words[i + 3], &s.y) || !toReal(words[i + 4], &s.phi)
            || !toInt(words[i + 6], &s.approachLocation))
            return false;
        s.type = words[i + 5];
        read << s;
    }
    m_stations = read;
    update(QStringLiteral("smartstations"));
    return true;
}

void FleetMaster::onCommand(const QString &text)
{
    const QStringList w = commandWords(text);
    const QString command = w.value(0);
    int id = 0;
    const bool hasId = w.size() > 1 && toInt(w[1], &id);
    bool understood = true;
    if (command == QLatin1String("ReplacePositions")) {
        understood = replacePositions(w);
    } else if (command == QLatin1String("ReplaceStations")) {
        understood = replaceStations(w);
    } else if (command == QLatin1String("DeleteJob") && hasId) {
        removeJob(id);
    } else if (command == QLatin1String("EndJob") && hasId) {
        removeJob(id);
    } else if (command == QLatin1String("PushJob") && w.value(1) == QLatin1String("FollowPerson") && w.size() == 5) {
        int jobId = 0, robotId = 0;
        understood = toInt(w[2], &jobId) && toInt(w[4], &robotId) && m_jobs.size() < kMaxJobs;
        if (understood) {
            m_jobs << Job{jobId, robotId, QStringLiteral("followperson"), QStringLiteral("started")};
            update(QStringLiteral("smartjoblist"));
        }
    } else if (command == QLatin1String("StartMapping") && hasId && w.size() == 3) {
        m_mappingName = w[2];
        setLocalization(QStringLiteral("slam"), id);
    } else if ((command == QLatin1String("StopMapping") || command == QLatin1String("AbortMapping"))
               && m_mappingEndRefused) {
        respond(m_slamRobot, QStringLiteral("Error-%1 not possible now").arg(command));
    } else if (command == QLatin1String("StopMapping") && hasId) {
        if (m_localization == QLatin1String("slam") && !m_mappingName.isEmpty() && m_maps.size() < kMaxMaps) {
            SiteMap made = m_maps.isEmpty() ? SiteMap() : m_maps.first();
            made.name = m_mappingName;
            m_maps << made;
            m_mappingName.clear();
            update(kMapDirectory);
        }
        setLocalization(QStringLiteral("amcl"), 0);
    } else if (command == QLatin1String("AbortMapping")) {
        m_mappingName.clear();
        setLocalization(QStringLiteral("amcl"), 0);
    } else if (command == QLatin1String("SetRobotPose") && hasId && w.size() == 5) {
        double x = 0, y = 0, phi = 0;
        understood = toReal(w[2], &x) && toReal(w[3], &y) && toReal(w[4], &phi);
        if (understood)
            emit robotPoseSet(id, x, y, phi);
    } else if (command == QLatin1String("ClearError") && hasId) {
        setRobotState(id, QStringLiteral("idle"), QString());
        respond(id, QStringLiteral("ErrorCleared"));
    } else if (command == QLatin1String("AbortJobAndClearError") && hasId) {
        for (int i = m_jobs.size() - 1; i >= 0; --i) {
            if (m_jobs[i].robotId == id)
                m_jobs.remove(i);
        }
        update(QStringLiteral("smartjoblist"));
        setRobotState(id, QStringLiteral("idle"), QString());
        respond(id, QStringLiteral("JobAbortedErrorCleared"));
    } else {
        // Recorded only.
        return;
    }
    if (!understood)
        qCWarning(lcSimFleet).noquote() << "fleet command not understood, dropped:" << text.left(200);
}

void FleetMaster::onMapDirRequest(const QByteArray &json)
{
    QJsonObject request;
    QString error;
    if (!readRequest(json, &request, &error)) {
        qCWarning(lcSimFleet).noquote() << "map command dropped:" << error;
        return;
    }
    const QString command = request.value(QLatin1String("command")).toString();
    const QString name = request.value(QLatin1String("mapname")).toString();
    int index = -1;
    for (int i = 0; i < m_maps.size(); ++i) {
        if (m_maps[i].name == name)
            index = i;
    }
    QString result = QStringLiteral("ok");
    if (index < 0) {
        result = QStringLiteral("unknown map");
    } else if (command == QLatin1String("SetDefaultMap")) {
        m_defaultMap = name;
    } else if (command == QLatin1String("DeleteMap")) {
        m_maps.remove(index);
        if (m_defaultMap == name)
            m_defaultMap = m_maps.isEmpty() ? QString() : m_maps.first().name;
    } else {
        result = QStringLiteral("unknown command");
    }
    if (result == QLatin1String("ok"))
        update(kMapDirectory);
    m_documents.publish(Document{QStringLiteral("mapDir_response"),
                     compactJson({{QStringLiteral("command"), command},
                              {QStringLiteral("mapname"), name},
                              {QStringLiteral("result"), result}}),
                     {},
                     {}});
}

void FleetMaster::onPathNetworkEdited(const QByteArray &xml)
{
    QVector<PathSpec> paths;
    QString error;
    if (!readPathNetwork(xml, &paths, &error)) {
        qCWarning(lcSimFleet).noquote() << "edited path network dropped:" << error;
        return;
    }
    m_paths = paths;
    // The edited document itself goes out, areas and all.
    m_documents.publish(Document{QStringLiteral("pathnetwork"), xml, {}, {}});
    if (m_layoutFromPaths)
        update(QStringLiteral("mclayout"));
}

void FleetMaster::onPlannerEdited(const QByteArray &image)
{
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Larger maps are refused: the image header decides, before any pixel is decoded.
    if (!size.isValid() || size.width() > SiteMap::MaxSide || size.height() > SiteMap::MaxSide) {
        qCWarning(lcSimFleet).noquote() << "edited planner map dropped: not an image of a usable size";
        return;
    }
    Document d = m_documents.document(QStringLiteral("mapPlanner"));
    d.topic = QStringLiteral("mapPlanner");
    d.json = image;
    d.geometry.width = size.width();
    d.geometry.height = size.height();
    m_documents.publish(d);
}

} // namespace simfleet
} // namespace zel
