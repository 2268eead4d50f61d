#include "srcs/site/navareapoint.h"

#include "srcs/base/modelvalue.h"
#include "srcs/site/navarea.h"

#include <QQmlEngine>

NavAreaPoint::NavAreaPoint(int id, const QPointF &position, NavArea *area)
    : m_area(area)
    , m_position(position)
    , m_id(id)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

NavAreaPoint::~NavAreaPoint()
{
    emit removed();
}

void NavAreaPoint::setPosition(const QPointF &position)
{
    // Its area tells of the move as well, without a connection a corner: an area document
    // at the caps holds 16 384 of them.
    if (updateProperty(this, m_position, position, &NavAreaPoint::positionChanged))
        emit m_area->pointsChanged();
}

void NavAreaPoint::setHasUIElement(bool hasUIElement)
{
    updateProperty(this, m_hasUIElement, hasUIElement, &NavAreaPoint::hasUIElementChanged);
}

QVariant NavAreaPoint::area() const
{
    return QVariant::fromValue(m_area);
}
