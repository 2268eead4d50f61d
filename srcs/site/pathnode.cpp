#include "srcs/site/pathnode.h"

#include "srcs/site/goalposelookup.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"

PathNode::PathNode(int id, Path *path)
    : QObject(path)
    , m_id(id)
    , m_path(path)
{
}

PathNode::~PathNode()
{
    qCDebug(lcPathNetwork) << "PathNode::~PathNode";
    emit removed();
}

void PathNode::setId(int id)
{
    qCDebug(lcPathNetwork) << "Changed node id from" << m_id << "to" << id;
    m_id = id;
    emit idChanged();
    emit m_path->drawingChanged();
}

void PathNode::setPosition(const QPointF &position)
{
    // The path tells its drawing: a drawing of thousands of nodes does not connect to each.
    if (updateProperty(this, m_position, position, &PathNode::positionChanged))
        emit m_path->drawingChanged();
}

void PathNode::setHasUIElement(bool hasUIElement)
{
    updateProperty(this, m_hasUIElement, hasUIElement, &PathNode::hasUIElementChanged);
}

void PathNode::setHasLineElement(bool hasLineElement)
{
    qCDebug(lcPathNetwork) << "setHasLineElement - " << hasLineElement << " id:" << m_id;
    updateProperty(this, m_hasLineElement, hasLineElement, &PathNode::hasLineElementChanged);
}

void PathNode::setNavAreaId(int navAreaId)
{
    updateProperty(this, m_navAreaId, navAreaId, &PathNode::navAreaIdChanged);
}

void PathNode::snap()
{
    QPointF target = m_position;
    if (const auto goalPose = goalPoseAt(m_position)) {
        target = goalPose->position;
    } else if (PathNetwork *network = PathNetwork::instance()) {
        // The first other node in reach wins, not the nearest.
        for (PathNode *other : network->nodesAt(m_position)) {
            if (other != this) {
                target = other->position();
                break;
            }
        }
    }
    setPosition(target);
}
