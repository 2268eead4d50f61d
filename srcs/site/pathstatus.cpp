#include "srcs/site/pathstatus.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/site/pathstatusdata.h"

#include <QJsonArray>
#include <QPointer>

#include <cstring>
#include <limits>
#include <utility>

namespace {

QPointer<PathStatus> current;

// The document's object when it holds `key`; otherwise the drop is logged (a document the
// reader refused by the limit's own warning) and false returned.
bool readDocument(const char *data, unsigned int size, const char *key, const ValueLimit &limit,
                  RepeatedWarning &invalid, QJsonObject *object)
{
    const QByteArray bytes = size <= unsigned(std::numeric_limits<int>::max())
                                 ? QByteArray::fromRawData(data, data ? int(size) : 0)
                                 : QByteArray();
    const JsonReader::Result read = JsonReader::parseObject(bytes, limit);
    const auto warn = [&](const QString &) { invalid.warn(logExcerpt(bytes)); };
    if (read.refused(warn))
        return false;
    *object = read.object();
    if (object->contains(QLatin1String(key)))
        return true;
    warn(QString());
    return false;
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

void PathStatus::setLayout(const char *data, unsigned int size)
{
    // A layout replaces every point, and the scene every point's item: the bytes of the layout
    // held again would cost that and lose the points' statuses, for nothing.
    if (m_hasLayout && size == unsigned(m_layoutBytes.size())
        && (size == 0 || std::memcmp(data, m_layoutBytes.constData(), size) == 0)) {
        qCDebug(lcPathStatus) << "PathStatus::setLayout: Received identical layout data";
        return;
    }
    QJsonObject document;
    if (!readDocument(data, size, "DATA", DocumentLimits::PathLayout, m_invalidLayout, &document))
        return;
    clear();
    m_layoutBytes = QByteArray(data, int(size));
    m_hasLayout = true;
    const QJsonArray nodes = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &entry : nodes) {
        const QJsonObject fields = entry.toObject();
        const int id = JsonReader::toInt(fields.value(QStringLiteral("id")));
        auto *node = new PathStatusData(id, this);
        node->setX(JsonReader::toDouble(fields.value(QStringLiteral("x"))));
        node->setY(JsonReader::toDouble(fields.value(QStringLiteral("y"))));
        node->setPathId(JsonReader::toInt(fields.value(QStringLiteral("path"))));
        node->setGoalPoseId(JsonReader::toInt(fields.value(QStringLiteral("pose"))));
        qCDebug(lcPathStatus).nospace() << "Create path node " << id << " x:" << node->x() << " y:" << node->y();
        // A repeated id takes the place of the earlier node.
        delete m_nodes.take(id);
        m_nodes.insert(id, node);
    }
    emit layoutChanged();
}

void PathStatus::setStatus(const char *data, unsigned int size)
{
    QJsonObject document;
    if (!readDocument(data, size, "STATUS", DocumentLimits::PathStatuses, m_invalidStatus, &document))
        return;
    const QJsonArray entries = document.value(QStringLiteral("STATUS")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject fields = entry.toObject();
        const int id = JsonReader::toInt(fields.value(QStringLiteral("id")));
        PathStatusData *node = m_nodes.value(id);
        if (!node) {
            m_unknownNode.warn(QString::number(id));
            continue;
        }
        node->setStatus(JsonReader::toInt(fields.value(QStringLiteral("sts"))));
        node->setRobotId(JsonReader::toInt(fields.value(QStringLiteral("rId"))));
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

