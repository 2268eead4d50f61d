#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVector>

#include "srcs/site/goalposelookup.h"
#include <QVariantList>

class NavArea;
class PathNode;
namespace PathNetworkDocument {
class Writer;
}

// The fleet's navigation areas. They travel inside the path-network document, which the path
// network reads for them and whose state (MasterDocument) they share: the fleet master's copy
// replaces the areas that differ, at their place, and they go back with the path network when
// the operator accepts. An area being drawn is held apart until it is accepted or rejected;
// accepting the network leaves it pending and unsent.
class NavAreaContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList areas READ areas NOTIFY areasChanged)
    Q_PROPERTY(NavArea *newArea READ newArea NOTIFY newAreaChanged)

public:
    explicit NavAreaContainer(QObject *parent = nullptr);
    ~NavAreaContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static NavAreaContainer *instance();
    static NavAreaContainer *createInstance();

    QVariantList areas() const;
    const QList<NavArea *> &areaList() const { return m_areas; }
    NavArea *newArea() const { return m_newArea; }
    // The site's areas and then the one being drawn, in the order the scene draws them.
    QList<NavArea *> shownAreas() const;

    Q_INVOKABLE void createNewArea();
    Q_INVOKABLE void acceptNewArea();
    Q_INVOKABLE void rejectNewArea();
    Q_INVOKABLE void removeArea(NavArea *area);
    // Back to the areas of the path network's document last read (kept as they were while a
    // later one stays refused beyond its caps; none after one that is not XML), as the process's
    // path network holds it. Areas left as they were at their place keep their objects.
    Q_INVOKABLE void rejectChanges();
    // The areas go with the path network's document; nothing to do here.
    Q_INVOKABLE void acceptChanges();

    // Shows the areas of a path-network document the path network read, each a list of corners:
    // only those that differ from the area held at their place are replaced.
    void show(const QVector<QVector<QPointF>> &areas);
    void clear();
    // Each node inside an area gets that area's index; the highest index wins.
    void assignAreaIds(const QList<PathNode *> &nodes) const;
    // One "area" element per area, numbered by its place.
    void save(PathNetworkDocument::Writer &xml, const GoalPoseGrid &goalPoses) const;

signals:
    void areasChanged();
    void newAreaChanged();

private:
    void deleteNewArea();

    QList<NavArea *> m_areas;
    NavArea *m_newArea = nullptr;
};
