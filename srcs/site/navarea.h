#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QVariantList>
#include <QVector>

#include "srcs/site/goalposelookup.h"

class NavAreaPoint;
class PathNode;
namespace PathNetworkDocument {
class Writer;
}

// A navigation area: a polygon of corners in which robots navigate freely. Its container
// owns it; it owns its corners.
class NavArea : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList points READ points NOTIFY pointsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasUIElement READ hasUIElement WRITE setHasUIElement NOTIFY hasUIElementChanged)

public:
    // Without a parent, for the scene's sake, and owned by C++ all the same.
    NavArea();
    ~NavArea() override;

    QVariantList points() const;
    const QList<NavAreaPoint *> &pointList() const { return m_points; }
    int count() const { return m_points.size(); }
    bool hasUIElement() const { return m_hasUIElement; }
    void setHasUIElement(bool hasUIElement);

    // Appends a corner numbered with the corner count.
    Q_INVOKABLE void addPoint(QPointF p);
    // Corners keep their ids; an area may fall below three corners this way.
    Q_INVOKABLE void removePoint(NavAreaPoint *p);

    // The corners in order, closed back to the first; empty below three corners.
    QPolygonF polygon() const;
    // Inside by the odd-even rule; an area of fewer than three corners holds nothing.
    bool contains(const QPointF &p) const;
    // Every node inside gets the index as its area.
    void markPathNodes(const QList<PathNode *> &nodes, int index) const;
    // Appends an "area" element with its corners and the goal poses inside.
    void save(PathNetworkDocument::Writer &xml, int index, const GoalPoseGrid &goalPoses) const;
    void print() const;

signals:
    // Also when a corner moves: its corner tells it.
    void pointsChanged();
    void countChanged();
    void hasUIElementChanged(bool hasUIElement);
    void removed();

private:
    QList<NavAreaPoint *> m_points;
    bool m_hasUIElement = false;
};

Q_DECLARE_METATYPE(NavArea *)
