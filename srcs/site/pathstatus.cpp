#include "srcs/site/pathstatus.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/site/pathstatusdata.h"

#include <QJsonArray>
#include <QPointer>

namespace {

QPointer<PathStatus> current;

// Whether a document was read with its list; a refusal, or a document without the list, is
// logged.
template<typename Values>
bool readable(const JsonReader::Reading<std::optional<Values>> &reading, const QByteArray &bytes,
              RepeatedWarning &invalid)
{
    const auto warn = [&](const QString &) { invalid.warn(logExcerpt(bytes)); };
    if (reading.result.refused(warn))
        return false;
    if (reading.values)
        return true;
    warn(QString());
    return false;
}

// The entries of the document's list `key`, each read by `entry`; none without the list.
template<typename Value, typename Entry>
std::optional<QVector<Value>> readList(const QJsonObject &document, QLatin1String key, Entry &&entry)
{
    const auto list = document.constFind(key);
    if (list == document.constEnd())
        return std::nullopt;
    const QJsonArray entries = list->toArray();
    QVector<Value> values;
    values.reserve(entries.size());
    for (const QJsonValue &value : entries)
        values.append(entry(value.toObject()));
    return values;
}

} // namespace

PathStatus::PathStatus(QObject *parent)
    : QObject(parent)
    , m_invalidLayout(lcPathStatus, "PathStatus::setLayout: Invalid JSON data received.")
    , m_invalidStatus(lcPathStatus, "PathStatus::setStatus: Invalid JSON data received.")
    , m_unknownNode(lcPathStatus, "PathStatus::setStatus: unable to find node with id:")
{
    current = this;
}

PathStatus::~PathStatus()
{
    qCDebug(lcPathStatus) << "PathStatus::~PathStatus()";
}

PathStatus *PathStatus::instance()
{
    return current;
}

PathStatus::LayoutReading PathStatus::readLayout(const QByteArray &data)
{
    return JsonReader::readObject<std::optional<QVector<LayoutPoint>>>(
        data, DocumentLimits::PathLayout, [](const QJsonObject &document) {
            return readList<LayoutPoint>(document, QLatin1String("DATA"), [](const QJsonObject &fields) {
                return LayoutPoint{JsonReader::toInt(fields.value(QStringLiteral("id"))),
                                   JsonReader::toDouble(fields.value(QStringLiteral("x"))),
                                   JsonReader::toDouble(fields.value(QStringLiteral("y"))),
                                   JsonReader::toInt(fields.value(QStringLiteral("path"))),
                                   JsonReader::toInt(fields.value(QStringLiteral("pose")))};
            });
        });
}

PathStatus::StatusReading PathStatus::readStatus(const QByteArray &data)
{
    return JsonReader::readObject<std::optional<QVector<PointStatus>>>(
        data, DocumentLimits::PathStatuses, [](const QJsonObject &document) {
            return readList<PointStatus>(document, QLatin1String("STATUS"), [](const QJsonObject &fields) {
                return PointStatus{JsonReader::toInt(fields.value(QStringLiteral("id"))),
                                   JsonReader::toInt(fields.value(QStringLiteral("sts"))),
                                   JsonReader::toInt(fields.value(QStringLiteral("rId")))};
            });
        });
}

void PathStatus::setLayout(const QByteArray &data, const LayoutReading *reading)
{
    // A layout replaces every point, and the scene every point's item: the bytes of the layout
    // held again would cost that and lose the points' statuses, for nothing.
    if (m_hasLayout && data == m_layoutBytes) {
        qCDebug(lcPathStatus) << "PathStatus::setLayout: Received identical layout data";
        return;
    }
    const LayoutReading readHere = reading ? LayoutReading() : readLayout(data);
    const LayoutReading &read = reading ? *reading : readHere;
    if (!readable(read, data, m_invalidLayout))
        return;
    clear();
    m_layoutBytes = data;
    m_hasLayout = true;
    for (const LayoutPoint &point : *read.values) {
        auto *node = new PathStatusData(point.id, this);
        node->setX(point.x);
        node->setY(point.y);
        node->setPathId(point.pathId);
        node->setGoalPoseId(point.goalPoseId);
        qCDebug(lcPathStatus).nospace() << "Create path node " << point.id << " x:" << node->x() << " y:" << node->y();
        // A repeated id takes the place of the earlier node.
        delete m_nodes.take(point.id);
        m_nodes.insert(point.id, node);
    }
    emit layoutChanged();
}

void PathStatus::setStatus(const QByteArray &data, const StatusReading *reading)
{
    const StatusReading readHere = reading ? StatusReading() : readStatus(data);
    const StatusReading &read = reading ? *reading : readHere;
    if (!readable(read, data, m_invalidStatus))
        return;
    for (const PointStatus &point : *read.values) {
        PathStatusData *node = m_nodes.value(point.id);
        if (!node) {
            m_unknownNode.warn(QString::number(point.id));
            continue;
        }
        node->setStatus(point.status);
        node->setRobotId(point.robotId);
    }
    emit statusesChanged();
}

QVariantList PathStatus::layout() const
{
    QVariantList nodes;
    nodes.reserve(m_nodes.size());
    for (PathStatusData *node : m_nodes)
        nodes << QVariant::fromValue(node);
    return nodes;
}

void PathStatus::clear()
{
    m_hasLayout = false;
    m_layoutBytes.clear();
    for (PathStatusData *node : qAsConst(m_nodes)) {
        node->leave();
        m_gone.add(node);
    }
    m_nodes.clear();
    emit layoutChanged();
}

